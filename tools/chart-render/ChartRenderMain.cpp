// Renders a view of a compiled chart data folder through the chart engine, render thread included, and writes it as
// a PNG: the engine is started over a working folder whose "data" folder is the chart folder, the catalogue is loaded
// through the setting-change path, the main chart view is set up and enabled, the render thread renders it, and the
// finished image is painted with the main chart view's paint (background, image, north arrow, scale bar).
//
//   helmward_chart_render <chart folder> <output.png> [--cell <name>] [--centre <lon>,<lat>] [--scale <N>]
//                         [--size <w>x<h>] [--rotation <degrees>] [--palette day|dusk|night]
//                         [--category base|standard|all] [--safety-contour <metres>] [--pixel-size <mm>]
//                         [--paper] [--no-arrow] [--no-scale-bar] [--web-map-demo]
//
// --web-map-demo draws a web-map layer under the chart from numbered tiles served on loopback
// (tools/chart-render/WebMapDemo.h).
//
// --cell centres the view on a catalogue entry and takes its compilation scale; without --size the picture is then
// as large as the entry at that scale (400 to 2400 pixels a side). --centre and --scale override either. Dates on
// features are not tested (the test charts carry dates long past).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

#include "base/FileSystem.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "chart/ChartSet.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "render/Canvas.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "render/MainChartViewPaint.h"
#include "render/RenderThread.h"
#include "tools/chart-render/WebMapDemo.h"
#include "tools/support/RenderSupport.h"
#include "tools/support/SheetSupport.h"

namespace {

using namespace Velkor;

struct Options {
    std::string folder;
    std::string output;
    std::string cell;
    bool centre = false;
    double longitude = 0.0;
    double latitude = 0.0;
    double scale = 0.0;
    int width = 0;
    int height = 0;
    double rotation = 0.0;
    uint8_t palette = 0;
    uint8_t category = 2;
    double safetyContour = 10.0;
    float pixelSize = 0.25f;
    bool paper = false;
    bool arrow = true;
    bool scaleBar = true;
    bool webMapDemo = false;
};

bool ParseOptions(int argc, char** argv, Options& o)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--cell" && more) {
            o.cell = argv[++i];
        } else if (a == "--centre" && more) {
            if (std::sscanf(argv[++i], "%lf,%lf", &o.longitude, &o.latitude) != 2) {
                return false;
            }
            o.centre = true;
        } else if (a == "--scale" && more) {
            o.scale = std::atof(argv[++i]);
            if (!(o.scale >= 100.0 && o.scale <= 1e8)) {
                return false;
            }
        } else if (a == "--size" && more) {
            if (std::sscanf(argv[++i], "%dx%d", &o.width, &o.height) != 2 || o.width < 16 || o.height < 16 ||
                o.width > 8000 || o.height > 8000) {
                return false;
            }
        } else if (a == "--rotation" && more) {
            o.rotation = std::atof(argv[++i]);
        } else if (a == "--palette" && more) {
            const std::string p = argv[++i];
            if (p == "day") {
                o.palette = 0;
            } else if (p == "dusk") {
                o.palette = 1;
            } else if (p == "night") {
                o.palette = 2;
            } else {
                return false;
            }
        } else if (a == "--category" && more) {
            const std::string c = argv[++i];
            if (c == "base") {
                o.category = 1;
            } else if (c == "standard") {
                o.category = 2;
            } else if (c == "all") {
                o.category = 3;
            } else {
                return false;
            }
        } else if (a == "--safety-contour" && more) {
            o.safetyContour = std::atof(argv[++i]);
        } else if (a == "--pixel-size" && more) {
            o.pixelSize = static_cast<float>(std::atof(argv[++i]));
            if (!(o.pixelSize >= 0.05f && o.pixelSize <= 1.0f)) {
                return false;
            }
        } else if (a == "--paper") {
            o.paper = true;
        } else if (a == "--no-arrow") {
            o.arrow = false;
        } else if (a == "--no-scale-bar") {
            o.scaleBar = false;
        } else if (a == "--web-map-demo") {
            o.webMapDemo = true;
        } else if (!a.empty() && a[0] == '-') {
            return false;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2 || (o.cell.empty() && (!o.centre || o.scale <= 0.0))) {
        return false;
    }
    o.folder = positional[0];
    o.output = positional[1];
    return true;
}

// Waits until the render thread has finished the main view: not dirty, layers current, an image made; with the
// web-map demo, also every tile task completed.
bool WaitForRender(std::chrono::seconds limit, WebMapDemo* demo)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if ((demo == nullptr || demo->Pump()) && ToolSupport::MainViewRendered()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

int Render(const Options& o, const std::string& base)
{
    // The engine's chart set lives in "<working folder>/data": a link to the chart folder.
    StorePixelSizeMm(o.pixelSize);
    if (!ToolSupport::StartChartEngineOver(o.folder, base, "chart-render")) {
        return 1;
    }
    ApplySettingChange(SettingChange::Palette(o.palette));
    ApplySettingChange(SettingChange::DisplayCategory(o.category));
    ApplySettingChange(SettingChange::SafetyContour(o.safetyContour));
    ApplySettingChange(SettingChange::SimplifiedPoints(!o.paper));
    ApplySettingChange(SettingChange::SymbolizedBoundaries(!o.paper));
    // No render thread exists yet: the record may be written directly.
    CurrentPortrayalSettings().ShowAllDates = true;

    const ChartSet& chartSet = ChartSet::Instance();
    const MercatorProjection& projection = chartSet.Projection();
    double cx = 0.0;
    double cy = 0.0;
    double scale = o.scale;
    const CatalogCell* entry = nullptr;
    if (!o.cell.empty()) {
        entry = chartSet.FindCell(o.cell);
        if (entry == nullptr) {
            std::fprintf(stderr, "%s: no cell %s in the catalogue\n", o.folder.c_str(), o.cell.c_str());
            StopChartEngine();
            return 1;
        }
        cx = (entry->Extent.x1 + entry->Extent.x2) / 2.0;
        cy = (entry->Extent.y1 + entry->Extent.y2) / 2.0;
        if (scale <= 0.0) {
            scale = entry->CompilationScale;
        }
    }
    if (o.centre) {
        projection.Forward(o.longitude, o.latitude, cx, cy);
    }
    if (!(scale >= 100.0)) {
        std::fprintf(stderr, "no usable scale\n");
        StopChartEngine();
        return 1;
    }

    ChartView& view = MainChartView();
    view.showNorthArrow = o.arrow;
    // The arrow in the top right corner, clear of the cells' titles; set once the size is known.
    view.showScaleBar = o.scaleBar;
    view.scaleBarPosition = {5.0f, 5.0f};
    int width = o.width > 0 ? o.width : 1200;
    int height = o.height > 0 ? o.height : 900;
    SetMainViewSize(width, height);
    SetMainViewWorldRect(-kHalfWorldWidth, -kHalfWorldWidth, kHalfWorldWidth, kHalfWorldWidth);
    CenterViewOn(view, cx, cy);
    SetMainViewDisplayScale(scale);
    if (entry != nullptr && o.width <= 0) {
        double pixelsPerMetre = 0.0;
        {
            std::lock_guard<std::mutex> guard(ViewMutex());
            pixelsPerMetre = view.transform.scale;
        }
        width = std::clamp(static_cast<int>(std::lround(entry->Width() * pixelsPerMetre)), 400, 2400);
        height = std::clamp(static_cast<int>(std::lround(entry->Height() * pixelsPerMetre)), 400, 2400);
        SetMainViewSize(width, height);
        CenterViewOn(view, cx, cy);
    }
    if (o.rotation != 0.0) {
        RotateMainView(static_cast<int32_t>(std::lround(o.rotation * 100.0)), width / 2.0, height / 2.0);
    }
    view.northArrowPosition = {static_cast<float>(width) * PixelSizeMm() - 8.0f, 10.0f};
    WebMapDemo demo;
    if (o.webMapDemo) {
        if (!demo.Start()) {
            std::fprintf(stderr, "the web-map tile server did not start\n");
            StopChartEngine();
            return 1;
        }
        view.showWebMaps = true;
    }
    view.EnableViewRendering(true);
    int result = 0;
    if (!StartRenderThread() || !WaitForRender(std::chrono::seconds(120), o.webMapDemo ? &demo : nullptr)) {
        std::fprintf(stderr, "the render did not finish\n");
        result = 1;
    } else {
        Image image;
        Canvas canvas;
        if (!image.Create(width, height) || !canvas.BeginImage(image)) {
            result = 1;
        } else {
            canvas.BeginDraw();
            PaintMainChartView(&canvas);
            canvas.EndDraw();
            canvas.Reset();
            if (!ToolSupport::WritePngFile(image, o.output)) {
                std::fprintf(stderr, "cannot write %s\n", o.output.c_str());
                result = 1;
            }
        }
        double denominator = 0.0;
        {
            std::lock_guard<std::mutex> guard(ViewMutex());
            denominator = view.transform.ScaleDenominator(projection, PixelSizeMm());
        }
        std::printf("%s: %d x %d pixels, 1:%.0f\n", o.output.c_str(), width, height, denominator);
    }
    StopRenderThread();
    if (o.webMapDemo) {
        std::printf("web-map tiles served: %u\n", demo.Served());
        demo.Stop();
    }
    view.EnableViewRendering(false);
    StopChartEngine();
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s <chart folder> <output.png> [--cell <name>] [--centre <lon>,<lat>] [--scale <N>]\n"
                     "       [--size <w>x<h>] [--rotation <degrees>] [--palette day|dusk|night]\n"
                     "       [--category base|standard|all] [--safety-contour <metres>] [--pixel-size <mm>]\n"
                     "       [--paper] [--no-arrow] [--no-scale-bar] [--web-map-demo]\n"
                     "(--cell, or --centre with --scale)\n",
                     argv[0]);
        return 2;
    }
    std::string pattern = "/tmp/helmward-chart-render-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const int result = Render(options, pattern);
    DeletePath(Utf8ToWide(pattern + "/chart-render/data"));
    DeletePath(Utf8ToWide(pattern));
    return result;
}

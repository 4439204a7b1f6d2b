// Writes the overlay scenes (OverlayScenes.h) as PNG files: the chart engine is started once over a working folder
// whose "data" folder is the chart folder; for each scene the main chart view is centred on the scene's cell at its
// compilation scale, the scene appends its layers while the view is disabled, the render thread renders the view
// with its raster list, and the finished image is painted with the main view's paint (background, image, overlay
// list, north arrow, scale bar). The view settings are those of helmward_chart_render --category all, day palette,
// 0.25 mm per pixel, so a scene without layers matches that tool's picture of the same view.
//
//   overlay_scene <chart folder> <output folder> [scene ...]     (no scene names: every scene)
//
// `cmake --build build-test --target overlay_scenes` writes build-test/overlay-scenes/<scene>.png.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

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
#include "tests/overlays/scenes/OverlayScenes.h"
#include "tools/support/RenderSupport.h"
#include "tools/support/SheetSupport.h"

namespace Velkor {

std::vector<OverlayScene> AllOverlayScenes()
{
    std::vector<OverlayScene> scenes;
    AddFrameworkScenes(scenes);
    AddRulerScenes(scenes);
    AddRouteScenes(scenes);
    AddCpaAndAidScenes(scenes);
    AddCrossingScenes(scenes);
    AddShipScenes(scenes);
    AddUserMarkScenes(scenes);
    AddToolScenes(scenes);
    AddNoticeScenes(scenes);
    AddMeetingScenes(scenes);
    AddOwnShipScenes(scenes);
    AddObjectScenes(scenes);
    return scenes;
}

namespace {

constexpr float kPixelSizeMm = 0.25f;

// The view of the scene, set up while it is disabled; false when the cell is not in the catalogue.
bool ShowCell(const OverlayScene& scene)
{
    const CatalogCell* entry = ChartSet::Instance().FindCell(scene.cell);
    if (entry == nullptr) {
        std::fprintf(stderr, "%s: no cell %s in the catalogue\n", scene.name.c_str(), scene.cell.c_str());
        return false;
    }
    ChartView& view = MainChartView();
    view.showNorthArrow = true;
    view.showScaleBar = true;
    view.scaleBarPosition = {5.0f, 5.0f};
    view.northArrowPosition = {static_cast<float>(scene.width) * PixelSizeMm() - 8.0f, 10.0f};
    SetMainViewSize(scene.width, scene.height);
    SetMainViewWorldRect(-kHalfWorldWidth, -kHalfWorldWidth, kHalfWorldWidth, kHalfWorldWidth);
    CenterViewOn(view, (entry->Extent.x1 + entry->Extent.x2) / 2.0, (entry->Extent.y1 + entry->Extent.y2) / 2.0);
    SetMainViewDisplayScale(entry->CompilationScale);
    return true;
}

bool RenderScene(const OverlayScene& scene, const std::string& output)
{
    ChartView& view = MainChartView();
    if (!ShowCell(scene) || !scene.setUp(view)) {
        std::fprintf(stderr, "%s: the scene could not be set up\n", scene.name.c_str());
        return false;
    }
    view.EnableViewRendering(true);
    bool written = false;
    if (!StartRenderThread() || !ToolSupport::WaitForMainViewRender(std::chrono::seconds(120))) {
        std::fprintf(stderr, "%s: the render did not finish\n", scene.name.c_str());
    } else {
        Image image;
        Canvas canvas;
        if (image.Create(scene.width, scene.height) && canvas.BeginImage(image)) {
            canvas.BeginDraw();
            PaintMainChartView(&canvas);
            canvas.EndDraw();
            canvas.Reset();
            written = ToolSupport::WritePngFile(image, output);
        }
        if (written) {
            std::printf("%s: %d x %d pixels, %zu raster and %zu overlay layers\n", output.c_str(), scene.width,
                        scene.height, view.rasterLayers.items.size(), view.overlayLayers.items.size());
        } else {
            std::fprintf(stderr, "cannot write %s\n", output.c_str());
        }
    }
    StopRenderThread();
    view.EnableViewRendering(false);
    view.rasterLayers.items.clear();
    view.overlayLayers.items.clear();
    if (scene.tearDown) {
        scene.tearDown();
    }
    return written;
}

int Run(const std::string& charts, const std::string& outputFolder, const std::vector<std::string>& names,
        const std::string& base)
{
    if (!EnsureFolder(outputFolder, false)) {
        std::fprintf(stderr, "cannot make %s\n", outputFolder.c_str());
        return 1;
    }
    StorePixelSizeMm(kPixelSizeMm);
    if (!ToolSupport::StartChartEngineOver(charts, base, "overlay-scene")) {
        return 1;
    }
    ApplySettingChange(SettingChange::Palette(0));
    ApplySettingChange(SettingChange::DisplayCategory(3));
    ApplySettingChange(SettingChange::SafetyContour(10.0));
    ApplySettingChange(SettingChange::SimplifiedPoints(true));
    ApplySettingChange(SettingChange::SymbolizedBoundaries(true));
    // No render thread exists yet: the record may be written directly. The test charts carry dates long past.
    CurrentPortrayalSettings().ShowAllDates = true;

    int failures = 0;
    int rendered = 0;
    for (const OverlayScene& scene : AllOverlayScenes()) {
        if (!names.empty() && std::find(names.begin(), names.end(), scene.name) == names.end()) {
            continue;
        }
        ++rendered;
        if (!RenderScene(scene, outputFolder + "/" + scene.name + ".png")) {
            ++failures;
        }
    }
    StopChartEngine();
    if (rendered == 0) {
        std::fprintf(stderr, "no scene of that name\n");
        return 1;
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

}  // namespace Velkor

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <chart folder> <output folder> [scene ...]\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> names(argv + 3, argv + argc);
    std::string pattern = "/tmp/helmward-overlay-scene-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const int result = Velkor::Run(argv[1], argv[2], names, pattern);
    Velkor::DeletePath(Velkor::Utf8ToWide(pattern + "/overlay-scene/data"));
    Velkor::DeletePath(Velkor::Utf8ToWide(pattern));
    return result;
}

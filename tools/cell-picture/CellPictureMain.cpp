// Draws a view of a compiled chart data folder through the chart passes and the raster chart painters, day palette,
// 0.25 mm per pixel: the tile pass for every 256-pixel tile of the picture, then the view pass over the whole of it
// with the catalogue outlines, as the per-view render puts a view together.
//
//   helmward_cell_picture <chart folder> <cell name> <output.png> [--paper] [--width <pixels>] [--zoom <factor>]
//                         [--at <x>,<y>,<metres per pixel>]
//
// The view is centred on the named cell and fitted to it (--zoom > 1 shows a part of it, larger); every catalogue
// entry in the view is drawn, the most detailed on top, with all dates shown. --at shows a square view centred on a
// world point (metres) instead. --paper draws paper-chart points and
// plain boundaries.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/PixelSize.h"
#include "base/Text.h"
#include "chart/CellReadState.h"
#include "chart/ChartPainter.h"
#include "chart/ChartSet.h"
#include "chart/PortrayalRecords.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "chart/ZNCFeature.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/PassProcedures.h"
#include "portrayal/PortrayalGlobals.h"
#include "portrayal/S57Draw.h"
#include "render/Canvas.h"
#include "render/ChartPasses.h"
#include "render/Image.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"
#include "tools/support/SheetSupport.h"

namespace {

using namespace Velkor;

constexpr float kPixelSize = 0.25f;
constexpr int kTile = 256;
constexpr int kLegendHeight = 48;

struct Options {
    std::string folder;
    std::string cell;
    std::string output;
    bool paper = false;
    int width = 1400;
    double zoom = 1.0;
    // --at: a view centred on a world point (metres) at metres per pixel, in place of the cell's extent.
    bool at = false;
    double atX = 0.0, atY = 0.0, metresPerPixel = 0.0;
};

const PresentationLibrary& Library()
{
    return *CurrentPresentationLibrary();
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--paper") {
            options.paper = true;
        } else if (argument == "--width" && i + 1 < argc) {
            options.width = std::atoi(argv[++i]);
        } else if (argument == "--at" && i + 1 < argc) {
            options.at = std::sscanf(argv[++i], "%lf,%lf,%lf", &options.atX, &options.atY, &options.metresPerPixel) ==
                             3 &&
                         options.metresPerPixel > 0.0;
            if (!options.at) {
                return false;
            }
        } else if (argument == "--zoom" && i + 1 < argc) {
            options.zoom = std::atof(argv[++i]);
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 3 || options.width < 200 || options.width > 8000 || !(options.zoom >= 0.1) ||
        options.zoom > 100.0) {
        return false;
    }
    options.folder = positional[0];
    options.cell = positional[1];
    options.output = positional[2];
    return true;
}

int Draw(const Options& options)
{
    ChartSet chartSet(options.folder);
    if (!chartSet.LoadCatalogFile()) {
        std::fprintf(stderr, "%s: no readable cells.cat\n", options.folder.c_str());
        return 1;
    }
    const CatalogCell* entry = chartSet.FindCell(options.cell);
    if (entry == nullptr) {
        std::fprintf(stderr, "%s: no cell %s in the catalogue\n", options.folder.c_str(), options.cell.c_str());
        return 1;
    }
    const int width = options.width;
    const double aspect = options.at ? 1.0 : entry->Height() / std::max(1.0, entry->Width());
    const int height = std::clamp(static_cast<int>(std::lround(width * aspect)), 200, 4 * width);

    auto painter = std::make_unique<RasterChartPainter>();
    auto text = std::make_unique<RasterChartTextPainter>();
    if (!painter->SyncPresentationLibrary(&Library(), kPixelSize, 1.0f, 0)) {
        return 1;
    }
    text->SetPixelSize(kPixelSize);
    InstallChartPainters(std::move(painter), std::move(text));
    StorePixelSizeMm(kPixelSize);
    PortrayalSettings& settings = CurrentPortrayalSettings();
    settings.SimplifiedPoints = !options.paper;
    settings.SymbolizedBoundaries = !options.paper;
    settings.ShowAllDates = true;  // many Chart 1 features carry dates long past

    ChartPassView view;
    ViewTransform& transform = view.transform;
    transform.snapToWorldWidth = false;
    transform.width = width;
    transform.height = height;
    if (options.at) {
        transform.scale = 1.0 / options.metresPerPixel;
        transform.SetCenter(options.atX, options.atY);
    } else {
        transform.FitRect(entry->Extent, options.zoom);
    }
    view.showOutlines = true;
    view.showOutlineNames = true;

    Image image;
    Canvas canvas;
    if (!image.Create(width, height + kLegendHeight) || !canvas.BeginImage(image)) {
        return 1;
    }
    canvas.BeginDraw();
    canvas.Clear(Color(TheChartPainter()->TokenColour("NODTA") | 0xFF000000u));

    ChartSetPassSource source(chartSet);
    // The tiles of the grid that meet the picture: tile (column, row) has its top-left pixel at
    // (offsetX + column * m, offsetY - row * m).
    const auto floorDiv = [](double a) { return static_cast<int32_t>(std::floor(a / kTile)); };
    const int32_t firstColumn = floorDiv(-transform.offsetX);
    const int32_t lastColumn = floorDiv(width - transform.offsetX);
    const int32_t firstRow = floorDiv(transform.offsetY - height) + 1;
    const int32_t lastRow = floorDiv(transform.offsetY) + 1;
    int tiles = 0;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        for (int32_t column = firstColumn; column <= lastColumn; ++column) {
            Image tile;
            Canvas tileCanvas;
            if (!tile.Create(kTile, kTile) || !tileCanvas.BeginImage(tile)) {
                continue;
            }
            tileCanvas.BeginDraw();
            const bool drawn = DrawChartTilePass(source, transform, &tileCanvas, column, row, 0, kTile);
            tileCanvas.EndDraw();
            tileCanvas.Reset();
            if (drawn) {
                ++tiles;
                // Whole pixels, so that neighbouring tiles meet without a blended seam.
                const float left = static_cast<float>(std::lround(transform.offsetX + column * kTile));
                const float top = static_cast<float>(std::lround(transform.offsetY - row * kTile));
                canvas.DrawImage(tile, {left, top, left + kTile, top + kTile});
            }
        }
    }
    canvas.Save();
    canvas.ClipRect(0, 0, static_cast<float>(width), static_cast<float>(height));
    DrawChartViewPass(source, view, &canvas);
    canvas.Restore();

    canvas.SetColor(Color(0xFFFFFFFFu));
    canvas.FillRect(0, static_cast<float>(height), static_cast<float>(width),
                    static_cast<float>(height + kLegendHeight));
    ChartTextPainter& legend = *TheChartTextPainter();
    legend.AttachCanvas(&canvas);
    legend.SetFont(L"", 8.0f, false, false);
    legend.textColour = 0xFF000000u;
    legend.halo = false;
    char line[512];
    std::snprintf(line, sizeof line, "%s %s, about 1:%.0f, %d tiles of %d px drawn; %s symbols and %s boundaries",
                  options.cell.c_str(), options.at ? "view" : "centred",
                  transform.ScaleDenominator(chartSet.Projection(), kPixelSize), tiles, kTile,
                  options.paper ? "paper-chart" : "simplified", options.paper ? "plain" : "symbolized");
    legend.DrawLabel(8.0f, static_cast<float>(height + 8), Utf8ToWide(line), 3, 3, 0, 0);
    legend.AttachCanvas(nullptr);
    canvas.EndDraw();
    canvas.Reset();
    if (!ToolSupport::WritePngFile(image, options.output)) {
        std::fprintf(stderr, "cannot write %s\n", options.output.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s <chart folder> <cell name> <output.png> [--paper] [--width <pixels>] "
                     "[--zoom <factor>] [--at <x>,<y>,<metres per pixel>]\n",
                     argv[0]);
        return 2;
    }
    PresentationLibraryHooks hooks;
    AddPortrayalHooks(hooks);
    LoadPresentationLibrary(hooks);
    if (CurrentPresentationLibrary() == nullptr) {
        std::fprintf(stderr, "the program holds no built-in presentation library\n");
        return 1;
    }
    CreateDrawItemPool();
    const int result = Draw(options);
    ThePassProcedures() = PassProcedures{};
    PortrayalRecordPool::Instance().Clear();
    FreeChartEngineGlobals();
    DestroyDrawItemPool();
    return result;
}

// Draws a view of a compiled chart data folder through the chart passes and the raster chart painters, day palette,
// 0.25 mm per pixel: the tile pass for every 256-pixel tile of the picture, then the view pass over the whole of it
// with the catalogue outlines, as the per-view render puts a view together.
//
//   helmward_cell_picture <chart folder> <cell name> <output.png> [--paper] [--width <pixels>] [--zoom <factor>]
//                         [--at <x>,<y>,<metres per pixel>] [--scale <N>] [--all] [--overlaps]
//
// The view is centred on the named cell and fitted to it (--zoom > 1 shows a part of it, larger); every catalogue
// entry in the view is drawn, the most detailed on top, with all dates shown. --at shows a square view centred on a
// world point (metres) instead. --scale keeps the centre and shows it at 1:N. --paper draws paper-chart points and
// plain boundaries. --all shows every display category (soundings among them), as the Chart 1 plates show them.
// --overlaps prints what the declutter left crowded over the whole picture: the pairs of drawn soundings whose
// nominal boxes or whose digits overlap (and whether one tile drew both), and the pairs of placed texts whose boxes
// overlap or that share rows nearer than the gap texts keep across (LabelGap).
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
#include "chart/EngineServices.h"
#include "chart/PortrayalRecords.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "chart/ZNCFeature.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/PassGlobals.h"
#include "portrayal/PassProcedures.h"
#include "portrayal/PortrayalGlobals.h"
#include "portrayal/S57Draw.h"
#include "portrayal/SymbolMargins.h"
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
    double scale = 0.0;  // --scale: 1:N at the centre; 0 keeps the fitted or given scale
    bool all = false;
    bool overlaps = false;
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
        } else if (argument == "--scale" && i + 1 < argc) {
            options.scale = std::atof(argv[++i]);
            if (!(options.scale >= 100.0 && options.scale <= 1e8)) {
                return false;
            }
        } else if (argument == "--all") {
            options.all = true;
        } else if (argument == "--overlaps") {
            options.overlaps = true;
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

// The raster painter that also notes where the tile pass draws sounding digits (symbols named SOUNDG... and
// SOUNDS...), in picture pixels.
class SoundingNotingPainter : public RasterChartPainter {
public:
    struct Digit {
        int32_t x;
        int32_t y;
        uint16_t symbol;
        IntPoint tile;  // the picture pixel of the tile's top-left corner
    };
    // Where the tile being drawn lies in the picture; null origin stops the noting.
    void NoteFrom(const IntPoint* origin) { origin_ = origin; }
    const std::vector<Digit>& Digits() const { return digits_; }

    const CachedBitmap* DrawSymbol(uint16_t index, int32_t x, int32_t y, uint16_t rotation) override
    {
        const PresentationLibrary* library = CurrentPresentationLibrary();
        const Symbol* symbol = library != nullptr ? library->symbols.At(index) : nullptr;
        if (origin_ != nullptr && symbol != nullptr && symbol->name.rfind("SOUND", 0) == 0) {
            digits_.push_back({x + origin_->x, y + origin_->y, index, *origin_});
        }
        return RasterChartPainter::DrawSymbol(index, x, y, rotation);
    }

private:
    const IntPoint* origin_ = nullptr;
    std::vector<Digit> digits_;
};

bool RectsOverlap(const IntRect& a, const IntRect& b)
{
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

// Prints the pairs of drawn soundings that overlap, by their nominal boxes and by their digits' extents, and whether
// one tile drew both (then they come from different cells, each decluttered on its own) or only different tiles
// did. A sounding is the set of digits drawn at one picture point; one drawn in part by two tiles counts once.
void PrintSoundingOverlaps(SoundingNotingPainter& painter)
{
    struct Sounding {
        IntPoint at;
        IntRect digits;
        std::vector<IntPoint> tiles;
    };
    std::vector<Sounding> soundings;
    for (const SoundingNotingPainter::Digit& digit : painter.Digits()) {
        PixelExtent extent;
        if (!painter.SymbolExtent(digit.symbol, 0, extent, true)) {
            extent = {0, 0, 0, 0};
        }
        const IntRect box{digit.x + extent.x1, digit.y + extent.y1, digit.x + extent.x2, digit.y + extent.y2};
        auto same = std::find_if(soundings.begin(), soundings.end(),
                                 [&](const Sounding& s) { return s.at.x == digit.x && s.at.y == digit.y; });
        if (same == soundings.end()) {
            soundings.push_back({{digit.x, digit.y}, box, {digit.tile}});
        } else {
            if (std::find(same->tiles.begin(), same->tiles.end(), digit.tile) == same->tiles.end()) {
                same->tiles.push_back(digit.tile);
            }
            same->digits = {std::min(same->digits.x1, box.x1), std::min(same->digits.y1, box.y1),
                            std::max(same->digits.x2, box.x2), std::max(same->digits.y2, box.y2)};
        }
    }
    const PixelExtent& n = SoundingSymbolExtent();
    int nominal = 0;
    int digits = 0;
    for (size_t i = 0; i < soundings.size(); ++i) {
        for (size_t j = i + 1; j < soundings.size(); ++j) {
            const IntPoint a = soundings[i].at;
            const IntPoint b = soundings[j].at;
            const bool boxes = RectsOverlap({a.x + n.x1, a.y + n.y1, a.x + n.x2, a.y + n.y2},
                                            {b.x + n.x1, b.y + n.y1, b.x + n.x2, b.y + n.y2});
            const bool drawn = RectsOverlap(soundings[i].digits, soundings[j].digits);
            nominal += boxes ? 1 : 0;
            digits += drawn ? 1 : 0;
            if (boxes || drawn) {
                const bool oneTile = std::any_of(soundings[i].tiles.begin(), soundings[i].tiles.end(), [&](IntPoint t) {
                    return std::find(soundings[j].tiles.begin(), soundings[j].tiles.end(), t) !=
                           soundings[j].tiles.end();
                });
                std::printf("  soundings at %d,%d and %d,%d:%s%s, %s\n", a.x, a.y, b.x, b.y,
                            boxes ? " nominal boxes overlap" : "", drawn ? " digits overlap" : "",
                            oneTile ? "drawn by one tile" : "drawn by different tiles");
            }
        }
    }
    std::printf("soundings drawn: %zu (nominal box %d,%d %d,%d); pairs overlapping: %d by nominal box, %d by digits\n",
                soundings.size(), n.x1, n.y1, n.x2, n.y2, nominal, digits);
}

// Prints the pairs of texts the view pass placed whose boxes overlap, or share rows and come nearer across than
// LabelGap allows.
void PrintLabelOverlaps()
{
    const LabelRectList& labels = LabelList();
    int overlapping = 0;
    int crowded = 0;
    for (int32_t i = 0; i < labels.count; ++i) {
        for (int32_t j = i + 1; j < labels.count; ++j) {
            const IntRect& a = labels.rects[static_cast<size_t>(i)];
            const IntRect& b = labels.rects[static_cast<size_t>(j)];
            const int32_t gap = LabelGap(std::max(a.y2 - a.y1, b.y2 - b.y1));
            if (RectsOverlap(a, b)) {
                ++overlapping;
            } else if (RectsOverlap({a.x1 - gap, a.y1, a.x2 + gap, a.y2}, b)) {
                ++crowded;
                std::printf("  texts at %d,%d %d,%d and %d,%d %d,%d are nearer than %d across\n", a.x1, a.y1, a.x2,
                            a.y2, b.x1, b.y1, b.x2, b.y2, gap);
            }
        }
    }
    std::printf("texts placed: %d; pairs overlapping: %d; pairs on one line nearer than the gap: %d\n", labels.count,
                overlapping, crowded);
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

    auto painter = std::make_unique<SoundingNotingPainter>();
    SoundingNotingPainter* noting = painter.get();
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
    if (options.all) {
        ApplySettingChange(SettingChange::DisplayCategory(3));
    }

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
    if (options.scale > 0.0) {
        const double cx = options.at ? options.atX : (entry->Extent.x1 + entry->Extent.x2) / 2.0;
        const double cy = options.at ? options.atY : (entry->Extent.y1 + entry->Extent.y2) / 2.0;
        transform.scale *= transform.ScaleDenominator(chartSet.Projection(), kPixelSize) / options.scale;
        transform.SetCenter(cx, cy);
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
            // Whole pixels, so that neighbouring tiles meet without a blended seam.
            const IntPoint origin{static_cast<int32_t>(std::lround(transform.offsetX + column * kTile)),
                                  static_cast<int32_t>(std::lround(transform.offsetY - row * kTile))};
            noting->NoteFrom(&origin);
            const bool drawn = DrawChartTilePass(source, transform, &tileCanvas, column, row, 0, kTile);
            noting->NoteFrom(nullptr);
            tileCanvas.EndDraw();
            tileCanvas.Reset();
            if (drawn) {
                ++tiles;
                const auto left = static_cast<float>(origin.x);
                const auto top = static_cast<float>(origin.y);
                canvas.DrawImage(tile, {left, top, left + kTile, top + kTile});
            }
        }
    }
    canvas.Save();
    canvas.ClipRect(0, 0, static_cast<float>(width), static_cast<float>(height));
    DrawChartViewPass(source, view, &canvas);
    canvas.Restore();
    if (options.overlaps) {
        std::printf("%s: about 1:%.0f\n", options.cell.c_str(),
                    transform.ScaleDenominator(chartSet.Projection(), kPixelSize));
        PrintSoundingOverlaps(*noting);
        PrintLabelOverlaps();
    }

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
                     "[--zoom <factor>] [--at <x>,<y>,<metres per pixel>] [--scale <N>] [--all] [--overlaps]\n",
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

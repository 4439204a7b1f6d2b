// Costs of the per-view render of a 1920 × 1080 view over the compiled ECDIS Chart 1 folder, 0.25 mm per pixel, the
// built-in presentation library and the raster painters, on the calling thread (no render thread, so no abort). Two
// views (the second argument): 0, the general cell AA4C1XMS at its compilation scale 1:60000 (every symbol panel of
// the plate on one screen); 1, the dense view: the five harbour cells AA5C1* fitted into the screen over the general
// cell, so that several cells overlap. Tiles of 256 and of 1024 pixels (the main view's).
//
// - cold: an empty raster cache; every tile is drawn by the tile pass, then the view pass, the static image.
// - warm: every tile in the cache; the layers are thrown away (as a setting change that keeps the tiles would): the
//   view pass, the decode and composition of every tile, the static image.
// - unchanged: a render with the layers current and nothing to draw over them.
// - pan: the view moved by 100 pixels, left and right in turn, with every tile in the cache: the shifted front, the
//   view pass, the decode and composition of every tile.
//
// The anchor, PlainCairo: the same view drawn straight with Cairo and Pango into one 1920 × 1080 image, from the
// primitives the tile passes and the view pass drew for it (logged once by a recording canvas): paths, lines,
// shapes, images of the logged sizes and texts, antialiased as Cairo draws by default, no tiles, cache or layers.
// Image-filled areas are filled with a colour and arcs drawn as chords: a little less work than the real thing.
//
// Skipped when the test build has not compiled the folder.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include "base/PixelSize.h"
#include "base/Text.h"
#include "chart/ChartPainter.h"
#include "chart/ChartSet.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalRecords.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/PortrayalGlobals.h"
#include "render/CanvasRecorder.h"
#include "render/ChartEngine.h"
#include "render/ChartPasses.h"
#include "render/ChartView.h"
#include "render/RasterCache.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"
#include "render/RenderView.h"
#include "render/ViewRenderState.h"

namespace Velkor {
namespace {

#ifdef HELMWARD_CHART1_DIR
constexpr const char* kChart1 = HELMWARD_CHART1_DIR;
#else
constexpr const char* kChart1 = "";
#endif

// Where the view stands: the general cell at its compilation scale, or the harbour cells fitted over it.
enum class Place { General = 0, Dense = 1 };

constexpr int32_t kViewWidth = 1920;
constexpr int32_t kViewHeight = 1080;
const char* const kHarbourCells[] = {"AA5C1AB1", "AA5C1AB2", "AA5C1CDE", "AA5C1FOO", "AA5C1HIO"};

class Chart1View {
public:
    Chart1View(int32_t tile, Place place) : tile_(tile)
    {
        InstallChartEngineServices();
        PresentationLibraryHooks hooks;
        AddPortrayalHooks(hooks);
        LoadPresentationLibrary(hooks);
        const PresentationLibrary* library = CurrentPresentationLibrary();
        if (library == nullptr || !CreateDrawItemPool()) {
            return;
        }
        auto painter = std::make_unique<RasterChartPainter>();
        auto text = std::make_unique<RasterChartTextPainter>();
        if (!painter->SyncPresentationLibrary(library, 0.25f, 1.0f, 0)) {
            return;
        }
        text->SetPixelSize(0.25f);
        InstallChartPainters(std::move(painter), std::move(text));
        StorePixelSizeMm(0.25f);
        CurrentPortrayalSettings().ShowAllDates = true;
        ApplySettingChange(SettingChange::RasterTileSize(tile));
        const CatalogCell* entry = chartSet_.LoadCatalogFile() ? chartSet_.FindCell("AA4C1XMS") : nullptr;
        if (entry == nullptr) {
            return;
        }
        DoubleRect harbours = entry->Extent;
        if (place == Place::Dense) {
            bool first = true;
            for (const char* name : kHarbourCells) {
                const CatalogCell* cell = chartSet_.FindCell(name);
                if (cell == nullptr) {
                    return;
                }
                const DoubleRect& e = cell->Extent;
                harbours = first ? e
                                 : DoubleRect{std::min(harbours.x1, e.x1), std::min(harbours.y1, e.y1),
                                              std::max(harbours.x2, e.x2), std::max(harbours.y2, e.y2)};
                first = false;
            }
        }
        source_ = std::make_unique<ChartSetPassSource>(chartSet_);
        passes_ = std::make_unique<SourceRenderPasses>(*source_);
        {
            std::lock_guard<std::mutex> guard(ViewMutex());
            ViewTransform& t = view_.transform;
            t.width = kViewWidth;
            t.height = kViewHeight;
            t.KeepInsideWorldLimits();
            t.SetCenter((harbours.x1 + harbours.x2) / 2.0, (harbours.y1 + harbours.y2) / 2.0);
            if (place == Place::Dense) {
                t.FitRect(harbours, 1.0);
            } else {
                const double denominator = t.ScaleDenominator(chartSet_.Projection(), 0.25f);
                t.SetScale(denominator / entry->CompilationScale);
            }
            denominator_ = t.ScaleDenominator(chartSet_.Projection(), 0.25f);
        }
        view_.EnableViewRendering(true);
        ready_ = view_.RenderState() != nullptr;
    }
    ~Chart1View()
    {
        view_.EnableViewRendering(false);
        passes_.reset();
        source_.reset();
        ApplySettingChange(SettingChange::RasterTileSize(256));
        PortrayalRecordPool::Instance().Clear();
        FreeChartEngineGlobals();
        DestroyDrawItemPool();
        InitPortrayalSettings(CurrentPortrayalSettings());
    }
    bool Ready() const { return ready_; }

    // One render after the layers were thrown away.
    bool Render(bool keepLayers = false)
    {
        if (!keepLayers) {
            view_.RenderState()->layersCurrent.store(false);
        }
        view_.dirty.store(true);
        return RenderView(*view_.RenderState(), work_, *passes_, cache_);
    }
    void Pan(double dx)
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        view_.transform.offsetX += dx;
    }
    RasterCache& Cache() { return cache_; }
    double Denominator() const { return denominator_; }

    // The primitives of the view: those of every tile pass with the tile's screen square, then the view pass's.
    struct TileLog {
        IntRect square;
        std::vector<CanvasRecord> records;
    };
    void Record(std::vector<TileLog>& tiles, std::vector<CanvasRecord>& overlay)
    {
        ViewTransform transform;
        {
            std::lock_guard<std::mutex> guard(ViewMutex());
            transform = view_.transform;
        }
        RasterTileList list;
        ListVisibleRasterTiles(list, {0, 0, transform.width, transform.height}, transform, tile_);
        const uint32_t background = CurrentPortrayalSettings().NoDataColor.Get();
        for (const uint64_t key : list.tiles) {
            RecordingCanvas canvas(tile_, tile_);
            passes_->DrawTilePass(transform, canvas.Canvas(), RasterTileColumn(key), RasterTileRow(key), background,
                                  tile_);
            tiles.push_back({list.TileSquare(key, tile_), canvas.Log().Records()});
        }
        RecordingCanvas canvas(transform.width, transform.height);
        ChartPassView passView;
        passView.transform = transform;
        passes_->DrawViewPass(passView, canvas.Canvas());
        overlay = canvas.Log().Records();
    }

private:
    ChartSet chartSet_{kChart1};
    std::unique_ptr<ChartSetPassSource> source_;
    std::unique_ptr<SourceRenderPasses> passes_;
    ChartView view_;
    RenderWork work_;
    RasterCache cache_;
    int32_t tile_ = 256;
    double denominator_ = 0.0;
    bool ready_ = false;
};

enum class Kind { Cold, Warm, Unchanged, Pan };

void Render(benchmark::State& state, Kind kind)
{
    Chart1View view(static_cast<int32_t>(state.range(0)), static_cast<Place>(state.range(1)));
    if (!view.Ready()) {
        state.SkipWithError("the compiled Chart 1 folder is missing");
        return;
    }
    // Fill the cache, on both sides of the pan.
    view.Render();
    view.Pan(100.0);
    view.Render();
    view.Pan(-100.0);
    view.Render();
    double sign = 1.0;
    for (auto _ : state) {
        switch (kind) {
        case Kind::Cold:
            state.PauseTiming();
            view.Cache().Clear();
            state.ResumeTiming();
            view.Render();
            break;
        case Kind::Warm: view.Render(); break;
        case Kind::Unchanged: view.Render(true); break;
        case Kind::Pan:
            view.Pan(100.0 * sign);
            sign = -sign;
            view.Render(true);
            break;
        }
    }
    state.counters["scale"] = view.Denominator();
    state.counters["cachedKiB"] = static_cast<double>(view.Cache().BlockBytes()) / 1024.0;
    state.counters["tiles"] = view.Cache().BitmapCount() + view.Cache().ColorCount() + view.Cache().EmptyCount();
}

BENCHMARK_CAPTURE(Render, cold, Kind::Cold)
    ->ArgsProduct({{256, 1024}, {0, 1}})
    ->ArgNames({"tile", "dense"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Render, warm, Kind::Warm)
    ->ArgsProduct({{256, 1024}, {0, 1}})
    ->ArgNames({"tile", "dense"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Render, unchanged, Kind::Unchanged)
    ->ArgsProduct({{256, 1024}, {0, 1}})
    ->ArgNames({"tile", "dense"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Render, pan_100px, Kind::Pan)
    ->ArgsProduct({{256, 1024}, {0, 1}})
    ->ArgNames({"tile", "dense"})
    ->Unit(benchmark::kMillisecond);

// --- The anchor: the same primitives drawn straight with Cairo ------------------------------------------------------

void SetSource(cairo_t* cr, const Color& colour)
{
    cairo_set_source_rgba(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0);
}

void SetTransform(cairo_t* cr, const Matrix2x3& m, const IntRect& square)
{
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, m.a, m.d, m.b, m.e, static_cast<double>(m.c) + square.x1,
                      static_cast<double>(m.f) + square.y1);
    cairo_set_matrix(cr, &matrix);
}

void SetPen(cairo_t* cr, const CanvasRecord& r)
{
    cairo_set_line_width(cr, r.lineWidth);
    cairo_set_line_cap(cr, r.lineCap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                           : r.lineCap == LineCap::Flat ? CAIRO_LINE_CAP_BUTT
                                                        : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, r.lineJoin == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                            : r.lineJoin == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                            : CAIRO_LINE_JOIN_MITER);
}

void AddPath(cairo_t* cr, const CanvasPath& path)
{
    for (const PathElement& e : path.Elements()) {
        switch (e.op) {
        case PathOp::Move: cairo_move_to(cr, e.v[0], e.v[1]); break;
        case PathOp::Line:
        case PathOp::Arc: cairo_line_to(cr, e.v[0], e.v[1]); break;
        case PathOp::Cubic: cairo_curve_to(cr, e.v[0], e.v[1], e.v[2], e.v[3], e.v[4], e.v[5]); break;
        case PathOp::Quadratic: {
            double x = 0.0;
            double y = 0.0;
            cairo_get_current_point(cr, &x, &y);
            cairo_curve_to(cr, x + 2.0 / 3.0 * (e.v[0] - x), y + 2.0 / 3.0 * (e.v[1] - y),
                           e.v[2] + 2.0 / 3.0 * (e.v[0] - e.v[2]), e.v[3] + 2.0 / 3.0 * (e.v[1] - e.v[3]), e.v[2],
                           e.v[3]);
            break;
        }
        case PathOp::Close: cairo_close_path(cr); break;
        }
    }
}

class PlainCairoReplay {
public:
    explicit PlainCairoReplay(cairo_t* cr) : cr_(cr), layout_(pango_cairo_create_layout(cr)) {}
    ~PlainCairoReplay()
    {
        g_object_unref(layout_);
        for (auto& [size, image] : images_) {
            cairo_surface_destroy(image);
        }
    }
    PlainCairoReplay(const PlainCairoReplay&) = delete;
    PlainCairoReplay& operator=(const PlainCairoReplay&) = delete;

    void Draw(const CanvasRecord& r, const IntRect& square)
    {
        SetTransform(cr_, r.transform, square);
        const bool fills = r.mode == PaintMode::Fill || r.mode == PaintMode::FillStroke;
        const bool strokes = r.op == CanvasOp::Line || r.mode == PaintMode::Stroke || r.mode == PaintMode::FillStroke;
        switch (r.op) {
        case CanvasOp::Clear:
            cairo_identity_matrix(cr_);
            cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
            SetSource(cr_, r.color);
            cairo_rectangle(cr_, square.x1, square.y1, square.x2 - square.x1, square.y2 - square.y1);
            cairo_fill(cr_);
            cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
            return;
        case CanvasOp::Line:
            cairo_move_to(cr_, r.coords[0], r.coords[1]);
            cairo_line_to(cr_, r.coords[2], r.coords[3]);
            break;
        case CanvasOp::Rect:
        case CanvasOp::RoundedRect:
            cairo_rectangle(cr_, r.coords[0], r.coords[1], r.coords[2] - r.coords[0], r.coords[3] - r.coords[1]);
            break;
        case CanvasOp::Ellipse: {
            const double cx = (r.coords[0] + r.coords[2]) / 2.0;
            const double cy = (r.coords[1] + r.coords[3]) / 2.0;
            const double rx = std::max(0.01, (r.coords[2] - r.coords[0]) / 2.0);
            const double ry = std::max(0.01, (r.coords[3] - r.coords[1]) / 2.0);
            cairo_save(cr_);
            cairo_translate(cr_, cx, cy);
            cairo_scale(cr_, rx, ry);
            cairo_arc(cr_, 0.0, 0.0, 1.0, 0.0, 2.0 * G_PI);
            cairo_restore(cr_);
            break;
        }
        case CanvasOp::Path: AddPath(cr_, r.path); break;
        case CanvasOp::Image: DrawImage(r); return;
        case CanvasOp::Text:
        case CanvasOp::TextInRect: DrawText(r); return;
        }
        if (fills) {
            SetSource(cr_, r.color);
            cairo_fill_preserve(cr_);
        }
        if (strokes) {
            SetSource(cr_, r.strokeColor);
            SetPen(cr_, r);
            cairo_stroke(cr_);
        }
        cairo_new_path(cr_);
    }

private:
    void DrawImage(const CanvasRecord& r)
    {
        const int width = r.source.right - r.source.left;
        const int height = r.source.bottom - r.source.top;
        if (width < 1 || height < 1 || r.coords.size() < 4) {
            return;
        }
        cairo_surface_t*& image = images_[{r.imageWidth, r.imageHeight}];
        if (image == nullptr) {
            image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.imageWidth, r.imageHeight);
            cairo_t* fill = cairo_create(image);
            cairo_set_source_rgba(fill, 0.2, 0.3, 0.4, 0.8);
            cairo_paint(fill);
            cairo_destroy(fill);
        }
        cairo_save(cr_);
        cairo_rectangle(cr_, r.coords[0], r.coords[1], r.coords[2] - r.coords[0], r.coords[3] - r.coords[1]);
        cairo_clip(cr_);
        cairo_translate(cr_, r.coords[0], r.coords[1]);
        cairo_scale(cr_, static_cast<double>(r.coords[2] - r.coords[0]) / width,
                    static_cast<double>(r.coords[3] - r.coords[1]) / height);
        cairo_set_source_surface(cr_, image, -r.source.left, -r.source.top);
        cairo_paint_with_alpha(cr_, r.opacity);
        cairo_restore(cr_);
    }

    void DrawText(const CanvasRecord& r)
    {
        PangoFontDescription* font = pango_font_description_new();
        const std::string family = r.fontFamily.empty() ? std::string("Consolas") : WideToUtf8(r.fontFamily);
        pango_font_description_set_family(font, family.c_str());
        pango_font_description_set_absolute_size(font, static_cast<double>(r.fontSize) * PANGO_SCALE);
        pango_font_description_set_weight(font, r.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(font, r.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        pango_layout_set_font_description(layout_, font);
        pango_font_description_free(font);
        const std::string utf8 = WideToUtf8(r.text);
        pango_layout_set_width(layout_, r.op == CanvasOp::TextInRect ? static_cast<int>(r.coords[2] * PANGO_SCALE) : -1);
        pango_layout_set_text(layout_, utf8.data(), static_cast<int>(utf8.size()));
        SetSource(cr_, r.color);
        cairo_move_to(cr_, r.coords[0], r.coords[1]);
        pango_cairo_show_layout(cr_, layout_);
        cairo_new_path(cr_);
    }

    cairo_t* cr_;
    PangoLayout* layout_;
    std::map<std::pair<int, int>, cairo_surface_t*> images_;
};

void PlainCairo(benchmark::State& state)
{
    std::vector<Chart1View::TileLog> tiles;
    std::vector<CanvasRecord> overlay;
    {
        Chart1View view(static_cast<int32_t>(state.range(0)), static_cast<Place>(state.range(1)));
        if (!view.Ready()) {
            state.SkipWithError("the compiled Chart 1 folder is missing");
            return;
        }
        view.Record(tiles, overlay);
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kViewWidth, kViewHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    size_t primitives = overlay.size();
    {
        PlainCairoReplay replay(cr);
        const IntRect screen{0, 0, kViewWidth, kViewHeight};
        for (auto _ : state) {
            cairo_identity_matrix(cr);
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            cairo_paint(cr);
            for (const Chart1View::TileLog& tile : tiles) {
                cairo_save(cr);
                cairo_identity_matrix(cr);
                cairo_rectangle(cr, tile.square.x1, tile.square.y1, tile.square.x2 - tile.square.x1,
                                tile.square.y2 - tile.square.y1);
                cairo_clip(cr);
                for (const CanvasRecord& record : tile.records) {
                    replay.Draw(record, tile.square);
                }
                cairo_restore(cr);
            }
            for (const CanvasRecord& record : overlay) {
                replay.Draw(record, screen);
            }
            cairo_surface_flush(surface);
        }
    }
    for (const Chart1View::TileLog& tile : tiles) {
        primitives += tile.records.size();
    }
    state.counters["primitives"] = static_cast<double>(primitives);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(PlainCairo)->ArgsProduct({{256, 1024}, {0, 1}})->ArgNames({"tile", "dense"})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Velkor

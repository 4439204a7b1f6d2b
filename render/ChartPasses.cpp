/*
 * Draws catalogue entries onto a canvas in two kinds of pass, with outlines on top of the first.
 * The view pass walks its entries from the last to the first and grows a coverage mask, so that
 * what lies on top is handled before what it hides. The tile pass uses the same mask only to find
 * the lowest entry that still shows, then paints upwards from there. Both passes set process-wide
 * state (view matrix, viewport, clip rectangle, scale, the painter's canvas) before they draw, so
 * two passes must not run at once. A ChartPassSource supplies the entries and opens their files.
 */
#include "render/ChartPasses.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/CoverageMask.h"
#include "base/Matrix2x3.h"
#include "base/PixelSize.h"
#include "base/PolygonClipper.h"
#include "base/Text.h"
#include "base/ViewMatrix.h"
#include "chart/CellStore.h"
#include "chart/ChartPainter.h"
#include "chart/ChartSet.h"
#include "chart/DataSource.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/ZNCFile.h"
#include "portrayal/FirstPass.h"
#include "portrayal/PassGlobals.h"
#include "portrayal/S57Draw.h"
#include "portrayal/SecondPass.h"
#include "portrayal/SymbolMargins.h"
#include "render/Canvas.h"
#include "render/DataSourceDrawing.h"

namespace Velkor {

namespace {

bool Aborted()
{
    return RenderAbortRequested();
}

int32_t RoundHalfAway(double value)
{
    return static_cast<int32_t>(std::lround(value));
}

// Chart centimetres of each ring to canvas pixels through the pass matrix, part by part.
struct ScreenRings {
    // The parts lie back to back in points, and parts holds their lengths, which add up to
    // points.size().
    std::vector<IntPoint> points;
    std::vector<int32_t> parts;

    void From(const PointBuffer& rings)
    {
        points.clear();
        parts.clear();
        // Part lengths are used only from two parts up; otherwise the whole buffer counts as one
        // ring.
        const int32_t partCount = rings.PartCount() >= 2 ? rings.PartCount() : 1;
        int32_t start = 0;
        for (int32_t part = 0; part < partCount; ++part) {
            const int32_t n = rings.PartCount() >= 2 ? rings.PartLengths()[part] : rings.PointCount();
            // An empty part, or one that would run past the buffer's end, stops the conversion;
            // the parts before it are kept.
            if (n <= 0 || start + n > rings.PointCount()) {
                break;
            }
            const size_t base = points.size();
            points.resize(base + static_cast<size_t>(n));
            // The transform may keep fewer points than it is given. Room is made for n and then
            // cut to what was kept: if 3 of 5 points remain, the part's length is 3 and the next
            // part is written straight after them. The source index still advances by the full 5.
            const int32_t kept = ChartViewMatrix().TransformPoints(rings.Points() + start, n, points.data() + base);
            points.resize(base + static_cast<size_t>(kept));
            parts.push_back(kept);
            start += n;
        }
    }
    int32_t Count() const { return static_cast<int32_t>(points.size()); }
    int32_t PartCount() const { return static_cast<int32_t>(parts.size()); }
};

// Adds a cell's coverage to the mask: its extent set, its "not available" coverage areas cleared. False on abort.
bool AddCellCoverage(const ZNCFile& cell, CellReadState& state)
{
    CoverageMask& mask = CoverageMask::Instance();
    ScreenRings screen;
    const auto cancel = [] { return Aborted(); };
    cell.ForEachCoverage(
        state, 4,
        [&](const PointBuffer& rings, uint8_t) {
            screen.From(rings);
            mask.FillRings(screen.points.data(), screen.Count(), screen.parts.data(), screen.PartCount(), false);
            return !Aborted();
        },
        cancel);
    // An abort can leave the extent half filled. False tells the caller not to judge the mask by
    // it.
    if (Aborted()) {
        return false;
    }
    // This must follow the fill above: done first, the cleared areas would be covered again by the
    // extent.
    cell.ForEachCoverage(
        state, 2,
        [&](const PointBuffer& rings, uint8_t) {
            screen.From(rings);
            mask.FillRings(screen.points.data(), screen.Count(), screen.parts.data(), screen.PartCount(), true);
            return !Aborted();
        },
        cancel);
    return !Aborted();
}

// Adds a data source's coverage shape (its meta row) to the mask. False when it has none.
bool AddDataSourceCoverage(const DataSource& source)
{
    // The shape arrives in the shared point buffer, so it is converted before anything else can
    // load into that buffer.
    if (!source.LoadMetaShape() || SharedPointBuffer().PointCount() == 0) {
        return false;
    }
    ScreenRings screen;
    screen.From(SharedPointBuffer());
    CoverageMask::Instance().FillRings(screen.points.data(), screen.Count(), screen.parts.data(), screen.PartCount(),
                                       false);
    return true;
}

void SetEntryScale(const CatalogCell& entry, const MercatorProjection& projection, const ViewTransform& view)
{
    const DoubleRect& e = entry.Extent;
    SetScaleAtEntry((e.x1 + e.x2) / 2.0, (e.y1 + e.y2) / 2.0, projection, view);
}

bool Overlap(const DoubleRect& a, const DoubleRect& b)
{
    // Strict comparisons: rectangles that share only an edge, such as x from 0 to 10 and x from 10
    // to 20, do not overlap.
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

DoubleRect CentimetresToMetres(const IntRect& r)
{
    // The view matrix works in world centimetres, the catalogue extents in metres: 12345 becomes
    // 123.45.
    return {r.x1 / 100.0, r.y1 / 100.0, r.x2 / 100.0, r.y2 / 100.0};
}

void SetCellScale(const ZNCFile& cell, const MercatorProjection& projection, const ViewTransform& view)
{
    // Takes the centre from the opened cell's own extent, ordered x1, y1, x2, y2, where
    // SetEntryScale uses the catalogue's.
    const auto& e = cell.Extent();
    SetScaleAtEntry((e[0] + e[2]) / 2.0, (e[1] + e[3]) / 2.0, projection, view);
}

}  // namespace

// --- The chart set's cells ----------------------------------------------------------------------------------------

ChartSetPassSource::ChartSetPassSource(const ChartSet& chartSet) : chartSet_(chartSet) {}

ChartSetPassSource::~ChartSetPassSource() = default;

void ChartSetPassSource::SelectForView(const ViewTransform& view, float pixelSizeMm,
                                       std::vector<const CatalogCell*>& out)
{
    chartSet_.SelectCellsForView(view, pixelSizeMm, out);
}

void ChartSetPassSource::SelectInRect(const ViewTransform& view, float pixelSizeMm, const DoubleRect& rect,
                                      std::vector<const CatalogCell*>& out)
{
    chartSet_.SelectCells(view, pixelSizeMm, rect, out);
}

bool ChartSetPassSource::IsSkipped(const CatalogCell& entry) const
{
    return IsCellSkipped(&entry, CurrentPortrayalSettings().SkippedCells);
}

// Hands out a cell that this source keeps and owns, opening it on the first request for its name.
// Null for an entry of another kind, when no presentation library is loaded, or when the file or
// its portrayal records cannot be loaded.
const ZNCFile* ChartSetPassSource::OpenCell(const CatalogCell& entry)
{
    if (entry.Kind != CatalogEntryKind::Cell) {
        return nullptr;
    }
    const auto found = cells_.find(entry.Name);
    if (found != cells_.end()) {
        return found->second.get();
    }
    if (failed_.count(entry.Name) != 0) {
        return nullptr;
    }
    // Counted before the attempt, so failed openings are included.
    ++opens_[entry.Name];
    auto cell = std::make_unique<ZNCFile>();
    const PresentationLibrary* library = CurrentPresentationLibrary();
    if (library == nullptr || !cell->Open(chartSet_.Directory() + entry.Name + ".znc") ||
        !cell->LoadPortrayalRecords(*library)) {
        // Remembered so that an unreadable cell costs one attempt, not one for each request. The
        // partly opened cell is destroyed on return.
        failed_.insert(entry.Name);
        return nullptr;
    }
    return cells_.emplace(entry.Name, std::move(cell)).first->second.get();
}

DataSource* ChartSetPassSource::OpenDataSource(const CatalogCell& entry)
{
    if (entry.Kind != CatalogEntryKind::DataSource) {
        return nullptr;
    }
    // Made at the first request for a data source; the directory is set once, at that moment.
    if (!dataSources_) {
        dataSources_ = std::make_unique<DataSourceStore>();
        dataSources_->SetDirectory(chartSet_.Directory());
    }
    return dataSources_->Open(entry.Name);
}

const MercatorProjection& ChartSetPassSource::Projection() const
{
    return chartSet_.Projection();
}

void ChartSetPassSource::CollectInRect(const DoubleRect& rect, std::vector<const CatalogCell*>& out)
{
    // Cleared first, so a chart set without a catalogue yields an empty result and not the
    // caller's old entries.
    out.clear();
    if (const CellCatalog* root = chartSet_.CatalogRoot()) {
        root->CollectInRect(rect, out);
        std::sort(out.begin(), out.end(), CellCatalog::CompareCells);
    }
}

// --- Scale ----------------------------------------------------------------------------------------------------------

void SetScaleAtEntry(double cx, double cy, const MercatorProjection& projection, const ViewTransform& view)
{
    // k is the number of pixels per metre on the ground. Mercator stretches distances away from
    // the equator, so the ratio of the parallel's radius to the equator's corrects it. On the
    // equator the ratio is 1 and the inverse projection is not needed.
    float k = 0.0f;
    if (cy >= -1e-6 && cy <= 1e-6) {
        CurrentParallelRatio() = 1.0;
        k = 1000.0f / PixelSizeMm();
    } else {
        double longitude = 0.0;
        double latitude = 0.0;
        projection.Inverse(cx, cy, longitude, latitude);
        CurrentParallelRatio() = projection.ParallelRadius(latitude) / projection.a;
        k = static_cast<float>(CurrentParallelRatio() * 1000.0 / PixelSizeMm());
    }
    // With 0.25 mm pixels k is 4000 on the equator, and a view scale of 0.04 pixels per metre
    // gives 1:100000. Near latitude 60 the ratio is about 0.5, so the same view counts as about
    // 1:50000 there. This is why the scale is set anew for each entry.
    CurrentScaleDenominator() = static_cast<double>(k) / view.scale;
}

// --- The view pass ------------------------------------------------------------------------------------------------

void DrawChartViewPass(ChartPassSource& source, const ChartPassView& view, Canvas* canvas)
{
    ChartPainter* painter = TheChartPainter();
    ChartTextPainter* textPainter = TheChartTextPainter();
    if (painter == nullptr || textPainter == nullptr) {
        return;
    }
    const ViewTransform& transform = view.transform;
    painter->AttachCanvas(canvas);
    textPainter->AttachCanvas(canvas);
    CurrentViewRotation() = transform.rotation;
    const IntRect viewport{transform.x, transform.y, transform.x + transform.width, transform.y + transform.height};
    LabelAreaRect() = viewport;
    PassViewportRect() = viewport;
    SetPolylineClipRect(viewport);
    std::set<const CatalogCell*> drawn;
    // The last argument is half a millimetre in whole pixels, 2 at 0.25 mm per pixel. The matrix
    // has to be built before the next line uses it to turn the viewport into world centimetres.
    BuildViewMatrix(ChartViewMatrix(), transform, RoundHalfAway(0.5 / PixelSizeMm()));
    PassWorldRect() = ChartViewMatrix().TransformRect(viewport);

    CoverageMask& mask = CoverageMask::Instance();
    S57DrawC& builder = FirstPassDrawList();
    builder.SetCoverageMask(&mask);
    ActiveCoverageMask() = &mask;

    std::vector<const CatalogCell*> entries;
    source.SelectForView(transform, PixelSizeMm(), entries);
    // Emptied once per pass and not per entry, so the labels of all entries drawn in this pass
    // share one list.
    LabelList().count = 0;
    mask.Reset(viewport.x1, viewport.y1, viewport.x2, viewport.y2);

    bool aborted = false;
    // Counts down without wrapping the unsigned index: three entries give 2, 1, 0, and an empty
    // list gives no round. An entry's coverage is added only after its own items are drawn, so it
    // can hide what lies below it but not itself.
    for (size_t i = entries.size(); i-- > 0;) {
        if (Aborted()) {
            aborted = true;
            break;
        }
        const CatalogCell& entry = *entries[i];
        if (source.IsSkipped(entry)) {
            continue;
        }
        if (entry.Kind != CatalogEntryKind::Cell) {
            DataSource* data = source.OpenDataSource(entry);
            if (data == nullptr) {
                continue;
            }
            SetEntryScale(entry, source.Projection(), transform);
            if (Aborted()) {
                aborted = true;
                break;
            }
            DrawDataSourceLabels(*data);
            if (Aborted()) {
                aborted = true;
                break;
            }
            drawn.insert(&entry);
            // A transparent entry leaves the mask alone, so the entries beneath it still show
            // through.
            if (entry.Transparent == 0) {
                AddDataSourceCoverage(*data);
                if (Aborted()) {
                    aborted = true;
                    break;
                }
                // Nothing below can show any more. This is a normal end, not an abort, so the
                // outlines are still drawn.
                if (mask.IsFullyCovered()) {
                    break;
                }
            }
            continue;
        }
        const ZNCFile* cell = source.OpenCell(entry);
        if (cell == nullptr) {
            // An unreadable cell covers nothing and is not put into drawn, so its outline gets the
            // other colour.
            continue;
        }
        SetCellScale(*cell, source.Projection(), transform);
        BuildFirstPassItems(builder, *cell, source.ReadState());
        if (Aborted()) {
            // The draw list is shared by all passes; items left in it would turn up in the next
            // one.
            builder.Clear();
            aborted = true;
            break;
        }
        DrawFirstPassItems(builder);
        builder.Clear();
        if (Aborted()) {
            aborted = true;
            break;
        }
        drawn.insert(&entry);
        if (entry.Transparent == 0) {
            if (!AddCellCoverage(*cell, source.ReadState())) {
                aborted = true;
                break;
            }
            if (mask.IsFullyCovered()) {
                break;
            }
        }
    }
    // After an abort the set of drawn entries is incomplete, and outlines coloured by it would be
    // wrong.
    if (!aborted) {
        DrawCatalogueOutlines(source, view, drawn);
    }
    // The loop is left only by break, so these releases also run after an abort.
    builder.SetCoverageMask(nullptr);
    ActiveCoverageMask() = nullptr;
    textPainter->AttachCanvas(nullptr);
    painter->DetachCanvas();
}

// --- The tile pass ------------------------------------------------------------------------------------------------

bool DrawChartTilePass(ChartPassSource& source, const ViewTransform& view, Canvas* canvas, int32_t column, int32_t row,
                       uint32_t background, int32_t m)
{
    // Done before the painter is looked up, so a tile without a painter still gets its background.
    if (canvas != nullptr) {
        canvas->Clear(Color(background));
    }
    ChartPainter* painter = TheChartPainter();
    if (painter == nullptr) {
        return false;
    }
    CurrentViewRotation() = view.rotation;
    // The symbol margin functions called in this pass take no painter argument, so it is set here
    // before the first of them; finish resets it.
    SymbolMarginPainter() = painter;
    {
        SymbolMargin sounding;
        UnionSymbolExtents({"SOUNDG30", "SOUNDGC2"}, sounding);
        SoundingSymbolExtent() = {static_cast<int16_t>(sounding.x1), static_cast<int16_t>(sounding.y1),
                                  static_cast<int16_t>(sounding.x2), static_cast<int16_t>(sounding.y2)};
    }
    PassViewportRect() = {0, 0, m, m};
    // Lines and symbols reaching into the tile from up to 15 mm outside it are still drawn.
    const int32_t u = RoundHalfAway(painter->SymbolScale() * 15.0 / PixelSizeMm());
    // At symbol scale 1 and 0.25 mm per pixel u is 60, so a 256-pixel tile clips from -62 to 318.
    SetPolylineClipRect({-2 - u, -2 - u, m + 2 + u, m + 2 + u});
    painter->AttachCanvas(canvas);

    ViewMatrix& matrix = ChartViewMatrix();
    BuildViewMatrix(matrix, view, RoundHalfAway(0.5 / PixelSizeMm()));
    {
        const double s = view.scale;
        // The corner of the tile in the grid's plane, in world metres. Rows count upwards, against
        // the canvas's y axis: with 256-pixel tiles at 0.5 pixels per metre, column 3 and row 2
        // give (1536, 1024).
        const double x0 = column * static_cast<double>(m) / s;
        const double y0 = row * static_cast<double>(m) / s;
        double x1 = x0;
        double y1 = y0;
        if (view.rotation != 0) {
            const double cx = view.rotationCentre.x;
            const double cy = view.rotationCentre.y;
            const double sn = view.rotationSin;
            const double cs = view.rotationCos;
            // The grid is turned about the world origin, the view about its rotation centre. The
            // corner is first turned back to a world point, then turned about the centre as the
            // view does it. For a quarter turn (sine 1, cosine 0) about (10, 0), the corner (100,
            // 50) gives uu 40 and vv -100, and ends at (110, 40).
            const double uu = cs * x0 + sn * y0 - cx;
            const double vv = cs * y0 - sn * x0 - cy;
            x1 = cs * uu - sn * vv + cx;
            y1 = sn * uu + cs * vv + cy;
        }
        // The corner's position on the view's canvas. Subtracting it from the forward matrix moves
        // the corner to pixel (0, 0) of the tile.
        const double sx = x1 * s + view.offsetX;
        const double sy = view.offsetY - y1 * s;
        matrix.m02 -= sx;
        matrix.m12 -= sy;
        // The inverse has to follow: a tile pixel p now stands for the view pixel p + (sx, sy), so
        // that shift, taken through the inverse's linear part, is added to its offset.
        matrix.i02 += matrix.i00 * sx + matrix.i01 * sy;
        matrix.i12 += matrix.i10 * sx + matrix.i11 * sy;
    }
    // Where the grid's origin lies seen from this tile, so that fill patterns run on across tile
    // edges: column 3, row 2 of 256-pixel tiles gives (-768, 512). The widening to 64 bits comes
    // before the multiplication, so the product cannot overflow 32 bits.
    painter->SetPatternOrigin(-static_cast<int64_t>(column) * m, static_cast<int64_t>(row) * m);

    bool result = false;
    // Every return below goes through this, so the painter never keeps the tile's canvas or
    // pattern origin. It captures result by reference and returns the value it has at the call.
    auto finish = [&] {
        painter->DetachCanvas();
        painter->SetPatternOrigin(0, 0);
        SymbolMarginPainter() = nullptr;
        return result;
    };

    // The tile widened by the reach of the symbols placed around a point (those of a light reach furthest), in world
    // metres.
    SymbolMargin margin;
    SpecialSymbolMargin(1, CsProcedure::LIGHTS, margin);
    IntRect widened{0, 0, m, m};
    // The sides are swapped on purpose: a symbol reaching 40 pixels to the left of its point (x1 =
    // -40) touches the tile from points up to 40 pixels right of it, so the right edge moves from
    // 256 to 296. The other three sides work the same way.
    if (margin.x1 < 0) {
        widened.x2 -= margin.x1;
    }
    if (margin.x2 > 0) {
        widened.x1 -= margin.x2;
    }
    if (margin.y1 < 0) {
        widened.y2 -= margin.y1;
    }
    if (margin.y2 > 0) {
        widened.y1 -= margin.y2;
    }
    std::vector<const CatalogCell*> entries;
    source.SelectInRect(view, PixelSizeMm(), CentimetresToMetres(matrix.TransformRect(widened)), entries);
    if (entries.empty()) {
        return finish();
    }

    // A single entry has nothing above it that could hide it, so it is drawn without consulting
    // the mask.
    size_t start = entries.size() - 1;
    if (entries.size() >= 2) {
        const DoubleRect wt = CentimetresToMetres(matrix.TransformRect({-2, -2, m + 2, m + 2}));
        CoverageMask& mask = CoverageMask::Instance();
        mask.Reset(0, 0, m, m);
        bool full = false;
        // Walks down from the top entry and stops at 1: entry 0 is the lowest, so even if it
        // completed the coverage the start would be 0, and its coverage need not be read.
        for (size_t i = entries.size() - 1; i >= 1; --i) {
            if (Aborted()) {
                return finish();
            }
            const CatalogCell& entry = *entries[i];
            // The entries were selected with the widened rectangle; one that does not reach the
            // tile itself cannot cover any of it.
            if (source.IsSkipped(entry) || !Overlap(entry.Extent, wt) || entry.Transparent != 0) {
                continue;
            }
            if (entry.Kind == CatalogEntryKind::DataSource) {
                const DataSource* data = source.OpenDataSource(entry);
                if (data == nullptr || !AddDataSourceCoverage(*data)) {
                    continue;
                }
            } else if (entry.Kind == CatalogEntryKind::Cell) {
                const ZNCFile* cell = source.OpenCell(entry);
                if (cell == nullptr) {
                    continue;
                }
                if (!AddCellCoverage(*cell, source.ReadState())) {
                    return finish();
                }
            } else {
                continue;
            }
            if (mask.IsFullyCovered()) {
                // Entries below this one are hidden entirely. If entries 4 and 3 of five together
                // fill the tile, only 3 and 4 are drawn; if the tile is never filled, drawing
                // starts at 0.
                start = i;
                full = true;
                break;
            }
        }
        if (!full) {
            start = 0;
        }
    }
    if (Aborted()) {
        return finish();
    }
    S57DrawT& builder = SecondPassDrawList();
    // Ascending order, so later entries paint over earlier ones.
    for (size_t i = start; i < entries.size(); ++i) {
        if (Aborted()) {
            break;
        }
        const CatalogCell& entry = *entries[i];
        if (source.IsSkipped(entry)) {
            continue;
        }
        if (entry.Kind != CatalogEntryKind::Cell) {
            DataSource* data = source.OpenDataSource(entry);
            if (data == nullptr) {
                continue;
            }
            SetEntryScale(entry, source.Projection(), view);
            if (Aborted()) {
                break;
            }
            const bool drewData = DrawDataSourceGeometry(*data);
            if (Aborted()) {
                break;
            }
            // A data source counts only if it drew something; a cell counts once it has been gone
            // through. After an abort the result reflects the entries finished before it, so true
            // does not mean that the tile is complete.
            result = result || drewData;
            continue;
        }
        const ZNCFile* cell = source.OpenCell(entry);
        if (cell == nullptr) {
            continue;
        }
        SetCellScale(*cell, source.Projection(), view);
        BuildSecondPassLineAndAreaItems(builder, *cell, source.ReadState());
        if (Aborted()) {
            builder.Clear();
            break;
        }
        DrawSecondPassItems(builder);
        builder.Clear();
        if (Aborted()) {
            break;
        }
        result = true;
    }
    return finish();
}

// --- Outlines -----------------------------------------------------------------------------------------------------

void DrawCatalogueOutlines(ChartPassSource& source, const ChartPassView& view,
                           const std::set<const CatalogCell*>& drawn)
{
    ChartPainter* painter = TheChartPainter();
    ChartTextPainter* textPainter = TheChartTextPainter();
    if (painter == nullptr || textPainter == nullptr || !view.showOutlines || painter->CurrentColorTable() == nullptr) {
        return;
    }
    const ViewTransform& transform = view.transform;
    // Three millimetres at symbol scale 1, or 12 pixels at 0.25 mm each. The clip grows by this
    // much so that outlines cut off at its edge end outside the visible view.
    const int32_t w = RoundHalfAway(painter->SymbolScale() * 3.0 / PixelSizeMm());
    const IntRect clip{transform.x - w, transform.y - w, transform.x + transform.width + w,
                       transform.y + transform.height + w};
    SetPolylineClipRect(clip);
    const uint32_t drawnColour = painter->TokenColour("CHBRN");
    const uint32_t otherColour = painter->TokenColour("CHGRN");
    // A quarter millimetre times the symbol scale, in pixels, but never thinner than half a pixel.
    const float pen = std::max(0.5f, painter->SymbolScale() * 0.25f / painter->PixelSize());
    // World metres that one millimetre on the screen covers: 4 pixels at 0.04 pixels per metre are
    // 100 m.
    const double o = 1.0 / PixelSizeMm() / transform.scale;
    const DoubleRect world = transform.SetWorldRect({static_cast<double>(clip.x1), static_cast<double>(clip.y1),
                                                     static_cast<double>(clip.x2), static_cast<double>(clip.y2)},
                                                    false);
    std::vector<const CatalogCell*> entries;
    // Takes in all catalogue entries in the rectangle, not just those selected for the view, so
    // charts that were not drawn are outlined too.
    source.CollectInRect(world, entries);
    ScreenRings screen;
    for (const CatalogCell* entry : entries) {
        if (Aborted()) {
            return;
        }
        if (source.IsSkipped(*entry)) {
            continue;
        }
        const uint32_t colour = drawn.count(entry) != 0 ? drawnColour : otherColour;
        bool outlined = false;
        bool label = false;
        bool anchored = false;
        IntPoint anchor{};
        // Keeps the leftmost point over all rings, and the one with the smaller y among equals:
        // (10, 40), (5, 60), (5, 20) leave (5, 20). Does nothing when no name is wanted.
        auto take = [&](const IntPoint* points, int32_t count) {
            for (int32_t k = 0; k < count && label; ++k) {
                if (!anchored || points[k].x < anchor.x || (points[k].x == anchor.x && points[k].y < anchor.y)) {
                    anchor = points[k];
                    anchored = true;
                }
            }
        };
        // An entry under one millimetre both ways gets the plain box below without its file being
        // opened. A name needs at least 30 millimetres in one direction.
        if (entry->Width() >= o || entry->Height() >= o) {
            label = view.showOutlineNames && (entry->Width() >= 30 * o || entry->Height() >= 30 * o);
            if (entry->Kind == CatalogEntryKind::DataSource) {
                const DataSource* data = source.OpenDataSource(*entry);
                if (data != nullptr && data->LoadMetaShape() && SharedPointBuffer().PointCount() > 0) {
                    screen.From(SharedPointBuffer());
                    if (screen.PartCount() >= 2) {
                        painter->DrawStyledPolylineParts(screen.points.data(), screen.parts.data(), screen.PartCount(),
                                                         0, pen, colour);
                    } else {
                        painter->DrawStyledPolyline(screen.points.data(), screen.Count(), 0, pen, colour);
                    }
                    take(screen.points.data(), screen.Count());
                    outlined = true;
                }
            } else if (const ZNCFile* cell = entry->Kind == CatalogEntryKind::Cell ? source.OpenCell(*entry)
                                                                                   : nullptr) {
                cell->ForEachCoverage(
                    source.ReadState(), 1,
                    [&](const PointBuffer& rings, uint8_t) {
                        screen.From(rings);
                        if (screen.PartCount() >= 2) {
                            painter->DrawStyledPolylineParts(screen.points.data(), screen.parts.data(),
                                                             screen.PartCount(), 0, pen, colour);
                        } else {
                            painter->DrawStyledPolyline(screen.points.data(), screen.Count(), 0, pen, colour);
                        }
                        take(screen.points.data(), screen.Count());
                        outlined = true;
                        return !Aborted();
                    },
                    [] { return Aborted(); });
            }
        }
        // Also reached when the file could not be opened or held no coverage shape, so such an
        // entry still shows as its catalogue extent. The first corner is repeated to close the
        // line, and each corner is transformed by itself, so the box turns with the view.
        if (!outlined) {
            const DoubleRect& e = entry->Extent;
            IntPoint corners[5];
            const double xs[5] = {e.x1, e.x1, e.x2, e.x2, e.x1};
            const double ys[5] = {e.y1, e.y2, e.y2, e.y1, e.y1};
            for (int k = 0; k < 5; ++k) {
                transform.WorldToScreen(xs[k], ys[k], corners[k].x, corners[k].y);
            }
            painter->DrawStyledPolyline(corners, 5, 0, pen, colour);
            take(corners, 5);
        }
        if (label && anchored) {
            textPainter->SetFont(L"", std::max(1.0f, CurrentPortrayalSettings().TextScale * 8.0f), false, false);
            textPainter->textColour = painter->TokenColour("SCLBR");
            textPainter->halo = false;
            const auto ax = static_cast<float>(anchor.x);
            const auto ay = static_cast<float>(anchor.y);
            // The canvas is the one the view pass attached; it is still attached here because that
            // pass releases it only after the outlines.
            Canvas* canvas = textPainter->CurrentCanvas();
            const bool turned = transform.rotation != 0 && canvas != nullptr;
            if (turned) {
                // The name is turned by the view's rotation about its anchor, as the chart is.
                Matrix2x3 matrix = Matrix2x3::Identity();
                // The view's rotation is divided by 100 and negated: 4500 becomes -45.
                Matrix2x3::RotateAbout(matrix, -static_cast<float>(transform.rotation) / 100.0f, ax, ay);
                canvas->Save();
                canvas->Transform(matrix);
            }
            textPainter->DrawLabel(ax, ay, Utf8ToWide(entry->Name), 3, 3, 0, 0);
            if (turned) {
                // Undoes the turn, so the next entry's outline and name start from the unturned
                // canvas.
                canvas->Restore();
            }
        }
    }
}

}  // namespace Velkor

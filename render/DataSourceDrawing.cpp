/*
 * Draws the rows of a data source's layers in two separate passes, one for symbols, lines and
 * fills and one for texts. Both choose the layers shown at the current scale, settle on an
 * instruction list per layer or per row, query the rows that meet the pass's world rectangle and
 * walk the list for each row. Line and area shapes go through one process-wide point buffer and,
 * where needed, one shared polygon clipper, so a row has to be finished before the next is loaded.
 * The geometry pass changes the shared world rectangle layer by layer and puts it back at the end,
 * while the label pass just reads it.
 */
#include "render/DataSourceDrawing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "base/CoverageMask.h"
#include "base/FieldInfo.h"
#include "base/GeoShape.h"
#include "base/Geometry.h"
#include "base/PixelSize.h"
#include "base/PointBuffer.h"
#include "base/PolygonClipper.h"
#include "base/SqlCursor.h"
#include "base/Text.h"
#include "base/ViewMatrix.h"
#include "chart/ChartPainter.h"
#include "chart/ColorTable.h"
#include "chart/DataSource.h"
#include "chart/DataSourceLayer.h"
#include "chart/EngineServices.h"
#include "chart/InstList.h"
#include "chart/Instructions.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "portrayal/CsSoundings.h"
#include "portrayal/FeatureTexts.h"
#include "portrayal/PassGlobals.h"
#include "portrayal/SymbolMargins.h"

namespace Velkor {

namespace {

// A layer that has this field carries a style blob per row. Both passes look it up among the
// layer's fields to decide between per-row and per-layer styling.
constexpr std::string_view kStyleField = "VELKOR_STYLE";
// These codes also index the default style lists (code minus 1), so they must stay 1 to 3, with 0
// left free for "not drawn".
constexpr uint8_t kPointGeometry = 1;
constexpr uint8_t kLineGeometry = 2;
constexpr uint8_t kAreaGeometry = 3;

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
int32_t RoundHalfAway(double value)
{
    return static_cast<int32_t>(std::lround(value));
}

// 1, 2 or 3 for the drawn layer kinds, 0 for the others.
uint8_t GeometryOf(const DataSourceLayer& layer)
{
    switch (layer.Kind()) {
    case LayerKind::Points: return kPointGeometry;
    case LayerKind::Lines: return kLineGeometry;
    case LayerKind::Areas: return kAreaGeometry;
    default: return 0;
    }
}



// The cast keeps the bits, so a negative index turns into a large one: -1 becomes 65535.
uint16_t LibraryIndex(int16_t index)
{
    return static_cast<uint16_t>(index);
}

// Callers cast to InstTX once this holds. TE passes too because InstTE derives from InstTX.
bool IsTextKind(const InstBS& instruction)
{
    return instruction.Kind() == InstKind::TX || instruction.Kind() == InstKind::TE;
}

// A group that the settings do not mention counts as hidden, the same as one switched off.
bool GroupShown(int32_t group)
{
    const auto& groups = CurrentPortrayalSettings().TextGroupMap;
    const auto found = groups.find(group);
    return found != groups.end() && found->second;
}

// The kind test has to come first, since the cast to InstTX is valid for those two kinds alone.
bool TextShown(const InstBS& instruction)
{
    return IsTextKind(instruction) && GroupShown(static_cast<const InstTX&>(instruction).displayGroup);
}

// Strict overlap of a query rectangle with a layer's extent.
bool MeetsExtent(const IntRect& query, const IntRect& extent)
{
    // Rectangles that merely touch do not meet: a query ending at x = 10 misses an extent starting
    // at 10. An extent of zero width or height, such as that of a single point, still meets a
    // query that surrounds it.
    return query.x1 < extent.x2 && query.x2 > extent.x1 && query.y1 < extent.y2 && query.y2 > extent.y1;
}

// Visibility step 3: the layer's extent (recounted first when stale) against the query rectangle.
bool LayerMeetsRect(DataSourceLayer& layer, const IntRect& query)
{
    if (layer.StatisticsStale()) {
        layer.UpdateStats();
    }
    return MeetsExtent(query, layer.Extent());
}

// Edges are inclusive, so a box equal to the rectangle is inside and its feature needs no
// clipping.
bool BoxInside(const IntRect& box, const IntRect& rect)
{
    return box.x1 >= rect.x1 && box.x2 <= rect.x2 && box.y1 >= rect.y1 && box.y2 <= rect.y2;
}

// The box of a line or area row (VELKOR_X1, VELKOR_X2, VELKOR_Y1, VELKOR_Y2).
IntRect RowBox(const SqlCursor& row)
{
    // The columns run X1, X2, Y1, Y2 while IntRect takes x1, y1, x2, y2, hence the offsets 0, 2,
    // 1, 3.
    const int c = row.boxColumn;
    return {row.ColumnInt(c), row.ColumnInt(c + 2), row.ColumnInt(c + 1), row.ColumnInt(c + 3)};
}

// The position of a point row in canvas pixels.
IntPoint RowPointOnScreen(const SqlCursor& row)
{
    // Point rows hold their position in two neighbouring integer columns, not in a blob, so
    // LoadShapeOnScreen is not used for them.
    const IntPoint chart{row.ColumnInt(row.geometryColumn), row.ColumnInt(row.geometryColumn + 1)};
    IntPoint screen{};
    ChartViewMatrix().TransformPoints(&chart, 1, &screen);
    return screen;
}

// The row's geometry blob of the given kind, turned into canvas pixels in the process-wide point buffer (a part list
// only with two or more parts). False for a missing blob, one that does not parse or one of another kind.
bool LoadShapeOnScreen(const SqlCursor& row, uint8_t kind, GeoShapeStorage& storage)
{
    if (row.geometryColumn < 0) {
        return false;
    }
    size_t size = 0;
    const uint8_t* blob = row.ColumnBlob(row.geometryColumn, size);
    GeoShape shape;
    if (blob == nullptr || !GeoShape::Parse({blob, size}, storage, shape) || shape.type != kind ||
        shape.pointCount <= 0) {
        return false;
    }
    PointBuffer& out = SharedPointBuffer();
    out.Clear();
    // A shape with a single part is stored without a part list. Readers of the buffer therefore
    // test for two or more parts and otherwise take all its points as one run.
    const bool parts = shape.partCount >= 2;
    // Room for all source points is reserved before the loop, because TransformPoints writes
    // straight into the buffer's memory past the points already counted.
    if (!out.Reserve(shape.pointCount, parts ? shape.partCount : 0)) {
        return false;
    }
    const int32_t partCount = parts ? shape.partCount : 1;
    int32_t start = 0;
    for (int32_t part = 0; part < partCount; ++part) {
        const int32_t n = parts ? shape.partCounts[part] : shape.pointCount;
        const int32_t used = out.PointCount();
        // The transform may keep fewer points than it is given, so reading and writing advance
        // separately. With parts of 5 and 4 points of which 3 and 4 are kept, the second part is
        // read from index 5 but written at index 3, and the part lengths become 3 and 4.
        const int32_t kept = ChartViewMatrix().TransformPoints(shape.points + start, n, out.Points() + used);
        out.SetPointCount(used + kept);
        if (parts) {
            out.AppendPartLength(kept);
        }
        start += n;
    }
    return out.PointCount() > 0;
}

// --- Default styles -------------------------------------------------------------------------------------------------

int16_t IndexOrZero(int32_t index)
{
    // A name that the library does not know comes back as a negative index and is replaced by
    // entry 0.
    return index < 0 ? int16_t{0} : ToInstructionIndex(index);
}

// The default lists of one call, each made when first needed.
class DefaultStyles {
public:
    // Holds a reference, so the library must outlive this object.
    explicit DefaultStyles(const PresentationLibrary& library) : library_(library) {}

    // Takes 1, 2 or 3; a 0 would index before the array, and callers rule it out by skipping
    // layers whose ShownGeometry is 0. The returned list stays valid as long as this object,
    // because a list once made is not rebuilt.
    const InstList& For(uint8_t geometry)
    {
        std::unique_ptr<InstList>& list = lists_[geometry - 1];
        if (!list) {
            list = std::make_unique<InstList>();
            DefaultDataSourceStyle(geometry, library_, *list);
        }
        return *list;
    }

private:
    const PresentationLibrary& library_;
    std::unique_ptr<InstList> lists_[3];
};

// --- Drawing of features --------------------------------------------------------------------------------------------

// The column of a field of the query, or -1 when the query did not select it.
int FieldColumn(const SqlCursor& row, std::string_view name)
{
    if (row.fields == nullptr || row.firstFieldColumn < 0) {
        return -1;
    }
    const int32_t index = row.fields->IndexOf(name);
    // The selected fields lie in the row in the order of the field list. If they start at column
    // 4, the field at index 2 is read from column 6.
    return index < 0 ? -1 : row.firstFieldColumn + index;
}

// Runs the list in order at one point, so later symbols paint over earlier ones. Line, fill and
// text instructions are passed over.
void DrawPointFeature(ChartPainter& painter, const SqlCursor& row, const InstList& list)
{
    const IntPoint at = RowPointOnScreen(row);
    for (const auto& item : list) {
        const InstBS& instruction = *item;
        switch (instruction.Kind()) {
        case InstKind::SY:
            painter.DrawSymbol(LibraryIndex(static_cast<const InstSY&>(instruction).symbol), at.x, at.y, 0);
            break;
        case InstKind::SYA: {
            const auto& sya = static_cast<const InstSYA&>(instruction);
            const int column = FieldColumn(row, sya.attribute);
            // Without the column there is no bearing, and the symbol is left out instead of being
            // drawn unrotated.
            if (column >= 0) {
                // The view rotation is kept in hundredths of the bearing's unit. A row value of
                // 120 in a view rotated by 9000 gives 120 - 90 = 30, which keeps the symbol
                // aligned with the chart. The fixed rotation of SYD below is passed on without
                // this correction.
                const double bearing = row.ColumnDouble(column) - CurrentViewRotation() / 100.0;
                painter.DrawSymbolAtBearing(at.x, at.y, LibraryIndex(sya.symbol), bearing);
            }
            break;
        }
        case InstKind::SYD: {
            const auto& syd = static_cast<const InstSYD&>(instruction);
            painter.DrawSymbolAtBearing(at.x, at.y, LibraryIndex(syd.symbol), syd.rotation);
            break;
        }
        case InstKind::SYS:
            for (const uint16_t symbol : static_cast<const InstSYS&>(instruction).symbols) {
                painter.DrawSymbol(symbol, at.x, at.y, 0);
            }
            break;
        case InstKind::DP: {
            // The instruction's text is used as the name of the field that holds the value. The
            // value is turned into a set of symbols, which are all drawn at the same point and
            // together form the number.
            const int column = FieldColumn(row, static_cast<const InstDP&>(instruction).text);
            if (column >= 0) {
                std::vector<uint16_t> symbols;
                SoundingSymbols(row.ColumnDouble(column), false, false, symbols);
                for (const uint16_t symbol : symbols) {
                    painter.DrawSymbol(symbol, at.x, at.y, 0);
                }
            }
            break;
        }
        default: break;
        }
    }
}

// The line instructions (LS, LC, SL) of a list along the polyline in the buffer, part by part when it has parts.
void DrawLineInstruction(ChartPainter& painter, const InstBS& instruction, const PointBuffer& line)
{
    const IntPoint* points = line.Points();
    const int32_t count = line.PointCount();
    const bool parts = line.PartCount() >= 2;
    // Kinds other than these three do nothing, so callers can hand over a whole list without
    // sorting out its line instructions first.
    switch (instruction.Kind()) {
    case InstKind::LS: {
        const auto& ls = static_cast<const InstLS&>(instruction);
        const auto kind = static_cast<uint8_t>(ls.pattern);
        const float width = painter.LinePenWidth(ls.width);
        const uint32_t colour = painter.TableColour(ls.colour);
        if (parts) {
            painter.DrawStyledPolylineParts(points, line.PartLengths(), line.PartCount(), kind, width, colour);
        } else {
            painter.DrawStyledPolyline(points, count, kind, width, colour);
        }
        break;
    }
    case InstKind::LC: {
        const uint16_t style = LibraryIndex(static_cast<const InstLC&>(instruction).linestyle);
        if (parts) {
            painter.DrawComplexPolylineParts(points, line.PartLengths(), line.PartCount(), style);
        } else {
            painter.DrawComplexPolyline(points, count, style);
        }
        break;
    }
    case InstKind::SL: {
        const auto& sl = static_cast<const InstSL&>(instruction);
        const float width = painter.LinePenWidth(sl.width);
        const uint32_t colour = painter.TableColour(sl.colour);
        const auto cap = static_cast<uint8_t>(sl.cap);
        const auto join = static_cast<uint8_t>(sl.join);
        if (parts) {
            painter.DrawPolylineParts(points, line.PartLengths(), line.PartCount(), width, colour, cap, join);
        } else {
            painter.DrawPolyline(points, count, width, colour, cap, join);
        }
        break;
    }
    default: break;
    }
}

// The shape is loaded once and serves the whole list. A row whose geometry cannot be loaded draws
// nothing, and the pass goes on.
void DrawLineFeature(ChartPainter& painter, const SqlCursor& row, const InstList& list, GeoShapeStorage& storage)
{
    if (!LoadShapeOnScreen(row, kShapeLines, storage)) {
        return;
    }
    for (const auto& item : list) {
        DrawLineInstruction(painter, *item, SharedPointBuffer());
    }
}

// Works with two versions of the same rings. Fills use the clipped one, while outlines use the
// full rings, because clipping closes a ring along the edge of the clip rectangle and a stroke
// would show that edge as a line that is not part of the feature.
void DrawAreaFeature(ChartPainter& painter, const SqlCursor& row, const InstList& list, GeoShapeStorage& storage)
{
    const IntRect box = RowBox(row);
    if (!LoadShapeOnScreen(row, kShapeAreas, storage)) {
        return;
    }
    const PointBuffer& rings = SharedPointBuffer();
    const PointBuffer* fill = &rings;
    // The box and the pass rectangle are both in chart units, so this is decided without looking
    // at the points. A feature wholly inside is filled from the unclipped rings.
    if (!BoxInside(box, PassWorldRect())) {
        PolygonClipper& clipper = PolygonClipper::Instance();
        if (rings.PartCount() >= 2) {
            clipper.ClipPolygonParts(rings.Points(), rings.PointCount(), rings.PartLengths(), rings.PartCount());
        } else {
            clipper.ClipRing(rings.Points(), rings.PointCount());
        }
        // This points into the shared clipper, so nothing may clip another shape until the
        // instructions below are done.
        fill = &clipper.Output();
    }
    const bool fillParts = fill->PartCount() >= 2;
    for (const auto& item : list) {
        const InstBS& instruction = *item;
        switch (instruction.Kind()) {
        case InstKind::AC: {
            // Clipping can leave nothing when the box reaches into the rectangle but the rings do
            // not. The fill is then skipped, and the loop still goes on to the other instructions.
            if (fill->PointCount() == 0) {
                break;
            }
            const auto& ac = static_cast<const InstAC&>(instruction);
            const uint32_t colour = painter.ColourAt(ac.colour, ac.alpha);
            if (fillParts) {
                painter.FillPolygonParts(fill->Points(), fill->PartLengths(), fill->PartCount(), colour);
            } else {
                painter.FillPolygon(fill->Points(), fill->PointCount(), colour);
            }
            break;
        }
        case InstKind::AP: {
            if (fill->PointCount() == 0) {
                break;
            }
            const uint16_t pattern = LibraryIndex(static_cast<const InstAP&>(instruction).pattern);
            if (fillParts) {
                painter.FillPatternParts(fill->Points(), fill->PartLengths(), fill->PartCount(), pattern);
            } else {
                painter.FillPatternRing(fill->Points(), fill->PointCount(), pattern);
            }
            break;
        }
        default: DrawLineInstruction(painter, instruction, rings); break;
        }
    }
}

// --- Texts ----------------------------------------------------------------------------------------------------------

// Font, colours and halo of a text instruction on the text painter; style 1 italic, 2 bold, 3 both.
void ApplyTextAppearance(const InstTX& tx, const ChartPainter& painter, ChartTextPainter& text)
{
    const PortrayalSettings& settings = CurrentPortrayalSettings();
    // The scaled size is held at 1 or more: a body size of 10 at a text scale of 0.05 would give
    // 0.5 and is raised to 1.
    text.SetFont(L"", std::max(1.0f, static_cast<float>(tx.bodySize) * settings.TextScale),
                 tx.style == 2 || tx.style == 3, tx.style == 1 || tx.style == 3);
    text.textColour = painter.TableColour(tx.colour);
    // The text painter keeps its state between calls, so the flag is written in both cases. The
    // halo colour may stay from an earlier text when there is no halo.
    text.halo = tx.halo != 0;
    if (text.halo) {
        text.haloColour = painter.TableColour(tx.haloColour);
    }
}

// Draws a text at (x, y), or, when texts avoid each other, at the first place near it that no placed label takes.
void DrawDataSourceText(const std::string& utf8, float x, float y, const InstTX& tx, const ChartPainter& painter,
                        ChartTextPainter& text)
{
    const PortrayalSettings& settings = CurrentPortrayalSettings();
    // Must come before measuring, because the measured box depends on the font set here.
    ApplyTextAppearance(tx, painter, text);
    const std::wstring wide = Utf8ToWide(utf8);
    // Wrapping starts above 8 UTF-16 units, so a text of exactly 8 stays on one line even when the
    // instruction asks for wrapping.
    const bool wrap = tx.wrap != 0 && Utf16Length(wide) > 8;
    // Millimetres become pixels: a wrap width of 40 mm with pixels of 0.25 mm gives 160.
    const float width = settings.TextWrapWidthMm / PixelSizeMm();
    // Takes just the vertical position, since moving a label up or down is the one change that
    // placement makes. The wrap choice is the same one used for measuring below, so the drawn text
    // matches the box that was placed.
    auto draw = [&](float atY) {
        if (wrap) {
            text.DrawWrappedLabel(x, atY, width, wide, tx.hjust, tx.vjust, tx.xOffset, tx.yOffset);
        } else {
            text.DrawLabel(x, atY, wide, tx.hjust, tx.vjust, tx.xOffset, tx.yOffset);
        }
    };
    if (!settings.DeclutterTexts) {
        draw(y);
        return;
    }
    // The identity by which a repeated text is recognised.
    const auto id = static_cast<int32_t>(utf8.empty() ? 0u : XXH32(utf8.data(), utf8.size(), 0));
    const TextBox measured =
        wrap ? text.MeasureWrappedLabel(x, y, width, wide, tx.hjust, tx.vjust, tx.xOffset, tx.yOffset)
             : text.MeasureLabel(x, y, wide, tx.hjust, tx.vjust, tx.xOffset, tx.yOffset);
    const IntRect box{RoundHalfAway(measured.left), RoundHalfAway(measured.top), RoundHalfAway(measured.right),
                      RoundHalfAway(measured.bottom)};
    // The result is a vertical shift from the wanted place. A shift of -12 moves a text from y =
    // 300 to 288; no result means no free place was found, and the text is dropped.
    if (const std::optional<int32_t> offset = PlaceLabel(box, id, LabelAreaRect())) {
        draw(y + static_cast<float>(*offset));
    }
}

// The texts of a list at a canvas point, unless a chart cell drawn in this pass covers the point.
void DrawFeatureTexts(IntPoint at, const SqlCursor& row, const InstList& list, const ChartPainter& painter,
                      ChartTextPainter& text)
{
    const CoverageMask* mask = ActiveCoverageMask();
    // No mask, or one without bits, means that nothing is covered and the texts are drawn.
    if (mask != nullptr && !mask->Bits().empty() && mask->IsCovered(at.x, at.y)) {
        return;
    }
    for (const auto& item : list) {
        const InstBS& instruction = *item;
        if (!TextShown(instruction)) {
            continue;
        }
        const auto& tx = static_cast<const InstTX&>(instruction);
        std::string value;
        // TE has to be tested first, because such an instruction is also an InstTX and would
        // otherwise be handled as a literal or a field name. For a plain TX, text is either the
        // literal itself or the name of a field.
        if (tx.Kind() == InstKind::TE) {
            value = FormatDataSourceText(static_cast<const InstTE&>(tx), row);
        } else if (tx.IsLiteral()) {
            value = tx.Literal();
        } else {
            value = row.GetText(tx.text);
        }
        // An empty value is left out before placement, so it takes no room from other labels.
        if (!value.empty()) {
            DrawDataSourceText(value, static_cast<float>(at.x), static_cast<float>(at.y), tx, painter, text);
        }
    }
}

// The polyline or rings in the buffer, clipped to the clipper's rectangle when labels are clipped and the feature's
// box is not wholly inside the pass's world rectangle.
const PointBuffer& LabelShape(const IntRect& box, bool area)
{
    // The result refers to the shared buffer or to the clipper's output, not to a copy. Callers
    // must be done with it before the next shape is loaded or clipped.
    const PointBuffer& shape = SharedPointBuffer();
    if (!CurrentPortrayalSettings().ClipLabelsToView || BoxInside(box, PassWorldRect())) {
        return shape;
    }
    PolygonClipper& clipper = PolygonClipper::Instance();
    if (area) {
        if (shape.PartCount() >= 2) {
            clipper.ClipPolygonParts(shape.Points(), shape.PointCount(), shape.PartLengths(), shape.PartCount());
        } else {
            clipper.ClipRing(shape.Points(), shape.PointCount());
        }
    } else {
        // The clipped line has a part list of its own, so callers must read the parts from the
        // result and not from the source shape.
        clipper.ClipMultiPartPolyline(shape.Points(), shape.PointCount(), shape.PartLengths(), shape.PartCount());
    }
    return clipper.Output();
}

// Each part of the line that is long enough gets the full set of texts at its own label point, so
// a line split into several long parts is labelled several times.
void LabelLineFeature(const SqlCursor& row, const InstList& list, double length, GeoShapeStorage& storage,
                      const ChartPainter& painter, ChartTextPainter& text)
{
    const IntRect box = RowBox(row);
    if (!LoadShapeOnScreen(row, kShapeLines, storage)) {
        return;
    }
    const PointBuffer& line = LabelShape(box, false);
    std::vector<LabelledPart> parts;
    SelectLabelledParts(line, length, parts);
    for (const LabelledPart& part : parts) {
        const IntPoint at = LineLabelPoint({line.Points() + part.first, static_cast<size_t>(part.count)});
        DrawFeatureTexts(at, row, list, painter, text);
    }
}

// Tests the size twice against the same pixel length. The box around all rings rejects small
// features before a label point is computed; the label box that comes with the point decides at
// the end. With a length of 50, rings spread over 400 pixels pass the first test, yet a label box
// of 30 by 20 still stops the text.
void LabelAreaFeature(const SqlCursor& row, const InstList& list, double length, GeoShapeStorage& storage,
                      const ChartPainter& painter, ChartTextPainter& text)
{
    const IntRect box = RowBox(row);
    if (!LoadShapeOnScreen(row, kShapeAreas, storage)) {
        return;
    }
    const PointBuffer& rings = LabelShape(box, true);
    if (rings.PointCount() == 0) {
        return;
    }
    const IntRect all = BoundingBox(rings.PointSpan());
    // The longer side counts, so a shape of 60 by 10 passes a limit of 50. A side exactly at the
    // limit is still too small.
    if (std::max(all.x2 - all.x1, all.y2 - all.y1) <= length) {
        return;
    }
    IntRect labelBox;
    const IntPoint at = rings.PartCount() >= 2 ? AreaPartsLabelPoint(rings.PointSpan(), rings.PartSpan(), labelBox)
                                               : AreaLabelPoint(rings.PointSpan(), labelBox);
    if (std::max(labelBox.x2 - labelBox.x1, labelBox.y2 - labelBox.y1) > length) {
        DrawFeatureTexts(at, row, list, painter, text);
    }
}

// Gives 0 for fewer than two points. The first operand is widened to double so that the
// subtraction cannot overflow 32-bit integers.
double PolylineLength(const IntPoint* points, int32_t count)
{
    double length = 0.0;
    for (int32_t i = 1; i < count; ++i) {
        length += std::hypot(static_cast<double>(points[i].x) - points[i - 1].x,
                             static_cast<double>(points[i].y) - points[i - 1].y);
    }
    return length;
}

// The per-feature style of the row when its blob is usable; null otherwise. The list is reused row by row.
const InstList* RowStyle(const SqlCursor& row, const std::string& field, const PresentationLibrary& library,
                         InstList& list)
{
    size_t size = 0;
    const uint8_t* blob = row.GetBlob(field, size);
    // The list is cleared before decoding, so a failed row does not keep the instructions of the
    // row before it. The pointer refers to the caller's list and is good until the next row is
    // decoded.
    return DecodeStyleBlob(blob, size, library, list) ? &list : nullptr;
}

// The geometry the view draws the layer with at the current scale; 0 for a layer without a drawn geometry, a hidden
// layer and one outside its scale range.
uint8_t ShownGeometry(const DataSourceLayer& layer)
{
    // Both passes decide through this one function, so a layer hidden for its geometry is hidden
    // for its texts as well.
    const uint8_t geometry = GeometryOf(layer);
    if (geometry == 0 || layer.IsHidden() ||
        !LayerInScale(layer.ScaleMinimum(), layer.ScaleMaximum(), CurrentScaleDenominator(), CurrentParallelRatio())) {
        return 0;
    }
    return geometry;
}

}  // namespace

// --- Pieces ---------------------------------------------------------------------------------------------------------

bool LayerInScale(int32_t scaleMinimum, int32_t scaleMaximum, double denominator, double parallelRatio)
{
    // A limit of 0 or less means no limit, and one unit of tolerance absorbs rounding at the edge.
    // With a ratio of 1, a minimum of 50000 lets denominators up to 50001 through, and a maximum
    // of 10000 lets them through from 9999. A ratio of 0.5 moves the first bound to 25001.
    if (scaleMinimum > 0 && denominator > scaleMinimum * parallelRatio + 1.0) {
        return false;
    }
    return !(scaleMaximum > 0 && denominator < scaleMaximum * parallelRatio - 1.0);
}

// One fitting instruction is enough, and line instructions also suit areas because they draw the
// outline. Texts do not count, so a list of nothing but texts is unsuitable and an empty list is
// too.
bool StyleSuitsGeometry(const InstList& list, uint8_t geometry)
{
    for (const auto& item : list) {
        switch (item->Kind()) {
        case InstKind::SY:
        case InstKind::SYA:
        case InstKind::SYD:
        case InstKind::SYS:
        case InstKind::DP:
            if (geometry == kPointGeometry) {
                return true;
            }
            break;
        case InstKind::LS:
        case InstKind::LC:
        case InstKind::SL:
            if (geometry == kLineGeometry || geometry == kAreaGeometry) {
                return true;
            }
            break;
        case InstKind::AC:
        case InstKind::AP:
            if (geometry == kAreaGeometry) {
                return true;
            }
            break;
        default: break;
        }
    }
    return false;
}

// Replaces whatever the list held. For areas the fill is appended before the line, since
// instructions are drawn in list order and the outline has to end up on top. Other codes leave the
// list empty.
void DefaultDataSourceStyle(uint8_t geometry, const PresentationLibrary& library, InstList& out)
{
    out.Clear();
    auto line = [&](const char* token) {
        auto ls = std::make_unique<InstLS>();
        ls->pattern = InstLinePattern::Solid;
        ls->width = 1;
        ls->colour = IndexOrZero(library.colorTokens.IndexOf(token));
        out.Append(std::move(ls));
    };
    switch (geometry) {
    case kPointGeometry: {
        auto sy = std::make_unique<InstSY>();
        sy->symbol = IndexOrZero(library.symbols.IndexOf("DEFSYM01"));
        out.Append(std::move(sy));
        break;
    }
    case kLineGeometry: line("CHRED"); break;
    case kAreaGeometry: {
        auto ac = std::make_unique<InstAC>();
        ac->colour = IndexOrZero(library.colorTokens.IndexOf("CHYLW"));
        ac->alpha = 255;
        out.Append(std::move(ac));
        line("CHGRF");
        break;
    }
    default: break;
    }
}

// True means that a style body was found, not that it holds anything to draw. Callers go on to
// test the contents with StyleSuitsGeometry or HasVisibleText.
bool DecodeStyleBlob(const uint8_t* blob, size_t size, const PresentationLibrary& library, InstList& list)
{
    list.Clear();
    std::span<const uint8_t> body;
    if (blob == nullptr || !StyleBlobBody({blob, size}, body)) {
        return false;
    }
    list.Decode(body.data(), body.size(), library);
    return true;
}

// Depends on the text group settings as well as on the list, so the answer can change when a group
// is switched.
bool HasVisibleText(const InstList& list)
{
    return std::any_of(list.begin(), list.end(), [](const auto& item) { return TextShown(*item); });
}

// Gathers the fields a query must select for the list. The geometry pass asks for symbol fields
// and ignores the result, because plain symbols need no field; the label pass asks for text fields
// and skips the layer when the result is false.
bool CollectStyleFields(const InstList& list, DataSourceLayer& layer, FieldList& fields, bool texts, bool symbols)
{
    const FieldList* layerFields = layer.Fields();
    bool counted = false;
    auto add = [&](std::string_view name) {
        // Names that the layer does not have are dropped here and so never reach the query.
        const int32_t index = layerFields != nullptr ? layerFields->IndexOf(name) : -1;
        if (index >= 0 && fields.AddFieldInfo(layerFields->Fields()[static_cast<size_t>(index)])) {
            counted = true;
        }
    };
    for (const auto& item : list) {
        const InstBS& instruction = *item;
        switch (instruction.Kind()) {
        case InstKind::TX:
            if (texts && TextShown(instruction)) {
                const auto& tx = static_cast<const InstTX&>(instruction);
                if (tx.IsLiteral()) {
                    // A literal needs no column but is still something to draw, so the result can
                    // be true while the field list stays empty.
                    counted = true;
                } else {
                    add(tx.text);
                }
            }
            break;
        case InstKind::TE:
            if (texts && TextShown(instruction)) {
                for (const std::string& name : static_cast<const InstTE&>(instruction).attributes) {
                    add(name);
                }
            }
            break;
        case InstKind::SYA:
            if (symbols) {
                add(static_cast<const InstSYA&>(instruction).attribute);
            }
            break;
        case InstKind::DP:
            if (symbols) {
                add(static_cast<const InstDP&>(instruction).text);
            }
            break;
        default: break;
        }
    }
    return counted;
}

std::string FormatDataSourceText(const InstTE& instruction, const SqlCursor& row)
{
    std::vector<std::string> values;
    values.reserve(instruction.attributes.size());
    for (const std::string& name : instruction.attributes) {
        // An entry in single quotes is fixed text: 'abc' gives abc, and two quotes with nothing
        // between them give an empty value. A lone quote is shorter than 2 and is read as a field
        // name.
        if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') {
            values.emplace_back(name, 1, name.size() - 2);
        } else if (name.empty()) {
            // An empty entry still adds a value, which keeps the values in step with the
            // instruction's attributes.
            values.emplace_back();
        } else {
            values.push_back(row.GetText(name));
        }
    }
    std::string out;
    FormatTextValues(instruction.text, values, out);
    return out;
}

void SelectLabelledParts(const PointBuffer& points, double length, std::vector<LabelledPart>& out)
{
    out.clear();
    // Without a real part list the whole buffer counts as one part. Lengths are in pixels and must
    // exceed the limit, so a line of exactly that length gets no label.
    if (points.PartCount() <= 1) {
        if (points.PointCount() >= 2 && PolylineLength(points.Points(), points.PointCount()) > length) {
            out.push_back({0, points.PointCount()});
        }
        return;
    }
    // The start is an index into the whole buffer: parts of 3 and 5 points, both long enough, give
    // {0, 3} and {3, 5}.
    ForEachPart(points.PointCount(), points.PartLengths(), points.PartCount(), [&](int32_t start, int32_t count) {
        if (count >= 2 && PolylineLength(points.Points() + start, count) > length) {
            out.push_back({start, count});
        }
    });
}

// --- The geometry pass ----------------------------------------------------------------------------------------------

bool DrawDataSourceGeometry(DataSource& source)
{
    const PresentationLibrary* library = CurrentPresentationLibrary();
    if (library == nullptr) {
        return false;
    }
    ChartPainter* painter = TheChartPainter();
    // The pass's world rectangle is this layer's query rectangle while it draws; the cells drawn after it in the same
    // tile find it as the view pass left it.
    const IntRect viewWorld = PassWorldRect();
    DefaultStyles defaults(*library);
    InstList layerStyle;
    InstList featureStyle;
    GeoShapeStorage storage;
    // Becomes true once a row has been handled with no abort pending, whether or not the row had a
    // loadable shape or a painter was there. It reports that rows were met, not that pixels
    // changed.
    bool drawn = false;
    bool aborted = false;
    for (size_t n = 0; n < source.LayerCount() && !aborted; ++n) {
        DataSourceLayer& layer = *source.Layer(n);
        const uint8_t geometry = ShownGeometry(layer);
        if (geometry == 0) {
            continue;
        }
        const FieldList* fields = layer.Fields();
        const int32_t styleIndex = fields != nullptr ? fields->IndexOf(kStyleField) : -1;
        const bool perFeature = styleIndex >= 0;
        const bool read = layer.ReadStyle(layerStyle, *library);
        // Defaults step in when the layer style cannot be read, or when it has nothing for this
        // geometry and rows bring no style of their own. With a style field, a layer style that
        // could be read is kept as it is.
        const InstList& fallback =
            !read || (!perFeature && !StyleSuitsGeometry(layerStyle, geometry)) ? defaults.For(geometry) : layerStyle;

        SymbolMargin margin;
        // Per-row styles are not known until the query runs, but the query rectangle needs the
        // margin beforehand. A fixed margin is therefore taken here, while a layer style is
        // measured instruction by instruction.
        if (perFeature) {
            SpecialSymbolMargin(kPointGeometry, CsProcedure::LIGHTS, margin);
        } else {
            for (const auto& item : fallback) {
                InstructionMargin(geometry, *item, margin);
            }
        }
        FieldList queryFields;
        const FieldList* selected = nullptr;
        // A row's own style may name any field, so all of the layer's fields are selected. With a
        // layer style, points select just the fields that their symbols read, and lines and areas
        // select none.
        if (perFeature) {
            selected = fields;
        } else if (geometry == kPointGeometry) {
            CollectStyleFields(fallback, layer, queryFields, false, true);
            selected = &queryFields;
        }

        IntRect screen = PassViewportRect();
        // The margin tells how far a symbol reaches from its point, so each side widens the
        // opposite edge. A reach of 20 to the left (x1 = -20) moves a right edge of 800 to 820,
        // because a point just beyond that edge still shows part of its symbol.
        if (margin.x1 < 0) {
            screen.x2 -= margin.x1;
        }
        if (margin.x2 > 0) {
            screen.x1 -= margin.x2;
        }
        if (margin.y1 < 0) {
            screen.y2 -= margin.y1;
        }
        if (margin.y2 > 0) {
            screen.y1 -= margin.y2;
        }
        const IntRect world = ChartViewMatrix().TransformRect(screen);
        // Has to be set before the rows are drawn, since DrawAreaFeature compares each row's box
        // with it to decide on clipping.
        PassWorldRect() = world;
        if (!LayerMeetsRect(layer, world)) {
            continue;
        }
        DataSourceFilter filter;
        filter.filterKind = SpatialFilter::Rectangle;
        filter.rect = world;
        // Points have no size and must not be filtered by it. Lines and areas use the view's
        // minimum spacing, but at least 1.
        filter.minimumSize = geometry == kPointGeometry ? 0 : std::max(1, ChartViewMatrix().minSpacing);
        // A fixed order makes overlapping features stack the same way in each drawing, with higher
        // ids on top.
        filter.tail = "ORDER BY VELKOR_ID";
        SqlCursor cursor;
        // The last argument is true for the geometries whose drawing calls RowBox: areas here,
        // lines and areas in the label pass.
        if (!layer.OpenQuery(filter, cursor, selected, true, geometry == kAreaGeometry)) {
            continue;
        }
        const std::string styleField = perFeature ? fields->Fields()[static_cast<size_t>(styleIndex)]->name
                                                  : std::string();
        while (cursor.Next()) {
            const InstList* list = &fallback;
            if (perFeature) {
                const InstList* own = RowStyle(cursor, styleField, *library, featureStyle);
                // A row style that cannot be read or has nothing for this geometry gives way to
                // the layer's list.
                if (own != nullptr && StyleSuitsGeometry(*own, geometry)) {
                    list = own;
                }
            }
            if (painter != nullptr) {
                switch (geometry) {
                case kPointGeometry: DrawPointFeature(*painter, cursor, *list); break;
                case kLineGeometry: DrawLineFeature(*painter, cursor, *list, storage); break;
                default: DrawAreaFeature(*painter, cursor, *list, storage); break;
                }
            }
            if (RenderAbortRequested()) {
                // A flag is used instead of a return so that the cursor is still closed and the
                // world rectangle restored below.
                aborted = true;
                break;
            }
            drawn = true;
        }
        cursor.Close();
    }
    PassWorldRect() = viewWorld;
    return drawn;
}

// --- The label pass -------------------------------------------------------------------------------------------------

void DrawDataSourceLabels(DataSource& source)
{
    const PresentationLibrary* library = CurrentPresentationLibrary();
    if (library == nullptr) {
        return;
    }
    const ChartPainter* painter = TheChartPainter();
    ChartTextPainter* text = TheChartTextPainter();
    const PortrayalSettings& settings = CurrentPortrayalSettings();
    // With overlap avoidance the texts are placed from the last to the first, as the cells' texts are.
    const bool reverse = settings.DeclutterTexts;
    const double length = settings.MinLabelSizeMm / PixelSizeMm();
    const double perPixel = ChartViewMatrix().centimetresPerPixel;
    // Pixels become centimetres for the query. A length of 40 pixels at 500 cm per pixel gives
    // 5000 for lines and 20000 for areas. Lines get a quarter because a winding line can be much
    // longer than its box is wide; SelectLabelledParts applies the exact limit later.
    const int32_t lineMinimum = RoundHalfAway(length * 0.25 * perPixel);
    const int32_t areaMinimum = RoundHalfAway(length * perPixel);
    InstList layerStyle;
    InstList featureStyle;
    GeoShapeStorage storage;
    const size_t layerCount = source.LayerCount();
    for (size_t n = 0; n < layerCount; ++n) {
        DataSourceLayer& layer = *source.Layer(reverse ? layerCount - 1 - n : n);
        const uint8_t geometry = ShownGeometry(layer);
        if (geometry == 0) {
            continue;
        }
        const FieldList* fields = layer.Fields();
        const int32_t styleIndex = fields != nullptr ? fields->IndexOf(kStyleField) : -1;
        const bool perFeature = styleIndex >= 0;
        const bool read = layer.ReadStyle(layerStyle, *library);
        // Unlike the geometry pass there is no default to fall back on, as the default styles
        // contain no texts.
        if (!read && !perFeature) {
            continue;
        }
        // The list is reused from layer to layer, so it is consulted only if the read succeeded.
        const bool layerTexts = read && HasVisibleText(layerStyle);
        if (!layerTexts && !perFeature) {
            continue;
        }
        FieldList queryFields;
        const FieldList* selected = fields;
        if (!perFeature) {
            if (!CollectStyleFields(layerStyle, layer, queryFields, true, false)) {
                continue;
            }
            selected = &queryFields;
        }
        // Texts are queried with the pass rectangle as it stands, without a symbol margin and
        // without changing it.
        if (!LayerMeetsRect(layer, PassWorldRect())) {
            continue;
        }
        DataSourceFilter filter;
        filter.filterKind = SpatialFilter::Rectangle;
        filter.rect = PassWorldRect();
        filter.minimumSize = geometry == kPointGeometry ? 0 : geometry == kLineGeometry ? lineMinimum : areaMinimum;
        // Row order and layer order have to turn together; with three layers reversed, the layers
        // run 2, 1, 0 and the rows of each from the highest id down.
        filter.tail = reverse ? "ORDER BY VELKOR_ID DESC" : "ORDER BY VELKOR_ID";
        SqlCursor cursor;
        if (!layer.OpenQuery(filter, cursor, selected, true, geometry != kPointGeometry)) {
            continue;
        }
        const std::string styleField = perFeature ? fields->Fields()[static_cast<size_t>(styleIndex)]->name
                                                  : std::string();
        while (cursor.Next()) {
            const InstList* list = &layerStyle;
            if (perFeature) {
                const InstList* own = RowStyle(cursor, styleField, *library, featureStyle);
                // A readable row style without visible texts silences the row, even if the layer
                // style has some. The layer's texts are used just when the row's blob is unusable,
                // and a null list means that the row gets no text.
                if (own != nullptr) {
                    list = HasVisibleText(*own) ? own : nullptr;
                } else if (!layerTexts) {
                    list = nullptr;
                }
            }
            if (list != nullptr && painter != nullptr && text != nullptr) {
                switch (geometry) {
                case kPointGeometry: DrawFeatureTexts(RowPointOnScreen(cursor), cursor, *list, *painter, *text); break;
                case kLineGeometry: LabelLineFeature(cursor, *list, length, storage, *painter, *text); break;
                default: LabelAreaFeature(cursor, *list, length, storage, *painter, *text); break;
                }
            }
            if (RenderAbortRequested()) {
                // Returning at once is fine here, because closing the cursor is the one thing left
                // to do; this pass has no shared rectangle to restore.
                cursor.Close();
                return;
            }
        }
        cursor.Close();
    }
}

}  // namespace Velkor

/*
 * Turns symbols, pens and line styles into pixel reaches around a pivot and, separately, finds
 * free places for text boxes. InstructionMargin picks a measurement by instruction kind and passes
 * conditional procedures on to SpecialSymbolMargin; both end in Unite or Widen on the caller's
 * margin, so calls for several instructions add up in whatever order they come. Label placing
 * shares no data with the margins: PlaceLabel tests a box against the process-wide list and
 * records the place it takes through AppendLabelRect. Placed labels are not moved again, so the
 * order of PlaceLabel calls decides which label wins a spot.
 */
#include "portrayal/SymbolMargins.h"

#include <algorithm>
#include <cmath>

#include "chart/ChartPainter.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "portrayal/PassGlobals.h"

namespace Velkor {

namespace {

int32_t RoundToInt(double value)
{
    return static_cast<int32_t>(std::lround(value));
}

// Painter symbol scale over pixel size in millimetres; 0 without a usable painter.
double ScalePerPixel(const ChartPainter& painter)
{
    const double pixelSize = painter.PixelSize();
    return pixelSize > 0.0 ? painter.SymbolScale() / pixelSize : 0.0;
}

// The floor of half a pixel also holds when the scale is 0, so a painter without a usable pixel
// size still yields a pen. At a scale per pixel of 4, 2 units give 2 × 4 × 0.25 = 2 pixels.
double PenWidth(const ChartPainter& painter, double units)
{
    return std::max(0.5, units * ScalePerPixel(painter) * 0.25);
}

// One pixel is added before halving: a width of 2 gives 1.5, rounded to 2, and the thinnest pen of
// 0.5 gives 0.75, rounded to 1.
int32_t HalfOf(double width)
{
    return RoundToInt((width + 1.0) * 0.5);
}

void UniteExtent(const PixelExtent& extent, SymbolMargin& margin)
{
    margin.Unite(extent.x1, extent.y1, extent.x2, extent.y2);
}

void UniteSymbol(ChartPainter& painter, int32_t index, uint16_t rotation, bool rendered, SymbolMargin& margin)
{
    // Tested before the cast below, which would turn -1 into 65535 and measure an unrelated
    // symbol.
    if (index < 0 || index > 0xFFFF) {
        return;
    }
    PixelExtent extent;
    if (painter.SymbolExtent(static_cast<uint16_t>(index), rotation, extent, rendered)) {
        UniteExtent(extent, margin);
    }
}

// Returns 0 when the library, the name or the compiled style is not there; callers take the larger
// of this and a pen half-width, so the pen's reach remains.
int32_t LineStyleReach(ChartPainter& painter, std::string_view name)
{
    const PresentationLibrary* library = CurrentPresentationLibrary();
    if (library == nullptr) {
        return 0;
    }
    const int32_t index = library->linestyles.IndexOf(name);
    if (index < 0 || index > 0xFFFF) {
        return 0;
    }
    const CompiledLineStyle* style = painter.LineStyle(static_cast<uint16_t>(index));
    return style == nullptr ? 0 : style->halfHeight;
}

}  // namespace

// Because the box starts at zero, it keeps the pivot inside: an extent from x 5 to 9 gives 0 to 9,
// not 5 to 9.
void SymbolMargin::Unite(int32_t ex1, int32_t ey1, int32_t ex2, int32_t ey2)
{
    x1 = std::min(x1, ex1);
    y1 = std::min(y1, ey1);
    x2 = std::max(x2, ex2);
    y2 = std::max(y2, ey2);
}

void SymbolMargin::Widen(int32_t reach)
{
    Unite(-reach, -reach, reach, reach);
}

int32_t PenHalfWidth(double units)
{
    ChartPainter* painter = SymbolMarginPainter();
    return painter == nullptr ? 0 : HalfOf(PenWidth(*painter, units));
}

void UnionSymbolExtents(std::initializer_list<std::string_view> names, SymbolMargin& margin)
{
    ChartPainter* painter = SymbolMarginPainter();
    const PresentationLibrary* library = CurrentPresentationLibrary();
    if (painter == nullptr || library == nullptr) {
        return;
    }
    for (std::string_view name : names) {
        UniteSymbol(*painter, library->symbols.IndexOf(name), 0, false, margin);
    }
}

void UnionRotatedSymbolExtents(int16_t symbol, SymbolMargin& margin)
{
    ChartPainter* painter = SymbolMarginPainter();
    if (painter == nullptr) {
        return;
    }
    for (uint16_t rotation : {uint16_t{0}, uint16_t{90}, uint16_t{180}, uint16_t{270}}) {
        // The symbol number widens with its sign, so a negative one is still negative when
        // UniteSymbol rejects it.
        UniteSymbol(*painter, symbol, rotation, false, margin);
    }
}

void UnionSymbolListExtents(const std::vector<uint16_t>& symbols, SymbolMargin& margin)
{
    ChartPainter* painter = SymbolMarginPainter();
    if (painter == nullptr) {
        return;
    }
    for (uint16_t symbol : symbols) {
        UniteSymbol(*painter, symbol, 0, true, margin);
    }
}

// Points unite symbol boxes, which may be lopsided, and return early; lines and areas work out one
// reach that is applied on all four sides at the end. A procedure without a case leaves the margin
// as it was.
void SpecialSymbolMargin(uint8_t geometry, CsProcedure procedure, SymbolMargin& margin)
{
    ChartPainter* painter = SymbolMarginPainter();
    if (painter == nullptr) {
        return;
    }
    // Rewritten before the geometry is looked at, because the line and area switches have no
    // LIGHTS case and would add nothing.
    if (procedure == CsProcedure::SYMINS) {
        procedure = CsProcedure::LIGHTS;
        geometry = 1;
    }
    if (geometry == 1) {
        switch (procedure) {
        case CsProcedure::LIGHTS: {
            const double w1 = std::max(0.5, ScalePerPixel(*painter));
            // The pen counts as at least 4 pixels wide. At a scale per pixel of 6 the pen is 6,
            // its half 3.5 rounds to 4, and 25 × 6 adds 150, so the reach is 154.
            margin.Widen(HalfOf(std::max(w1, 4.0)) + RoundToInt(25.0 * ScalePerPixel(*painter)));
            break;
        }
        case CsProcedure::OBSTRN:
        case CsProcedure::WRECKS: UnionSymbolExtents({"LOWACC01", "SOUNDGC2"}, margin); break;
        case CsProcedure::QUAPOS:
        case CsProcedure::SLCONS: UnionSymbolExtents({"LOWACC01"}, margin); break;
        case CsProcedure::SNDFRM:
        case CsProcedure::SOUNDG: UnionSymbolExtents({"SOUNDG30", "SOUNDGC2"}, margin); break;
        case CsProcedure::TOPMAR: UnionSymbolExtents({"TOPMAR18", "TOPMAR32", "TOPMAR86", "QUESMRK1"}, margin); break;
        default: break;
        }
        return;
    }
    int32_t reach = 0;
    if (geometry == 2) {
        switch (procedure) {
        case CsProcedure::DEPCNT: reach = PenHalfWidth(1); break;
        case CsProcedure::OBSTRN: reach = std::max(LineStyleReach(*painter, "LOWACC41"), PenHalfWidth(2)); break;
        case CsProcedure::QUAPOS: reach = std::max(LineStyleReach(*painter, "LOWACC21"), PenHalfWidth(3)); break;
        case CsProcedure::SLCONS: reach = std::max(LineStyleReach(*painter, "LOWACC21"), PenHalfWidth(4)); break;
        default: return;
        }
    } else if (geometry == 3) {
        switch (procedure) {
        case CsProcedure::DEPARE:
        case CsProcedure::OBSTRN: reach = PenHalfWidth(2); break;
        case CsProcedure::RESARE: reach = std::max(LineStyleReach(*painter, "FSHRES51"), PenHalfWidth(2)); break;
        case CsProcedure::SLCONS: reach = std::max(LineStyleReach(*painter, "LOWACC21"), PenHalfWidth(4)); break;
        case CsProcedure::WRECKS: reach = std::max(LineStyleReach(*painter, "LOWACC41"), PenHalfWidth(2)); break;
        default: return;
        }
    } else {
        return;
    }
    margin.Widen(reach);
}

// Kind() alone decides the static_cast, so it must match the object's real type. Symbol kinds
// count for points and line kinds for every other geometry; a mismatch adds nothing.
void InstructionMargin(uint8_t geometry, const InstBS& instruction, SymbolMargin& margin)
{
    ChartPainter* painter = SymbolMarginPainter();
    if (painter == nullptr) {
        return;
    }
    const bool point = geometry == 1;
    switch (instruction.Kind()) {
    case InstKind::SY:
        if (point) {
            UniteSymbol(*painter, static_cast<const InstSY&>(instruction).symbol, 0, true, margin);
        }
        break;
    case InstKind::SYA:
    case InstKind::SYD:
        if (point) {
            UnionRotatedSymbolExtents(static_cast<const InstSY&>(instruction).symbol, margin);
        }
        break;
    case InstKind::SYS:
        if (point) {
            UnionSymbolListExtents(static_cast<const InstSYS&>(instruction).symbols, margin);
        }
        break;
    case InstKind::LS:
        if (!point) {
            margin.Widen(PenHalfWidth(static_cast<const InstLS&>(instruction).width));
        }
        break;
    case InstKind::LC:
        if (!point) {
            const int16_t index = static_cast<const InstLC&>(instruction).linestyle;
            const CompiledLineStyle* style = index < 0 ? nullptr : painter->LineStyle(static_cast<uint16_t>(index));
            margin.Widen(style == nullptr ? 0 : style->halfHeight);
        }
        break;
    case InstKind::CS: SpecialSymbolMargin(geometry, static_cast<const InstCS&>(instruction).procedure, margin); break;
    case InstKind::DP:
        if (point) {
            UnionSymbolExtents({"SOUNDG30", "SOUNDGC2"}, margin);
        }
        break;
    case InstKind::SL:
        if (!point) {
            const auto& line = static_cast<const InstSL&>(instruction);
            const double w = PenWidth(*painter, line.width);
            // Mitred corners run out past the pen's edge, so the reach is ten widths instead of
            // half of one: a pen of 2 pixels gives 20, where another join gives 2.
            margin.Widen(line.join == InstLineJoin::Miter ? RoundToInt(10.0 * w) : HalfOf(w));
        }
        break;
    default: break;
    }
}

// The count, not the vector sizes, says how many labels are placed; entries beyond it are spare
// room.
void AppendLabelRect(const IntRect& rect, int32_t id)
{
    LabelRectList& list = LabelList();
    const auto count = static_cast<size_t>(std::max(list.count, 0));
    // Room grows by eight entries at a time: with 8 labels in 8 slots, both vectors go to 16.
    // Taking the larger size keeps a longer vector from being cut.
    if (count + 1 > list.ids.size()) {
        // The rectangle array as count × 4 + 32 values, the identifiers as count + 8 entries.
        list.rects.resize(std::max(list.rects.size(), (count * 4 + 32) / 4));
        list.ids.resize(std::max(list.ids.size(), count + 8));
    }
    // The test above looks at the identifiers only, so the rectangles need their own check before
    // the write.
    if (count + 1 > list.rects.size()) {
        list.rects.resize(count + 1);
    }
    list.rects[count] = rect;
    list.ids[count] = id;
    list.count = static_cast<int32_t>(count + 1);
}

namespace {

bool LabelBoxesOverlap(const IntRect& a, const IntRect& b)
{
    // Strict comparisons let boxes touch: one ending at x 10 does not overlap one starting at 10.
    return a.x1 < b.x2 && a.x2 > b.x1 && a.y1 < b.y2 && a.y2 > b.y1;
}

// Whether a box shares rows with a placed label and comes nearer to it across than the gap of the taller of the two.
bool LabelBoxesCrowd(const IntRect& a, const IntRect& b)
{
    // Widening one box is enough, as the gap is the same from either side. Heights 10 and 15 give
    // a gap of 8: after a box ending at x 100, one starting at 107 crowds it and one at 108 does
    // not.
    const int32_t gap = LabelGap(std::max(a.y2 - a.y1, b.y2 - b.y1));
    return LabelBoxesOverlap({a.x1 - gap, a.y1, a.x2 + gap, a.y2}, b);
}

}  // namespace

int32_t LabelGap(int32_t height)
{
    return height <= 0 ? 0 : (height + 1) / 2;
}

std::optional<int32_t> PlaceLabel(const IntRect& box, int32_t id, const IntRect& area)
{
    const int32_t h = box.y2 - box.y1;
    const LabelRectList& labels = LabelList();
    // Grown by two of this box's own heights on all sides, before any offset is tried, so a
    // repeated identity is dropped rather than shifted.
    const IntRect near{box.x1 - 2 * h, box.y1 - 2 * h, box.x2 + 2 * h, box.y2 + 2 * h};
    for (int32_t i = 0; i < labels.count; ++i) {
        const auto k = static_cast<size_t>(i);
        if (labels.ids[k] == id && LabelBoxesOverlap(near, labels.rects[k])) {
            return std::nullopt;
        }
    }
    for (const int32_t offset : {0, h, -h}) {
        const IntRect candidate{box.x1, box.y1 + offset, box.x2, box.y2 + offset};
        // Touching the area's inside is enough; the box may stick out. Each offset is tested
        // afresh, since a shift can bring the box into the area or out of it.
        if (!LabelBoxesOverlap(candidate, area)) {
            continue;
        }
        bool free = true;
        for (int32_t i = 0; i < labels.count && free; ++i) {
            free = !LabelBoxesCrowd(candidate, labels.rects[static_cast<size_t>(i)]);
        }
        if (free) {
            // The shifted box is recorded, so later labels are tested against the place really
            // taken.
            AppendLabelRect(candidate, id);
            // An offset of 0 is a success, so callers must test whether the optional holds a
            // value, not the value itself.
            return offset;
        }
    }
    return std::nullopt;
}

}  // namespace Velkor

/*
 * Paints a cell's second portrayal pass in two stages that share one builder.
 * BuildSecondPassLineAndAreaItems runs the procedures that depend on each feature and queues what
 * they produce; DrawSecondPassItems then paints the queued items, areas first, then edges, then
 * points and soundings. Area fills go straight to the painter, but boundary lines met on the way
 * are only submitted to the builder's edge store and drawn together once the area and line items
 * are done. The builder's current cell and read state must be set before drawing, since geometry,
 * feature attributes and edge points are read again through them. Long loops poll for an abort,
 * and an aborted draw returns with the items not yet deleted still queued.
 */
#include "portrayal/SecondPass.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/PixelSize.h"
#include "base/PointBuffer.h"
#include "base/ViewMatrix.h"
#include "chart/CellReadState.h"
#include "chart/ChartPainter.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalRecords.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/ZNCFile.h"
#include "portrayal/CsContext.h"
#include "portrayal/DisplayFilters.h"
#include "portrayal/DrawItems.h"
#include "portrayal/FirstPass.h"
#include "portrayal/PassGlobals.h"
#include "portrayal/PassProcedures.h"
#include "portrayal/SymbolMargins.h"

namespace Velkor {

namespace {

// Object class for which the LIGHTS procedure runs on points, and whose procedure-made SYA symbols
// are turned by a further 180 degrees.
constexpr int32_t kLightsClass = 75;
// Tested on its own in the DEPARE case, so that a depth area group which is itself hidden is still
// walked when its contour is to be shown.
constexpr int32_t kSafetyContourGroup = 13010;

bool Aborted()
{
    return RenderAbortRequested();
}

// Prefers the painter set aside for symbol margins and falls back on the drawing one. Both may be
// null, so Actual checks the result before measuring.
ChartPainter* MeasuringPainter()
{
    ChartPainter* painter = SymbolMarginPainter();
    return painter != nullptr ? painter : TheChartPainter();
}

// Grows margin in place to the union of both rectangles. A margin that starts as all zeros
// therefore keeps the pivot point inside it, even when the symbol lies wholly to one side.
void Widen(IntRect& margin, const IntRect& by)
{
    margin.x1 = std::min(margin.x1, by.x1);
    margin.y1 = std::min(margin.y1, by.y1);
    margin.x2 = std::max(margin.x2, by.x2);
    margin.y2 = std::max(margin.y2, by.y2);
}

// The chart rectangle to query a group's features in: the tile widened by the reach of the group's instructions for
// its geometry, a symbol whose pivot lies outside the tile but which reaches into it being found, and by further
// pixels on every side when asked.
IntRect QueryRect(uint8_t geometry, const InstList* list, IntPoint further = {0, 0})
{
    SymbolMargin margin;
    if (list != nullptr) {
        // Margins accumulate over the whole list, so the query suits the instruction that reaches
        // furthest in each direction.
        for (size_t i = 0; i < list->Count(); ++i) {
            InstructionMargin(geometry, list->At(i), margin);
        }
    }
    IntRect r = PassViewportRect();
    r.x1 -= further.x;
    r.y1 -= further.y;
    r.x2 += further.x;
    r.y2 += further.y;
    // Each reach widens the opposite side. A symbol extending 20 pixels left of its pivot (x1 =
    // -20) can enter the tile from a pivot up to 20 pixels beyond the right border, so x2 grows by
    // 20.
    if (margin.x1 < 0) {
        r.x2 -= margin.x1;
    }
    if (margin.x2 > 0) {
        r.x1 -= margin.x2;
    }
    if (margin.y1 < 0) {
        r.y2 -= margin.y1;
    }
    if (margin.y2 > 0) {
        r.y1 -= margin.y2;
    }
    // The widening is done in pixels and must come before the change to chart coordinates.
    return ChartViewMatrix().TransformRect(r);
}

// --- Areas ----------------------------------------------------------------------------------------------------------

// The current area on the screen, built at most once per feature.
class ScreenArea {
public:
    explicit ScreenArea(S57Draw& builder) : builder_(builder) {}

    // The result may be null when the area could not be built. Callers share one ScreenArea for
    // all instructions of a feature and must make a new one for the next feature.
    const PointBuffer* Get()
    {
        // The flag is set before loading, so a load that yields null is not tried again for the
        // feature's other instructions.
        if (!built_) {
            built_ = true;
            IntRect box;
            area_ = builder_.LoadAreaOnScreenClipped(box);
        }
        return area_;
    }

private:
    S57Draw& builder_;
    bool built_ = false;
    const PointBuffer* area_ = nullptr;
};

// Paints one AC or AP instruction over the current area. Other kinds return before the geometry is
// asked for, so a feature without fills never pays for building its polygon.
void FillArea(ScreenArea& screen, const InstBS& instruction, ChartPainter& painter)
{
    if (instruction.Kind() != InstKind::AC && instruction.Kind() != InstKind::AP) {
        return;
    }
    const PointBuffer* area = screen.Get();
    // Fewer than three points enclose nothing.
    if (area == nullptr || area->PointCount() < 3) {
        return;
    }
    // Stands in as a one-element length table when the buffer is not split: five points without
    // parts give ringCount 1 and ringCounts pointing at 5. It has to stay alive until the painter
    // call returns.
    const int32_t single = area->PointCount();
    const bool parts = area->PartCount() >= 2;
    const int32_t ringCount = parts ? area->PartCount() : 1;
    const int32_t* ringCounts = parts ? area->PartLengths() : &single;
    if (instruction.Kind() == InstKind::AC) {
        const auto& fill = static_cast<const InstAC&>(instruction);
        painter.FillArea({ringCount, area->Points(), area->PointCount(), ringCounts},
                         {static_cast<uint16_t>(fill.colour), fill.alpha});
    } else {
        // Patterns have separate painter calls for one ring and for several, whereas the colour
        // fill takes both through the same ring table.
        const auto pattern = static_cast<uint16_t>(static_cast<const InstAP&>(instruction).pattern);
        if (parts) {
            painter.FillPatternParts(area->Points(), ringCounts, ringCount, pattern);
        } else {
            painter.FillPatternRing(area->Points(), area->PointCount(), pattern);
        }
    }
}

// Runs the record's fixed instructions first, fills at once and lines as edges, and only then the
// SLCONS or SYMINS procedure. That order lets ownLines tell whether the record already outlines
// the area, in which case the procedure's lines are dropped.
void DrawSecondPassArea(S57DrawT& builder, const InstList& list, uint8_t priority, int32_t recordOffset,
                        uint8_t& loaded, ChartPainter& painter)
{
    ScreenArea screen(builder);
    bool ownLines = false;
    const InstCS* procedure = nullptr;
    for (size_t i = 0; i < list.Count(); ++i) {
        const InstBS& instruction = list.At(i);
        switch (instruction.Kind()) {
        case InstKind::LS:
        case InstKind::LC:
            // AddFeatureEdges is given the whole list, so the first LS or LC covers them all;
            // calling it again for the next one would submit the same boundary twice.
            if (!ownLines) {
                ownLines = true;
                builder.AddFeatureEdges(3, 1, priority, list, 0);
            }
            break;
        case InstKind::AC:
        case InstKind::AP: FillArea(screen, instruction, painter); break;
        case InstKind::CS: {
            const auto& cs = static_cast<const InstCS&>(instruction);
            // If a list held several of these procedures, the last would be the one that runs.
            if (cs.procedure == CsProcedure::SLCONS || cs.procedure == CsProcedure::SYMINS) {
                procedure = &cs;
            }
            break;
        }
        default: break;
        }
    }
    // Attributes are read only when a procedure needs them. If the feature cannot be loaded, the
    // fixed instructions already handled stay and the procedure is skipped.
    if (procedure == nullptr || !EnsureFeatureLoaded(builder, recordOffset, loaded)) {
        return;
    }
    const PassProcedures& procedures = ThePassProcedures();
    if (procedure->procedure == CsProcedure::SLCONS) {
        // SLCONS submits its own boundary through the builder, so nothing is collected here for
        // it.
        if (!ownLines && procedures.slconsArea) {
            procedures.slconsArea(builder, priority);
        }
        return;
    }
    InstList made;
    if (procedures.symins) {
        procedures.symins(builder.ReadState()->currentFeature, made);
    }
    // Holds clones because made is destroyed on return, while the edges are drawn later, after all
    // area and line items. Ownership of the list passes to the builder on submission.
    auto edges = std::make_unique<InstList>();
    for (size_t i = 0; i < made.Count(); ++i) {
        const InstBS& instruction = made.At(i);
        if (instruction.Kind() == InstKind::AC || instruction.Kind() == InstKind::AP) {
            // Uses the same ScreenArea as the fixed fills, so the polygon is not built a second
            // time.
            FillArea(screen, instruction, painter);
        } else if (!ownLines && (instruction.Kind() == InstKind::LS || instruction.Kind() == InstKind::LC)) {
            edges->Append(instruction.Clone());
        }
    }
    if (edges->Count() != 0) {
        builder.SubmitFeatureEdges(3, 1, priority, std::move(edges), 0);
    }
}

// --- Lines and edges ------------------------------------------------------------------------------------------------

void DrawEdgeRecord(S57DrawT& builder, const EdgeRecord& record, ChartPainter& painter, std::vector<IntPoint>& screen)
{
    // Reads the edge's points into the shared read state and converts them into the caller's
    // scratch vector, which is reused from record to record to save allocations.
    CellReadState& state = *builder.ReadState();
    if (record.Instructions == nullptr ||
        !state.edgePoints.Read(*builder.CurrentCell(), record.EdgeOffset, record.EdgeSize)) {
        return;
    }
    // Sized for all points read; the transform reports how many of them are in use, and only those
    // first count entries may be touched below.
    screen.resize(static_cast<size_t>(state.edgePoints.Count()));
    IntRect box;
    const int32_t count =
        TransformPointsToScreen(state.edgePoints.Points(), state.edgePoints.Count(), screen.data(), box);
    // A single point makes no line.
    if (count < 2) {
        return;
    }
    // Turns the running direction round, so that a dash pattern or complex line style is laid from
    // the other end of the edge.
    if (record.Reversed != 0) {
        std::reverse(screen.begin(), screen.begin() + count);
    }
    const InstList& list = *record.Instructions;
    for (size_t i = 0; i < list.Count(); ++i) {
        const InstBS& instruction = list.At(i);
        if (instruction.Kind() == InstKind::LS) {
            const auto& line = static_cast<const InstLS&>(instruction);
            // Converts the instruction's width units, 0.25 each, to pixels and keeps thin lines
            // visible. With scale 1, width 2 and pixel size 0.25 the result is 2 pixels; width 1
            // at pixel size 0.5 gives 0.5, and anything smaller is raised to 0.5.
            const float width =
                std::max(0.5f, static_cast<float>(line.width) * painter.SymbolScale() * 0.25f / painter.PixelSize());
            painter.DrawStyledPolyline(screen.data(), count, static_cast<uint8_t>(line.pattern), width,
                                       painter.ColourAt(line.colour, 255));
        } else if (instruction.Kind() == InstKind::LC) {
            painter.DrawComplexPolyline(screen.data(), count,
                                        static_cast<uint16_t>(static_cast<const InstLC&>(instruction).linestyle));
        }
    }
}

// --- Points ---------------------------------------------------------------------------------------------------------

void DrawPointInstruction(const InstBS& instruction, IntPoint at, const CurrentFeature& feature, double viewDegrees,
                          ChartPainter& painter)
{
    // Only SYA uses the feature and viewDegrees passed in. DIR and SEC read the current view
    // rotation themselves, so an adjusted angle from the caller has no effect on them.
    switch (instruction.Kind()) {
    case InstKind::SY:
        painter.DrawSymbol(static_cast<uint16_t>(static_cast<const InstSY&>(instruction).symbol), at.x, at.y, 0);
        break;
    case InstKind::SYS:
        // All symbols of the list are placed on the same pivot and together make up one picture.
        for (const uint16_t symbol : static_cast<const InstSYS&>(instruction).symbols) {
            painter.DrawSymbol(symbol, at.x, at.y, 0);
        }
        break;
    case InstKind::SYA:
        DrawRotatedSymbol(feature, viewDegrees, at.x, at.y, static_cast<const InstSYA&>(instruction));
        break;
    case InstKind::SYD: {
        const auto& syd = static_cast<const InstSYD&>(instruction);
        painter.DrawSymbolAtBearing(at.x, at.y, static_cast<uint16_t>(syd.symbol), syd.rotation);
        break;
    }
    case InstKind::DIR: {
        const auto& dir = static_cast<const InstDIR&>(instruction);
        // The view rotation is kept in hundredths of a degree, so 4500 becomes 45.0. Start and end
        // carry the same orientation, which describes a single leg rather than a sector.
        painter.DrawLightSectorLeg(CurrentViewRotation() / 100.0, at.x, at.y,
                                   {dir.orientation, dir.orientation, static_cast<int32_t>(dir.range), 0});
        break;
    }
    case InstKind::SEC: {
        const auto& sec = static_cast<const InstSEC&>(instruction);
        painter.DrawLightSectorArc(CurrentViewRotation() / 100.0, at.x, at.y,
                                   {sec.sectorStart, sec.sectorEnd, sec.arcRadius, static_cast<uint16_t>(sec.colour)});
        break;
    }
    default: break;
    }
}

// Draws the record's fixed SY and SYA symbols first and then whatever its procedure makes. The
// caller must have stored the point in CurrentPointEntry, as the SLCONS branch takes its accuracy
// flag from there.
void DrawSecondPassPoint(S57DrawT& builder, IntPoint at, const S57Draw::DrawItemL& item, int32_t recordOffset,
                         uint8_t& loaded, ChartPainter& painter)
{
    const InstList& list = item.Record().instructions;
    const double view = CurrentViewRotation() / 100.0;
    // Bound before the feature is loaded, so its contents may belong to an earlier feature until
    // EnsureFeatureLoaded has succeeded.
    const CurrentFeature& feature = builder.ReadState()->currentFeature;
    const InstCS* procedure = nullptr;
    for (size_t i = 0; i < list.Count(); ++i) {
        const InstBS& instruction = list.At(i);
        // A plain symbol needs no attributes, so it is drawn without loading the feature.
        if (instruction.Kind() == InstKind::SY) {
            DrawPointInstruction(instruction, at, feature, view, painter);
        } else if (instruction.Kind() == InstKind::SYA) {
            // The rotation of an SYA symbol comes from the feature, so a feature that fails to
            // load loses this symbol but keeps its plain ones.
            if (EnsureFeatureLoaded(builder, recordOffset, loaded)) {
                DrawPointInstruction(instruction, at, feature, view, painter);
            }
        } else if (instruction.Kind() == InstKind::CS) {
            const auto& cs = static_cast<const InstCS&>(instruction);
            // Only these procedures are run for points here, and with several in one list the last
            // is the one kept.
            if (cs.procedure == CsProcedure::LIGHTS || cs.procedure == CsProcedure::QUAPOS ||
                cs.procedure == CsProcedure::SLCONS || cs.procedure == CsProcedure::SYMINS ||
                cs.procedure == CsProcedure::TOPMAR) {
                procedure = &cs;
            }
        }
    }
    if (procedure == nullptr || !EnsureFeatureLoaded(builder, recordOffset, loaded)) {
        return;
    }
    const PassProcedures& procedures = ThePassProcedures();
    InstList made;
    switch (procedure->procedure) {
    case CsProcedure::TOPMAR:
        if (procedures.topmar) {
            made.Append(procedures.topmar(feature));
        }
        break;
    case CsProcedure::SLCONS:
        // For a point SLCONS depends solely on the accuracy flag of the entry. Without a library,
        // or when the library lacks the symbol, the index is negative and nothing is added.
        if (IsLowAccuracyFlag(CurrentPointEntry().flags)) {
            const PresentationLibrary* library = CurrentPresentationLibrary();
            const int32_t symbol = library != nullptr ? library->symbols.IndexOf("LOWACC01") : -1;
            if (symbol >= 0) {
                auto sy = std::make_unique<InstSY>();
                sy->symbol = static_cast<int16_t>(symbol);
                made.Append(std::move(sy));
            }
        }
        break;
    case CsProcedure::QUAPOS:
        if (procedures.quaposPoint) {
            made.Append(procedures.quaposPoint(feature));
        }
        break;
    case CsProcedure::LIGHTS:
        // The procedure may stand in a record of another object class, where it adds nothing.
        if (item.Group().objectClass == kLightsClass && procedures.lights) {
            procedures.lights(builder, feature, made);
        }
        break;
    // SYMINS is the one accepted procedure without a case of its own.
    default:
        if (procedures.symins) {
            procedures.symins(feature, made);
        }
        break;
    }
    // For lights the angle is turned by half a circle: a view of 30 degrees gives -150. It reaches
    // only SYA instructions made by the procedure, while those in the fixed list above use the
    // plain view.
    const double rotated = item.Group().objectClass == kLightsClass ? view - 180.0 : view;
    for (size_t i = 0; i < made.Count(); ++i) {
        DrawPointInstruction(made.At(i), at, feature, made.At(i).Kind() == InstKind::SYA ? rotated : view, painter);
    }
}

// --- Soundings ------------------------------------------------------------------------------------------------------

bool Misses(const IntRect& r, const IntRect& tile)
{
    // Touching counts as missing: a rectangle starting at x = 256 misses a tile that ends at 256.
    // A rectangle that neither misses the tile nor lies inside it crosses the border.
    return r.x1 >= tile.x2 || r.x2 <= tile.x1 || r.y1 >= tile.y2 || r.y2 <= tile.y1;
}

bool Inside(const IntRect& r, const IntRect& tile)
{
    // Shared edges count as inside, which matches Misses: a rectangle that just touches the border
    // from within does not reach the neighbouring tile.
    return tile.x1 <= r.x1 && r.x2 <= tile.x2 && tile.y1 <= r.y1 && r.y2 <= tile.y2;
}

bool RectsOverlap(const IntRect& a, const IntRect& b)
{
    // Strict comparisons let neighbours share an edge: spans 0 to 10 and 10 to 20 do not overlap.
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

IntRect Moved(const IntRect& r, IntPoint p)
{
    return {r.x1 + p.x, r.y1 + p.y, r.x2 + p.x, r.y2 + p.y};
}

// Places soundings over the tile: those of one group, or with decluttering those of every sounding group of the cell
// together (a cell keeps its soundings in one group per scale band). With decluttering, of soundings whose nominal
// rectangles overlap the shoalest is drawn and the deeper give way, whatever the safety depth, so that no two
// soundings the tile draws overlap and the shoalest of every cluster shows. Soundings are taken shoalest first (then
// west to east, north to south) and one is drawn only when it overlaps none drawn before it: of a chain A over B
// over C, A and C are drawn.
//
// A sounding that crosses the tile border is drawn in part by each tile it reaches into, so all of them must make
// the same choice from what they all see: it is a candidate only when no sounding ahead of it in that order overlaps
// it (every such sounding lies within the widened query of each of those tiles), and the border rounds then keep one
// candidate per key and one of candidates overlapping along an edge, alike on both sides. A border sounding drawn
// therefore never stands in the way of a shoaler one; one that a shoaler sounding overlaps is left out even when
// that shoaler one gives way itself. Soundings drawn by different tiles, each wholly inside its own, may come nearer
// than a nominal rectangle; their digits do not meet.
class SoundingPlacement {
public:
    SoundingPlacement(S57DrawT& builder, const std::vector<const S57Draw::DrawItemL*>& items, ChartPainter& painter)
        : painter_(painter), cell_(*builder.CurrentCell())
    {
        // One box size serves all soundings whatever their digits, so overlap tests depend on
        // position alone; the actual symbols are measured only near the border.
        const PixelExtent& nominal = SoundingSymbolExtent();
        nominal_ = {nominal.x1, nominal.y1, nominal.x2, nominal.y2};
        tile_ = PassViewportRect();
        // A sounding one box further out than the symbols reach may still overlap one on the tile border.
        const IntPoint box{std::max(0, nominal_.x2 - nominal_.x1), std::max(0, nominal_.y2 - nominal_.y1)};
        for (const S57Draw::DrawItemL* item : items) {
            // The narrower rectangle is enough for plain drawing. The wider one is for
            // decluttering, where soundings not drawn in this tile must still be seen to reject
            // those they overlap.
            groups_.push_back({&item->Group(), QueryRect(1, &item->Record().instructions),
                               QueryRect(1, &item->Record().instructions, box)});
        }
    }

    // With decluttering it collects all soundings in range, sorts them, settles the ones crossing
    // the border and then places everything in one sweep. An object is meant for a single Run,
    // because the buckets are built once and index that run's list.
    void Run()
    {
        if (!CurrentPortrayalSettings().DeclutterSoundings) {
            // Without decluttering each sounding is drawn as it is read. Walk has already set
            // current_, which Draw relies on.
            Walk(false, [&](int32_t, const ZNCFile::SoundingEntry&, IntPoint at) {
                Draw(at);
                return true;
            });
            return;
        }
        std::vector<Candidate> near;
        // Nothing is painted until the walk is complete, so an abort here leaves no partial choice
        // on the screen.
        if (!Walk(true, [&](int32_t ordinal, const ZNCFile::SoundingEntry& entry, IntPoint at) {
                near.push_back({ordinal, at, entry, Moved(nominal_, at)});
                return true;
            })) {
            return;
        }
        // From here on a position in near is also a rank, and OverlapsOneAhead compares these
        // positions. The list must not be reordered afterwards.
        std::stable_sort(near.begin(), near.end(), ShoalerFirst);

        // Index 0 to 3 stands for left, top, right and bottom, in step with the bits 1, 2, 4 and 8
        // set below.
        BorderMap edges[4];
        BorderMap corners;
        for (size_t i = 0; i < near.size(); ++i) {
            const Candidate& sounding = near[i];
            // The nominal box is a cheap first test; only soundings whose box crosses the border
            // have their real symbols measured.
            if (Misses(sounding.nominal, tile_) || Inside(sounding.nominal, tile_)) {
                continue;
            }
            // Actual takes its symbols from current_, so this must be set first.
            current_ = sounding.entry;
            const IntRect actual = Actual(sounding.at);
            if (Misses(actual, tile_) || Inside(actual, tile_)) {
                continue;
            }
            if (OverlapsOneAhead(near, i)) {
                continue;
            }
            // Collects every border the symbols cross. In a tile from 0 to 256, symbols spanning x
            // -4 to 8 and y 250 to 262 cross left and bottom, giving 1 + 8 = 9.
            uint8_t bits = 0;
            bits |= (actual.x1 < tile_.x1 && tile_.x1 < actual.x2) ? 1 : 0;
            bits |= (actual.y1 < tile_.y1 && tile_.y1 < actual.y2) ? 2 : 0;
            bits |= (actual.x1 < tile_.x2 && tile_.x2 < actual.x2) ? 4 : 0;
            bits |= (actual.y1 < tile_.y2 && tile_.y2 < actual.y2) ? 8 : 0;
            const BorderSounding border{sounding.ordinal, sounding.at.x, sounding.at.y, sounding.entry.depth};
            // A sounding crossing two borders is offered twice, but both offers go to the same
            // corner key, and the second finds itself there and changes nothing.
            for (int edge = 0; edge < 4; ++edge) {
                const auto bit = static_cast<uint8_t>(1u << edge);
                if ((bits & bit) != 0) {
                    KeepBorderSounding(bit, bits, border, edges[edge], corners);
                }
            }
        }
        // Holds ordinals rather than positions, so a border choice can be recognised again in the
        // final sweep.
        std::set<int32_t> accepted;
        for (const BorderMap& map : edges) {
            Select(map, accepted);
        }
        // Corner soundings are taken without an overlap test between them; KeepBorderSounding has
        // left at most one for each combination of crossed borders.
        for (const auto& [key, sounding] : corners) {
            accepted.insert(sounding.ordinal);
        }

        // Nominal boxes of what has been drawn so far. Since near runs shoalest first, a box found
        // here belongs to a sounding that takes precedence.
        std::vector<IntRect> placed;
        for (const Candidate& sounding : near) {
            current_ = sounding.entry;
            const IntPoint at = sounding.at;
            const IntRect& nominal = sounding.nominal;
            // No test against placed is needed: a border candidate passed OverlapsOneAhead, so
            // nothing earlier in this order overlaps it.
            if (accepted.count(sounding.ordinal) != 0) {
                placed.push_back(nominal);
                Draw(at);
                continue;
            }
            if (Misses(nominal, tile_) ||
                std::any_of(placed.begin(), placed.end(), [&](const IntRect& r) { return RectsOverlap(nominal, r); })) {
                continue;
            }
            // Soundings that cross the border but were not accepted end here undrawn, as the other
            // tile makes the same choice. One whose box crosses while its digits stay inside is
            // still drawn, because no other tile shows any part of it.
            if (Inside(nominal, tile_) || Inside(Actual(at), tile_)) {
                placed.push_back(nominal);
                Draw(at);
            }
        }
    }

private:
    // A sounding within the widened query. The ordinal from Walk identifies it after sorting, and
    // nominal is its box moved to the screen position.
    struct Candidate {
        int32_t ordinal;
        IntPoint at;
        ZNCFile::SoundingEntry entry;
        IntRect nominal;
    };

    // Whether a sounding ahead of near[i] in the placing order overlaps it. Nominal boxes overlap only when their
    // points lie less than a box apart across and down, so only the soundings whose points share a box-sized bucket
    // with near[i] or lie in one of the eight around it are tested; the buckets are made on the first call.
    bool OverlapsOneAhead(const std::vector<Candidate>& near, size_t i)
    {
        // At least 1, so that an empty nominal extent does not cause a division by zero.
        const int32_t w = std::max(1, nominal_.x2 - nominal_.x1);
        const int32_t h = std::max(1, nominal_.y2 - nominal_.y1);
        const auto bucket = [&](IntPoint p) {
            // Floor keeps negative coordinates in buckets of their own: with w = 20, x = -5 falls
            // in bucket -1, while integer division would put it in 0 together with x = 5.
            const auto bx = static_cast<int64_t>(std::floor(static_cast<double>(p.x) / w));
            const auto by = static_cast<int64_t>(std::floor(static_cast<double>(p.y) / h));
            return std::pair<int64_t, int64_t>{bx, by};
        };
        // Packs both bucket numbers into one sortable value; pairs stay distinct as long as by
        // fits in 32 signed bits. For example, (1, -1) gives 4294967295 and (0, -1) gives -1.
        const auto key = [](int64_t bx, int64_t by) { return bx * 4294967296LL + by; };
        // Later calls reuse these buckets, so every call must pass the same list in the same
        // order.
        if (!bucketsMade_) {
            bucketsMade_ = true;
            for (size_t j = 0; j < near.size(); ++j) {
                const auto [bx, by] = bucket(near[j].at);
                buckets_.push_back({key(bx, by), j});
            }
            std::sort(buckets_.begin(), buckets_.end());
        }
        const auto [bx, by] = bucket(near[i].at);
        for (int64_t dx = -1; dx <= 1; ++dx) {
            for (int64_t dy = -1; dy <= 1; ++dy) {
                const int64_t k = key(bx + dx, by + dy);
                // Pairs are sorted by key and then by index, so searching with index 0 lands on
                // the first sounding of the bucket, or past it when the bucket is empty.
                auto j = std::lower_bound(buckets_.begin(), buckets_.end(), std::pair<int64_t, size_t>{k, 0});
                for (; j != buckets_.end() && j->first == k; ++j) {
                    // A smaller index means ahead in the placing order; the test also keeps the
                    // sounding from being compared with itself.
                    if (j->second < i && RectsOverlap(near[j->second].nominal, near[i].nominal)) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    // The placing order, the same in every tile: shoaler first, then the western, then the northern; of two equal
    // soundings on one point the one read first.
    static bool ShoalerFirst(const Candidate& a, const Candidate& b)
    {
        if (a.entry.depth != b.entry.depth) {
            return a.entry.depth < b.entry.depth;
        }
        if (a.at.x != b.at.x) {
            return a.at.x < b.at.x;
        }
        return a.at.y < b.at.y;
    }

    // One sounding group with the chart rectangles to read it in: where its symbols reach into the tile, and one
    // sounding box further.
    struct Group {
        // Points at the cell's own group and is not freed here.
        const ZNCFile::FeatureGroup* group;
        IntRect reach;
        IntRect near;
    };

    // Calls visit(ordinal, entry, screen point) for every sounding of the groups, in their order, in their reach (or
    // near) rectangles that is not hidden; ordinals run on over the groups. False on abort.
    template <typename Visit>
    bool Walk(bool near, Visit&& visit)
    {
        const SuppressedFeatures* hidden = cell_.Suppressed();
        int32_t ordinal = 0;
        for (const Group& g : groups_) {
            ZNCFile::FeatureIterator cursor;
            cursor.InitInRect(cell_, *g.group, near ? g.near : g.reach);
            while (cursor.Next()) {
                if (Aborted()) {
                    return false;
                }
                const ZNCFile::SoundingEntry entry = cursor.CurrentSounding();
                // Counted before the suppression test, so a hidden sounding uses up a number too
                // and the ordinals stay unique over all groups.
                const int32_t index = ordinal++;
                if (hidden != nullptr && hidden->NearPoint(entry.recordOffset, {entry.x, entry.y})) {
                    continue;
                }
                // Set before the visit so that the visitor can call Draw or Actual for this entry.
                current_ = entry;
                if (!visit(index, entry, ChartPointToScreen(entry.x, entry.y))) {
                    return false;
                }
            }
        }
        return true;
    }

    // Builds the digit symbols for current_ into a shared buffer. The returned reference holds
    // only until the next call, and the list is empty when no sounding procedure is installed.
    const std::vector<uint16_t>& Symbols()
    {
        symbols_.clear();
        // Stored depths are whole numbers to be divided by the cell's divisor: 125 with divisor 10
        // is passed on as 12.5. A divisor of 0 counts as 1.
        const uint32_t divisor = cell_.SoundingDivisor() == 0 ? 1 : cell_.SoundingDivisor();
        if (ThePassProcedures().soundingSymbols) {
            ThePassProcedures().soundingSymbols(static_cast<double>(current_.depth) / divisor,
                                                (current_.flags & 0x40) != 0, (current_.flags & 0x80) != 0, symbols_);
        }
        return symbols_;
    }

    // Merges the extents of all digit symbols of current_ and moves them to the point. The point
    // itself is always included, so if nothing can be measured the result is an empty rectangle
    // there.
    IntRect Actual(IntPoint at)
    {
        IntRect r{0, 0, 0, 0};
        for (const uint16_t symbol : Symbols()) {
            PixelExtent extent;
            if (MeasuringPainter() != nullptr && MeasuringPainter()->SymbolExtent(symbol, 0, extent, true)) {
                Widen(r, {extent.x1, extent.y1, extent.x2, extent.y2});
            }
        }
        return Moved(r, at);
    }

    // Draws the digits of current_, not of a sounding passed in, so the caller must have set that
    // first.
    void Draw(IntPoint at)
    {
        for (const uint16_t symbol : Symbols()) {
            painter_.DrawSymbol(symbol, at.x, at.y, 0);
        }
    }

    // Accepts soundings of one border in the map's order, each only if it overlaps none accepted
    // before it on that border. Overlaps with the other borders' choices are not looked at here.
    void Select(const BorderMap& map, std::set<int32_t>& accepted) const
    {
        std::vector<IntRect> local;
        for (const auto& [key, sounding] : map) {
            if (accepted.count(sounding.ordinal) != 0) {
                continue;
            }
            const IntRect nominal = Moved(nominal_, {sounding.x, sounding.y});
            if (std::any_of(local.begin(), local.end(), [&](const IntRect& r) { return RectsOverlap(nominal, r); })) {
                continue;
            }
            accepted.insert(sounding.ordinal);
            local.push_back(nominal);
        }
    }

    std::vector<Group> groups_;
    // Bucket key and position in the sorted candidate list, for OverlapsOneAhead.
    std::vector<std::pair<int64_t, size_t>> buckets_;
    bool bucketsMade_ = false;
    ChartPainter& painter_;
    const ZNCFile& cell_;
    // Relative to the sounding's point; Moved turns it into a screen rectangle.
    IntRect nominal_{};
    IntRect tile_{};
    // The sounding that Symbols, Actual and Draw work on. Walk and both loops in Run set it before
    // calling them.
    ZNCFile::SoundingEntry current_{};
    std::vector<uint16_t> symbols_;
};

}  // namespace

// Files a border sounding under a key that allows one survivor. Crossing a single border, it goes
// to that border's map under its coordinate along it, so a left crossing at y = 40 has key 40;
// crossing several, it goes to the corner map under the combined bits, such as 9.
void KeepBorderSounding(uint8_t edgeBit, uint8_t allBits, const BorderSounding& sounding, BorderMap& edgeMap,
                        BorderMap& cornerMap)
{
    BorderMap* map = &cornerMap;
    int32_t key = allBits;
    if (allBits == edgeBit) {
        map = &edgeMap;
        key = (edgeBit == 1 || edgeBit == 4) ? sounding.y : sounding.x;
    }
    // Emplace leaves an existing entry alone, so a clash is settled by the comparison below.
    const auto [found, added] = map->emplace(key, sounding);
    if (added) {
        return;
    }
    BorderSounding& kept = found->second;
    // Uses the same order as ShoalerFirst, depth, then x, then y, so the choice does not depend on
    // which sounding was read first.
    if (sounding.depth < kept.depth ||
        (sounding.depth == kept.depth && (sounding.x < kept.x || (sounding.x == kept.x && sounding.y < kept.y)))) {
        kept = sounding;
    }
}

// Goes through the cell's groups and evaluates the DEPARE, RESARE, OBSTRN and WRECKS procedures
// feature by feature. The results are left in the builder for DrawSecondPassItems.
void BuildSecondPassLineAndAreaItems(S57DrawT& builder, const ZNCFile& cell, CellReadState& state)
{
    // Comes before anything else, because the procedures and the later drawing reach the cell and
    // its read state through the builder.
    builder.SetCurrentCell(&cell, &state);
    const PresentationLibrary* library = CurrentPresentationLibrary();
    if (library == nullptr) {
        return;
    }
    const PassProcedures& procedures = ThePassProcedures();
    for (int32_t g = 0; g < cell.GroupCount(); ++g) {
        if (Aborted()) {
            return;
        }
        const ZNCFile::FeatureGroup& group = cell.Group(g);
        const PortrayalRecord* record = PassRecord(cell, group, *library);
        if (record == nullptr || !HasSecondPassInstructions(group.geometry, record->instructions)) {
            continue;
        }
        // Groups whose instructions are the same for every feature have no such procedure and are
        // passed over here.
        const InstCS* procedure = PerFeatureProcedure(builder, group, *record);
        if (procedure == nullptr) {
            continue;
        }
        const bool area = group.geometry == ZNCFile::kGeometryArea;
        const IntRect query = QueryRect(group.geometry, &record->instructions);
        ZNCFile::FeatureIterator cursor;
        switch (procedure->procedure) {
        case CsProcedure::DEPARE:
        case CsProcedure::RESARE: {
            if (!area) {
                break;
            }
            const bool depare = procedure->procedure == CsProcedure::DEPARE;
            const bool own = IsFeatureGroupVisible(group, *record);
            const bool contour = depare && IsInstructionVisible(1, 0, kSafetyContourGroup);
            // A depth area group is walked if either its own display or the contour is wanted; the
            // procedure is told which through own and contour. A RESARE group has only its own
            // visibility to go by.
            if (depare ? (!own && !contour) : !own) {
                break;
            }
            cursor.InitInRect(cell, group, query);
            while (!Aborted() && cursor.Next()) {
                const ZNCFile::ExtentEntry entry = cursor.CurrentExtent();
                // Reset for each feature and then handed from call to call, so that those after
                // the first can tell whether the attributes have already been read.
                uint8_t loaded = 0;
                // The geometry must be read first, since the filter takes its flags from it. A
                // feature that fails any of the three steps is skipped without ending the group.
                if (!state.currentAreaGeometry.Read(cell, entry.geometryOffset, entry.geometrySize) ||
                    !EnsureFeatureLoaded(builder, entry.RecordOffset(), loaded) ||
                    !PassesFeatureFilters(builder, 3, state.currentAreaGeometry.FeatureFlags(), entry.geometryOffset,
                                          entry.RecordOffset(), loaded)) {
                    continue;
                }
                auto list = std::make_unique<InstList>();
                // A fresh copy for each feature, so the record's own priority stays untouched
                // whatever the procedure does.
                uint8_t priority = record->displayPriority;
                if (depare) {
                    if (procedures.depare) {
                        procedures.depare(own, priority, contour, builder, group.objectClass, *list);
                    }
                    // A procedure that yields no instructions leaves no item behind. Otherwise the
                    // item takes over the list but stores only the geometry's offset and size, so
                    // the shape is read again when drawn.
                    if (list->Count() != 0) {
                        AppendItem(builder.AreaItems(), new S57Draw::DrawItemA(entry.geometryOffset, entry.geometrySize,
                                                                               std::move(list), priority));
                    }
                } else if (procedures.resareArea) {
                    // Only the boundary the procedure submits itself belongs to this pass.
                    procedures.resareArea(builder, *list, priority);
                }
            }
            break;
        }
        case CsProcedure::OBSTRN:
        case CsProcedure::WRECKS: {
            const bool obstrn = procedure->procedure == CsProcedure::OBSTRN;
            // On line geometry only OBSTRN is handled; a WRECKS line group is skipped before any
            // query.
            if (group.geometry == ZNCFile::kGeometryLine && !obstrn) {
                break;
            }
            cursor.InitInRect(cell, group, query);
            while (!Aborted() && cursor.Next()) {
                switch (group.geometry) {
                case ZNCFile::kGeometryPoint:
                    HazardPointStep(builder, cursor, group.objectClass, obstrn, *record, group.scale);
                    break;
                case ZNCFile::kGeometryLine:
                    HazardLineStep(builder, cursor, group.objectClass, *record, group.scale);
                    break;
                case ZNCFile::kGeometryArea:
                    HazardAreaStep(builder, cursor, group.objectClass, obstrn, *record, group.scale);
                    break;
                default: break;
                }
            }
            break;
        }
        default: break;
        }
    }
    // Sorted once after all groups have added their items, because drawing follows the list order.
    OrderDrawItems(builder.AreaItems());
}

// Paints and then empties the builder's area, line, edge and point stores in that order, so points
// lie over lines and lines over fills. Edges submitted by the area and line loops must all be in
// before the edge block runs.
void DrawSecondPassItems(S57DrawT& builder)
{
    ChartPainter* painter = TheChartPainter();
    if (painter == nullptr || builder.CurrentCell() == nullptr || builder.ReadState() == nullptr) {
        return;
    }
    const ZNCFile& cell = *builder.CurrentCell();
    CellReadState& state = *builder.ReadState();

    for (const auto& item : builder.AreaItems()) {
        if (Aborted()) {
            return;
        }
        if (item->Kind() == DrawItemKind::AreaFeature) {
            const auto& a = static_cast<const S57Draw::DrawItemA&>(*item);
            // Reads the geometry back into the read state, from which the ScreenArea below is
            // built; an item whose geometry cannot be read is skipped.
            if (a.Instructions() == nullptr ||
                !state.currentAreaGeometry.Read(cell, a.GeometryOffset(), a.GeometrySize())) {
                continue;
            }
            ScreenArea screen(builder);
            for (size_t i = 0; i < a.Instructions()->Count(); ++i) {
                FillArea(screen, a.Instructions()->At(i), *painter);
            }
        } else if (item->Kind() == DrawItemKind::FeatureGroup) {
            const auto& l = static_cast<const S57Draw::DrawItemL&>(*item);
            // A false result stops the whole draw, leaving the area items in place.
            if (!ForEachShownFeature(builder, l, QueryRect(l.GeometryType(), l.Instructions()), 3,
                                     [&](int32_t recordOffset, uint8_t& loaded) {
                                         DrawSecondPassArea(builder, l.Record().instructions, l.DisplayPriority(),
                                                            recordOffset, loaded, *painter);
                                     })) {
                return;
            }
        }
    }
    S57Draw::DeleteItems(builder.AreaItems());

    for (const auto& item : builder.LineItems()) {
        if (Aborted()) {
            return;
        }
        if (item->Kind() != DrawItemKind::FeatureGroup) {
            continue;
        }
        const auto& l = static_cast<const S57Draw::DrawItemL&>(*item);
        // Paints nothing itself: LS and LC instructions become edge records, which are drawn in
        // the block below.
        if (!ForEachShownFeature(builder, l, QueryRect(l.GeometryType(), l.Instructions()), 2,
                                 [&](int32_t recordOffset, uint8_t& loaded) {
                                     SubmitLineFeature(builder, 1, {InstKind::LS, InstKind::LC},
                                                       l.Record().instructions, l.Group().objectClass, l.Record(),
                                                       recordOffset, loaded);
                                 })) {
            return;
        }
    }
    S57Draw::DeleteItems(builder.LineItems());

    if (!builder.Edges().Empty()) {
        std::vector<EdgeRecord*> records;
        // The records stay with the builder, so these pointers are good only until
        // ReleaseEdgeRecords.
        builder.EdgeRecordsInDrawingOrder(records);
        std::vector<IntPoint> screen;
        for (const EdgeRecord* record : records) {
            if (Aborted()) {
                return;
            }
            DrawEdgeRecord(builder, *record, *painter, screen);
        }
        builder.ReleaseEdgeRecords();
    }

    // Point items are put in drawing order here rather than when built; the sounding groups
    // collected next follow that order, which also fixes their ordinals.
    OrderDrawItems(builder.PointItems());
    // With decluttering the soundings of every sounding group are placed together, where the first group comes.
    std::vector<const S57Draw::DrawItemL*> soundingGroups;
    for (const auto& item : builder.PointItems()) {
        if (item->Kind() == DrawItemKind::FeatureGroup &&
            static_cast<const S57Draw::DrawItemL&>(*item).Group().objectClass == ZNCFile::kSoundingClass) {
            // These pointers stay valid because the point items are not changed until they are
            // deleted at the end.
            soundingGroups.push_back(static_cast<const S57Draw::DrawItemL*>(item.get()));
        }
    }
    bool soundingsPlaced = false;
    for (const auto& item : builder.PointItems()) {
        if (Aborted()) {
            return;
        }
        switch (item->Kind()) {
        case DrawItemKind::PointFeature: {
            const auto& p = static_cast<const S57Draw::DrawItemP&>(*item);
            const InstList* list = p.Instructions();
            for (size_t i = 0; list != nullptr && i < list->Count(); ++i) {
                const InstBS& instruction = list->At(i);
                // These two kinds read neither the feature nor the view angle, so the leftover
                // currentFeature and the 0.0 passed below have no effect. Other kinds in the list
                // are ignored.
                if (instruction.Kind() == InstKind::SY || instruction.Kind() == InstKind::SYS) {
                    DrawPointInstruction(instruction, {p.X(), p.Y()}, state.currentFeature, 0.0, *painter);
                }
            }
            break;
        }
        case DrawItemKind::Symbols: DrawSymbolItem(static_cast<const S57Draw::DrawItemSYS&>(*item)); break;
        case DrawItemKind::RotatedSymbols: {
            const auto& sysa = static_cast<const S57Draw::DrawItemSYSA&>(*item);
            // Each entry packs a symbol and its rotation into one number, and all of them share
            // the item's point.
            for (const uint32_t entry : sysa.Entries()) {
                painter->DrawSymbol(S57Draw::DrawItemSYSA::EntrySymbol(entry), sysa.X(), sysa.Y(),
                                    S57Draw::DrawItemSYSA::EntryRotation(entry));
            }
            break;
        }
        case DrawItemKind::FeatureGroup: {
            const auto& l = static_cast<const S57Draw::DrawItemL&>(*item);
            if (l.Group().objectClass == ZNCFile::kSoundingClass) {
                if (!CurrentPortrayalSettings().DeclutterSoundings) {
                    // Each group is drawn by itself at its own place in the order.
                    SoundingPlacement(builder, {&l}, *painter).Run();
                } else if (!soundingsPlaced) {
                    // The first sounding group draws for all of them; later groups find the flag
                    // set and do nothing.
                    soundingsPlaced = true;
                    SoundingPlacement(builder, soundingGroups, *painter).Run();
                }
                break;
            }
            ZNCFile::FeatureIterator cursor;
            cursor.InitInRect(cell, l.Group(), QueryRect(l.GeometryType(), l.Instructions()));
            while (cursor.Next()) {
                if (Aborted()) {
                    return;
                }
                const ZNCFile::PointEntry entry = cursor.CurrentPoint();
                // Must be stored before DrawSecondPassPoint, whose SLCONS branch reads the
                // accuracy flag from here and not from a parameter.
                CurrentPointEntry() = entry;
                const IntPoint at = ChartPointToScreen(entry.x, entry.y);
                // Shared by the filter and the drawing below, so attributes loaded for one need
                // not be loaded again for the other.
                uint8_t loaded = 0;
                if (!PassesFeatureFilters(builder, 1, entry.flags, 0, entry.recordOffset, loaded)) {
                    continue;
                }
                DrawSecondPassPoint(builder, at, l, entry.recordOffset, loaded, *painter);
            }
            break;
        }
        default: break;
        }
    }
    S57Draw::DeleteItems(builder.PointItems());
}

}  // namespace Velkor

/*
 * Builds and draws the symbols and texts of a cell's first portrayal pass. BuildFirstPassItems
 * walks the feature groups: one with a per-feature procedure is worked feature by feature, any
 * other becomes a single item if visible. DrawFirstPassItems then runs in a fixed order: areas add
 * symbol items to the point list, lines are submitted as edges, edges add more symbol items, the
 * point list is sorted and drawn, and the texts queued on the way come last. The steps share the
 * builder's current cell, one current feature in the read state, and one cached anchor each for
 * areas and edges.
 */
#include "portrayal/FirstPass.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "base/CoverageMask.h"
#include "base/Geometry.h"
#include "base/PixelSize.h"
#include "base/PointBuffer.h"
#include "base/PolygonClipper.h"
#include "base/Text.h"
#include "base/ViewMatrix.h"
#include "chart/CellReadState.h"
#include "chart/ChartPainter.h"
#include "chart/ColorTable.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalRecords.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "portrayal/CsContext.h"
#include "portrayal/DisplayFilters.h"
#include "portrayal/DrawItems.h"
#include "portrayal/PassGlobals.h"
#include "portrayal/PassProcedures.h"
#include "portrayal/SymbolMargins.h"

namespace Velkor {

namespace {

// Only groups of this object class run the lights procedure in FirstPassPointFeature; a LIGHTS
// instruction on another class queues no extra texts.
constexpr int32_t kLightsClass = 75;
// The visibility of this group alone is enough to make BuildDepareOrResare run the DEPARE
// procedure.
constexpr int32_t kSafetyContourGroup = 13010;

// An anchor once computed: where it is, whether it lies on the screen and uncovered (symbols go there), and
// whether the feature is large enough on the screen for a text as well.
struct AreaAnchor {
    // Borrowed from the builder and not freed here; null until the first AreaLabelAnchor call
    // after a reset.
    const PointBuffer* polygon = nullptr;
    IntRect box{};
    bool computed = false;
    bool visible = false;
    bool textSized = false;
    IntPoint at{};
};

struct EdgeAnchor {
    bool computed = false;
    bool visible = false;
    bool textSized = false;
    IntPoint at{};
};

// A hidden anchor refuses both uses, a small one only texts. The callers lean on this: once a
// Symbol is refused, no other instruction of the same feature can get the anchor, so they stop at
// once.
bool AnchorUsable(bool visible, bool textSized, AnchorUse use)
{
    return visible && (use == AnchorUse::Symbol || textSized);
}

AreaAnchor& TheAreaAnchor()
{
    // A single anchor shared by all builders, so work on two areas can't be interleaved.
    static AreaAnchor anchor;
    return anchor;
}

EdgeAnchor& TheEdgeAnchor()
{
    static EdgeAnchor anchor;
    return anchor;
}

bool Aborted()
{
    return RenderAbortRequested();
}

bool IsTextKind(const InstBS& instruction)
{
    return instruction.Kind() == InstKind::TX || instruction.Kind() == InstKind::TE;
}

bool TextShown(const InstBS& instruction)
{
    // The kind is tested first because the cast depends on it. A TE goes through the same cast, so
    // InstTE has to derive from InstTX.
    return IsTextKind(instruction) && IsTextGroupShown(static_cast<const InstTX&>(instruction).displayGroup);
}

// A pixel covered by a cell drawn earlier in the view pass.
bool CoveredPixel(const S57DrawC& builder, IntPoint p)
{
    const CoverageMask* mask = builder.CurrentCoverageMask();
    // Without a mask, or with an empty one, no pixel counts as covered.
    return mask != nullptr && !mask->Bits().empty() && mask->IsCovered(p.x, p.y);
}

float MinLabelPixels()
{
    // Millimetres divided by the size of a pixel: 5 mm at 0.25 mm per pixel gives 20 pixels.
    return CurrentPortrayalSettings().MinLabelSizeMm / PixelSizeMm();
}

bool BoxLargeEnough(const IntRect& box, float threshold)
{
    // Widened to 64 bits because the difference of two coordinates far apart can overflow an int.
    // The longer side decides, and it must exceed the threshold: at 20, a box of 30 by 4 passes
    // and one of 20 by 20 does not.
    const int64_t side = std::max(int64_t{box.x2} - box.x1, int64_t{box.y2} - box.y1);
    return static_cast<float>(side) > threshold;
}

double PolylineLength(const IntPoint* points, int32_t count)
{
    double length = 0.0;
    for (int32_t i = 1; i < count; ++i) {
        // Converted to double before the subtraction, which keeps distant points from overflowing.
        // Fewer than two points give a length of 0.
        const double dx = static_cast<double>(points[i].x) - points[i - 1].x;
        const double dy = static_cast<double>(points[i].y) - points[i - 1].y;
        length += std::sqrt(dx * dx + dy * dy);
    }
    return length;
}

// The symbols of an SY or SYS.
void AddSymbols(const InstBS& instruction, std::vector<uint16_t>& symbols)
{
    // Other kinds add nothing, so a caller can pass on what a procedure returned without checking
    // its kind first.
    if (instruction.Kind() == InstKind::SY) {
        symbols.push_back(static_cast<uint16_t>(static_cast<const InstSY&>(instruction).symbol));
    } else if (instruction.Kind() == InstKind::SYS) {
        const auto& list = static_cast<const InstSYS&>(instruction).symbols;
        symbols.insert(symbols.end(), list.begin(), list.end());
    }
}

void AppendSymbolItems(S57Draw& builder, IntPoint at, const std::vector<uint16_t>& symbols,
                       const std::vector<uint32_t>& entries, uint8_t priority)
{
    // Plain and rotated symbols become separate items at the same point with the same priority.
    // With both lists empty nothing is added, so callers may come here with a point that was never
    // set.
    if (!symbols.empty()) {
        std::unique_ptr<S57Draw::DrawItem> item(new S57Draw::DrawItemSYS(at.x, at.y, symbols, priority));
        if (item) {
            builder.PointItems().push_back(std::move(item));
        }
    }
    if (!entries.empty()) {
        std::unique_ptr<S57Draw::DrawItem> item(new S57Draw::DrawItemSYSA(at.x, at.y, entries, priority));
        if (item) {
            builder.PointItems().push_back(std::move(item));
        }
    }
}

// Adds an SYA's rotated entry when its attribute gives a rotation.
void AddRotated(const S57Draw& builder, const InstBS& instruction, std::vector<uint32_t>& entries)
{
    // Works on the current feature, so its record must be loaded before the call. The view
    // rotation is held in hundredths: 4500 is passed on as 45.0. When no rotation results, the
    // symbol is left out altogether.
    uint16_t rotation = 0;
    const auto& sya = static_cast<const InstSYA&>(instruction);
    if (SymbolRotation(builder.ReadState()->currentFeature, CurrentViewRotation() / 100.0, sya, rotation)) {
        entries.push_back(S57Draw::DrawItemSYSA::MakeEntry(static_cast<uint16_t>(sya.symbol), rotation));
    }
}

// The anchor of an edge record: the middle of the longest visible part of the edge on the screen. Visible when that
// part exists and its middle is uncovered; large enough for a text when the part is longer than the minimum label
// size and its box at least a quarter of it.
void ComputeEdgeAnchor(const EdgeRecord& record, S57DrawC& builder, EdgeAnchor& anchor)
{
    // Each early return leaves visible false. EdgeLabelAnchor has marked the anchor as computed by
    // then, so the edge is not tried again for its next instruction.
    CellReadState* state = builder.ReadState();
    if (builder.CurrentCell() == nullptr || state == nullptr ||
        !state->edgePoints.Read(*builder.CurrentCell(), record.EdgeOffset, record.EdgeSize)) {
        return;
    }
    std::vector<IntPoint> screen(static_cast<size_t>(state->edgePoints.Count()));
    IntRect box{};
    const int32_t count =
        TransformPointsToScreen(state->edgePoints.Points(), state->edgePoints.Count(), screen.data(), box);
    bool clipped = false;
    if (CurrentPortrayalSettings().ClipLabelsToView) {
        const PolygonClipper& clipper = PolygonClipper::Instance();
        // Clipping is needed only when the box reaches beyond the clip rectangle; a line wholly
        // inside keeps its points as they are.
        if (box.x1 < clipper.ClipX1() || box.x2 > clipper.ClipX2() || box.y1 < clipper.ClipY1() ||
            box.y2 > clipper.ClipY2()) {
            box = {std::max(box.x1, clipper.ClipX1()), std::max(box.y1, clipper.ClipY1()),
                   std::min(box.x2, clipper.ClipX2()), std::min(box.y2, clipper.ClipY2())};
            clipped = true;
        }
    }
    const float threshold = MinLabelPixels();
    // A weaker test than the one on the length: at a threshold of 20 pixels the box needs a side
    // over 5 and the line a length over 20, so a winding line in a small box can still carry a
    // text.
    bool textSized = BoxLargeEnough(box, 0.25f * threshold);
    std::vector<IntPoint> taken;
    if (clipped) {
        ClipPolylineParts(screen.data(), count);
        const PointBuffer& out = PolygonClipper::Instance().Output();
        // A single part is taken whole; the part lengths are read only when there are several.
        if (out.PartCount() < 2) {
            if (out.PointCount() >= 2) {
                taken.assign(out.Points(), out.Points() + out.PointCount());
            }
        } else {
            // Starts below zero so that even a part of zero length is taken. The strict comparison
            // keeps the first of equally long parts.
            double best = -1.0;
            int32_t start = 0;
            for (int32_t part = 0; part < out.PartCount(); ++part) {
                const int32_t n = out.PartLengths()[part];
                if (n >= 2) {
                    const double length = PolylineLength(out.Points() + start, n);
                    if (length > best) {
                        best = length;
                        taken.assign(out.Points() + start, out.Points() + start + n);
                    }
                }
                // Moves past parts that are too short as well, because the points of all parts lie
                // one after another: parts of 3, 1 and 4 points start at 0, 3 and 4.
                start += n;
            }
        }
    } else {
        taken.assign(screen.begin(), screen.begin() + std::max(0, count));
    }
    if (taken.empty()) {
        return;
    }
    // The length is that of the chosen part, so a long edge that is mostly clipped away gets no
    // text.
    textSized = textSized &&
                PolylineLength(taken.data(), static_cast<int32_t>(taken.size())) > static_cast<double>(threshold);
    const IntPoint point = LineLabelPoint(taken);
    // Only this one point is tested; no other place along the edge is tried when it is covered.
    if (CoveredPixel(builder, point)) {
        return;
    }
    anchor.at = point;
    anchor.visible = true;
    anchor.textSized = textSized;
}

// --- Build ----------------------------------------------------------------------------------------------------------

void BuildDepareOrResare(S57DrawC& builder, const ZNCFile::FeatureGroup& group, const PortrayalRecord& record,
                         bool depare)
{
    const ZNCFile& cell = *builder.CurrentCell();
    CellReadState& state = *builder.ReadState();
    const PassProcedures& procedures = ThePassProcedures();
    bool own = IsFeatureGroupVisible(group, record);
    bool contour = false;
    if (depare) {
        // Either answer is enough to walk the features, so with the group itself hidden they are
        // still worked when the safety contour group is shown. The procedure receives both flags
        // and can tell the cases apart.
        contour = IsInstructionVisible(1, 0, kSafetyContourGroup);
        if (!own && !contour) {
            return;
        }
    } else if (!own) {
        return;
    }
    ZNCFile::FeatureIterator cursor;
    cursor.InitInRect(cell, group, PassWorldRect());
    while (!Aborted() && cursor.Next()) {
        const ZNCFile::ExtentEntry entry = cursor.CurrentExtent();
        // The geometry comes first because the filters below take the feature flags from it. A
        // failed read skips this feature only.
        if (!state.currentAreaGeometry.Read(cell, entry.geometryOffset, entry.geometrySize)) {
            continue;
        }
        uint8_t loaded = 0;
        if (!EnsureFeatureLoaded(builder, entry.RecordOffset(), loaded) ||
            !PassesFeatureFilters(builder, 3, state.currentAreaGeometry.FeatureFlags(), entry.geometryOffset,
                                  entry.RecordOffset(), loaded)) {
            continue;
        }
        auto list = std::make_unique<InstList>();
        // Set again from the record for each feature, so a priority changed for one area can't
        // carry over to the next.
        uint8_t priority = record.displayPriority;
        if (depare) {
            if (procedures.depare) {
                procedures.depare(own, priority, contour, builder, group.objectClass, *list);
            }
        } else if (procedures.resareArea) {
            procedures.resareArea(builder, *list, priority);
        }
        // An empty list means there is nothing to draw, so no item is made. The item takes over
        // the list and keeps only the place of the geometry in the cell, since the next feature's
        // read reuses currentAreaGeometry.
        if (list->Count() != 0) {
            AppendItem(builder.AreaItems(),
                       new S57Draw::DrawItemA(entry.geometryOffset, entry.geometrySize, std::move(list), priority));
        }
    }
}

// --- Draw: the per-feature steps --------------------------------------------------------------------------------

void FirstPassAreaSymbols(S57DrawC& builder, const InstList& list, uint8_t priority)
{
    // The caller has just read a new area, so the anchor cached for the previous one must go.
    ResetAreaAnchor();
    std::vector<uint16_t> symbols;
    IntPoint at{};
    for (size_t i = 0; i < list.Count(); ++i) {
        const InstBS& instruction = list.At(i);
        if (instruction.Kind() != InstKind::SY && instruction.Kind() != InstKind::SYS) {
            continue;
        }
        // A symbol row (digits) is a label and needs an area large enough for a text.
        const bool row = instruction.Kind() == InstKind::SYS;
        // A row refused for its size doesn't rule out a single symbol later in the list. A refused
        // single symbol means that the anchor itself is hidden; returning then loses nothing,
        // since no earlier instruction can have got the anchor either.
        if (!AreaLabelAnchor(builder, at, row ? AnchorUse::Text : AnchorUse::Symbol)) {
            if (row) {
                continue;
            }
            return;
        }
        AddSymbols(instruction, symbols);
    }
    AppendSymbolItems(builder, at, symbols, {}, priority);
}

void FirstPassAreaFeature(S57DrawC& builder, const InstList& list, uint8_t priority, int32_t recordOffset,
                          uint8_t& loaded)
{
    // Works through the record's own instructions first and runs the conditional procedure after
    // them. Texts go to the queue at once, while symbols are gathered and leave together at the
    // end, plain and rotated ones apart.
    ResetAreaAnchor();
    std::vector<uint16_t> symbols;
    std::vector<uint32_t> entries;
    IntPoint at{};
    const InstCS* procedure = nullptr;
    for (size_t i = 0; i < list.Count(); ++i) {
        const InstBS& instruction = list.At(i);
        switch (instruction.Kind()) {
        case InstKind::TX:
        case InstKind::TE:
            if (!TextShown(instruction)) {
                break;
            }
            // Leaves only this text out: an area too small for a text can still take a symbol.
            if (!AreaLabelAnchor(builder, at, AnchorUse::Text)) {
                break;
            }
            builder.QueueText(at.x, at.y, recordOffset, static_cast<const InstTX&>(instruction), priority);
            break;
        case InstKind::SY:
        case InstKind::SYA:
            if (!AreaLabelAnchor(builder, at, AnchorUse::Symbol)) {
                return;
            }
            if (instruction.Kind() == InstKind::SY) {
                AddSymbols(instruction, symbols);
            } else {
                // The record is needed here only for the rotation, so it is read at the first SYA
                // unless loaded says it is there already.
                if (!EnsureFeatureLoaded(builder, recordOffset, loaded)) {
                    return;
                }
                AddRotated(builder, instruction, entries);
            }
            break;
        case InstKind::CS: {
            const auto& cs = static_cast<const InstCS&>(instruction);
            // Kept for after the loop; if the list holds several of these, the last one counts.
            if (cs.procedure == CsProcedure::RESTRN || cs.procedure == CsProcedure::SYMINS) {
                procedure = &cs;
            }
            break;
        }
        default: break;
        }
    }
    if (procedure != nullptr) {
        // A failed read gives up the feature with the symbols gathered so far; texts already
        // queued stay in the queue.
        if (!EnsureFeatureLoaded(builder, recordOffset, loaded)) {
            return;
        }
        const PassProcedures& procedures = ThePassProcedures();
        const CurrentFeature& feature = builder.ReadState()->currentFeature;
        if (procedure->procedure == CsProcedure::RESTRN) {
            if (!AreaLabelAnchor(builder, at, AnchorUse::Symbol)) {
                return;
            }
            const S57Dictionary* dictionary = CurrentS57Dictionary();
            const S57Attribute* attribute = dictionary != nullptr ? dictionary->FindAttribute("RESTRN") : nullptr;
            std::array<bool, 32> values{};
            // Without the dictionary entry, the attribute or a registered procedure this step adds
            // no symbol, but what the loop gathered still goes out at the end.
            if (attribute != nullptr && feature.AttrIntList(attribute->code, values) && procedures.restrn) {
                if (std::unique_ptr<InstBS> symbol = procedures.restrn(values)) {
                    AddSymbols(*symbol, symbols);
                }
            }
        } else {
            InstList made;
            if (procedures.symins) {
                procedures.symins(feature, made);
            }
            for (size_t i = 0; i < made.Count(); ++i) {
                const InstBS& instruction = made.At(i);
                if (TextShown(instruction)) {
                    if (!AreaLabelAnchor(builder, at, AnchorUse::Text)) {
                        continue;
                    }
                    // made lives only in this block, so the text is cloned and the queue takes
                    // ownership of the copy. TextShown has established the kind that the cast
                    // relies on.
                    auto copy = instruction.Clone();
                    builder.QueueOwnedText(at.x, at.y, recordOffset,
                                           std::unique_ptr<InstTX>(static_cast<InstTX*>(copy.release())), priority);
                } else if (instruction.Kind() == InstKind::SY || instruction.Kind() == InstKind::SYA) {
                    if (!AreaLabelAnchor(builder, at, AnchorUse::Symbol)) {
                        return;
                    }
                    if (instruction.Kind() == InstKind::SY) {
                        AddSymbols(instruction, symbols);
                    } else {
                        AddRotated(builder, instruction, entries);
                    }
                }
            }
        }
    }
    AppendSymbolItems(builder, at, symbols, entries, priority);
}

// Returns false when the step read a record and failed (the caller forgets the last-loaded offset).
void FirstPassEdgeRecord(S57DrawC& builder, const EdgeRecord& record, int32_t& lastLoaded)
{
    // OrderKey serves as the offset of the feature record here: texts are queued under it, and the
    // SYA branch reads the record with it.
    if (record.SecondPassOnly != 0 || record.Instructions == nullptr) {
        return;
    }
    ResetEdgeAnchor();
    std::vector<uint16_t> symbols;
    std::vector<uint32_t> entries;
    IntPoint at{};
    const InstList& list = *record.Instructions;
    for (size_t i = 0; i < list.Count(); ++i) {
        const InstBS& instruction = list.At(i);
        switch (instruction.Kind()) {
        case InstKind::TX:
        case InstKind::TE:
            if (!TextShown(instruction)) {
                break;
            }
            if (!EdgeLabelAnchor(record, builder, at, AnchorUse::Text)) {
                break;
            }
            builder.QueueText(at.x, at.y, record.OrderKey, static_cast<const InstTX&>(instruction), record.Priority);
            break;
        case InstKind::SY:
        case InstKind::SYA:
        case InstKind::SYS:
            // A symbol row (a contour's value in digits) is a label: it needs a line long enough for a text.
            if (!EdgeLabelAnchor(record, builder, at,
                                 instruction.Kind() == InstKind::SYS ? AnchorUse::Text : AnchorUse::Symbol)) {
                // As with areas, a row that doesn't fit is passed over, while a hidden anchor ends
                // the work on this edge.
                if (instruction.Kind() == InstKind::SYS) {
                    break;
                }
                return;
            }
            if (instruction.Kind() != InstKind::SYA) {
                AddSymbols(instruction, symbols);
            } else if (record.OrderKey > 0) {
                // Edges of one feature that follow each other share a single read. lastLoaded
                // lives on from edge to edge, unlike the loaded flag of the other steps, which
                // speaks for one feature only.
                if (record.OrderKey != lastLoaded) {
                    if (!builder.CurrentCell()->ReadFeatureRecord(record.OrderKey,
                                                                  builder.ReadState()->currentFeature)) {
                        // After a failed read the current feature can no longer be taken for the
                        // one last loaded. 0 can't match by accident, because only keys above 0
                        // reach the comparison.
                        lastLoaded = 0;
                        return;
                    }
                    lastLoaded = record.OrderKey;
                }
                AddRotated(builder, instruction, entries);
            }
            break;
        default: break;
        }
    }
    AppendSymbolItems(builder, at, symbols, entries, record.Priority);
}

void FirstPassPointFeature(S57DrawC& builder, IntPoint at, const S57Draw::DrawItemL& item, int32_t recordOffset,
                           uint8_t& loaded)
{
    // One test is enough for the whole feature, since all its texts hang on this single point.
    if (CoveredPixel(builder, at)) {
        return;
    }
    const InstList& list = item.Record().instructions;
    const InstCS* procedure = nullptr;
    for (size_t i = 0; i < list.Count(); ++i) {
        const InstBS& instruction = list.At(i);
        // Only texts are taken from the list here, and only texts from the procedure's result
        // below; symbol instructions are passed over in both.
        if (TextShown(instruction)) {
            builder.QueueText(at.x, at.y, recordOffset, static_cast<const InstTX&>(instruction),
                              item.DisplayPriority());
        } else if (instruction.Kind() == InstKind::CS) {
            const auto& cs = static_cast<const InstCS&>(instruction);
            if (cs.procedure == CsProcedure::LIGHTS || cs.procedure == CsProcedure::SYMINS) {
                procedure = &cs;
            }
        }
    }
    // The record is read only when a procedure needs it. The texts queued above don't depend on
    // this read, as TextStage reads the record for itself.
    if (procedure == nullptr || !EnsureFeatureLoaded(builder, recordOffset, loaded)) {
        return;
    }
    const PassProcedures& procedures = ThePassProcedures();
    InstList made;
    if (procedure->procedure == CsProcedure::LIGHTS) {
        if (item.Group().objectClass == kLightsClass && procedures.lights) {
            procedures.lights(builder, builder.ReadState()->currentFeature, made);
        }
    } else if (procedures.symins) {
        procedures.symins(builder.ReadState()->currentFeature, made);
    }
    for (size_t i = 0; i < made.Count(); ++i) {
        const InstBS& instruction = made.At(i);
        if (TextShown(instruction)) {
            // made ends with this function, so the queue gets a copy of its own.
            auto copy = instruction.Clone();
            builder.QueueOwnedText(at.x, at.y, recordOffset,
                                   std::unique_ptr<InstTX>(static_cast<InstTX*>(copy.release())),
                                   item.DisplayPriority());
        }
    }
}

// --- The text stage ---------------------------------------------------------------------------------------------

int32_t RoundHalfAway(float value)
{
    // lround takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return static_cast<int32_t>(std::lround(value));
}

void DrawOneText(const TextItem& item, const std::string& text, ChartPainter& painter, ChartTextPainter& textPainter)
{
    const PortrayalSettings& settings = CurrentPortrayalSettings();
    const InstTX& tx = *item.Instruction;
    const uint8_t weight = static_cast<uint8_t>(tx.weight);
    // weight works as two switches: 1 sets the first flag of SetFont, 2 the second and 3 both. The
    // size is held at 1 or more, however small the text scale.
    textPainter.SetFont(L"", std::max(1.0f, static_cast<float>(tx.bodySize) * settings.TextScale),
                        weight == 1 || weight == 3, weight == 2 || weight == 3);
    // Without a colour table the colours and the halo of the text painter are left as they were.
    if (const ColorTable* table = painter.CurrentColorTable()) {
        textPainter.textColour = painter.ColourAt(tx.colour, 255);
        (void)table;
        textPainter.halo = tx.halo != 0;
        if (textPainter.halo) {
            textPainter.haloColour = painter.ColourAt(tx.haloColour, 255);
        }
    }
    // Taken from the bytes of the text, so equal texts hand PlaceLabel the same number.
    const uint32_t hash = XXH32(text.data(), text.size(), 0);
    const std::wstring wide = Utf8ToWide(text);
    // Counted in wide characters: a text of 8 or fewer is not wrapped even when the instruction
    // asks for it.
    const bool wrap = tx.wrap != 0 && wide.size() > 8;
    const float width = settings.TextWrapWidthMm / PixelSizeMm();
    const float x = static_cast<float>(item.X);
    // Takes only y, because decluttering moves a text up or down but not sideways.
    auto draw = [&](float y) {
        if (wrap) {
            textPainter.DrawWrappedLabel(x, y, width, wide, tx.hjust, tx.vjust, tx.xOffset, tx.yOffset);
        } else {
            textPainter.DrawLabel(x, y, wide, tx.hjust, tx.vjust, tx.xOffset, tx.yOffset);
        }
    };
    if (!settings.DeclutterTexts) {
        draw(static_cast<float>(item.Y));
        return;
    }
    // Measured with the same arguments as the text is drawn with, so that the box given to
    // PlaceLabel fits what appears on the screen. A change to one of the calls has to be made in
    // its partner too.
    TextBox measured;
    if (wrap) {
        measured = textPainter.MeasureWrappedLabel(x, static_cast<float>(item.Y), width, wide, tx.hjust, tx.vjust,
                                                   tx.xOffset, tx.yOffset);
    } else {
        measured =
            textPainter.MeasureLabel(x, static_cast<float>(item.Y), wide, tx.hjust, tx.vjust, tx.xOffset, tx.yOffset);
    }
    const IntRect box{RoundHalfAway(measured.left), RoundHalfAway(measured.top), RoundHalfAway(measured.right),
                      RoundHalfAway(measured.bottom)};
    // Without an offset the text is left out. An offset of -12 for a text at y 300 draws it at
    // 288.
    if (const std::optional<int32_t> offset = PlaceLabel(box, static_cast<int32_t>(hash), PassViewportRect())) {
        draw(static_cast<float>(item.Y + *offset));
    }
}

void TextStage(S57DrawC& builder, ChartPainter& painter, ChartTextPainter& textPainter)
{
    const std::vector<TextItem*>& items = builder.TextItems();
    if (items.empty()) {
        return;
    }
    // With decluttering the texts run from the last queued to the first, so the last ones reach
    // PlaceLabel while the fewest places are taken. Without it they are drawn in queue order,
    // later ones over earlier ones.
    const bool reverse = CurrentPortrayalSettings().DeclutterTexts;
    const ZNCFile& cell = *builder.CurrentCell();
    CurrentFeature& feature = builder.ReadState()->currentFeature;
    // Starts at 0 because the earlier steps leave some other feature in the shared read state.
    // From then on, texts of one feature in a row need only one read.
    int32_t lastRead = 0;
    for (size_t n = 0; n < items.size(); ++n) {
        const TextItem* item = items[reverse ? items.size() - 1 - n : n];
        // An offset of 0 or less names no record to read. Skipping those also keeps the starting
        // value of lastRead from matching an item.
        if (item == nullptr || item->RecordOffset <= 0 || item->Instruction == nullptr ||
            !IsTextKind(*item->Instruction)) {
            continue;
        }
        if (item->RecordOffset != lastRead) {
            if (!cell.ReadFeatureRecord(item->RecordOffset, feature)) {
                lastRead = 0;
                continue;
            }
            lastRead = item->RecordOffset;
        }
        std::string text;
        const InstTX& tx = *item->Instruction;
        // This quoted text stands for a computed description, so it goes to litdsn instead of
        // PassFeatureText. With no such procedure registered the text stays empty and nothing is
        // drawn.
        if (tx.Kind() == InstKind::TX && tx.text == "'LITDSN'") {
            if (ThePassProcedures().litdsn) {
                text = ThePassProcedures().litdsn(feature);
            }
        } else {
            text = PassFeatureText(feature, tx);
        }
        if (!text.empty()) {
            DrawOneText(*item, text, painter, textPainter);
        }
    }
}

}  // namespace

// --- Shared helpers ---------------------------------------------------------------------------------------------

void AppendItem(S57Draw::ItemList& items, S57Draw::DrawItem* item)
{
    // The list takes ownership of the bare pointer, so the caller must not delete it.
    if (item != nullptr) {
        items.emplace_back(item);
    }
}

const PortrayalRecord* PassRecord(const ZNCFile& cell, const ZNCFile::FeatureGroup& group,
                                  const PresentationLibrary& library)
{
    // Null stands for several cases that the caller treats alike by skipping the group: a negative
    // scale, no record number under the current settings, or records that could not be loaded.
    if (group.scale < 0) {
        return nullptr;
    }
    const int32_t number = PassRecordNumber(group);
    if (number <= 0) {
        return nullptr;
    }
    // The records are loaded at the first group that needs them, and HasPortrayalRecords spares
    // the later groups that work. The const_cast holds only as long as the cell object itself was
    // not declared const.
    if (!cell.HasPortrayalRecords() && !const_cast<ZNCFile&>(cell).LoadPortrayalRecords(library)) {
        return nullptr;
    }
    return cell.PortrayalRecordAt(number);
}

const InstCS* PerFeatureProcedure(S57Draw& builder, const ZNCFile::FeatureGroup& group, const PortrayalRecord& record)
{
    // A null result tells the caller that the group is finished: it has been added as one item if
    // it is visible. When a procedure is returned, nothing has been added and the visibility has
    // not been tested; both are left to the caller.
    const InstCS* procedure = FindFirstCs(
        record.instructions, {CsProcedure::DEPARE, CsProcedure::OBSTRN, CsProcedure::RESARE, CsProcedure::WRECKS});
    if (procedure == nullptr && IsFeatureGroupVisible(group, record)) {
        S57Draw::ItemList& items = group.geometry == ZNCFile::kGeometryPoint  ? builder.PointItems()
                                   : group.geometry == ZNCFile::kGeometryLine ? builder.LineItems()
                                                                              : builder.AreaItems();
        AppendItem(items, new S57Draw::DrawItemL(group, record));
    }
    return procedure;
}

bool EnsureFeatureLoaded(const S57Draw& builder, int32_t recordOffset, uint8_t& loaded)
{
    // The flag speaks for the shared current feature and is not tied to an offset. The caller has
    // to start it at 0 for each feature, and another read into that state in between would make it
    // wrong.
    if (loaded != 0) {
        return true;
    }
    if (builder.CurrentCell() == nullptr || builder.ReadState() == nullptr ||
        !builder.CurrentCell()->ReadFeatureRecord(recordOffset, builder.ReadState()->currentFeature)) {
        return false;
    }
    // Set only after a read that succeeded, so a later call for the same feature tries again.
    loaded = 1;
    return true;
}

void SubmitLineFeature(S57Draw& builder, uint8_t secondPassOnly, std::initializer_list<InstKind> keptKinds,
                       const InstList& list, int32_t objectCode, const PortrayalRecord& record, int32_t recordOffset,
                       uint8_t& loaded)
{
    // The last match in the list decides, where PerFeatureProcedure takes the first of its own
    // set.
    const InstCS* procedure =
        FindLastCs(list, {CsProcedure::DEPCNT, CsProcedure::QUAPOS, CsProcedure::SLCONS, CsProcedure::SYMINS});
    const uint8_t priority = record.displayPriority;
    if (procedure == nullptr) {
        // With no procedure to run, the list goes to the edges as it stands and the record need
        // not be read.
        builder.AddFeatureEdges(2, secondPassOnly, priority, list, recordOffset);
        return;
    }
    if (!EnsureFeatureLoaded(builder, recordOffset, loaded)) {
        return;
    }
    const PassProcedures& procedures = ThePassProcedures();
    // Leaves before kept is formed, because this procedure gets only the builder and the priority.
    if (procedure->procedure == CsProcedure::DEPCNT) {
        if (procedures.depcnt) {
            procedures.depcnt(builder, priority);
        }
        return;
    }
    // Bare pointers into list, valid only as long as list is. keptKinds lets the caller choose
    // what goes along: the first pass names TX, TE, SY and SYA, so the CS instruction itself drops
    // out.
    std::vector<const InstBS*> kept;
    for (size_t i = 0; i < list.Count(); ++i) {
        if (std::find(keptKinds.begin(), keptKinds.end(), list.At(i).Kind()) != keptKinds.end()) {
            kept.push_back(&list.At(i));
        }
    }
    if (procedure->procedure == CsProcedure::QUAPOS) {
        if (procedures.qualin) {
            procedures.qualin(builder, objectCode, priority, kept, recordOffset);
        }
    } else if (procedure->procedure == CsProcedure::SLCONS) {
        if (procedures.slcons) {
            procedures.slcons(builder, priority, kept, recordOffset);
        }
    } else {
        // Clones are needed because SubmitFeatureEdges takes over this list while the originals
        // stay where they are. What symins adds comes behind them, and if the list is still empty
        // no edges are submitted.
        auto edges = std::make_unique<InstList>();
        for (const InstBS* instruction : kept) {
            edges->Append(instruction->Clone());
        }
        if (procedures.symins) {
            procedures.symins(builder.ReadState()->currentFeature, *edges);
        }
        if (edges->Count() != 0) {
            builder.SubmitFeatureEdges(2, secondPassOnly, priority, std::move(edges), recordOffset);
        }
    }
}

int32_t PassRecordNumber(const ZNCFile::FeatureGroup& group)
{
    const PortrayalSettings& settings = CurrentPortrayalSettings();
    // Points and areas choose between two records by a setting, while lines have one. The 0 for
    // any other geometry makes PassRecord return null.
    switch (group.geometry) {
    case ZNCFile::kGeometryPoint: return settings.SimplifiedPoints ? group.primaryRecord : group.alternateRecord;
    case ZNCFile::kGeometryLine: return group.primaryRecord;
    case ZNCFile::kGeometryArea: return settings.SymbolizedBoundaries ? group.primaryRecord : group.alternateRecord;
    default: return 0;
    }
}

IntPoint ChartPointToScreen(int32_t x, int32_t y)
{
    const IntPoint chart{x, y};
    IntPoint screen{};
    ChartViewMatrix().TransformPoints(&chart, 1, &screen);
    return screen;
}

bool PassesFeatureFilters(const S57Draw& builder, uint8_t geometry, uint8_t featureFlags, int32_t geometryOffset,
                          int32_t recordOffset, uint8_t& loaded)
{
    const ZNCFile& cell = *builder.CurrentCell();
    if (FailsDateFilter(featureFlags, cell, recordOffset, builder.ReadState()->currentFeature, loaded)) {
        return false;
    }
    const SuppressedFeatures* hidden = cell.Suppressed();
    // Points are looked up by their record offset, lines and areas by their geometry offset, which
    // is why the point steps can pass 0 for the latter. A cell without a set of suppressed
    // features hides none.
    return hidden == nullptr ||
           !hidden->Contains(geometry, geometry == ZNCFile::kGeometryPoint ? recordOffset : geometryOffset);
}

// --- Anchors --------------------------------------------------------------------------------------------------------

void ResetAreaAnchor()
{
    // Has to run before the first AreaLabelAnchor call for each area: the anchor doesn't note
    // which area it belongs to, so a missing reset would put labels at the previous one's point.
    TheAreaAnchor() = AreaAnchor{};
}

bool AreaLabelAnchor(S57DrawC& builder, IntPoint& at, AnchorUse use)
{
    AreaAnchor& anchor = TheAreaAnchor();
    if (!anchor.computed) {
        // Set before the work, so that a failure is remembered too and the polygon isn't loaded
        // again for each further instruction.
        anchor.computed = true;
        if (anchor.polygon == nullptr) {
            anchor.polygon = CurrentPortrayalSettings().ClipLabelsToView ? builder.LoadAreaOnScreenClipped(anchor.box)
                                                                         : builder.LoadAreaOnScreen(anchor.box);
        }
        const PointBuffer* polygon = anchor.polygon;
        if (polygon == nullptr || polygon->PointCount() == 0) {
            return false;
        }
        const std::span<const IntPoint> points(polygon->Points(), static_cast<size_t>(polygon->PointCount()));
        // Several parts are passed with their lengths, as the points alone don't show where one
        // part ends and the next begins.
        const IntPoint point =
            polygon->PartCount() < 2
                ? AreaLabelPoint(points, anchor.box)
                : AreaPartsLabelPoint(
                      points,
                      std::span<const int32_t>(polygon->PartLengths(), static_cast<size_t>(polygon->PartCount())),
                      anchor.box);
        // Only the chosen point is tested: an area covered there gets no label, even if other
        // places in it are free.
        if (CoveredPixel(builder, point)) {
            return false;
        }
        anchor.at = point;
        anchor.visible = true;
        anchor.textSized = BoxLargeEnough(anchor.box, MinLabelPixels());
    }
    // A refused call leaves at untouched, so the point from an earlier success is still there when
    // the symbols are added at the end.
    if (!AnchorUsable(anchor.visible, anchor.textSized, use)) {
        return false;
    }
    at = anchor.at;
    return true;
}

void ResetEdgeAnchor()
{
    // Needed before moving on to another edge, since EdgeLabelAnchor no longer looks at its record
    // once the anchor is computed.
    TheEdgeAnchor() = EdgeAnchor{};
}

bool EdgeLabelAnchor(const EdgeRecord& record, S57DrawC& builder, IntPoint& at, AnchorUse use)
{
    EdgeAnchor& anchor = TheEdgeAnchor();
    if (!anchor.computed) {
        anchor.computed = true;
        ComputeEdgeAnchor(record, builder, anchor);
    }
    if (!AnchorUsable(anchor.visible, anchor.textSized, use)) {
        return false;
    }
    at = anchor.at;
    return true;
}

// --- Hazard steps -------------------------------------------------------------------------------------------------

void HazardPointStep(S57Draw& builder, const ZNCFile::FeatureIterator& cursor, int32_t objectCode, bool obstrn,
                     const PortrayalRecord& record, int32_t scale)
{
    const ZNCFile::PointEntry entry = cursor.CurrentPoint();
    // Set before the filters and procedures run, so that code reading the shared entry finds the
    // point at hand.
    CurrentPointEntry() = entry;
    const IntPoint at = ChartPointToScreen(entry.x, entry.y);
    uint8_t loaded = 0;
    if (!EnsureFeatureLoaded(builder, entry.recordOffset, loaded) ||
        !PassesFeatureFilters(builder, 1, entry.flags, 0, entry.recordOffset, loaded)) {
        return;
    }
    auto list = std::make_unique<InstList>();
    // Starts from the record's values. The item below takes its priority from fields, so a change
    // made there by the procedure counts. The list is lent as a bare pointer and stays owned by
    // this function.
    HazardRequest fields{record.displayPriority, record.displayCategory, record.viewingGroup, scale, list.get()};
    const PassProcedures& procedures = ThePassProcedures();
    // A procedure that isn't registered counts as not drawn, and the list is then dropped. Only
    // the OBSTRN procedure is told the object class.
    const bool drawn = obstrn ? (procedures.obstrn && procedures.obstrn(builder, objectCode, 1, fields))
                              : (procedures.wrecks && procedures.wrecks(builder, 1, fields));
    if (drawn && list->Count() != 0) {
        AppendItem(builder.PointItems(), new S57Draw::DrawItemP(at.x, at.y, std::move(list), fields.priority));
    }
}

void HazardLineStep(S57Draw& builder, const ZNCFile::FeatureIterator& cursor, int32_t objectCode,
                    const PortrayalRecord& record, int32_t scale)
{
    const ZNCFile::ExtentEntry entry = cursor.CurrentExtent();
    CellReadState& state = *builder.ReadState();
    uint8_t loaded = 0;
    // The order matters: the filters take the feature flags from the geometry, so it has to be
    // read first.
    if (!state.currentLineGeometry.Read(*builder.CurrentCell(), entry.geometryOffset, entry.geometrySize) ||
        !EnsureFeatureLoaded(builder, entry.RecordOffset(), loaded) ||
        !PassesFeatureFilters(builder, 2, state.currentLineGeometry.FeatureFlags(), entry.geometryOffset,
                              entry.RecordOffset(), loaded)) {
        return;
    }
    InstList list;
    HazardRequest fields{record.displayPriority, record.displayCategory, record.viewingGroup, scale, &list};
    // Makes no item for the line: the list and the result go unused after the call, so whatever is
    // to be shown has to reach the builder inside the procedure.
    if (ThePassProcedures().obstrn) {
        ThePassProcedures().obstrn(builder, objectCode, 2, fields);
    }
}

void HazardAreaStep(S57Draw& builder, const ZNCFile::FeatureIterator& cursor, int32_t objectCode, bool obstrn,
                    const PortrayalRecord& record, int32_t scale)
{
    const ZNCFile::ExtentEntry entry = cursor.CurrentExtent();
    CellReadState& state = *builder.ReadState();
    uint8_t loaded = 0;
    // As in HazardLineStep, the geometry must be read before the filters ask for its flags.
    if (!state.currentAreaGeometry.Read(*builder.CurrentCell(), entry.geometryOffset, entry.geometrySize) ||
        !EnsureFeatureLoaded(builder, entry.RecordOffset(), loaded) ||
        !PassesFeatureFilters(builder, 3, state.currentAreaGeometry.FeatureFlags(), entry.geometryOffset,
                              entry.RecordOffset(), loaded)) {
        return;
    }
    auto list = std::make_unique<InstList>();
    HazardRequest fields{record.displayPriority, record.displayCategory, record.viewingGroup, scale, list.get()};
    const PassProcedures& procedures = ThePassProcedures();
    const bool drawn = obstrn ? (procedures.obstrn && procedures.obstrn(builder, objectCode, 3, fields))
                              : (procedures.wrecks && procedures.wrecks(builder, 3, fields));
    // Both conditions are needed: a procedure may report success and still leave the list empty,
    // which would make an item with nothing to draw.
    if (drawn && list->Count() != 0) {
        AppendItem(builder.AreaItems(),
                   new S57Draw::DrawItemA(entry.geometryOffset, entry.geometrySize, std::move(list), fields.priority));
    }
}

// --- The first pass -----------------------------------------------------------------------------------------------

void BuildFirstPassItems(S57DrawC& builder, const ZNCFile& cell, CellReadState& state)
{
    // Comes before the library test, so that the builder points at this cell even when no items
    // are built.
    builder.SetCurrentCell(&cell, &state);
    const PresentationLibrary* library = CurrentPresentationLibrary();
    if (library == nullptr) {
        return;
    }
    for (int32_t g = 0; g < cell.GroupCount(); ++g) {
        if (Aborted()) {
            return;
        }
        const ZNCFile::FeatureGroup& group = cell.Group(g);
        const PortrayalRecord* record = PassRecord(cell, group, *library);
        // Leaves out a group without instructions for this pass before any of its features are
        // read.
        if (record == nullptr || !HasFirstPassInstructions(group.geometry, record->instructions)) {
            continue;
        }
        const InstCS* procedure = PerFeatureProcedure(builder, group, *record);
        if (procedure == nullptr) {
            continue;
        }
        const bool area = group.geometry == ZNCFile::kGeometryArea;
        const bool line = group.geometry == ZNCFile::kGeometryLine;
        switch (procedure->procedure) {
        case CsProcedure::DEPARE:
            if (area) {
                BuildDepareOrResare(builder, group, *record, true);
            }
            break;
        case CsProcedure::RESARE:
            if (area) {
                BuildDepareOrResare(builder, group, *record, false);
            }
            break;
        case CsProcedure::OBSTRN:
        case CsProcedure::WRECKS: {
            const bool obstrn = procedure->procedure == CsProcedure::OBSTRN;
            // Hazard points give nothing in this loop, and of the lines only those with OBSTRN are
            // worked, as HazardLineStep has no branch for WRECKS.
            if (!area && !(line && obstrn)) {
                break;
            }
            ZNCFile::FeatureIterator cursor;
            cursor.InitInRect(cell, group, PassWorldRect());
            while (!Aborted() && cursor.Next()) {
                if (area) {
                    HazardAreaStep(builder, cursor, group.objectClass, obstrn, *record, group.scale);
                } else {
                    HazardLineStep(builder, cursor, group.objectClass, *record, group.scale);
                }
            }
            break;
        }
        default: break;
        }
    }
    // The items were added group by group, so they still need their drawing order. The point items
    // wait for DrawFirstPassItems, which goes on adding to them.
    OrderDrawItems(builder.AreaItems());
}

void DrawFirstPassItems(S57DrawC& builder)
{
    ChartPainter* painter = TheChartPainter();
    ChartTextPainter* textPainter = TheChartTextPainter();
    // The steps below use the cell and the read state without testing them again, so this check
    // has to stand ahead of them all.
    if (painter == nullptr || textPainter == nullptr || builder.CurrentCell() == nullptr ||
        builder.ReadState() == nullptr) {
        return;
    }
    const ZNCFile& cell = *builder.CurrentCell();
    CellReadState& state = *builder.ReadState();
    const IntRect world = PassWorldRect();

    // 1. Areas: symbols at their anchors, texts queued.
    for (const auto& item : builder.AreaItems()) {
        if (Aborted()) {
            return;
        }
        // An item made for one feature brings its own instructions, and its geometry is read back
        // here for the anchor. A group item is walked feature by feature with the instructions of
        // its record.
        if (item->Kind() == DrawItemKind::AreaFeature) {
            const auto& a = static_cast<const S57Draw::DrawItemA&>(*item);
            if (a.Instructions() != nullptr && HasFirstPassInstructions(3, *a.Instructions()) &&
                state.currentAreaGeometry.Read(cell, a.GeometryOffset(), a.GeometrySize())) {
                FirstPassAreaSymbols(builder, *a.Instructions(), a.DisplayPriority());
            }
        } else if (item->Kind() == DrawItemKind::FeatureGroup) {
            const auto& l = static_cast<const S57Draw::DrawItemL&>(*item);
            if (!ForEachShownFeature(builder, l, world, 3, [&](int32_t recordOffset, uint8_t& loaded) {
                    FirstPassAreaFeature(builder, l.Record().instructions, l.DisplayPriority(), recordOffset, loaded);
                })) {
                return;
            }
        }
    }
    // The symbols have moved to the point list by now, so the area items can go. An early return
    // above leaves them in the builder.
    S57Draw::DeleteItems(builder.AreaItems());

    // 2. Lines: their edges collected.
    for (const auto& item : builder.LineItems()) {
        if (Aborted()) {
            return;
        }
        if (item->Kind() != DrawItemKind::FeatureGroup) {
            continue;
        }
        const auto& l = static_cast<const S57Draw::DrawItemL&>(*item);
        // The 0 says that the edges are not for the second pass only; FirstPassEdgeRecord skips
        // records marked that way.
        if (!ForEachShownFeature(builder, l, world, 2, [&](int32_t recordOffset, uint8_t& loaded) {
                SubmitLineFeature(builder, 0, {InstKind::TX, InstKind::TE, InstKind::SY, InstKind::SYA},
                                  l.Record().instructions, l.Group().objectClass, l.Record(), recordOffset, loaded);
            })) {
            return;
        }
    }
    S57Draw::DeleteItems(builder.LineItems());

    // 3. Edges: symbols and texts at the middle of each.
    if (!builder.Edges().Empty()) {
        std::vector<EdgeRecord*> records;
        builder.EdgeRecordsInDrawingOrder(records);
        int32_t lastLoaded = 0;
        for (const EdgeRecord* record : records) {
            if (Aborted()) {
                return;
            }
            FirstPassEdgeRecord(builder, *record, lastLoaded);
        }
        // Stands after the loop because records holds bare pointers to what is released here.
        builder.ReleaseEdgeRecords();
    }

    // 4. Points: symbols drawn in priority order, point texts and lights queued.
    if (!builder.PointItems().empty()) {
        // Sorted only now, when areas and edges have added their symbol items; an earlier sort
        // would leave those at the end, whatever their priority.
        OrderDrawItems(builder.PointItems());
        for (const auto& item : builder.PointItems()) {
            if (Aborted()) {
                return;
            }
            switch (item->Kind()) {
            case DrawItemKind::Symbols: DrawSymbolItem(static_cast<const S57Draw::DrawItemSYS&>(*item)); break;
            case DrawItemKind::RotatedSymbols: {
                const auto& sysa = static_cast<const S57Draw::DrawItemSYSA&>(*item);
                for (const uint32_t entry : sysa.Entries()) {
                    painter->DrawSymbol(S57Draw::DrawItemSYSA::EntrySymbol(entry), sysa.X(), sysa.Y(),
                                        S57Draw::DrawItemSYSA::EntryRotation(entry));
                }
                break;
            }
            case DrawItemKind::FeatureGroup: {
                const auto& l = static_cast<const S57Draw::DrawItemL&>(*item);
                // Groups of the sounding class are passed over and queue no texts in this step.
                if (l.Group().objectClass == ZNCFile::kSoundingClass) {
                    break;
                }
                ZNCFile::FeatureIterator cursor;
                cursor.InitInRect(cell, l.Group(), world);
                while (cursor.Next()) {
                    if (Aborted()) {
                        return;
                    }
                    const ZNCFile::PointEntry entry = cursor.CurrentPoint();
                    CurrentPointEntry() = entry;
                    const IntPoint at = ChartPointToScreen(entry.x, entry.y);
                    // Starts at 0 for each point, since the shared current feature may still hold
                    // another one.
                    uint8_t loaded = 0;
                    if (!PassesFeatureFilters(builder, 1, entry.flags, 0, entry.recordOffset, loaded)) {
                        continue;
                    }
                    FirstPassPointFeature(builder, at, l, entry.recordOffset, loaded);
                }
                break;
            }
            default: break;
            }
        }
        S57Draw::DeleteItems(builder.PointItems());
    }

    // 5. Texts, to the end whatever happens.
    TextStage(builder, *painter, *textPainter);
}

}  // namespace Velkor

/*
 * Draws stored chart corrections by running the instructions of a named style over their screen
 * points. Draw copies one record at a time from the store, tests it against view and scale, and
 * branches on its primitive. Points go to DrawCorrectionPoint and areas to DrawCorrectionArea;
 * lines go straight to DrawLineInstruction, which also serves the outlines of areas. The clip and
 * the painter attachments made before the loop are undone after it, so the loop must be left by
 * break and not by return.
 */
#include "overlays/CORLyr.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/PixelSize.h"
#include "base/Text.h"
#include "chart/ChartPainter.h"
#include "chart/EngineServices.h"
#include "chart/InstList.h"
#include "chart/PortrayalSettings.h"
#include "overlays/ChartLabelColours.h"
#include "overlays/CorrectionStore.h"
#include "overlays/OverlayRules.h"
#include "overlays/RecordView.h"
#include "render/Canvas.h"
#include "ui/CompositeStyles.h"

namespace Velkor {

namespace {

// A record whose prim is none of these three passes through Draw without being drawn.
constexpr uint8_t kPointPrim = 1;
constexpr uint8_t kLinePrim = 2;
constexpr uint8_t kAreaPrim = 3;
// Label sizes in points: at least 1; a file cannot ask for more than this.
constexpr float kSmallestLabelPoints = 1.0f;
constexpr float kLargestLabelPoints = 72.0f;

uint16_t LibraryIndex(int16_t index)
{
    // Negative indexes wrap rather than being refused: -1 is passed on as 65535.
    return static_cast<uint16_t>(index);
}

// LS, LC and SL along the polyline; other instructions are ignored.
void DrawLineInstruction(ChartPainter& painter, const InstBS& instruction, const IntPoint* points, int32_t count)
{
    // Each cast below relies on Kind() naming the instruction's real type, so a case must cast to
    // the type that belongs to its kind.
    switch (instruction.Kind()) {
    case InstKind::LS: {
        const auto& ls = static_cast<const InstLS&>(instruction);
        painter.DrawStyledPolyline(points, count, static_cast<uint8_t>(ls.pattern), painter.LinePenWidth(ls.width),
                                   painter.TableColour(ls.colour));
        break;
    }
    case InstKind::LC:
        painter.DrawComplexPolyline(points, count, LibraryIndex(static_cast<const InstLC&>(instruction).linestyle));
        break;
    case InstKind::SL: {
        const auto& sl = static_cast<const InstSL&>(instruction);
        painter.DrawPolyline(points, count, painter.LinePenWidth(sl.width), painter.TableColour(sl.colour),
                             static_cast<uint8_t>(sl.cap), static_cast<uint8_t>(sl.join));
        break;
    }
    default: break;
    }
}

}  // namespace

uint16_t SymbolRotationArgument(float degrees)
{
    // fmod keeps the sign of its argument: -90 stays -90, becomes 270 below and gives the result
    // 90. An infinite angle yields NaN and is caught with it.
    double a = std::fmod(static_cast<double>(degrees), 360.0);
    if (std::isnan(a)) {
        return 0;
    }
    if (a < 0.0) {
        a += 360.0;
    }
    const int32_t whole = RoundHalfAway(a);
    // Keeps the result within 0 to 359. An angle of 359.7 rounds to 360 and gives 0; one of 0.2
    // rounds to 0, where the subtraction would give 360.
    return whole == 0 || whole >= 360 ? 0 : static_cast<uint16_t>(360 - whole);
}

bool CorrectionInScale(int32_t scaleLimit, double denominator)
{
    // With a limit of 50000 the correction is drawn at 50001 but not at 50001.5. The negated test
    // lets a denominator that is not a number pass as in scale.
    return scaleLimit == 0 || !(denominator - scaleLimit > 1.0);
}

void DrawCorrectionPoint(ChartPainter& painter, ChartTextPainter& texts, const IntPoint& p,
                         const InstList& instructions, const CorrectionText* label)
{
    // Symbols are drawn in the order of the style, so a later one covers an earlier one, and the
    // label comes after them all. Instructions of other kinds have no effect on a point.
    for (const auto& item : instructions) {
        const InstBS& instruction = *item;
        if (instruction.Kind() == InstKind::SY) {
            painter.DrawSymbol(LibraryIndex(static_cast<const InstSY&>(instruction).symbol), p.x, p.y, 0);
        } else if (instruction.Kind() == InstKind::SYD) {
            const auto& syd = static_cast<const InstSYD&>(instruction);
            painter.DrawSymbol(LibraryIndex(syd.symbol), p.x, p.y, SymbolRotationArgument(syd.rotation));
        }
    }
    if (label == nullptr) {
        return;
    }
    // A TextScale of 1.5 with size 12 gives 18 points, while 4 with size 30 gives 120 and is cut
    // to 72.
    const float size = std::clamp(CurrentPortrayalSettings().TextScale * label->size, kSmallestLabelPoints,
                                  kLargestLabelPoints);
    // clamp returns a NaN unchanged, because both of its comparisons fail, so that case is caught
    // here.
    texts.SetFont(L"", std::isnan(size) ? kSmallestLabelPoints : size, label->bold, label->italic);
    UseLabelColours(texts, LabelColoursOf(painter, "CHBLK", "DEPMD"));
    texts.DrawLabel(static_cast<float>(p.x), static_cast<float>(p.y), Utf8ToWide(label->text), label->horizontal,
                    label->vertical, label->xOffset, label->yOffset);
}

void DrawCorrectionArea(ChartPainter& painter, const IntPoint* ring, int32_t n, const InstList& instructions)
{
    // One pass in list order: a fill that stands after a line instruction paints over that line.
    for (const auto& item : instructions) {
        const InstBS& instruction = *item;
        switch (instruction.Kind()) {
        case InstKind::AC: {
            const auto& ac = static_cast<const InstAC&>(instruction);
            painter.FillPolygon(ring, n, painter.ColourAt(ac.colour, ac.alpha));
            break;
        }
        case InstKind::AP:
            painter.FillPatternRing(ring, n, LibraryIndex(static_cast<const InstAP&>(instruction).pattern));
            break;
        // Line kinds are drawn along the ring; what DrawLineInstruction does not know, such as a
        // symbol, is dropped there.
        default: DrawLineInstruction(painter, instruction, ring, n); break;
        }
    }
}

void CORLyr::Draw(Canvas& canvas, ChartView& /*view*/, const ViewTransform& transform)
{
    CorrectionStore& store = TheCorrectionStore();
    ChartPainter* painter = TheChartPainter();
    ChartTextPainter* texts = TheChartTextPainter();
    // This return comes before Save and the attaching, so there is nothing to undo yet.
    if (painter == nullptr || texts == nullptr || !painter->SyncPresentationLibrary() ||
        painter->CurrentColorTable() == nullptr) {
        return;
    }
    const float pitch = PixelSizeMm();
    const RecordView view(transform, pitch);
    const double denominator = DisplayScaleDenominator(pitch, transform.scale);

    // The clip cuts off symbols and labels that reach past the view; the Restore at the end lifts
    // it again.
    canvas.Save();
    canvas.ClipRect(static_cast<float>(transform.x), static_cast<float>(transform.y),
                    static_cast<float>(transform.x + transform.width),
                    static_cast<float>(transform.y + transform.height));
    painter->AttachCanvas(&canvas);
    texts->SetPixelSize(pitch);
    texts->AttachCanvas(&canvas);

    Correction correction;
    for (size_t index = 0;; ++index) {
        {
            // A reload may replace the list between two records: the length is read again each time.
            std::lock_guard lock(store.Mutex());
            const Correction* stored = store.AtLocked(index);
            if (stored == nullptr) {
                break;
            }
            // The lock ends with this block, so the drawing below works on the copy and never on
            // the store. A null record above marks the end of the list.
            correction = *stored;
        }
        if (correction.points.empty() || !view.Meets(correction.box) ||
            !CorrectionInScale(correction.scaleLimit, denominator)) {
            continue;
        }
        if (correction.prim == kPointPrim) {
            const CompositeStyle* style = PointMarkStyles().Find(correction.style);
            // A point style without instructions still counts when the correction has a label to
            // show. Lines and areas draw no label, so for them an empty style ends the matter.
            if (style == nullptr || (style->instructions.Empty() && !correction.label)) {
                continue;
            }
            const CorrectionText* label = correction.label ? &*correction.label : nullptr;
            for (const IntPoint& point : correction.points) {
                // The box covers all points of the correction together, so single points may still
                // lie outside the view.
                if (view.Shows(point)) {
                    DrawCorrectionPoint(*painter, *texts, view.Screen(point), style->instructions, label);
                }
            }
        } else if (correction.prim == kLinePrim || correction.prim == kAreaPrim) {
            const bool area = correction.prim == kAreaPrim;
            const CompositeStyle* style =
                (area ? AreaMarkStyles() : LineMarkStyles()).Find(correction.style);
            if (style == nullptr || style->instructions.Empty()) {
                continue;
            }
            // The member buffer is filled anew for each record, so its contents hold only until
            // the next one. Fewer than two screen points make no line.
            const int32_t count = view.Screen(correction.points, area, screen_);
            if (count < 2) {
                continue;
            }
            if (area) {
                DrawCorrectionArea(*painter, screen_.data(), count, style->instructions);
            } else {
                for (const auto& item : style->instructions) {
                    DrawLineInstruction(*painter, *item, screen_.data(), count);
                }
            }
        }
        // Reached only after a record has passed the checks above, since each continue skips it.
        if (RenderAbortRequested()) {
            break;
        }
    }
    texts->DetachCanvas();
    painter->DetachCanvas();
    canvas.Restore();
}

}  // namespace Velkor

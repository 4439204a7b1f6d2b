/*
 * Draws each user mark by finding the style for its name, turning its world points (whole
 * centimetres) into screen points and passing the style's instructions to a chart painter. Draw
 * makes its checks before it touches the canvas, so a pass that cannot draw leaves no state
 * behind. Once the canvas is saved and attached, the loop is left only by break, so that detaching
 * and Restore still run. The screen and arc buffers are members shared by the marks of a pass and
 * are refilled for each mark that uses them.
 */
#include "overlays/UserMarkLayer.h"

#include <algorithm>
#include <cmath>

#include "base/Color.h"
#include "base/Geometry.h"
#include "base/ViewMatrix.h"
#include "chart/ChartPainter.h"
#include "chart/ColorTable.h"
#include "chart/EngineServices.h"
#include "chart/Instructions.h"
#include "overlays/OverlayRules.h"
#include "render/Canvas.h"
#include "render/RasterChartPainter.h"
#include "ui/CompositeStyles.h"
#include "ui/UserMarks.h"

namespace Velkor {

namespace {

constexpr int32_t kPoint = 1;
constexpr int32_t kLine = 2;
constexpr int32_t kArea = 3;
constexpr int32_t kCircle = 4;
// Lines and areas drop interior vertices closer than this to the last kept one.
constexpr double kThinningMm = 0.5;
constexpr int32_t kCircleSteps = 72;

// Gives 0 when there is no colour table; DrawAreaStyle treats that word as no colour.
uint32_t TableColour(const ChartPainter& painter, int32_t index)
{
    const ColorTable* table = painter.CurrentColorTable();
    return table != nullptr ? table->ColorAt(index) : 0;
}

// Line widths are in units of 0.25 mm at the painter's symbol scale; never thinner than half a pixel.
float PenWidth(const ChartPainter& painter, uint8_t units)
{
    // Symbol scale 1 and pixels of 0.25 mm make a width of 2 units 2 * 1 * 0.25 / 0.25 = 2 pixels;
    // 0 units still give 0.5.
    return std::max(0.5f, static_cast<float>(units) * painter.SymbolScale() * 0.25f / painter.PixelSize());
}

// The line instructions (LS, LC, SL) of a style along the screen points.
void DrawLineInstruction(ChartPainter& painter, const InstBS& instruction, const IntPoint* points, int32_t count)
{
    switch (instruction.Kind()) {
    case InstKind::LS: {
        const auto& line = static_cast<const InstLS&>(instruction);
        painter.DrawStyledPolyline(points, count, static_cast<uint8_t>(line.pattern), PenWidth(painter, line.width),
                                   TableColour(painter, line.colour));
        break;
    }
    case InstKind::LC:
        painter.DrawComplexPolyline(points, count,
                                    static_cast<uint16_t>(static_cast<const InstLC&>(instruction).linestyle));
        break;
    case InstKind::SL: {
        const auto& line = static_cast<const InstSL&>(instruction);
        painter.DrawPolyline(points, count, PenWidth(painter, line.width), TableColour(painter, line.colour),
                             static_cast<uint8_t>(line.cap), static_cast<uint8_t>(line.join));
        break;
    }
    // Other kinds of instruction, such as symbols, draw nothing along a line.
    default: break;
    }
}

void DrawLineStyle(ChartPainter& painter, const InstList& style, const IntPoint* points, int32_t count)
{
    for (const auto& instruction : style) {
        DrawLineInstruction(painter, *instruction, points, count);
    }
}

// The area instructions along the closed ring: fills (AC with the instruction's alpha, AP) and outlines.
void DrawAreaStyle(ChartPainter& painter, const InstList& style, const IntPoint* ring, int32_t count)
{
    for (const auto& instruction : style) {
        switch (instruction->Kind()) {
        case InstKind::AC: {
            const auto& fill = static_cast<const InstAC&>(*instruction);
            // The instruction's alpha replaces that of the table colour. A word of 0 is passed on
            // as 0, because giving it an alpha would turn a missing colour into a visible fill.
            const uint32_t word = TableColour(painter, fill.colour);
            Color colour(word);
            colour.a = fill.alpha;
            painter.FillPolygon(ring, count, word != 0 ? colour.Word() : 0u);
            break;
        }
        case InstKind::AP:
            painter.FillPatternRing(ring, count,
                                    static_cast<uint16_t>(static_cast<const InstAP&>(*instruction).pattern));
            break;
        default: DrawLineInstruction(painter, *instruction, ring, count); break;
        }
    }
}

// The style of a mark in the list of its kind; null when there is none or it is empty.
const InstList* StyleOf(const CompositeStyleList& list, const std::string& name)
{
    const CompositeStyle* style = list.Find(name);
    return style != nullptr && !style->instructions.Empty() ? &style->instructions : nullptr;
}

}  // namespace

uint16_t MarkSymbolRotation(double angle)
{
    if (!std::isfinite(angle)) {
        return 0;
    }
    // fmod keeps the sign of the angle, hence the step back into range: -90 stays -90, becomes 270
    // and ends as a rotation of 360 - 270 = 90.
    double reduced = std::fmod(angle, 360.0);
    if (reduced < 0.0) {
        reduced += 360.0;
    }
    const int32_t whole = RoundHalfAway(reduced);
    // Rounding can reach 360 (359.6 does) or fall to 0 (0.4 does). Both give 0, so the result
    // stays within 0 to 359.
    return whole == 0 || whole >= 360 ? uint16_t{0} : static_cast<uint16_t>(360 - whole);
}

UserMarkLayer::UserMarkLayer(UserMarkStore* store, PainterMaker makePainter)
    : store_(store), makePainter_(std::move(makePainter))
{
    if (!makePainter_) {
        makePainter_ = [] { return std::unique_ptr<ChartPainter>(std::make_unique<RasterChartPainter>()); };
    }
}

UserMarkLayer::~UserMarkLayer() = default;

void UserMarkLayer::Draw(Canvas& canvas, ChartView& /*view*/, const ViewTransform& transform)
{
    UserMarkStore* store = store_ != nullptr ? store_ : InstalledUserMarkStore();
    if (store == nullptr || !store->Loaded() || store->Marks().empty()) {
        return;
    }
    std::unique_ptr<ChartPainter> painter = makePainter_();
    ChartTextPainter* textPainter = TheChartTextPainter();
    // The order matters: the painter is tested before it is used, and synchronised before its
    // colour table is asked for. The text painter is tested here because it is detached without a
    // check at the end.
    if (painter == nullptr || !painter->SyncPresentationLibrary() || textPainter == nullptr ||
        painter->CurrentColorTable() == nullptr) {
        return;
    }

    ViewMatrix matrix;
    // Turns the thinning distance from millimetres into whole pixels: with pixels of 0.25 mm, 0.5
    // mm becomes 2.
    BuildViewMatrix(matrix, transform, RoundHalfAway(kThinningMm / static_cast<double>(painter->PixelSize())));
    const IntRect viewport{transform.x, transform.y, transform.x + transform.width, transform.y + transform.height};
    // The viewport in world units, against which point marks are tested before they are
    // transformed. Lines, areas and circles are left to the clip rectangle.
    const IntRect world = matrix.TransformRect(viewport);

    canvas.Save();
    canvas.ClipRect(static_cast<float>(viewport.x1), static_cast<float>(viewport.y1), static_cast<float>(viewport.x2),
                    static_cast<float>(viewport.y2));
    painter->AttachCanvas(&canvas);
    for (const UserMark* mark : store->Marks()) {
        if (mark == nullptr || mark->points.empty()) {
            continue;
        }
        const std::vector<IntPoint>& points = mark->points;
        // The cap keeps count + 1 within int32, since an area may get one more point to close its
        // ring.
        const auto count = static_cast<int32_t>(std::min<size_t>(points.size(), INT32_MAX - 1));
        switch (mark->prim) {
        case kPoint: {
            const InstList* style = StyleOf(PointMarkStyles(), mark->name);
            if (style == nullptr) {
                break;
            }
            for (const IntPoint& point : points) {
                // Only the anchor point is tested, not the extent of the symbol around it.
                if (!world.Contains(point)) {
                    continue;
                }
                IntPoint at;
                matrix.TransformPoints(&point, 1, &at);
                // Only the symbol instructions count at a point: SY is drawn upright, SYD with its
                // own rotation.
                for (const auto& instruction : *style) {
                    if (instruction->Kind() == InstKind::SY) {
                        const auto& symbol = static_cast<const InstSY&>(*instruction);
                        painter->DrawSymbol(static_cast<uint16_t>(symbol.symbol), at.x, at.y, 0);
                    } else if (instruction->Kind() == InstKind::SYD) {
                        const auto& symbol = static_cast<const InstSYD&>(*instruction);
                        painter->DrawSymbol(static_cast<uint16_t>(symbol.symbol), at.x, at.y,
                                            MarkSymbolRotation(symbol.rotation));
                    }
                }
            }
            break;
        }
        case kLine:
        case kArea: {
            const InstList* style = StyleOf(mark->prim == kLine ? LineMarkStyles() : AreaMarkStyles(), mark->name);
            if (style == nullptr) {
                break;
            }
            // The extra place is for the closing point of an area. The buffer is sized by the
            // points given, though fewer may come back after thinning.
            screen_.resize(static_cast<size_t>(count) + 1);
            int32_t drawn = matrix.TransformPoints(points.data(), count, screen_.data());
            // One remaining point makes no segment, so a mark that shrinks to that at this scale
            // is not drawn.
            if (drawn < 2) {
                break;
            }
            if (mark->prim == kLine) {
                DrawLineStyle(*painter, *style, screen_.data(), drawn);
                break;
            }
            // The area instructions expect a closed ring: A B C becomes A B C A, while A B C A is
            // left as it is, so that no edge of zero length is added.
            if (!(screen_[static_cast<size_t>(drawn - 1)] == screen_[0])) {
                screen_[static_cast<size_t>(drawn)] = screen_[0];
                ++drawn;
            }
            DrawAreaStyle(*painter, *style, screen_.data(), drawn);
            break;
        }
        case kCircle: {
            // A circle takes its style from the line styles; its first point is the centre and any
            // further points are ignored.
            const InstList* style = StyleOf(LineMarkStyles(), mark->name);
            // Whole centimetres; a radius that is not positive (or not a number) draws nothing.
            const double radius = std::isfinite(mark->rad) ? std::trunc(std::min(mark->rad, 2147483647.0)) : 0.0;
            if (style == nullptr || !(radius > 0.0)) {
                break;
            }
            arc_.clear();
            ArcPoints(points.front().x, points.front().y, radius, 0.0, 360.0, kCircleSteps, arc_);
            screen_.resize(arc_.size());
            for (size_t i = 0; i < arc_.size(); ++i) {
                // The arc points are centimetres and are divided by 100 for the transform. They do
                // not pass through the matrix, so its thinning distance does not apply to circles.
                transform.WorldToScreen(arc_[i].x / 100.0, arc_[i].y / 100.0, screen_[i].x, screen_[i].y);
            }
            DrawLineStyle(*painter, *style, screen_.data(), static_cast<int32_t>(arc_.size()));
            break;
        }
        default: break;
        }
        // Asked after each mark, so an aborted pass stops between marks; break rather than return
        // lets the cleanup below run.
        if (RenderAbortRequested()) {
            break;
        }
    }
    textPainter->DetachCanvas();
    painter->DetachCanvas();
    canvas.Restore();
}

}  // namespace Velkor

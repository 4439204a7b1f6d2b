/*
 * Frames the first two tool points while the bearing-line tool is idle and publishes the delete
 * box above the frame in the chart edit state. PreparePaint and Draw test the same condition in
 * opposite forms, so a change to one must be made in the other. The snap state is published on
 * both paths, whether or not a frame is drawn. The delete box helper also serves the range
 * marker's frame layer.
 */
#include "overlays/SelectEBLLyr.h"

#include <algorithm>
#include <cstdint>

#include "base/PixelSize.h"
#include "base/ViewTransform.h"
#include "overlays/OverlayRules.h"
#include "overlays/SnapPointLyr.h"
#include "render/Canvas.h"
#include "ui/uiGlyphs.h"

namespace Velkor {

namespace {
constexpr Color kDeleteFill(255, 0, 0, 128);
}  // namespace

// Screen y grows downwards, so subtracting moves the box up. With a frame right of 200, a top of
// 100, a side of 12 and a gap of 2 pixels, the box spans x 188 to 200 and y 86 to 98.
EditBox DrawToolDeleteBox(Canvas& canvas, float frameRight, float frameTop, float pixelPitchMm)
{
    const float side = MillimetresToPixels(3.0, pixelPitchMm);
    const float gap = MillimetresToPixels(0.5, pixelPitchMm);
    EditBox box;
    box.right = frameRight;
    box.left = frameRight - side;
    box.bottom = frameTop - gap;
    box.top = box.bottom - side;
    canvas.SetColor(kDeleteFill);
    canvas.FillRect(box.left, box.top, box.right, box.bottom);
    DrawCrossGlyph(&canvas, (box.left + box.right) / 2.0f, (box.top + box.bottom) / 2.0f);
    return box;
}

}  // namespace Velkor

namespace PPU {

using namespace Velkor;

namespace {
constexpr Color kFrame(75, 73, 59, 232);
}  // namespace

bool SelectEBLLyr::PreparePaint(ChartView& /*view*/, const ViewTransform& /*transform*/, PaintKey& /*key*/)
{
    ChartEditState& edit = CurrentChartEditState();
    if (edit.bearingLineTool && edit.toolShown && edit.mode == EditMode::Idle && edit.points.size() >= 2) {
        return false;
    }
    // Nothing is drawn: what a draw would do besides.
    PublishSnapState(edit);
    // Without this the box of a frame no longer shown would stay in the edit state.
    edit.bearingLineDeleteBox = EditBox{};
    return true;
}

void SelectEBLLyr::Draw(Canvas& canvas, ChartView& /*view*/, const ViewTransform& transform)
{
    ChartEditState& edit = CurrentChartEditState();
    // The snap square's layer draws on the render thread from this copy, taken at every paint.
    PublishSnapState(edit);
    edit.bearingLineDeleteBox = EditBox{};
    if (!edit.bearingLineTool || !edit.toolShown || edit.mode != EditMode::Idle || edit.points.size() < 2) {
        return;
    }
    const float pitch = PixelSizeMm();
    const float margin = MillimetresToPixels(3.0, pitch);
    IntPoint a;
    IntPoint b;
    // Both ends are rounded to whole centimetres before the conversion: 12.346 becomes 1234.6,
    // then 1235, then 12.35.
    transform.WorldToScreen(RoundHalfAway(edit.points[0].x * 100.0) / 100.0,
                            RoundHalfAway(edit.points[0].y * 100.0) / 100.0, a.x, a.y);
    transform.WorldToScreen(RoundHalfAway(edit.points[1].x * 100.0) / 100.0,
                            RoundHalfAway(edit.points[1].y * 100.0) / 100.0, b.x, b.y);
    // Taking the smaller and larger coordinates lets the two ends come in either order, and the
    // margin keeps the frame open for a line that is level, upright or of no length.
    const float left = static_cast<float>(std::min(a.x, b.x)) - margin;
    const float top = static_cast<float>(std::min(a.y, b.y)) - margin;
    const float right = static_cast<float>(std::max(a.x, b.x)) + margin;
    const float bottom = static_cast<float>(std::max(a.y, b.y)) + margin;
    canvas.SetLineWidth(1.0f);
    canvas.SetStrokeColor(kFrame);
    canvas.DrawRect(left, top, right, bottom, PaintMode::Stroke);
    edit.bearingLineDeleteBox = DrawToolDeleteBox(canvas, right, top, pitch);
}

}  // namespace PPU

/*
 * Draws a square around the range marker whose id the chart edit state holds, sized from its
 * outermost ring, and publishes the delete box above it. PreparePaint tests only the tool's state,
 * while Draw also looks up the marker, so Draw can be called and still show nothing.
 */
#include "overlays/SelectFRMLyr.h"

#include <algorithm>

#include "app/ChartEditState.h"
#include "base/PixelSize.h"
#include "base/ViewTransform.h"
#include "overlays/FRMLyer.h"
#include "overlays/MeasuringTools.h"
#include "overlays/OverlayRules.h"
#include "overlays/SelectEBLLyr.h"
#include "render/Canvas.h"

namespace PPU {

using namespace Velkor;

namespace {
constexpr Color kFrame(0, 0, 0, 255);
constexpr float kFrameMargin = 5.0f;  // pixels
}  // namespace

bool SelectFRMLyr::PreparePaint(ChartView& /*view*/, const ViewTransform& /*transform*/, PaintKey& /*key*/)
{
    ChartEditState& edit = CurrentChartEditState();
    if (edit.rangeMarkerTool && edit.toolShown && edit.mode == EditMode::Idle) {
        return false;
    }
    // Nothing is drawn: what a draw would do besides.
    edit.rangeMarkerDeleteBox = EditBox{};
    return true;
}

void SelectFRMLyr::Draw(Canvas& canvas, ChartView& /*view*/, const ViewTransform& transform)
{
    ChartEditState& edit = CurrentChartEditState();
    // Zeroed before the checks, so each early return below leaves no box published.
    edit.rangeMarkerDeleteBox = EditBox{};
    if (!edit.rangeMarkerTool || !edit.toolShown || edit.mode != EditMode::Idle) {
        return;
    }
    // The id may match no marker, or one whose centre is not yet set; neither gets a frame.
    const FRM* marker = FRMs::Instance().Find(edit.objectId);
    if (marker == nullptr || !marker->HasCentre()) {
        return;
    }
    float outer = 0.0f;
    // A marker without rings keeps outer at 0 and gets a 10 pixel square around its centre. One
    // with rings whose radius cannot be found gets none.
    if (marker->count > 0 && !RingScreenRadius(*marker, marker->count, transform, outer)) {
        return;
    }
    IntPoint centre;
    // The centre is held in centimetres and the transform takes metres.
    transform.WorldToScreen(marker->centreX / 100.0, marker->centreY / 100.0, centre.x, centre.y);
    const float pitch = PixelSizeMm();
    // Half the side of the square: an outer radius of 40 pixels gives 45, so the frame is 90
    // pixels wide.
    const float half = outer + kFrameMargin;
    const float left = static_cast<float>(centre.x) - half;
    const float top = static_cast<float>(centre.y) - half;
    const float right = static_cast<float>(centre.x) + half;
    const float bottom = static_cast<float>(centre.y) + half;
    canvas.SetLineWidth(std::max(1.0f, MillimetresToPixels(0.2, pitch)));
    canvas.SetStrokeColor(kFrame);
    canvas.DrawRect(left, top, right, bottom, PaintMode::Stroke);
    edit.rangeMarkerDeleteBox = DrawToolDeleteBox(canvas, right, top, pitch);
}

}  // namespace PPU

/*
 * Draws range rings in two stages. PlanRangeMarkers follows the anchors, turns centres and ring
 * radii into pixels and prepares label text and colours, without touching a canvas; Draw then only
 * issues canvas calls from that plan. PreparePaint stores the plan with the view's current paint
 * number and feeds its values to the paint key. A Draw with the same non-zero number uses the
 * stored plan, and any other Draw plans again.
 */
#include "overlays/FRMLyer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "app/ChartEditState.h"
#include "base/PixelSize.h"
#include "base/ViewTransform.h"
#include "chart/PortrayalSettings.h"
#include "overlays/ChartLabelColours.h"
#include "overlays/EBLLyer.h"
#include "overlays/MeasuringTools.h"
#include "overlays/OverlayRules.h"
#include "overlays/RouteProgress.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/OverlayPaintCache.h"
#include "render/PaintKey.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"
#include "ui/DisplayModePalette.h"

namespace Velkor {

namespace {

constexpr Color kCentreDot(0, 0, 255, 255);
constexpr Color kDragLine(0, 0, 0, 255);
constexpr double kDueSouth = 180.0;

// Tests the ring's bounding square, edges included, so a ring that only touches the view passes.
// Origin plus size is summed in 64 bits because the int32 sum could overflow.
bool SquareMeetsView(float x, float y, float r, const ViewTransform& t)
{
    return x + r >= static_cast<float>(t.x) && x - r <= static_cast<float>(int64_t{t.x} + t.width) &&
           y + r >= static_cast<float>(t.y) && y - r <= static_cast<float>(int64_t{t.y} + t.height);
}

// The distance from the point to the view's farthest corner, pixels.
float FarthestCornerDistance(float x, float y, const ViewTransform& t)
{
    // The farther vertical edge and the farther horizontal edge meet in the farthest corner, so
    // two maxima are enough. With a view of 800 x 600 at (0, 0) and the point (100, 100), dx is
    // 700, dy is 500 and the result about 860.
    const double left = t.x;
    const double top = t.y;
    const double right = static_cast<double>(t.x) + t.width;
    const double bottom = static_cast<double>(t.y) + t.height;
    const double dx = std::max(std::fabs(x - left), std::fabs(x - right));
    const double dy = std::max(std::fabs(y - top), std::fabs(y - bottom));
    return static_cast<float>(std::hypot(dx, dy));
}

}  // namespace

// Reads the route geometry at every call; a loop over many rings should read it once and use the
// form below.
bool RingScreenRadius(const FRM& marker, int32_t ring, const ViewTransform& transform, float& radius)
{
    return RingScreenRadius(marker, ring, transform, CurrentRouteGeometry(), radius);
}

bool RingScreenRadius(const FRM& marker, int32_t ring, const ViewTransform& transform, const RouteGeometry& geometry,
                      float& radius)
{
    // The centre is kept in centimetres, while the transform and the projection take world metres.
    const double wx = marker.centreX / 100.0;
    const double wy = marker.centreY / 100.0;
    IntPoint centre;
    transform.WorldToScreen(wx, wy, centre.x, centre.y);
    double longitude = 0.0;
    double latitude = 0.0;
    geometry.projection.Inverse(wx, wy, longitude, latitude);
    // The spacing is in nautical miles: ring 3 at a spacing of 0.5 lies 0.5 x 1852 x 3 = 2778 m
    // from the centre.
    const double metres = static_cast<double>(marker.spacing) * kMetresPerNauticalMile * ring;
    double lat2 = 0.0;
    double lon2 = 0.0;
    // On failure radius keeps the caller's value, so it must not be read after a false result.
    if (!geometry.ellipsoid.RhumbDirect(latitude, longitude, kDueSouth, metres, lat2, lon2)) {
        return false;
    }
    // The clamp must come before Forward, which is to get only latitudes within the projection's
    // range. A destination beyond the limit is measured as if it lay on it.
    lat2 = std::clamp(lat2, -kLatitudeLimit, kLatitudeLimit);
    lon2 = std::clamp(lon2, -180.0, 180.0);
    double x2 = 0.0;
    double y2 = 0.0;
    geometry.projection.Forward(lon2, lat2, x2, y2);
    IntPoint edge;
    transform.WorldToScreen(x2, y2, edge.x, edge.y);
    // Both ends are whole pixels here, so a ring smaller than a pixel can come out as 0. The
    // differences are taken in double, where two distant int32 coordinates cannot overflow.
    radius =
        static_cast<float>(std::hypot(static_cast<double>(edge.x) - centre.x, static_cast<double>(edge.y) - centre.y));
    return true;
}

RangeMarkerDrawing PlanRangeMarkers(const ViewTransform& transform)
{
    RangeMarkerDrawing plan;
    FRMs& markers = FRMs::Instance();
    if (markers.records.empty()) {
        return plan;
    }
    plan.pitch = PixelSizeMm();
    plan.pen = std::max(1.0f, MillimetresToPixels(0.2, plan.pitch));
    plan.dot = MillimetresToPixels(0.5, plan.pitch);
    plan.cross = MillimetresToPixels(1.5, plan.pitch);
    plan.ringColour = ModeColorGreen();
    plan.textScale = CurrentPortrayalSettings().TextScale;
    const ChartEditState& edit = CurrentChartEditState();
    plan.pointerX = static_cast<float>(edit.pointer.x);
    plan.pointerY = static_cast<float>(edit.pointer.y);
    bool labels = edit.rangeMarkerTool && edit.ringHovered && edit.pickingEnabled;
    if (labels) {
        // Label colours need a colour table. Without one the labels are dropped for this plan and
        // the rings are still planned.
        RasterChartPainter painter;
        labels = painter.SyncPresentationLibrary() && painter.CurrentColorTable() != nullptr;
        if (labels) {
            const ToolLabelColours labelColours = ToolLabelColoursOf(painter, Color(0, 0, 0, 255).Word());
            plan.labelTextColour = labelColours.text;
            plan.labelBoxColour = labelColours.box;
        }
    }
    const RouteGeometry geometry = CurrentRouteGeometry();
    for (const auto& record : markers.records) {
        FRM& marker = *record;
        if (!marker.HasCentre()) {
            continue;
        }
        // Must run before the centre is transformed, since it can move the centre to the position
        // being followed.
        FollowToolAnchor(ToolPoint::Centre, marker.id, marker.onOwnShip, marker.centreTarget, marker.centreX,
                         marker.centreY);
        RangeMarkerDrawing::Marker& drawn = plan.markers.emplace_back();
        transform.WorldToScreen(marker.centreX / 100.0, marker.centreY / 100.0, drawn.centre.x, drawn.centre.y);
        const float cx = static_cast<float>(drawn.centre.x);
        const float cy = static_cast<float>(drawn.centre.y);
        const float farthest = FarthestCornerDistance(cx, cy, transform);
        for (int32_t ring = 1; ring <= marker.count; ++ring) {
            float r = 0.0f;
            if (!RingScreenRadius(marker, ring, transform, geometry, r)) {
                continue;
            }
            // This ring and every one beyond it encircle the whole view (a count read from a file may be huge).
            if (r > farthest) {
                break;
            }
            // The loop goes on after a skipped ring because a larger one may still reach the view.
            // With the centre 500 px left of the view and level with its middle, rings of 200 and
            // 400 px are skipped and one of 600 px is kept.
            if (r <= 0.0f || !SquareMeetsView(cx, cy, r, transform)) {
                continue;
            }
            drawn.radii.push_back(r);
        }
        if (!labels) {
            continue;
        }
        drawn.label = true;
        drawn.dragLine = marker.grabbed && edit.pressed && edit.dragging;
        // The label shows the grabbed ring's nominal radius in metres, not a measured distance:
        // ring 2 at a spacing of 0.25 gives 926.
        const float radius = static_cast<float>(marker.grabbedRing) * marker.spacing * 1852.0f;
        double pointerX = 0.0;
        double pointerY = 0.0;
        // The pointer goes from pixels to world metres and then to centimetres, the unit of the
        // marker's centre. Of the two results only the azimuth is used.
        transform.ScreenToWorld(edit.pointer.x, edit.pointer.y, pointerX, pointerY);
        IntPoint from;
        MetresToCentimetres(pointerX, pointerY, from.x, from.y);
        double distance = 0.0;
        double azimuth = 0.0;
        ToolRhumbInverse(from, {marker.centreX, marker.centreY}, distance, azimuth);
        drawn.text = BearingLineLabel(static_cast<double>(radius), azimuth);
    }
    return plan;
}

bool FRMLyer::PreparePaint(ChartView& view, const ViewTransform& transform, PaintKey& key)
{
    // Whatever Draw takes from the plan has to be added to the key below; a value left out could
    // change while the old picture stays on screen.
    planned_ = PlanRangeMarkers(transform);
    plannedIn_ = view.OverlayPaint().PaintNumber();
    const RangeMarkerDrawing& p = planned_;
    key.Add(transform).Add(p.pitch).Add(p.pen).Add(p.dot).Add(p.cross).Add(p.ringColour).Add(p.textScale);
    key.Add(p.pointerX).Add(p.pointerY).Add(p.labelTextColour).Add(p.labelBoxColour);
    key.Add(static_cast<uint64_t>(p.markers.size()));
    for (const RangeMarkerDrawing::Marker& marker : p.markers) {
        // The number of radii goes in ahead of the radii, so that the key shows where one marker's
        // list ends.
        key.Add(marker.centre).Add(static_cast<uint64_t>(marker.radii.size()));
        for (const float r : marker.radii) {
            key.Add(r);
        }
        key.Add(marker.label).Add(marker.dragLine).Add(marker.text);
    }
    return true;
}

void FRMLyer::Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform)
{
    const uint64_t paint = view.OverlayPaint().PaintNumber();
    // The test for 0 matters because plannedIn_ starts at 0: without it a Draw with paint number 0
    // would take the empty initial plan.
    const RangeMarkerDrawing plan = paint != 0 && paint == plannedIn_ ? planned_ : PlanRangeMarkers(transform);
    if (plan.markers.empty()) {
        return;
    }
    RasterChartTextPainter text;
    SetUpToolLabelText(text, plan.pitch, plan.labelTextColour, plan.textScale);

    // Rings can reach far outside the view, so drawing is clipped to it until the matching
    // Restore.
    canvas.Save();
    canvas.ClipRect(static_cast<float>(transform.x), static_cast<float>(transform.y),
                    static_cast<float>(int64_t{transform.x} + transform.width),
                    static_cast<float>(int64_t{transform.y} + transform.height));
    text.AttachCanvas(&canvas);
    // Unless a recorder logs each primitive with the state it was drawn in, the dots and rings up to the next label
    // are drawn together (Canvas::DrawRepeatedCircles), in the same colours and pen and the same order.
    const bool together = !canvas.Recording();
    std::vector<Canvas::RepeatedCircle> circles;
    // Sets its colours and pen at every call, since a label drawn in between changes them.
    // Clearing the list lets the next batch start empty.
    const auto drawTogether = [&] {
        if (circles.empty()) {
            return;
        }
        canvas.SetColor(kCentreDot);
        canvas.SetLineWidth(plan.pen);
        canvas.SetStrokeColor(plan.ringColour);
        canvas.DrawRepeatedCircles(circles.data(), circles.size());
        circles.clear();
    };
    for (const RangeMarkerDrawing::Marker& marker : plan.markers) {
        const float cx = static_cast<float>(marker.centre.x);
        const float cy = static_cast<float>(marker.centre.y);
        if (together) {
            circles.push_back({cx - plan.dot, cy - plan.dot, cx + plan.dot, cy + plan.dot, PaintMode::Fill});
            for (const float r : marker.radii) {
                circles.push_back({cx - r, cy - r, cx + r, cy + r, PaintMode::Stroke});
            }
        } else {
            canvas.SetColor(kCentreDot);
            canvas.DrawRepeatedCircle(cx - plan.dot, cy - plan.dot, cx + plan.dot, cy + plan.dot, PaintMode::Fill);
            canvas.SetLineWidth(plan.pen);
            canvas.SetStrokeColor(plan.ringColour);
            for (const float r : marker.radii) {
                canvas.DrawRepeatedCircle(cx - r, cy - r, cx + r, cy + r, PaintMode::Stroke);
            }
        }

        if (!marker.label) {
            continue;
        }
        // Circles gathered so far, this marker's included, must be painted before its label so
        // that they lie beneath it; the circles of later markers go over it.
        drawTogether();
        const float px = plan.pointerX;
        const float py = plan.pointerY;
        canvas.SetLineWidth(2.0f * plan.pen);
        if (marker.dragLine) {
            canvas.SetStrokeColor(kDragLine);
            canvas.DrawLine(cx, cy, px, py);
        }
        // The cross takes the stroke colour left by the steps above: black while the drag line is
        // shown, otherwise the ring colour.
        canvas.DrawLine(px - plan.cross, py, px + plan.cross, py);
        canvas.DrawLine(px, py - plan.cross, px, py + plan.cross);
        DrawToolLabel(canvas, text, px, py, marker.text, plan.labelBoxColour);
    }
    // Paints the circles gathered since the last label, or all of them when there was none. It has
    // to come before Restore, while the clip still holds.
    drawTogether();
    text.DetachCanvas();
    canvas.Restore();
}

}  // namespace Velkor

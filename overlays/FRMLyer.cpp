#include "overlays/FRMLyer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "app/ChartEditState.h"
#include "base/PixelSize.h"
#include "base/ViewTransform.h"
#include "overlays/ChartLabelColours.h"
#include "overlays/EBLLyer.h"
#include "overlays/MeasuringTools.h"
#include "overlays/OverlayRules.h"
#include "overlays/RouteProgress.h"
#include "render/Canvas.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"
#include "ui/DisplayModePalette.h"

namespace Velkor {

namespace {

constexpr Color kCentreDot(0, 0, 255, 255);
constexpr Color kDragLine(0, 0, 0, 255);
constexpr double kDueSouth = 180.0;

bool SquareMeetsView(float x, float y, float r, const ViewTransform& t)
{
    return x + r >= static_cast<float>(t.x) && x - r <= static_cast<float>(int64_t{t.x} + t.width) &&
           y + r >= static_cast<float>(t.y) && y - r <= static_cast<float>(int64_t{t.y} + t.height);
}

// The distance from the point to the view's farthest corner, pixels.
float FarthestCornerDistance(float x, float y, const ViewTransform& t)
{
    const double left = t.x;
    const double top = t.y;
    const double right = static_cast<double>(t.x) + t.width;
    const double bottom = static_cast<double>(t.y) + t.height;
    const double dx = std::max(std::fabs(x - left), std::fabs(x - right));
    const double dy = std::max(std::fabs(y - top), std::fabs(y - bottom));
    return static_cast<float>(std::hypot(dx, dy));
}

}  // namespace

bool RingScreenRadius(const FRM& marker, int32_t ring, const ViewTransform& transform, float& radius)
{
    const RouteGeometry geometry = CurrentRouteGeometry();
    const double wx = marker.centreX / 100.0;
    const double wy = marker.centreY / 100.0;
    IntPoint centre;
    transform.WorldToScreen(wx, wy, centre.x, centre.y);
    double longitude = 0.0;
    double latitude = 0.0;
    geometry.projection.Inverse(wx, wy, longitude, latitude);
    const double metres = static_cast<double>(marker.spacing) * kMetresPerNauticalMile * ring;
    double lat2 = 0.0;
    double lon2 = 0.0;
    if (!geometry.ellipsoid.RhumbDirect(latitude, longitude, kDueSouth, metres, lat2, lon2)) {
        return false;
    }
    lat2 = std::clamp(lat2, -kLatitudeLimit, kLatitudeLimit);
    lon2 = std::clamp(lon2, -180.0, 180.0);
    double x2 = 0.0;
    double y2 = 0.0;
    geometry.projection.Forward(lon2, lat2, x2, y2);
    IntPoint edge;
    transform.WorldToScreen(x2, y2, edge.x, edge.y);
    radius = static_cast<float>(std::hypot(static_cast<double>(edge.x) - centre.x, static_cast<double>(edge.y) - centre.y));
    return true;
}

void FRMLyer::Draw(Canvas& canvas, ChartView& /*view*/, const ViewTransform& transform)
{
    FRMs& markers = FRMs::Instance();
    if (markers.records.empty()) {
        return;
    }
    const float pitch = PixelSizeMm();
    const float pen = std::max(1.0f, MillimetresToPixels(0.2, pitch));
    const float dot = MillimetresToPixels(0.5, pitch);
    const float cross = MillimetresToPixels(1.5, pitch);
    const ChartEditState& edit = CurrentChartEditState();
    const bool labels = edit.rangeMarkerTool && edit.ringHovered && edit.pickingEnabled;

    RasterChartPainter painter;
    const bool canLabel = painter.SyncPresentationLibrary() && painter.CurrentColorTable() != nullptr;
    RasterChartTextPainter text;
    const ToolLabelColours labelColours = canLabel ? ToolLabelColoursOf(painter, Color(0, 0, 0, 255).Word())
                                                   : ToolLabelColours{};
    SetUpToolLabelText(text, pitch, labelColours.text);

    canvas.Save();
    canvas.ClipRect(static_cast<float>(transform.x), static_cast<float>(transform.y),
                    static_cast<float>(int64_t{transform.x} + transform.width),
                    static_cast<float>(int64_t{transform.y} + transform.height));
    text.AttachCanvas(&canvas);
    for (const auto& record : markers.records) {
        FRM& marker = *record;
        if (!marker.HasCentre()) {
            continue;
        }
        FollowToolAnchor(ToolPoint::Centre, marker.id, marker.onOwnShip, marker.centreTarget, marker.centreX,
                         marker.centreY);
        const double wx = marker.centreX / 100.0;
        const double wy = marker.centreY / 100.0;
        IntPoint centre;
        transform.WorldToScreen(wx, wy, centre.x, centre.y);
        const float cx = static_cast<float>(centre.x);
        const float cy = static_cast<float>(centre.y);
        canvas.SetColor(kCentreDot);
        canvas.DrawEllipse(cx - dot, cy - dot, cx + dot, cy + dot, PaintMode::Fill);

        canvas.SetLineWidth(pen);
        canvas.SetStrokeColor(ModeColorGreen());
        const float farthest = FarthestCornerDistance(cx, cy, transform);
        for (int32_t ring = 1; ring <= marker.count; ++ring) {
            float r = 0.0f;
            if (!RingScreenRadius(marker, ring, transform, r)) {
                continue;
            }
            // This ring and every one beyond it encircle the whole view (a count read from a file may be huge).
            if (r > farthest) {
                break;
            }
            if (r <= 0.0f || !SquareMeetsView(cx, cy, r, transform)) {
                continue;
            }
            canvas.DrawEllipse(cx - r, cy - r, cx + r, cy + r, PaintMode::Stroke);
        }

        if (!labels || !canLabel) {
            continue;
        }
        const float px = static_cast<float>(edit.pointer.x);
        const float py = static_cast<float>(edit.pointer.y);
        canvas.SetLineWidth(2.0f * pen);
        if (marker.grabbed && edit.pressed && edit.dragging) {
            canvas.SetStrokeColor(kDragLine);
            canvas.DrawLine(cx, cy, px, py);
        }
        canvas.DrawLine(px - cross, py, px + cross, py);
        canvas.DrawLine(px, py - cross, px, py + cross);
        const float radius = static_cast<float>(marker.grabbedRing) * marker.spacing * 1852.0f;
        double pointerX = 0.0;
        double pointerY = 0.0;
        transform.ScreenToWorld(edit.pointer.x, edit.pointer.y, pointerX, pointerY);
        IntPoint from;
        MetresToCentimetres(pointerX, pointerY, from.x, from.y);
        double distance = 0.0;
        double azimuth = 0.0;
        ToolRhumbInverse(from, {marker.centreX, marker.centreY}, distance, azimuth);
        DrawToolLabel(canvas, text, px, py, BearingLineLabel(static_cast<double>(radius), azimuth), labelColours.box);
    }
    text.DetachCanvas();
    canvas.Restore();
}

}  // namespace Velkor

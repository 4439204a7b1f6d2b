#include "overlays/PreShipLayer.h"

#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

#include "base/PixelSize.h"
#include "overlays/OverlayRules.h"
#include "overlays/OwnShipLayer.h"
#include "render/Canvas.h"
#include "render/OverlayPaintCache.h"
#include "render/RasterChartPainter.h"
#include "traffic/EngineRenderParameters.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/ShipUnits.h"
#include "traffic/TargetSymbols.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

constexpr double kDegrees = std::numbers::pi / 180.0;
constexpr double kPainterMarginMm = 10.0;
constexpr double kShortestOutlineMm = 3.0;
constexpr double kOutlinePenMm = 0.2;
constexpr uint8_t kFillAlpha = 20;

// One predicted outline: where and which way its bow points (degrees).
struct PredictedOutline {
    GeoPoint position;
    double heading = 0.0;
};

}  // namespace

bool PreShipLayer::PreparePaint(ChartView& view, const ViewTransform& transform, PaintKey& key)
{
    return DescribeByDrawing(*this, view, transform, key);
}

void PreShipLayer::Draw(Canvas& canvas, ChartView& /*view*/, const ViewTransform& transform)
{
    const ShipDisplaySettings& settings = ShipDisplaySettings::Instance();
    if (settings.showPrediction.load() == 0) {
        return;
    }
    RasterChartPainter painter;
    if (!painter.SyncPresentationLibrary() || painter.CurrentColorTable() == nullptr) {
        return;
    }
    const float pitch = PixelSizeMm();
    const int32_t left = transform.x;
    const int32_t top = transform.y;
    const int32_t right = transform.x + transform.width;
    const int32_t bottom = transform.y + transform.height;
    clipper_.SetClipRect(left, top, right, bottom);
    const int32_t margin = RoundHalfAway(MillimetresToPixels(kPainterMarginMm, pitch));
    const IntRect painterRect{left - margin, top - margin, right + margin, bottom + margin};
    const uint32_t ships = painter.TokenColour("SHIPS");

    OwnShipState& own = OwnShipState::Instance();
    GeoPoint antenna;
    double x = 0.0;
    double y = 0.0;
    double speed = 0.0;
    double course = 0.0;
    double heading = 0.0;
    bool placed = false;
    OwnDimensions dimensions;
    {
        std::lock_guard lock(own.Mutex());
        const ShipRecord& record = own.ShipNow();
        if (!record.HasValidPosition() || record.x == kNotProjected || record.y == kNotProjected) {
            return;
        }
        antenna = {record.longitude / 1e6, record.latitude / 1e6};
        x = record.x;
        y = record.y;
        speed = IsValidSog(record.sog) ? record.sog : 0.0;
        course = IsValidCog(record.cog) ? record.cog / 100.0 : 0.0;
        // The own ship's heading as every reader of the own ship takes it, so that these outlines point where the
        // own-ship layer's outline does: her course unless she is an AIS record that reports a heading.
        const SourceMode mode = own.sourceMode.load();
        heading = OwnHeadingDegrees(mode, record.heading, course);
        // An outline needs where she will be and which way she lies: her motion (a speed and, unless she is at
        // rest, a course) and her heading (reported, else her course).
        placed = IsMotionKnown(record.sog, record.cog) && OwnHeadingKnown(mode, record.heading, record.cog);
        dimensions = own.DimensionsInForce();
    }
    // Under way without a course (an own GPS may give a speed and no course) where she will be is not known, and
    // with neither heading nor course, at rest too, which way she lies: no outline is put along the 0 the course
    // then reads as.
    if (!placed || !IsOutlinedHull(dimensions)) {
        return;
    }
    const MercatorProjection projection = CurrentTrafficProjection();
    const Ellipsoid ellipsoid = CurrentTrafficEllipsoid();
    const double rotation = transform.rotation / 100.0;
    const auto bowAngle = [&](double degrees) { return (90.0 - (degrees - rotation)) * kDegrees; };
    double ax = 0.0;
    double ay = 0.0;
    transform.WorldToScreenF(x, y, ax, ay);
    const OwnHullPlacement hull =
        PlaceOwnHull(dimensions, ax, ay, bowAngle(heading), antenna.latitude, transform.scale, projection);
    if (hull.lengthPixels * pitch <= kShortestOutlineMm) {
        return;
    }
    GeoPoint centre;
    {
        double wx = 0.0;
        double wy = 0.0;
        transform.ScreenToWorld(hull.x, hull.y, wx, wy);
        projection.Inverse(wx, wy, centre.longitude, centre.latitude);
    }

    // The outlines' places, each predicted under the mutex and drawn after it is released.
    const int32_t count = settings.predictionCount.load();
    const int32_t spacing = settings.predictionTime.load();
    const bool curve = EngineRenderParameters::Instance().curveVector.load() != 0;
    // With the curved vector the predictor's state is taken once under the own-ship mutex; the outlines are predicted
    // from that copy and drawn with the mutex released.
    TrackPrediction basis;
    bool predicting = false;
    if (curve) {
        std::lock_guard lock(own.Mutex());
        predicting = own.predictor.TrackBasis(antenna, basis) && own.predictor.rateOfTurn != 0.0;
    }
    std::vector<PredictedOutline> outlines;
    for (int32_t i = 1; i <= count; ++i) {
        const double t = static_cast<double>(i) * spacing;
        PredictedOutline outline{centre, heading};
        const double metres = speed * t / 1000.0;
        if (metres > 0.0 && !ellipsoid.RhumbDirect(centre.latitude, centre.longitude, course, metres,
                                                   outline.position.latitude, outline.position.longitude)) {
            continue;
        }
        GeoPoint predicted;
        double predictedHeading = 0.0;
        if (predicting && basis.Predict(t, predicted, predictedHeading) && std::isfinite(predicted.latitude) &&
            std::isfinite(predicted.longitude)) {
            outline.position = predicted;
            outline.heading = std::trunc(predictedHeading * 100.0) / 100.0;
        }
        outlines.push_back(outline);
    }
    if (outlines.empty()) {
        return;
    }

    canvas.Save();
    canvas.ClipRect(static_cast<float>(painterRect.x1), static_cast<float>(painterRect.y1),
                    static_cast<float>(painterRect.x2), static_cast<float>(painterRect.y2));
    painter.AttachCanvas(&canvas);
    Color fill(ships);
    fill.a = kFillAlpha;
    const float outlinePen = MillimetresToPixels(kOutlinePenMm, pitch);
    for (const PredictedOutline& outline : outlines) {
        double wx = 0.0;
        double wy = 0.0;
        projection.Forward(outline.position.longitude, outline.position.latitude, wx, wy);
        double sx = 0.0;
        double sy = 0.0;
        transform.WorldToScreenF(wx, wy, sx, sy);
        IntPoint points[8];
        IntRect box;
        MakeShipOutline(points, box, hull.lengthPixels, hull.beamPixels, sx, sy, bowAngle(outline.heading));
        if (box.x2 <= painterRect.x1 || box.x1 >= painterRect.x2 || box.y2 <= painterRect.y1 ||
            box.y1 >= painterRect.y2) {
            continue;
        }
        // The fill stays inside the viewport; only the dashed outline runs on into the margin.
        if (box.x1 >= left && box.x2 <= right && box.y1 >= top && box.y2 <= bottom) {
            canvas.SetColor(fill);
            canvas.SetStrokeColor(fill);
            canvas.SetLineWidth(2.0f);
            canvas.MoveTo(static_cast<float>(points[0].x), static_cast<float>(points[0].y));
            for (int k = 1; k < 8; ++k) {
                canvas.LineTo(static_cast<float>(points[k].x), static_cast<float>(points[k].y));
            }
            canvas.ClosePath();
            canvas.EndPath(PaintMode::FillStroke);
        } else {
            clipper_.ClipRing(points, 8);
            const PointBuffer& clipped = clipper_.Output();
            if (clipped.PartCount() > 1) {
                painter.FillPolygonParts(clipped.PointSpan().data(), clipped.PartSpan().data(), clipped.PartCount(),
                                         fill.Word());
            } else if (clipped.PointCount() > 0) {
                painter.FillPolygon(clipped.PointSpan().data(), clipped.PointCount(), fill.Word());
            }
        }
        canvas.SetStrokeColor(Color(ships));
        canvas.SetLineWidth(outlinePen);
        painter.DrawDashedPolyline(points, 8, painter.DashLength(), painter.DashGap());
    }
    painter.DetachCanvas();
    canvas.Restore();
}

}  // namespace Velkor

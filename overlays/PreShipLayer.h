// Draws the predicted own-ship outlines. An overlay layer: drawn over the chart image on the UI thread at every paint
// (overlays/OverlayRules.h).
//
// With "ShowPreShip" on, the own hull, true to scale, at "PreShipCount" future positions "PreShipTime" seconds
// apart: dead-reckoned along the course from the hull centre, or, with "CurveVector" on and the ship turning, where
// the own predictor puts it with its predicted heading. Each outline is filled "SHIPS" at alpha 20 (only inside the
// viewport) and outlined 0.2 mm dashed up to 10 mm beyond the viewport. Nothing for a hull that cannot be outlined
// or that is 3 mm or shorter on the screen, nothing while her motion is not known (under way without a course:
// IsMotionKnown, traffic/ShipUnits.h) and nothing while which way she lies is not known (neither a reported heading
// nor a course, at rest too: OwnHeadingKnown, traffic/OwnShipState.h).
//
// Takes the own-ship mutex to copy the own ship and, with "CurveVector" on, the predictor's state (a
// TrackPrediction); the outlines are predicted from that copy and drawn with the mutex released. Builds its own chart painter for each draw.
#pragma once

#include <cstdint>

#include "base/PolygonClipper.h"
#include "render/TrackingLayer.h"

namespace Velkor {

class PreShipLayer : public TrackingLayer {
public:
    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;
    // Described by what it draws (DescribeByDrawing, render/OverlayPaintCache.h).
    bool PreparePaint(ChartView& view, const ViewTransform& transform, PaintKey& key) override;

private:
    PolygonClipper clipper_;
};

}  // namespace Velkor

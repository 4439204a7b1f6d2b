// Draws the own ship with its lines, vector and track. An overlay layer: drawn over the chart image on the UI thread
// at every paint (overlays/OverlayRules.h).
//
// What it draws, in order: the hull outline to scale (filled "SHIPS" at alpha 128, outlined with a 2c pen, c the
// standard pen) or, for a hull that cannot be shown or whose way is not known (neither heading nor course), two
// circles of 1.2 and 2.5 mm (ChooseShipSymbol, overlays/TargetDrawing.h; without a heading they stay on the antenna);
// the reference-point dot; the past track ("SYTRK", with "SHIPS" dots below 1:50,000); the beam line; the range ring;
// and, while the ship moves, the heading line (it always leaves the screen), the course vector (straight with time
// marks, or curved along the predictor's track with "CurveVector") and, while the predictor is fresh, the turn
// prediction: two "CHMGD" vectors from the bow and the stern when their courses differ by more than a degree. Last,
// the own docking aid. Nothing is drawn along a course or heading she does not have (OwnHeadingKnown,
// traffic/OwnShipState.h): under way without a course (an own GPS may give a speed and no course) there is no
// vector, no heading line unless her transponder reports a heading, and without a heading (neither reported nor a
// course) no beam line, no turn prediction (its vectors start from her bow and stern) and no docking aid.
//
// Reads the own ship under the own-ship mutex: one copy of the record, the dimensions in force, the track (turned
// into screen points there) and the predictor's bow and stern motion and age; then, for the curved vector, once more
// for the predictor's state (a TrackPrediction), from which every second is predicted without the lock. Never
// together with another store's lock; the dock feature cache is only acquired from, never filled (the target layer
// warms the own ship's cell on the render thread). Builds its own chart painter and text painter for each draw.
#pragma once

#include <cstdint>

#include "base/MercatorProjection.h"
#include "base/PolygonClipper.h"
#include "overlays/DockingAid.h"
#include "render/TrackingLayer.h"
#include "traffic/OwnShipState.h"

namespace Velkor {

// The own hull placed on the screen for both own-ship layers.
struct OwnHullPlacement {
    bool shape = false;  // the dimensions describe a hull that can be outlined
    double lengthPixels = 0.0;
    double beamPixels = 0.0;
    double x = 0.0;  // the hull centre: the antenna moved by the offsets, or the antenna where they exceed the hull
    double y = 0.0;
};

// True when the dimensions (decimetres) describe a hull that can be outlined: both set, length above twice the
// beam, below 5000 (500 m) and below twenty beams.
bool IsOutlinedHull(const OwnDimensions& dimensions);

// The hull of those dimensions with its antenna at the screen point (ax, ay), its bow along the screen angle
// (radians counter-clockwise from screen right), at the latitude (degrees) and view scale (pixels per Mercator
// metre). The centre moves (length / 2 - stern offset) ahead and (beam / 2 - port offset) to starboard when the
// beam is at least the port offset and the length at least the stern offset; else it stays on the antenna.
OwnHullPlacement PlaceOwnHull(const OwnDimensions& dimensions, double ax, double ay, double bowAngle, double latitude,
                              double viewScale, const MercatorProjection& projection);

class OwnShipLayer : public TrackingLayer {
public:
    // The turn prediction shows only while the predictor was updated no longer ago than this (seconds).
    static constexpr double kFreshPredictionSeconds = 30.0;

    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;
    // Described by what it draws (DescribeByDrawing, render/OverlayPaintCache.h): the own ship's state, the
    // predictor's freshness and the docking aid are all in the primitives.
    bool PreparePaint(ChartView& view, const ViewTransform& transform, PaintKey& key) override;

    // The own docking aid's state after the last draw (UI thread; for tests).
    const DockState& OwnDockState() const { return dock_; }

private:
    struct Frame;

    void DrawCourseVector(Frame& frame);
    void DrawCurvedVector(Frame& frame);
    void DrawTurnPrediction(Frame& frame);
    void RunDockingAid(Frame& frame);

    PolygonClipper clipper_;
    int32_t viewLeft_ = 0;
    int32_t viewTop_ = 0;
    int32_t viewRight_ = 0;
    int32_t viewBottom_ = 0;
    DockState dock_;
};

}  // namespace Velkor

// Draws the AIS targets (symbols, past tracks, heading lines, course vectors, labels), the brackets around the
// picked target, the picked target's docking aid and the sounding alerts of the own ship and the picked target. A
// raster layer: drawn into the chart image on the render thread, after the chart (overlays/OverlayRules.h).
//
// By display scale S: above 1:1,000,000 only the light targets as dots; above 1:500,000 triangles only (the picked
// target's docking aid still runs); at 1:500,000 and larger every part, with labels and track dots below 1:100,000.
//
// Each target is drawn whole before the next (symbol, track with its dots, heading line, course vector), so that a
// later target lies over an earlier one; tracks and heading lines wholly outside the viewport are left out before
// any path is built. The labels are placed through a grid of the boxes placed (BoxGrid), which finds the same boxes
// as a test of every placed one.
//
// Reads, each under its own lock and never two at once: the target table (its mutex per target, only to copy), the
// own ship (its mutex, only to copy), the engine's render parameters (their mutex, only to copy the sounding
// alerts), a copy of the plan list, and the dock feature cache (overlays/DockFeatures.h). The ship display settings
// are atomics. Uses the render thread's process-wide chart painter and text painter.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/PolygonClipper.h"
#include "overlays/DockingAid.h"
#include "overlays/TargetDrawing.h"
#include "render/TrackingLayer.h"

namespace Velkor {

class ShipLayer : public TrackingLayer {
public:
    // Labels drawn per draw at most.
    static constexpr size_t kMaxLabels = 1000;

    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;

    // The picked target's dock state after the last draw (render thread; for tests).
    const DockState& TargetDockState() const { return targetDock_; }

private:
    struct Frame;
    struct TargetCopy;

    void DrawLightTargets(Frame& frame);
    void DrawTargets(Frame& frame);
    // The symbol; true when it was drawn, with its screen box.
    bool DrawSymbol(Frame& frame, const TargetCopy& target, double sx, double sy, double angle, bool fullDetail,
                    IntRect& box, double& outlineLength);
    // The dots of a track's points in the viewport, each filled whole.
    void DrawTrackDots(Frame& frame, std::span<const IntPoint> track, const Color& colour);
    void RunTargetDockingAid(Frame& frame, const TargetCopy& target);
    void DrawOwnSoundingAlert(Frame& frame);

    PolygonClipper clipper_;
    int32_t viewLeft_ = 0;
    int32_t viewTop_ = 0;
    int32_t viewRight_ = 0;
    int32_t viewBottom_ = 0;
    DockState targetDock_;
    // Kept for their storage: the boxes of the labels placed, a track's dots in view and their layers.
    BoxGrid labelBoxes_;
    std::vector<IntPoint> dots_;
    std::vector<uint16_t> dotLayers_;
};

// The core's release of the ship layers' drawing caches: the dock feature cache and the features the sounding
// alerts keep.
void FreeShipDrawingCaches();

}  // namespace Velkor

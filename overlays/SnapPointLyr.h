// Draws the own ship or target that a placed tool point would snap to. A raster layer: drawn into the chart image on
// the render thread, after the chart (overlays/OverlayRules.h).
//
// The layer does not read the chart edit state, which the UI thread writes: the UI thread publishes a snapshot of
// the snap point and the flags (PublishSnapState, at every paint of the tool layers and whenever they change), and
// the layer copies it under the snapshot's mutex. Drawn while the snap is on an object, the tool is shown and the
// step is 1 or 3: a cyan square of half-size the whole pixels in 1 mm around the snap point, pen max(1 px, 0.2 mm).
#pragma once

#include "app/ChartEditState.h"
#include "base/GeometryTypes.h"
#include "render/TrackingLayer.h"

namespace Velkor {

struct SnapState {
    DoublePoint point;  // Mercator metres
    bool onObject = false;
    bool toolShown = false;
    EditMode mode = EditMode::Idle;
};

// Copies the snap point and flags of the edit state for the render thread (any thread).
void PublishSnapState(const ChartEditState& edit);
// The last snapshot published (any thread).
SnapState CurrentSnapState();

}  // namespace Velkor

namespace PPU {

class SnapPointLyr : public Velkor::TrackingLayer {
public:
    void Draw(Velkor::Canvas& canvas, Velkor::ChartView& view, const Velkor::ViewTransform& transform) override;
};

}  // namespace PPU

// Draws the selection frame and delete box of the range marker being edited. An overlay layer: drawn over the chart
// image on the UI thread at every paint (overlays/OverlayRules.h).
//
// Every draw first zeroes the range-marker delete box of the chart edit state. While the range-marker tool is on and
// shown and the step is 0, for the marker whose id is the edited one: a black square R + 5 px around its centre (R
// the outer ring's screen radius, pen max(1 px, 0.2 mm)) and the delete box above its right end
// (DrawToolDeleteBox), published in the edit state.
#pragma once

#include "render/TrackingLayer.h"

namespace PPU {

class SelectFRMLyr : public Velkor::TrackingLayer {
public:
    void Draw(Velkor::Canvas& canvas, Velkor::ChartView& view, const Velkor::ViewTransform& transform) override;
    // While the range-marker tool is not on, shown and at step 0: zeroes the delete box and describes the empty
    // drawing (an empty key). Otherwise false, and the layer is drawn at every paint.
    bool PreparePaint(Velkor::ChartView& view, const Velkor::ViewTransform& transform, Velkor::PaintKey& key) override;
};

}  // namespace PPU

// Draws the frames of the user marks selected in the plot list. A raster layer: drawn into the chart image on the
// render thread, after the chart (overlays/OverlayRules.h).
#pragma once

#include "render/TrackingLayer.h"

namespace PPU {

class SelectObjectLyr : public Velkor::TrackingLayer {
public:
    void Draw(Velkor::Canvas& canvas, Velkor::ChartView& view, const Velkor::ViewTransform& transform) override;
};

}  // namespace PPU

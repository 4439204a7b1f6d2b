// Draws the selection frame and delete box of the bearing line being edited. An overlay layer: drawn over the chart
// image on the UI thread at every paint (overlays/OverlayRules.h).
#pragma once

#include "render/TrackingLayer.h"

namespace PPU {

class SelectEBLLyr : public Velkor::TrackingLayer {
public:
    void Draw(Velkor::Canvas& canvas, Velkor::ChartView& view, const Velkor::ViewTransform& transform) override;
};

}  // namespace PPU

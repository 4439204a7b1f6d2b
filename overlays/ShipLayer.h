// Draws the AIS targets (symbols, past tracks, vectors, labels), the picked target's docking aid and the sounding
// alerts. A raster layer: drawn into the chart image on the render thread, after the chart (overlays/OverlayRules.h).
#pragma once

#include "render/TrackingLayer.h"

namespace Velkor {

class ShipLayer : public TrackingLayer {
public:
    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;
};

}  // namespace Velkor

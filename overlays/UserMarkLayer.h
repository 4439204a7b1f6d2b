// Draws the user marks. A raster layer: drawn into the chart image on the render thread, after the chart
// (overlays/OverlayRules.h).
#pragma once

#include "render/TrackingLayer.h"

namespace Velkor {

class UserMarkLayer : public TrackingLayer {
public:
    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;
};

}  // namespace Velkor

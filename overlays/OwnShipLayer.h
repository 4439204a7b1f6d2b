// Draws the own ship with its lines, vector and track. An overlay layer: drawn over the chart image on the UI thread
// at every paint (overlays/OverlayRules.h).
#pragma once

#include "render/TrackingLayer.h"

namespace Velkor {

class OwnShipLayer : public TrackingLayer {
public:
    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;
};

}  // namespace Velkor

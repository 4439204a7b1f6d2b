// Draws the range markers. An overlay layer: drawn over the chart image on the UI thread at every paint
// (overlays/OverlayRules.h).
#pragma once

#include "render/TrackingLayer.h"

namespace Velkor {

class FRMLyer : public TrackingLayer {
public:
    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;
};

}  // namespace Velkor

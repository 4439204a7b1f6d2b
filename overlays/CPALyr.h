// Draws the CPA and bow-crossing graphics of the requested targets. A raster layer: drawn into the chart image on the
// render thread, after the chart (overlays/OverlayRules.h).
//
// The target card reaches the layer of the running view through CPALyr::Current (a weak handle,
// overlays/LayerSlot.h): it finds no layer after shutdown and the new one after the next first paint.
#pragma once

#include <memory>

#include "render/TrackingLayer.h"

namespace Velkor {

class CPALyr : public TrackingLayer {
public:
    // A new layer, registered as the process-wide CPA layer. The view's list owns it.
    static std::shared_ptr<CPALyr> Create();
    // The registered layer while the view's list still holds it; null otherwise. Any thread. The first call makes the process-wide handle.
    static std::shared_ptr<CPALyr> Current();

    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;
};

}  // namespace Velkor

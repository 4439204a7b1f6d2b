// Draws the meeting (encounter) graphics, over every other layer. An overlay layer: drawn over the chart image on the
// UI thread at every paint (overlays/OverlayRules.h).
//
// The main window's hit test reaches the layer of the running view through MeetingLayer::Current (a weak handle,
// overlays/LayerSlot.h): it finds no layer after shutdown and the new one after the next first paint. A pick on the
// layer goes to its pick callback, which the application core gives it when it makes it (overlays/ViewLayers.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "render/TrackingLayer.h"

namespace Velkor {

class MeetingLayer : public TrackingLayer {
public:
    // A picked ship: its MMSI and the screen position (pixels) to show its tips at.
    using PickCallback = std::function<void(int32_t mmsi, int32_t x, int32_t y)>;

    // A new layer, registered as the process-wide meeting layer. The view's list owns it.
    static std::shared_ptr<MeetingLayer> Create();
    // The registered layer while the view's list still holds it; null otherwise. Any thread. The first call makes the process-wide handle.
    static std::shared_ptr<MeetingLayer> Current();

    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;

    // UI thread.
    void SetPickCallback(PickCallback callback) { pick_ = std::move(callback); }
    // Hands a picked ship to the callback; nothing without one.
    void Pick(int32_t mmsi, int32_t x, int32_t y) const
    {
        if (pick_) {
            pick_(mmsi, x, y);
        }
    }

private:
    PickCallback pick_;
};

}  // namespace Velkor

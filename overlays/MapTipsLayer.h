// Draws the map tip boxes. An overlay layer: drawn over the chart image on the UI thread at every paint
// (overlays/OverlayRules.h).
//
// The only layer of its type (kMapTipsLayerType): the first paint finds it by that type and hands it the main
// window's root view pack, whose map tips popups it draws from (overlays/ViewLayers.h).
#pragma once

#include <cstdint>

#include "render/TrackingLayer.h"

namespace Velkor {
class uiRootPack;
}

namespace PPU {

constexpr int32_t kMapTipsLayerType = 20001;

class MapTipsLayer : public Velkor::TrackingLayer {
public:
    void Draw(Velkor::Canvas& canvas, Velkor::ChartView& view, const Velkor::ViewTransform& transform) override;
    int LayerType() const override { return kMapTipsLayerType; }

    // The root view pack handed over by the first paint; null until then (and in headless runs). UI thread.
    void SetTipsSource(Velkor::uiRootPack* host) { host_ = host; }
    Velkor::uiRootPack* TipsSource() const { return host_; }

private:
    Velkor::uiRootPack* host_ = nullptr;
};

}  // namespace PPU

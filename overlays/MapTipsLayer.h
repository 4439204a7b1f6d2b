// Draws the leaders of the map tips popups: for each shown popup a line from the nearest of eight points of its box
// to the ship or chart point it describes, and a blue cross at a chart point. An overlay layer: drawn over the chart
// image on the UI thread at every paint (overlays/OverlayRules.h).
//
// The only layer of its type (kMapTipsLayerType): the first paint finds it by that type and hands it the main
// window's root view pack, whose map tips popups it draws from (overlays/ViewLayers.h). A popup is a child of the
// root group with a non-zero tag behind which the popup interface lies (overlays/MapTipsPopup.h).
//
// Reads and changes the popups without locks (UI thread); a target's position is copied out of the target table
// under its mutex, released before anything is drawn. A popup whose target has left the table or has no valid
// position, or a chart-point popup without its point, gets no leader; the popups after it still get theirs. A popup
// created since the last paint gets its leader and clears its new flag, and the popups after it wait for the next
// paint. While the user drags a popup, the layer holds it inside the chart viewport and lays the root pack out again.
#pragma once

#include <cstdint>

#include "render/CanvasTypes.h"
#include "render/TrackingLayer.h"

namespace Velkor {
class uiRootPack;
}

namespace PPU {

constexpr int32_t kMapTipsLayerType = 20001;

// The point of a popup's box a leader attaches to, and its case: 0 bottom-left, 1 left middle, 2 top-left, 3 top
// middle, 4 top-right, 5 right middle, 6 bottom-right, 7 bottom middle.
struct TipsAttachment {
    int32_t which = 0;
    float x = 0.0f;
    float y = 0.0f;
};

// The candidate nearest the anchor, distances in single precision, ties to the earlier candidate.
TipsAttachment NearestTipsAttachment(float anchorX, float anchorY, const Velkor::RectF& frame);

// Where a dragged popup of the size goes to stay inside the viewport (left, top, width, height) when the attachment
// case places its box at the attachment point: left and top get the new edges, moveX and moveY say whether that
// axis moves at all. Nothing moves for a case outside 0 to 7. Past both edges of an axis, the left (top) edge wins.
struct TipsHold {
    bool moveX = false;
    bool moveY = false;
    float left = 0.0f;
    float top = 0.0f;
};
TipsHold HoldTipsInside(const TipsAttachment& attachment, float width, float height, const Velkor::RectF& viewport);

class MapTipsLayer : public Velkor::TrackingLayer {
public:
    ~MapTipsLayer() override { host_ = nullptr; }

    void Draw(Velkor::Canvas& canvas, Velkor::ChartView& view, const Velkor::ViewTransform& transform) override;
    // Described by what it draws (DescribeByDrawing, render/OverlayPaintCache.h) while no shown popup is new or
    // being dragged; then false, and the layer is drawn, placing the popups, at every paint.
    bool PreparePaint(Velkor::ChartView& view, const Velkor::ViewTransform& transform, Velkor::PaintKey& key) override;
    int LayerType() const override { return kMapTipsLayerType; }

    // The root view pack handed over by the first paint; null until then (and in headless runs). UI thread.
    void SetTipsSource(Velkor::uiRootPack* host) { host_ = host; }
    Velkor::uiRootPack* TipsSource() const { return host_; }

private:
    Velkor::uiRootPack* host_ = nullptr;
};

}  // namespace PPU

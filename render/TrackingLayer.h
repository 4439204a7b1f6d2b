// The base of every overlay layer that a chart view draws: ships, routes, marks and the like. A view holds its
// layers by shared pointers in two lists (render/ChartView.h): the raster layers, drawn into the chart image on the
// render thread, and the overlay layers, drawn over the image at every paint on the UI thread.
//
// A layer guards its own data: Draw may run on the render thread while the layer's store changes on another.
#pragma once

namespace Velkor {

class Canvas;
class ChartView;
class PaintKey;
struct ViewTransform;

class TrackingLayer {
public:
    virtual ~TrackingLayer() = default;
    // Not used by the engine; layers keep it empty.
    virtual void Update() {}
    // Draws the layer in screen pixels on the canvas, for the view, with the transform given: on the render thread
    // the transform of the render in progress, during the paint the copy of the view's transform taken under the
    // view mutex.
    virtual void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) = 0;
    // The layer's kind; 0 for the base.
    virtual int LayerType() const { return 0; }
    // At a paint of the overlay list, on the UI thread, before Draw would be called with the same view and transform
    // (render/OverlayPaintCache.h): does what the layer does at every paint whether it is drawn or not (anchored
    // points following their ships, boxes published to the main window) and, when it can, writes into the key every
    // value its drawing will read and answers true. Equal keys draw equal pixels from the same canvas state, so the
    // paint may show the picture of an earlier Draw instead; a Draw that follows in the same paint draws what the key
    // describes. False (the base): nothing is done, and the layer is drawn at every paint.
    virtual bool PreparePaint(ChartView& view, const ViewTransform& transform, PaintKey& key)
    {
        (void)view;
        (void)transform;
        (void)key;
        return false;
    }
};

}  // namespace Velkor

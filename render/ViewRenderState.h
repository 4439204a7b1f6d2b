// The render state of one enabled chart view: the images the render thread draws the view into and what it
// remembers between renders. A view owns its render state exactly while rendering is enabled for it.
//
// The render thread alone draws into the back and static layers. The front layer is what the UI paints: it is
// swapped and drawn into under the view mutex (render/ChartView.h), or with the render thread paused.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/Color.h"
#include "base/ViewTransform.h"
#include "render/OffscreenLayer.h"

namespace Velkor {

class Canvas;
class ChartView;

class ViewRenderState {
public:
    explicit ViewRenderState(ChartView* owner) : view(owner) {}
    ViewRenderState(const ViewRenderState&) = delete;
    ViewRenderState& operator=(const ViewRenderState&) = delete;

    // Throws the rendered picture away: the layers no longer match the view, the front image (when it exists) is
    // cleared to the no-data colour, and the view is marked for repainting. Call with the view mutex held or with
    // the render thread paused.
    void ResetTarget();

    // Moves the front image to where the new transform puts what the old one showed, so that a pan or zoom is
    // shown at once: ComposeLayers for a pure pan (the image is shifted), ComposeLayersTransformed when scale or
    // rotation changed too (the image is scaled and turned, within a factor of 16). What cannot be shown is the
    // no-data colour. Render thread, with the view mutex held; nothing before the first render made the images.
    void ComposeLayers(const ViewTransform& oldTransform, const ViewTransform& newTransform);
    void ComposeLayersTransformed(const ViewTransform& oldTransform, const ViewTransform& newTransform);

    // Draws the old picture as the new transform shows it, inside the canvas's clips: the no-data colour, then the
    // front shifted by whole pixels (same scale and rotation) or scaled and turned, as ComposeLayers and
    // ComposeLayersTransformed would make it. Render thread, with the view mutex held.
    void DrawStandIn(Canvas& canvas, const ViewTransform& newTransform, const Color& noData) const;

    // Draws the front image on a UI canvas for the view's current transform: shifted (Present, same scale and
    // rotation as rendered) or transformed (PresentTransformed). Call with the view mutex held.
    void Present(const ViewTransform& current, Canvas& canvas) const;
    void PresentTransformed(const ViewTransform& current, Canvas& canvas) const;
    // What clearing the canvas to the background and then Present give, made faster where the background is
    // opaque (then so is every front image, made on it): the front is copied without blending and the background
    // cleared only where the front does not reach. With a transformed canvas or a see-through background, exactly
    // Clear and Present. Call with the view mutex held.
    void PresentOnBackground(const ViewTransform& current, Canvas& canvas, const Color& background) const;

    // True when the front is a finished render of the transform (frontFinished, rendered with an equal
    // transform): what the UI paints for that transform is the new chart, not a stand-in. Call with the view mutex
    // held.
    bool FrontFinishedFor(const ViewTransform& current) const
    {
        return frontFinished && renderedTransform.Equals(current);
    }

    ChartView* const view;
    // The view's transform as of the last render.
    ViewTransform renderedTransform;
    // The front and back images (their roles swap) and the static chart image; empty until the first render.
    OffscreenLayer layerOne{0, 0};
    OffscreenLayer layerTwo{0, 0};
    OffscreenLayer staticLayer{0, 0};
    OffscreenLayer* front = &layerOne;
    OffscreenLayer* back = &layerTwo;
    // The back and static layers match the rendered transform and need not be drawn again.
    std::atomic<bool> layersCurrent{false};
    // The front holds a whole render of the rendered transform: every visible tile, the view pass and the raster
    // layers, not the old picture moved, scaled or partly drawn over. Guarded by the view mutex.
    bool frontFinished = false;
    // Monotonic nanoseconds at which the render thread last picked the view.
    int64_t lastRenderStart = 0;
};

}  // namespace Velkor

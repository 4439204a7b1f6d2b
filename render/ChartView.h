// Chart views: a view transform plus what the engine needs to keep a rendered image of it up to date; the
// engine's list of views being rendered; the main chart view with its setters; and redraw requests.
//
// Threads. Views are created, set up, enabled and changed on the UI thread; the render thread (render/RenderThread.h)
// renders the enabled ones. They meet here:
// - The view mutex guards every view's transform, the hand-over of the rendered image and the UI's paint of it.
//   It is never held while the render thread's worker mutex is taken.
// - The enabled, dirty and repaint flags and the refresh interval are atomic: the render thread tests them
//   without locks.
// - The layer lists are not locked: they are filled while the view is disabled, before the render thread can see
//   the view. The remaining flags (outlines, north arrow, scale bar, web maps) are changed only while the view is
//   disabled or the render thread is paused.
// - The view list is changed only on the UI thread with the render thread paused (or before it exists).
//
// Every setter and RequestViewRedraw follows one wake protocol: under the view mutex apply the change and, when the
// view is enabled, mark it for repaint and rendering; then set the redraw-requested flag and wake the render thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/GeometryTypes.h"
#include "base/ViewTransform.h"
#include "render/TrackingLayer.h"

namespace Velkor {

class ChartView;
class OverlayPaintCache;
class ViewRenderState;

// One of a view's two layer lists: its owner and the layers in drawing order.
struct LayerList {
    explicit LayerList(ChartView* view) : owner(view) {}
    ChartView* const owner;
    std::vector<std::shared_ptr<TrackingLayer>> items;
};

// Appends the layer only when the list has an owner, the layer is not null and the owner is not enabled; otherwise
// the layer is dropped. Layer lists are thus never changed while the render thread may walk them.
void AddViewOverlay(LayerList& list, std::shared_ptr<TrackingLayer> item);

// A screen position in millimetres (north arrow, scale bar).
struct MillimetrePoint {
    float x = 0.0f;
    float y = 0.0f;
};

class ChartView {
public:
    ChartView();
    // Disables rendering first when it is enabled.
    ~ChartView();
    ChartView(const ChartView&) = delete;
    ChartView& operator=(const ChartView&) = delete;

    // Switches rendering on (a render state is made, the view is marked dirty and joins the view list) or off (the
    // view leaves the list and its images are freed). Nothing happens when the view is already in that state, or,
    // when switching on, when the render state cannot be made. The list changes with the render thread paused.
    void EnableViewRendering(bool on);

    bool Enabled() const { return enabled_.load(); }
    // The id given when the view joined the view list (10001 for the first), 0 while it is not in the list.
    int32_t ListId() const { return listId_; }
    ChartView* PreviousView() const { return previous_; }
    ChartView* NextView() const { return next_; }
    // Exists exactly while the view is enabled.
    ViewRenderState* RenderState() const { return renderState_.get(); }
    // The pictures of the overlay layers kept between paints (made on first use, freed when rendering is switched
    // off). UI thread only.
    OverlayPaintCache& OverlayPaint();

    // Marks the view for repainting and rendering, and counts the request (see RedrawRequests). Used by the
    // setters and redraw requests with the view mutex held.
    void MarkForRedraw();
    // How many redraw requests the view has had: a request that arrives while the view is being rendered is seen
    // by the render thread after the render even if the render has just cleared the dirty flag.
    uint64_t RedrawRequests() const { return redrawRequests_.load(); }

    // Guarded by the view mutex once the view is enabled.
    ViewTransform transform;
    // Drawn into the chart image by the render thread, in order; a view with raster layers is also rendered again
    // on its refresh interval.
    LayerList rasterLayers{this};
    // Drawn over the image at every paint, in order.
    LayerList overlayLayers{this};
    // Milliseconds between periodic renders of a view with raster layers; 0 or less: none.
    std::atomic<int32_t> refreshInterval{0};
    bool showOutlines = false;
    bool outlineOption = false;
    bool showNorthArrow = false;
    MillimetrePoint northArrowPosition;
    bool showScaleBar = false;
    MillimetrePoint scaleBarPosition;
    // The chart image must be rendered again.
    std::atomic<bool> dirty{false};
    // The UI must paint the view again: a new image is ready, or the transform changed.
    std::atomic<bool> repaint{false};
    bool showWebMaps = false;
    bool webMapUnderlay = false;

private:
    friend struct ViewListAccess;

    int32_t listId_ = 0;
    ChartView* previous_ = nullptr;
    ChartView* next_ = nullptr;
    std::atomic<bool> enabled_{false};
    std::unique_ptr<ViewRenderState> renderState_;
    std::unique_ptr<OverlayPaintCache> overlayPaint_;
    std::atomic<uint64_t> redrawRequests_{0};
};

// The mutex that guards the views' transforms and flags and the hand-over of their images.
std::mutex& ViewMutex();

// The engine's list of enabled views, in the order they joined it. Walk it with NextView.
ChartView* FirstListedView();
int32_t ListedViewCount();

// The main chart view: one process-wide view, disabled and 0 × 0 until the application sets it up.
ChartView& MainChartView();

// Setters of the main chart view; each changes the transform (base/ViewTransform.h) under the wake protocol.
// Nothing happens (no change, no wake) when the size equals the current one.
void SetMainViewSize(int32_t width, int32_t height);
// Scale × factor about the viewport centre; ignored when the factor ≤ 0 or the new scale leaves [1e-6, 100].
void SetMainViewScale(double factor);
// Scale × factor keeping the point fixed on the screen; (x, y) is a screen point when screenPoint is set,
// otherwise a world point.
void ZoomMainViewAt(double factor, double x, double y, bool screenPoint);
// The world point under the screen point becomes the rotation centre; then the rotation (hundredths of a degree).
void RotateMainView(int32_t rotation, double x, double y);
// Puts the world point at the centre of any view.
void CenterViewOn(ChartView& view, double worldX, double worldY);
void FitMainViewToRect(const DoubleRect& world, double margin);
// Zooms until the display scale is 1:denominator (within 1e-10, at most 16 corrections); nothing for a
// denominator below 100 or above 1e8.
void SetMainViewDisplayScale(double denominator);
// New world limits, each clamped to the half world width.
void SetMainViewWorldRect(double minX, double minY, double maxX, double maxY);
// Moves the picture by (dx, dy) pixels.
void PanMainView(double dx, double dy);

// What RequestViewRedraw does besides marking a view: reset the image of a view to the no-data colour, so that
// nothing stale stays visible until the next render (only for an enabled view).
struct ViewRedrawRequest {
    bool clearImage = false;
    ChartView* view = nullptr;
};
// Marks the view (when not null and enabled) for repaint and rendering and wakes the render thread (also when the
// view is null). Callable from any thread.
void RequestViewRedraw(const ViewRedrawRequest& request, ChartView* view);

// True when the view is enabled and the image the UI would paint for it now is a finished render of its current
// transform, not the old picture moved or scaled while the new one is drawn. Takes the view mutex.
bool ViewShowsFinishedImage(ChartView& view);

// Called on the render thread each time a render has handed a view's finished image over (the view is no longer
// dirty and marked for repaint), so that the UI can show it without waiting for its next timer step. Null for none
// (the default). The hook must be callable from the render thread; it may be changed from any thread.
using ViewImageReadyHook = void (*)();
void SetViewImageReadyHook(ViewImageReadyHook hook);
void NotifyViewImageReady();

}  // namespace Velkor

/*
 * Keeps the list of enabled chart views and applies transform changes so that the render thread
 * sees whole states. List changes go through ChangeViewList, which runs them while the render
 * thread is paused; transform changes and redraw requests go through ChangeViewAndWake, which runs
 * them under the view mutex, marks an enabled view and wakes the thread. Without a render thread
 * in threaded mode, both simply run the change on the caller. Enabling a view builds its render
 * state before the view joins the list, and disabling takes it off the list before that state is
 * freed.
 */
#include "render/ChartView.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <utility>

#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "chart/EngineServices.h"
#include "render/ChartEngine.h"
#include "render/OverlayPaintCache.h"
#include "render/RenderThread.h"
#include "render/ViewRenderState.h"

namespace Velkor {

// The intrusive list of enabled views; changed only on the UI thread, with the render thread paused.
struct ViewListAccess {
    // Raw pointers without ownership: the links live inside the views, so a view must leave the
    // list before it is destroyed.
    ChartView* head = nullptr;
    ChartView* tail = nullptr;
    int32_t count = 0;
    int32_t lastId = 10000;  // ids are never reused

    void Append(ChartView& view)
    {
        view.previous_ = tail;
        view.next_ = nullptr;
        if (tail != nullptr) {
            tail->next_ = &view;
        } else {
            head = &view;
        }
        tail = &view;
        ++count;
        view.listId_ = ++lastId;
    }

    // The view must be in the list, because count drops unconditionally. Its own links are cleared
    // last, after both neighbours have been joined through them.
    void Remove(ChartView& view)
    {
        if (view.previous_ != nullptr) {
            view.previous_->next_ = view.next_;
        } else if (head == &view) {
            head = view.next_;
        }
        if (view.next_ != nullptr) {
            view.next_->previous_ = view.previous_;
        } else if (tail == &view) {
            tail = view.previous_;
        }
        view.previous_ = nullptr;
        view.next_ = nullptr;
        view.listId_ = 0;
        --count;
    }

    static void SetEnabled(ChartView& view, bool on) { view.enabled_.store(on); }
    static std::unique_ptr<ViewRenderState>& RenderStateOf(ChartView& view) { return view.renderState_; }
};

namespace {

// Plain data with a constant initialiser: usable before and after every other static object.
constinit ViewListAccess viewList;

// Runs a change of the view list with the render thread paused when one runs.
template <typename Change>
void ChangeViewList(Change change)
{
    if (RenderThreadedMode().load() == 1 && RenderThreadExists()) {
        PauseRenderThread();
        WaitRenderThreadPaused();
        change();
        // The mode is read again because it is atomic and may have changed during the pause; the
        // thread is resumed only while it is still 1.
        if (RenderThreadedMode().load() == 1) {
            ResumeRenderThread();
        }
    } else {
        change();
    }
}

// The wake protocol shared by every setter and by RequestViewRedraw.
template <typename Change>
void ChangeViewAndWake(ChartView* view, Change change)
{
    if (RenderThreadedMode().load() == 1 && RenderThreadExists()) {
        {
            std::lock_guard<std::mutex> guard(ViewMutex());
            change();
            // Marked under the same lock as the change, so whoever takes the mutex next finds the
            // new transform and its flags together. A disabled view keeps the change unmarked;
            // enabling it sets dirty anyway.
            if (view != nullptr && view->Enabled()) {
                view->MarkForRedraw();
            }
        }
        // Outside the lock's scope, since the view mutex must not be held while the worker mutex
        // is taken.
        WakeRenderThread();
    } else {
        change();
        if (view != nullptr && view->Enabled()) {
            view->MarkForRedraw();
        }
    }
}

template <typename Change>
void ChangeMainView(Change change)
{
    ChartView& view = MainChartView();
    ChangeViewAndWake(&view, [&] { change(view.transform); });
}

double ClampToWorld(double value)
{
    return std::clamp(value, -kHalfWorldWidth, kHalfWorldWidth);
}

}  // namespace

ChartView::ChartView() = default;

ChartView::~ChartView()
{
    if (Enabled()) {
        EnableViewRendering(false);
    }
}

void ChartView::EnableViewRendering(bool on)
{
    if (on == Enabled()) {
        return;
    }
    InstallChartEngineServices();
    if (on) {
        // If this allocation yields null, the view stays disabled and unlisted, with no flag
        // touched.
        std::unique_ptr<ViewRenderState> state(new (std::nothrow) ViewRenderState(this));
        if (!state) {
            return;
        }
        // The state and the dirty flag are in place before the view is listed, so the render
        // thread finds both the first time it reaches the view.
        renderState_ = std::move(state);
        dirty.store(true);
        repaint.store(false);
        ChangeViewList([this] {
            viewList.Append(*this);
            enabled_.store(true);
        });
        return;
    }

    enabled_.store(false);
    ChangeViewList([this] {
        // Done before Remove clears the view's links, while its neighbours can still be reached
        // from it.
        ForgetRenderCursor(this);
        viewList.Remove(*this);
    });
    // Out of the list the render thread can no longer reach the view; others that reach it by pointer test the
    // enabled flag under the view mutex before they touch the render state.
    std::unique_ptr<ViewRenderState> released;
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        // Only the move happens under the mutex; the state itself is destroyed when the function
        // returns, so nobody waits on the lock while images are freed.
        released = std::move(renderState_);
    }
    overlayPaint_.reset();
}

OverlayPaintCache& ChartView::OverlayPaint()
{
    if (overlayPaint_ == nullptr) {
        overlayPaint_ = std::make_unique<OverlayPaintCache>();
    }
    return *overlayPaint_;
}

void ChartView::MarkForRedraw()
{
    // Counted before dirty is set: a render that clears dirty after this store must see the new count when it
    // ends, so the render thread marks the view dirty again.
    repaint.store(true);
    redrawRequests_.fetch_add(1);
    dirty.store(true);
}

void AddViewOverlay(LayerList& list, std::shared_ptr<TrackingLayer> item)
{
    if (list.owner == nullptr || item == nullptr || list.owner->Enabled()) {
        return;
    }
    list.items.push_back(std::move(item));
}

std::mutex& ViewMutex()
{
    // Allocated once and never deleted, so the mutex stays usable during static destruction.
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

ChartView* FirstListedView()
{
    return viewList.head;
}

int32_t ListedViewCount()
{
    return viewList.count;
}

ChartView& MainChartView()
{
    // Never destroyed: views are torn down by the application before exit, not by static destruction.
    static ChartView* view = new ChartView;
    return *view;
}

void SetMainViewSize(int32_t width, int32_t height)
{
    ChartView& view = MainChartView();
    {
        // This lock must end before ChangeMainView, which may take the same non-recursive mutex
        // and would otherwise deadlock.
        std::lock_guard<std::mutex> guard(ViewMutex());
        if (view.transform.width == width && view.transform.height == height) {
            return;
        }
    }
    ChangeMainView([&](ViewTransform& transform) {
        transform.width = width;
        transform.height = height;
    });
}

void SetMainViewScale(double factor)
{
    ChangeMainView([&](ViewTransform& transform) { transform.SetScale(factor); });
}

void ZoomMainViewAt(double factor, double x, double y, bool screenPoint)
{
    ChangeMainView([&](ViewTransform& transform) {
        double wx = x;
        double wy = y;
        if (screenPoint) {
            // Converted inside the change, with the transform as it stands just before the zoom.
            transform.ScreenToWorld(x, y, wx, wy);
        }
        transform.ZoomAtPoint(factor, wx, wy);
    });
}

void RotateMainView(int32_t rotation, double x, double y)
{
    ChangeMainView([&](ViewTransform& transform) {
        double wx = 0.0;
        double wy = 0.0;
        // The point is looked up before SetRotation, while the transform still matches what is on
        // the screen.
        transform.ScreenToWorld(x, y, wx, wy);
        transform.SetRotationCenter(wx, wy);
        transform.SetRotation(rotation);
    });
}

void CenterViewOn(ChartView& view, double worldX, double worldY)
{
    ChangeViewAndWake(&view, [&] { view.transform.SetCenter(worldX, worldY); });
}

void FitMainViewToRect(const DoubleRect& world, double margin)
{
    ChangeMainView([&](ViewTransform& transform) { transform.FitRect(world, margin); });
}

void SetMainViewDisplayScale(double denominator)
{
    // Written as negated comparisons so that NaN, for which every comparison is false, is rejected
    // too.
    if (!(denominator >= 100.0) || !(denominator <= 1e8)) {
        return;
    }
    const MercatorProjection& projection = ChartSetProjection();
    const float pixelSize = PixelSizeMm();
    ChangeMainView([&](ViewTransform& transform) {
        // The ratio is the zoom factor still missing: at 1:50000 with 1:25000 wanted it is 2. If
        // that step lands on 1:25010, the next factor is 1.0004. When SetScale ignores a factor
        // because the scale would leave its range, the ratio stays put and the step limit ends the
        // loop.
        double ratio = transform.ScaleDenominator(projection, pixelSize) / denominator;
        for (int step = 0; step < 16; ++step) {
            if (ratio > 0.9999999999 && ratio < 1.0000000001) {
                break;
            }
            transform.SetScale(ratio);
            ratio = transform.ScaleDenominator(projection, pixelSize) / denominator;
        }
    });
}

void SetMainViewWorldRect(double minX, double minY, double maxX, double maxY)
{
    ChangeMainView([&](ViewTransform& transform) {
        transform.worldLimits = {ClampToWorld(minX), ClampToWorld(minY), ClampToWorld(maxX), ClampToWorld(maxY)};
        // The current position may lie outside the new limits, so it is corrected in the same
        // locked change.
        transform.KeepInsideWorldLimits();
    });
}

void PanMainView(double dx, double dy)
{
    ChangeMainView([&](ViewTransform& transform) {
        transform.offsetX += dx;
        transform.offsetY += dy;
        // May take back part of the shift when the pan would cross the world limits.
        transform.KeepInsideWorldLimits();
    });
}

void RequestViewRedraw(const ViewRedrawRequest& request, ChartView* view)
{
    ChangeViewAndWake(view, [&] {
        // Only an enabled view has an image to clear.
        ChartView* target = request.view;
        // The view to clear and the view to mark are independent, and either may be null. The test
        // runs under the mutex that disabling takes to move the render state out, so the state
        // cannot vanish before ResetTarget.
        if (request.clearImage && target != nullptr && target->Enabled() && target->RenderState() != nullptr) {
            target->RenderState()->ResetTarget();
        }
    });
}

bool ViewShowsFinishedImage(ChartView& view)
{
    // Held through the comparison, so neither the transform nor the render state can change
    // midway.
    std::lock_guard<std::mutex> guard(ViewMutex());
    const ViewRenderState* state = view.Enabled() ? view.RenderState() : nullptr;
    return state != nullptr && state->FrontFinishedFor(view.transform);
}

namespace {

std::atomic<ViewImageReadyHook> viewImageReadyHook{nullptr};

}  // namespace

void SetViewImageReadyHook(ViewImageReadyHook hook)
{
    viewImageReadyHook.store(hook);
}

void NotifyViewImageReady()
{
    // Loaded once, so the null test and the call use the same pointer even if the hook is replaced
    // in between. A replaced hook can therefore still be running just after SetViewImageReadyHook
    // returns.
    if (const ViewImageReadyHook hook = viewImageReadyHook.load()) {
        hook();
    }
}

}  // namespace Velkor

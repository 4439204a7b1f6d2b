// The input side of the root pack: mouse and touch dispatch, the press state, the timer step and the delayed calls.
#include <limits>
#include <utility>

#include "base/Clock.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

constexpr int64_t kHighlightDelayMs = 200;
constexpr uint64_t kNanosecondsPerMillisecond = 1000000;

// Clamps before casting: a delta of 40000 becomes 32767, where a bare cast would wrap to -25536
// and turn the scroll round.
short WheelDelta(int32_t delta)
{
    if (delta > std::numeric_limits<short>::max()) {
        return std::numeric_limits<short>::max();
    }
    if (delta < std::numeric_limits<short>::min()) {
        return std::numeric_limits<short>::min();
    }
    return static_cast<short>(delta);
}

}  // namespace

uint64_t uiNowNanoseconds()
{
    return CurrentClock().MonotonicNanoseconds();
}

uint64_t uiElapsedNanoseconds(uint64_t now, uint64_t since)
{
    return now > since ? now - since : 0;
}

namespace uiHit {
bool MouseDown(uiView* view)
{
    return view->WantsMouseDown();
}
bool MouseUp(uiView* view)
{
    return view->WantsMouseUp();
}
bool MouseMove(uiView* view)
{
    return view->WantsMouseMove();
}
bool Wheel(uiView* view)
{
    return view->WantsWheel();
}
bool RightDown(uiView* view)
{
    return view->WantsRightDown();
}
bool RightUp(uiView* view)
{
    return view->WantsRightUp();
}
bool Tap(uiView* view)
{
    return view->WantsTap();
}
bool DoubleTap(uiView* view)
{
    return view->WantsDoubleTap();
}
bool LongPress(uiView* view)
{
    return view->WantsLongPress();
}
bool TwoFingerTap(uiView* view)
{
    return view->WantsTwoFingerTap();
}
bool Touches(uiView* view)
{
    return view->WantsTouches();
}
bool VerticalDrag(uiView* view)
{
    const uiDragMode mode = view->DragMode();
    return mode == uiDragMode::Vertical || mode == uiDragMode::Any;
}
bool HorizontalDrag(uiView* view)
{
    const uiDragMode mode = view->DragMode();
    return mode == uiDragMode::Horizontal || mode == uiDragMode::Any;
}
bool AnyDrag(uiView* view)
{
    return view->DragMode() != uiDragMode::None;
}
bool ScalingPinch(uiView* view)
{
    const uiPinchMode mode = view->PinchMode();
    return mode == uiPinchMode::Scale || mode == uiPinchMode::Both;
}
bool RotatingPinch(uiView* view)
{
    const uiPinchMode mode = view->PinchMode();
    return mode == uiPinchMode::Rotate || mode == uiPinchMode::Both;
}
bool AnyPinch(uiView* view)
{
    return view->PinchMode() != uiPinchMode::None;
}
}  // namespace uiHit

uiView* uiRootPack::HitAt(const uiPoint& point, bool (*predicate)(uiView*))
{
    return HitTest(point.x, point.y, predicate);
}

// The first point sets the candidate and each later one must hit the same view; one finger on a
// button and another beside it give null.
uiView* uiRootPack::CommonHit(const uiTouchMap& points, bool (*predicate)(uiView*))
{
    uiView* common = nullptr;
    for (const auto& [id, point] : points) {
        uiView* hit = HitAt(point, predicate);
        if (hit == nullptr || (common != nullptr && hit != common)) {
            return nullptr;
        }
        common = hit;
    }
    return common;
}

bool uiRootPack::GetPointer(uiPoint& out) const
{
    if (touchMode) {
        const uiPoint* latest = nullptr;
        for (const auto& [id, point] : touches) {
            if (latest == nullptr || point.time > latest->time) {
                latest = &point;
            }
        }
        if (latest == nullptr) {
            return false;
        }
        out = *latest;
        return true;
    }
    // Moves, wheel steps and right clicks leave the phase alone, so after the first left press or
    // release this keeps reporting the latest position.
    if (mouse.phase == kMouseUp || mouse.phase == kMouseDown) {
        out = mouse;
        return true;
    }
    return false;
}

bool uiRootPack::IsPointerDown() const
{
    return touchMode ? !touches.empty() : mouse.phase == kMouseDown;
}

bool uiRootPack::IsSinglePointerDown() const
{
    return touchMode ? touches.size() == 1 : mouse.phase == kMouseDown;
}

bool uiRootPack::UpdatePressTarget(uiView* view)
{
    if (pressTarget != nullptr && (pressState == uiPressState::Dragging || pressState == uiPressState::Pinching)) {
        return false;
    }
    uiView* target = nullptr;
    uiPressState state = uiPressState::None;
    if (view != nullptr) {
        target = view;
        state = uiPressState::Pressed;
    } else if (touchMode) {
        if (uiView* over = CommonHit(touches, uiHit::Tap)) {
            target = over;
            // Only the view the tap recogniser holds shows as pressed; fingers over another
            // tappable view give Hover. Sliding off and back on restores Pressed as long as the
            // recogniser still holds the view.
            state = over == tapRecognizer.target ? uiPressState::Pressed : uiPressState::Hover;
        }
    } else if (uiView* over = HitAt(mouse, uiHit::Tap)) {
        target = over;
        state = over == tapRecognizer.target && mouse.phase == kMouseDown ? uiPressState::Pressed : uiPressState::Hover;
    }
    // Returning here leaves pressTime alone, so repeated moves over the same view do not restart
    // the 200 ms wait for the highlight.
    if (target == pressTarget && state == pressState) {
        return false;
    }
    pressTarget = target;
    pressState = state;
    highlight = false;
    pressTime = uiNowMilliseconds();
    return true;
}

void uiRootPack::OnMouse(const uiMouseEvent& event)
{
    const float x = event.x;
    const float y = event.y;
    const int64_t now = uiNowMilliseconds();
    switch (event.action) {
    case uiMouseAction::LeftDown: {
        // The sample is replaced before any hit test, as the hit tests below read it from the
        // pack. Popups close next, so the press goes to what lies there once they are gone.
        mouse = uiPoint{x, y, kMouseDown, now};
        touchMode = false;
        CloseOnOutsideClick(x, y);
        // The view is passed in because tapRecognizer.Begin has not run yet; with null the state
        // would be worked out from the recogniser's previous target.
        if (UpdatePressTarget(HitAt(mouse, uiHit::Tap))) {
            repaint = true;
        }
        if (uiView* view = HitAt(mouse, uiHit::MouseDown)) {
            view->OnMouseDown(view, x, y);
        }
        tapRecognizer.Begin(*this);
        doubleTapRecognizer.Begin(*this);
        longPressRecognizer.Begin(*this);
        dragRecognizer.Begin(*this);
        twoFingerTapRecognizer.Clear();
        pinchRecognizer.Reset(*this);
        break;
    }
    case uiMouseAction::LeftUp: {
        mouse = uiPoint{x, y, kMouseUp, now};
        touchMode = false;
        if (uiView* view = HitAt(mouse, uiHit::MouseUp)) {
            view->OnMouseUp(view, x, y);
        }
        // The recognisers finish before CancelGesture clears the press state. The hover is looked
        // up last, because UpdatePressTarget does nothing while a drag or pinch runs.
        tapRecognizer.End(*this);
        doubleTapRecognizer.End(*this);
        longPressRecognizer.Clear();
        dragRecognizer.Reset(*this);
        CancelGesture(nullptr);
        if (UpdatePressTarget(nullptr)) {
            repaint = true;
        }
        break;
    }
    case uiMouseAction::Move: {
        // Only position and time change: the phase must survive, since IsPointerDown tells from it
        // whether the button is held during the move.
        mouse.x = x;
        mouse.y = y;
        mouse.time = now;
        touchMode = false;
        if (uiView* view = HitAt(mouse, uiHit::MouseMove)) {
            view->OnMouseMove(view, x, y);
        }
        dragRecognizer.Move(*this);
        if (UpdatePressTarget(nullptr)) {
            repaint = true;
        }
        break;
    }
    case uiMouseAction::Wheel: {
        mouse.x = x;
        mouse.y = y;
        mouse.time = now;
        touchMode = false;
        if (uiView* view = HitAt(mouse, uiHit::Wheel)) {
            view->OnWheel(view, x, y, WheelDelta(event.wheelDelta));
        }
        if (UpdatePressTarget(nullptr)) {
            repaint = true;
        }
        break;
    }
    case uiMouseAction::RightDown: {
        mouse.x = x;
        mouse.y = y;
        mouse.time = now;
        touchMode = false;
        CloseOnOutsideClick(x, y);
        if (uiView* view = HitAt(mouse, uiHit::RightDown)) {
            view->OnRightDown(view, x, y);
        }
        break;
    }
    case uiMouseAction::RightUp: {
        mouse.x = x;
        mouse.y = y;
        mouse.time = now;
        if (uiView* view = HitAt(mouse, uiHit::RightUp)) {
            view->OnRightUp(view, x, y);
        }
        break;
    }
    }
}

void uiRootPack::OnTouch(unsigned phase, const uiTouchMap& changed, const uiTouchMap& all)
{
    const bool fingersWereDown = !touches.empty();
    touches = all;
    touchMode = true;

    if (phase == kTouchDown) {
        if (all.size() == 1) {
            const uiPoint& point = all.begin()->second;
            CloseOnOutsideClick(point.x, point.y);
        }
        if (UpdatePressTarget(CommonHit(touches, uiHit::Tap))) {
            repaint = true;
        }
    }

    // A lifting finger is still in the map here, so the view also hears of the last release.
    // Fingers over different views reach none of them.
    if (uiView* view = CommonHit(touches, uiHit::Touches)) {
        view->OnTouches(view, phase, changed, all);
    }

    switch (phase) {
    case kTouchDown: {
        tapRecognizer.Clear();
        // A finger that joins others drops the tap, double tap, long press and drag. Two fingers
        // landing in one input count as a fresh touch, but the size test below keeps the drag from
        // being armed.
        if (fingersWereDown) {
            doubleTapRecognizer.Clear();
            longPressRecognizer.Clear();
            dragRecognizer.Reset(*this);
        } else {
            tapRecognizer.Begin(*this);
            doubleTapRecognizer.Begin(*this);
            longPressRecognizer.Begin(*this);
            dragRecognizer.Reset(*this);
            uiPoint point;
            if (touches.size() == 1 && GetPointer(point)) {
                dragRecognizer.Arm(*this, point);
            }
        }
        twoFingerTapRecognizer.Arm(*this);
        // A pinch needs exactly two fingers: the first finger only resets, the second lets Arm
        // take both down samples, and a third ends a running pinch.
        if (touches.size() != 2) {
            pinchRecognizer.Reset(*this);
        }
        pinchRecognizer.Arm(*this);
        // Leaves before the common update at the end: after a second finger the cleared tap target
        // would turn the Pressed state set above into Hover.
        return;
    }
    case kTouchMove:
        dragRecognizer.Move(*this);
        pinchRecognizer.Update(*this);
        break;
    case kTouchUp:
        tapRecognizer.End(*this);
        doubleTapRecognizer.End(*this);
        longPressRecognizer.Clear();
        dragRecognizer.Reset(*this);
        twoFingerTapRecognizer.End(*this);
        pinchRecognizer.Reset(*this);
        // Equal sizes mean that no finger stays down. With two down and one lifting the sizes are
        // 1 and 2, and this general cancel is left out.
        if (changed.size() == all.size()) {
            CancelGesture(nullptr);
        }
        // Erased only now, because the recognisers above still see the lifting points; the press
        // target is then worked out from the fingers that remain.
        for (const auto& [id, point] : changed) {
            touches.erase(id);
        }
        break;
    // Clears where kTouchUp calls End, so a cancelled touch is not finished as a tap, while a
    // running drag or pinch still gets its end event.
    case kTouchCancel:
        tapRecognizer.Clear();
        doubleTapRecognizer.Clear();
        longPressRecognizer.Clear();
        dragRecognizer.Reset(*this);
        twoFingerTapRecognizer.Clear();
        pinchRecognizer.Reset(*this);
        CancelGesture(nullptr);
        for (const auto& [id, point] : changed) {
            touches.erase(id);
        }
        break;
    default: return;
    }

    if (UpdatePressTarget(nullptr)) {
        repaint = true;
    }
}

void uiRootPack::OnTimer()
{
    if (stateWord.load() == kRootPackStopped) {
        return;
    }
    RunDueCalls();
    doubleTapRecognizer.Expire(uiNowNanoseconds());
    longPressRecognizer.Step(*this);
    uiView::DispatchTick(&rootGroup);
    toast.ApplyPending(this);
    // The flag makes this fire once per press; otherwise each 10 ms step would ask for a repaint.
    // UpdatePressTarget clears it when the press changes.
    if (pressState == uiPressState::Pressed && !highlight && uiNowMilliseconds() - pressTime >= kHighlightDelayMs) {
        highlight = true;
        repaint = true;
    }
}

void uiRootPack::RunLater(std::function<void()> callback)
{
    std::lock_guard<std::mutex> lock(delayedMutex_);
    delayedCalls_.push_back(DelayedCall{uiNowNanoseconds(), kRunLaterDelayMs, std::move(callback)});
    // Set under the lock, which RunDueCalls also holds while clearing it, so a clear cannot hide a
    // call that was just added.
    delayedPending_.store(true, std::memory_order_release);
}

void uiRootPack::RunDueCalls()
{
    if (!delayedPending_.load(std::memory_order_acquire)) {
        return;
    }
    std::vector<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> lock(delayedMutex_);
        const uint64_t now = uiNowNanoseconds();
        std::vector<DelayedCall> waiting;
        for (DelayedCall& call : delayedCalls_) {
            // Whole milliseconds, rounded down: 1999.9 ms counts as 1999 and waits for a later
            // step. Due and waiting calls both keep their queue order.
            const uint64_t elapsedMs = uiElapsedNanoseconds(now, call.start) / kNanosecondsPerMillisecond;
            if (call.delay <= 0 || elapsedMs >= static_cast<uint64_t>(call.delay)) {
                due.push_back(std::move(call.callback));
            } else {
                waiting.push_back(std::move(call));
            }
        }
        delayedCalls_.swap(waiting);
        if (delayedCalls_.empty()) {
            delayedPending_.store(false, std::memory_order_release);
        }
    }
    // The mutex is not recursive, so running callbacks under it would hang one that calls
    // RunLater. A call queued here waits its own full delay from now.
    for (std::function<void()>& callback : due) {
        if (callback) {
            callback();
        }
    }
}

bool uiRootPack::StartDrag(uiView* view)
{
    uiPoint at;
    if (view == nullptr || !GetPointer(at)) {
        return false;
    }
    // A gesture still running gets its end event before the drag data is overwritten, so its
    // handler sees its own samples.
    CancelGesture(nullptr);
    const int64_t now = uiNowMilliseconds();
    pressState = uiPressState::Dragging;
    drag.start = at;
    drag.previous = at;
    drag.current = at;
    pressTarget = view;
    pressTime = now;
    highlight = false;
    // The press state and samples are complete before the start event, so the handler may itself
    // cancel the drag. Start, previous and current are equal, which means no movement yet.
    DragVelocity::Track(drag, uiVelocityStep::Begin, now);
    if (view->OnDrag) {
        view->OnDrag(view, 0, drag);
    }
    repaint = true;
    return true;
}

void uiRootPack::ForgetView(const uiView* view)
{
    if (view == nullptr) {
        return;
    }
    if (tapRecognizer.target == view) {
        tapRecognizer.Clear();
    }
    if (doubleTapRecognizer.target == view) {
        doubleTapRecognizer.Clear();
    }
    if (longPressRecognizer.target == view) {
        longPressRecognizer.Clear();
    }
    if (twoFingerTapRecognizer.target == view) {
        twoFingerTapRecognizer.Clear();
    }
}

bool uiRootPack::TakePressedLook(uiView* view)
{
    if (view == nullptr) {
        return false;
    }
    // A tap of 80 ms ends before the highlight is set, so this flag is what gives it one pressed
    // frame; the repaint then draws the view without it.
    if (view->tapped) {
        view->tapped = false;
        repaint = true;
        return true;
    }
    return pressTarget == view && pressState == uiPressState::Pressed && highlight;
}

bool uiRootPack::ShowsHoverLook(const uiView* view) const
{
    // Fingers also produce the Hover state in UpdatePressTarget, so touch mode is excluded here.
    return view != nullptr && pressTarget == view && pressState == uiPressState::Hover && !touchMode;
}

}  // namespace Velkor

// The pack of the main window: the root of everything drawn over the chart. It turns raw pointer input into handler
// calls (plain mouse events go to the topmost view that wants them; six gesture recognisers share one press state
// that also drives the pressed and hover looks), runs the window's 10 ms timer step, keeps the window's display
// scale and repaint flag, the language of the text table, a key callback, a queue of delayed calls that any thread
// may fill, and the popup stack: forms shown over a full-window mask (ShowForm, CloseTopForm) and modeless popups
// closed by a press outside them.
//
// Only the main window constructs and destroys a root pack; headless callers (tests, tools) may make one, drive it
// with the input operations below and draw it into any canvas. Everything runs on the UI thread except RunLater.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ui/uiDragRecognizer.h"
#include "ui/uiInputEvents.h"
#include "ui/uiPack.h"
#include "ui/uiPinchRecognizer.h"
#include "ui/uiTapRecognizers.h"
#include "ui/uiToast.h"
#include "ui/uiTypes.h"

namespace Velkor {

// What a press is doing.
enum class uiPressState : int32_t {
    // Nothing pressed or hovered.
    None = 0,
    // The pointer is over a view that wants taps without pressing it.
    Hover = 1,
    // Pressed on the view that will receive the tap.
    Pressed = 2,
    // A drag runs on the press target.
    Dragging = 3,
    // A pinch runs on the press target.
    Pinching = 4,
};

// The hit-test predicates of the input dispatch: the Wants operations of the views, and the drag and pinch modes a
// gesture looks for.
namespace uiHit {
bool MouseDown(uiView* view);
bool MouseUp(uiView* view);
bool MouseMove(uiView* view);
bool Wheel(uiView* view);
bool RightDown(uiView* view);
bool RightUp(uiView* view);
bool Tap(uiView* view);
bool DoubleTap(uiView* view);
bool LongPress(uiView* view);
bool TwoFingerTap(uiView* view);
bool Touches(uiView* view);
// Drag mode vertical or any.
bool VerticalDrag(uiView* view);
// Drag mode horizontal or any.
bool HorizontalDrag(uiView* view);
bool AnyDrag(uiView* view);
// Pinch mode scale or both.
bool ScalingPinch(uiView* view);
// Pinch mode rotate or both.
bool RotatingPinch(uiView* view);
bool AnyPinch(uiView* view);
}  // namespace uiHit

// The touch phases OnTouch takes.
constexpr unsigned kTouchDown = 1;
constexpr unsigned kTouchMove = 2;
constexpr unsigned kTouchUp = 3;
constexpr unsigned kTouchCancel = 4;
// The phases of the mouse sample: 0 no press or release yet, 5 left button up, 6 left button down.
constexpr int32_t kMouseNoSample = 0;
constexpr int32_t kMouseUp = 5;
constexpr int32_t kMouseDown = 6;

// How long a delayed call waits, milliseconds.
constexpr int32_t kRunLaterDelayMs = 2000;

// Monotonic nanoseconds of the toolkit clock (base/Clock.h, so tests can fake it): the double-tap, long-press and
// two-finger-tap windows and the delayed calls. Pointer samples, press times and velocity samples use
// uiNowMilliseconds (ui/uiView.h).
uint64_t uiNowNanoseconds();
// Nanoseconds from since to now; 0 when now is not later.
uint64_t uiElapsedNanoseconds(uint64_t now, uint64_t since);

// The root pack's state word once no further timed work may run.
constexpr int32_t kRootPackStopped = 2;

class uiRootPack : public uiPack {
public:
    uiRootPack();
    // Removes every view first (a gesture on them ends), then drops the delayed calls without calling them.
    ~uiRootPack() override;

    // --- Input dispatch (UI thread) ---

    // One mouse event at root pack pixels, as the window forwards it after its own part (capture and focus): the
    // mouse sample takes the position, touch mode ends, the topmost view that wants the event gets it, and the
    // recognisers step. Left down: popups closed by an outside press close, the press target follows, OnMouseDown,
    // then tap, double tap, long press and drag begin. Left up: OnMouseUp, then tap and double tap end, the long
    // press is forgotten and a running drag ends. Move: OnMouseMove, then the drag moves. Wheel: OnWheel with the
    // delta. Right down and up: OnRightDown, OnRightUp.
    void OnMouse(const uiMouseEvent& event);
    // One touch input: changed holds the points of this input, all every point down including them (the window's
    // own map; a lifting point is still in it). Phases kTouchDown, kTouchMove, kTouchUp and kTouchCancel.
    void OnTouch(unsigned phase, const uiTouchMap& changed, const uiTouchMap& all);
    // One step of the 10 ms timer: due delayed calls, double-tap expiry, long press, the views' ticks (the toast steps
    // after them), the highlight.
    void OnTimer();
    // Points the press state at the view (pressed), or, for null, at what the pointer is over; never while a drag or
    // pinch runs. True when target or state changed (the caller then sets repaint).
    bool UpdatePressTarget(uiView* view);
    // Ends the running drag or pinch (only when its target is the view, or any for null) with its end event, and
    // clears the press state.
    void CancelGesture(uiView* view);
    // The current pointer sample: in touch mode the touch point moved last (false with none down); otherwise the
    // mouse sample once the left button was pressed or released.
    bool GetPointer(uiPoint& out) const;
    // A finger touches, or the left button is held.
    bool IsPointerDown() const;
    // What a drag can follow: exactly one finger down in touch mode, the left button held otherwise.
    bool IsSinglePointerDown() const;
    // Starts a drag of the view at the current pointer sample, as if the drag recogniser had chosen it (the press
    // then continues as a normal drag: moves reach the view, the release ends the drag). False, with nothing
    // changed, for null or without a pointer sample.
    bool StartDrag(uiView* view);
    // The topmost view under the window point that the predicate accepts.
    uiView* HitAt(const uiPoint& point, bool (*predicate)(uiView*));
    // The view that every point of the map hits with the predicate, or null (also for an empty map).
    uiView* CommonHit(const uiTouchMap& points, bool (*predicate)(uiView*));
    // Clears every recogniser's hold on the view, which is leaving the tree.
    void ForgetView(const uiView* view);

    // --- Looks that views draw from the press state ---

    // True when the view draws its pressed look: its tapped flag was set (the flag is cleared and a repaint asked for,
    // so a quick tap flashes once), or it is pressed and the press has lasted 200 ms.
    bool TakePressedLook(uiView* view);
    // True when the view draws its hover look: the mouse is over it without pressing.
    bool ShowsHoverLook(const uiView* view) const;

    // --- Delayed calls (any thread) ---

    // Queues the callback; it runs on the UI thread in the first OnTimer at least 2000 ms later. Callbacks run after
    // the queue's lock is released, so a callback may queue another.
    void RunLater(std::function<void()> callback);

    // --- Popups ---

    // Shows the form over a new mask that covers the window and swallows all input over it; the topmost mask paints
    // the colour (0xAABBGGRR; 0 paints nothing). With closeOnMaskTap a tap on the mask closes the form. Returns the
    // mask, or null when the mask or the form cannot be added (the form then stays the caller's).
    uiGroup* ShowForm(uiView* form, uint32_t maskColour, bool closeOnMaskTap);
    // Removes the topmost mask with its form and every root child added after it (not the toast), those in
    // ascending id order first. False when no popup is shown, the topmost mask is gone or a removal fails. A popup
    // that a closing form shows while it is destroyed becomes the new top of the stack.
    bool CloseTopForm();
    // Closes a modeless popup (a root child whose style sets VELKOR_MODALESS) and every root child above it except
    // the toast. False for an unknown id, a view that is not modeless or not a child of the root group, or a failed
    // removal.
    bool CloseFormAndAbove(uiViewId id);
    // Closes, from the top down, the modeless popups that close on an outside click and do not contain the point;
    // the first root child that is not such a popup (masks and the toast are passed over) ends the walk.
    void CloseOnOutsideClick(float x, float y);
    // Lets only the topmost mask paint its colour.
    void UpdateMaskDrawing();

    // Set by any code that changed what is drawn; the main window's timer clears it and repaints.
    bool repaint = false;
    // Millimetres per pixel; a window that sets none (a dialog's) draws at the default.
    static constexpr float kDefaultDisplayScale = 0.2f;
    float displayScale = kDefaultDisplayScale;
    // The latest pointer input came from touch.
    bool touchMode = false;
    // The mouse sample: x and y -32767 before any mouse input.
    uiPoint mouse;
    // Every touch point down.
    uiTouchMap touches;
    uiPressState pressState = uiPressState::None;
    // The view the press state refers to.
    uiView* pressTarget = nullptr;
    // Toolkit-clock milliseconds of the last press state change, 0 when cleared.
    int64_t pressTime = 0;
    // Set once the press has stayed in state Pressed for 200 ms.
    bool highlight = false;
    uiDragData drag;
    uiPinchData pinch;
    TapRecognizer tapRecognizer;
    DoubleTapRecognizer doubleTapRecognizer;
    LongPressRecognizer longPressRecognizer;
    DragRecognizer dragRecognizer;
    TwoFingerTapRecognizer twoFingerTapRecognizer;
    PinchRecognizer pinchRecognizer;
    // The language code of the text table.
    std::string language;
    // Offered every key-down (virtual-key code); true consumes the key.
    std::function<bool(unsigned)> OnKey;
    // The id of the next popup mask.
    uiViewId popupCounter = kFirstMaskId;
    // The toast mailbox that ShowToast and HideToast post into from any thread; OnTimer applies it after the tick
    // handlers. It is never placed in the view tree.
    uiToast toast{this};
    // The state word: kRootPackStopped, stored by the application core at shutdown, ends the timed work (OnTimer
    // does nothing from then on). Stored on the UI thread, read by any.
    std::atomic<int32_t> stateWord{0};

private:
    struct DelayedCall {
        uint64_t start = 0;
        int32_t delay = kRunLaterDelayMs;
        std::function<void()> callback;
    };
    void RunDueCalls();

    // Guards delayedCalls_; delayedPending_ is set while the list may hold entries, so an idle timer step takes no
    // lock.
    std::mutex delayedMutex_;
    std::vector<DelayedCall> delayedCalls_;
    std::atomic<bool> delayedPending_{false};
};

}  // namespace Velkor

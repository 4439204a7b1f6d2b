// Helpers of the input tests: a clock whose two time bases can move apart, a window host driven by scripted mouse and
// touch events, and views that log the gestures they receive.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "ui/uiWindowHost.h"

namespace Velkor::TestSupport {

// A fake clock whose millisecond tick and monotonic nanoseconds normally move together but can be moved apart; safe
// to read from any thread.
class SplitClock : public Clock {
public:
    int64_t CalendarSeconds() override { return 1700000000 + static_cast<int64_t>(ticks_.load() / 1000); }
    uint64_t TickMilliseconds() override { return ticks_.load(); }
    uint64_t MonotonicNanoseconds() override { return nanos_.load(); }

    // The monotonic time moves first: a reader that sees the new tick then sees the new monotonic time too.
    void Advance(uint64_t milliseconds)
    {
        nanos_ += milliseconds * 1000000;
        ticks_ += milliseconds;
    }
    void AdvanceTicksOnly(uint64_t milliseconds) { ticks_ += milliseconds; }
    void AdvanceMonotonicOnly(uint64_t milliseconds) { nanos_ += milliseconds * 1000000; }

private:
    std::atomic<uint64_t> ticks_{7000000};
    std::atomic<uint64_t> nanos_{9000000000000};
};

// Window services that count paint requests and, once logging is on, note capture and focus in the log they share
// with the views.
class RecordingServices : public uiWindowServices {
public:
    explicit RecordingServices(std::vector<std::string>& log) : log_(log) {}
    void CaptureMouse() override { Note("capture"); }
    void ReleaseMouse() override { Note("release"); }
    void TakeFocus() override { Note("focus"); }
    void Invalidate() override { ++invalidations; }

    bool logging = false;
    int invalidations = 0;

private:
    void Note(const char* what)
    {
        if (logging) {
            log_.push_back(what);
        }
    }

    std::vector<std::string>& log_;
};

// The events a GestureView listens to.
enum Listen : unsigned {
    kTaps = 1,
    kDoubleTaps = 2,
    kLongPresses = 4,
    kDrags = 8,
    kPinches = 16,
    kTwoFingerTaps = 32,
    kMouse = 64,
    kTouches = 128,
};

// A view with a fixed rectangle that logs "<event> <name>" for the events it listens to and keeps the data of its
// drags and pinches. Its drag and pinch modes are settable.
class GestureView : public uiView {
public:
    GestureView(std::vector<std::string>& log, std::string name, unsigned events) : log_(log), name_(std::move(name))
    {
        if (events & kTaps) {
            OnTap = [this](uiView*, float x, float y) { Note("tap", x, y); };
        }
        if (events & kDoubleTaps) {
            OnDoubleTap = [this](uiView*, float x, float y) { Note("doubletap", x, y); };
        }
        if (events & kLongPresses) {
            OnLongPress = [this](uiView*, float x, float y) { Note("longpress", x, y); };
        }
        if (events & kDrags) {
            OnDrag = [this](uiView*, unsigned phase, const uiDragData& data) {
                log_.push_back("drag" + std::to_string(phase) + " " + name_);
                drags.push_back(data);
            };
        }
        if (events & kPinches) {
            OnPinch = [this](uiView*, unsigned phase, const uiPinchData& data) {
                log_.push_back("pinch" + std::to_string(phase) + " " + name_);
                pinches.push_back(data);
            };
        }
        if (events & kTwoFingerTaps) {
            OnTwoFingerTap = [this](uiView*, const uiPoint* points) {
                log_.push_back("twofingertap " + name_);
                twoFingers.push_back(points[0]);
                twoFingers.push_back(points[1]);
            };
        }
        if (events & kMouse) {
            OnMouseDown = [this](uiView*, float x, float y) { Note("mousedown", x, y); };
            OnMouseUp = [this](uiView*, float x, float y) { Note("mouseup", x, y); };
            OnMouseMove = [this](uiView*, float x, float y) { Note("mousemove", x, y); };
            OnRightDown = [this](uiView*, float x, float y) { Note("rightdown", x, y); };
            OnRightUp = [this](uiView*, float x, float y) { Note("rightup", x, y); };
            OnWheel = [this](uiView*, float x, float y, short delta) {
                Note("wheel", x, y);
                wheelDeltas.push_back(delta);
            };
        }
        if (events & kTouches) {
            OnTouches = [this](uiView*, unsigned phase, const uiTouchMap& changed, const uiTouchMap& all) {
                log_.push_back("touches" + std::to_string(phase) + " " + name_);
                touchCounts.emplace_back(changed.size(), all.size());
            };
        }
    }

    uiDragMode DragMode() const override
    {
        return uiView::DragMode() == uiDragMode::None ? uiDragMode::None : dragMode;
    }
    uiPinchMode PinchMode() const override
    {
        return uiView::PinchMode() == uiPinchMode::None ? uiPinchMode::None : pinchMode;
    }

    uiDragMode dragMode = uiDragMode::Any;
    uiPinchMode pinchMode = uiPinchMode::Both;
    std::vector<uiDragData> drags;
    std::vector<uiPinchData> pinches;
    std::vector<uiPoint> twoFingers;
    std::vector<short> wheelDeltas;
    std::vector<std::pair<size_t, size_t>> touchCounts;
    // Where the last logged pointer event was.
    float lastX = 0;
    float lastY = 0;

private:
    void Note(const char* event, float x, float y)
    {
        log_.push_back(std::string(event) + " " + name_);
        lastX = x;
        lastY = y;
    }

    std::vector<std::string>& log_;
    std::string name_;
};

// A 400 × 300 pixel window host at 0.2 mm per pixel (5 pixels to the millimetre) on a split clock, driven by
// scripted events. Waiting steps the 10 ms timer.
struct InputFixture {
    static constexpr float kPixelsPerMm = 5.0f;

    InputFixture() { host.Resize(400, 300); }

    GestureView* AddView(float left, float top, float width, float height, const std::string& name, unsigned events)
    {
        auto* view = new GestureView(log, name, events);
        view->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(left)));
        view->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(top)));
        view->SetWidth(uiDimension::Fixed(uiLength::Px(width)));
        view->SetHeight(uiDimension::Fixed(uiLength::Px(height)));
        if (!root.AddToRoot(view)) {
            delete view;
            return nullptr;
        }
        root.Layout();
        return view;
    }

    void Mouse(uiMouseAction action, float x, float y, bool fromTouch = false)
    {
        uiMouseEvent event;
        event.action = action;
        event.x = x;
        event.y = y;
        event.fromTouch = fromTouch;
        host.Mouse(event);
    }
    void Press(float x, float y) { Mouse(uiMouseAction::LeftDown, x, y); }
    void Release(float x, float y) { Mouse(uiMouseAction::LeftUp, x, y); }
    void MoveTo(float x, float y) { Mouse(uiMouseAction::Move, x, y); }

    void Touch(uiTouchAction action, uint64_t id, float x, float y)
    {
        uiTouchEvent event;
        event.action = action;
        event.id = id;
        event.x = x;
        event.y = y;
        host.Touch(event);
    }
    void TouchDown(uint64_t id, float x, float y) { Touch(uiTouchAction::Down, id, x, y); }
    void TouchMove(uint64_t id, float x, float y) { Touch(uiTouchAction::Move, id, x, y); }
    void TouchUp(uint64_t id, float x, float y) { Touch(uiTouchAction::Up, id, x, y); }

    // Lets the time pass in 10 ms timer steps (a last shorter step for the remainder).
    void Wait(int64_t milliseconds)
    {
        while (milliseconds > 0) {
            const int64_t step = milliseconds < 10 ? milliseconds : 10;
            clock.Advance(static_cast<uint64_t>(step));
            host.Timer();
            milliseconds -= step;
        }
    }

    // The log entries from the given one on.
    std::vector<std::string> LogFrom(size_t first) const
    {
        return std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(first), log.end());
    }

    SplitClock clock;
    ScopedClock scopedClock{clock};
    std::vector<std::string> log;
    RecordingServices services{log};
    uiWindowHost host{&services};
    uiRootPack& root = host.root;
};

}  // namespace Velkor::TestSupport

// The toolkit side of the window that hosts the root pack. The platform's window adapter owns one host, translates
// its events into the records of ui/uiInputEvents.h and hands them here; the host does everything else: the mouse
// capture and keyboard focus at the right moments (through uiWindowServices), the window's own map of touch points,
// the mouse events that must not reach the views while touch input is active, the size, the paint of the view tree
// and the timer steps.
//
// Positions arrive in client pixels and reach the root pack divided by the scale factor (client pixels per root
// pack pixel, 1 in the program). UI thread only.
#pragma once

#include <cstdint>

#include "ui/uiInputEvents.h"
#include "ui/uiRootPack.h"

namespace Velkor {

class Canvas;

// What the host needs of the platform window.
class uiWindowServices {
public:
    virtual ~uiWindowServices() = default;
    // Keeps mouse events coming to the window while a button is held outside it.
    virtual void CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
    // Takes the keyboard focus for the window itself: an active native edit control loses it first.
    virtual void TakeFocus() = 0;
    // Asks for a paint.
    virtual void Invalidate() = 0;
};

// Touch points not updated for longer than this (milliseconds) are dropped by the next mouse event.
constexpr int64_t kStaleTouchMs = 4999;

class uiWindowHost {
public:
    // The services are not owned and must outlive the host; null runs without them (tests, tools).
    explicit uiWindowHost(uiWindowServices* services = nullptr);
    uiWindowHost(const uiWindowHost&) = delete;
    uiWindowHost& operator=(const uiWindowHost&) = delete;

    // One mouse event. Events made from touch or pen, and any event while touch input is active, reach no view: they
    // only drop touch points not updated for longer than kStaleTouchMs (ending the gestures they were part of).
    // Otherwise: a left press captures the mouse and takes the focus before the views see it, a release frees the
    // capture, the wheel takes the focus after its dispatch, a right press takes focus and capture.
    void Mouse(const uiMouseEvent& event);
    // One touch point report: a press releases a held mouse button, a move to exactly where a moving point already
    // is is ignored, a lifted point leaves the map after the root pack has seen it.
    void Touch(const uiTouchEvent& event);
    // Offers a key-down to the root pack's key callback; true when it consumed the key.
    bool KeyDown(unsigned virtualKey);
    // A new client size: the root group covers it, the pack is laid out and a paint asked for. False, with nothing
    // changed, for less than 1 × 1 pixel.
    bool Resize(int clientWidth, int clientHeight);
    // Draws the view tree over what the window drew already (the chart): the press target follows the pointer, then
    // the root pack draws, scaled by the scale factor. Drawing begins and ends with the window.
    void Paint(Canvas* canvas);
    // The hosting window's 10 ms timer: one root pack timer step.
    void Timer();
    // The main window's 10 ms timer: takes the repaint flag, sets the display scale from the screen's pixel pitch
    // (millimetres; 0.2 when not a positive number) and lays out when it changed, asks for a paint when anything
    // changed and at least once a second, then runs two root pack timer steps.
    void MainTimer(float pixelPitchMm);
    // Drops the touch points not updated for longer than kStaleTouchMs.
    void DropStaleTouches();
    // Touch points are down.
    bool TouchActive() const { return !touchPoints.empty(); }

    uiRootPack root;
    // Client pixels per root pack pixel.
    float scaleFactor = 1.0f;
    // Every touch point down, in root pack pixels, with the time of its last report.
    uiTouchMap touchPoints;
    // The mouse is captured.
    bool mouseCaptured = false;
    // Toolkit-clock milliseconds of the main timer's last paint request.
    int64_t lastInvalidate = 0;

private:
    void Capture();
    void Release();
    void Focus();
    void Invalidate();

    uiWindowServices* services_;
};

}  // namespace Velkor

/*
 * Stands between the platform window and the root pack: input comes in as client pixels, is
 * divided by the scale factor and passed on, while painting applies the same factor the other way.
 * Touch takes precedence over the mouse: as long as the touch map has a point, mouse events serve
 * only to clear out stale ones. The repaint flag on the root pack links the views to MainTimer,
 * which turns it into a paint request.
 */
#include "ui/uiWindowHost.h"

#include <cmath>

#include "render/Canvas.h"

namespace Velkor {

namespace {

constexpr float kDefaultDisplayScale = 0.2f;
// A move closer than this to where a moving point already is counts as none.
constexpr float kSamePosition = 0.000001f;
// The main timer asks for a paint at least this often, milliseconds.
constexpr int64_t kPaintIntervalMs = 1000;

}  // namespace

uiWindowHost::uiWindowHost(uiWindowServices* services) : services_(services) {}

void uiWindowHost::Capture()
{
    // The flag is kept even without services, since Touch relies on it.
    mouseCaptured = true;
    if (services_ != nullptr) {
        services_->CaptureMouse();
    }
}

void uiWindowHost::Release()
{
    mouseCaptured = false;
    if (services_ != nullptr) {
        services_->ReleaseMouse();
    }
}

void uiWindowHost::Focus()
{
    if (services_ != nullptr) {
        services_->TakeFocus();
    }
}

void uiWindowHost::Invalidate()
{
    if (services_ != nullptr) {
        services_->Invalidate();
    }
}

void uiWindowHost::Mouse(const uiMouseEvent& event)
{
    // An event that clears the last stale point is itself still swallowed; the next real mouse
    // event gets through.
    if (event.fromTouch || TouchActive()) {
        DropStaleTouches();
        return;
    }
    // At a scale factor of 2, a click at client (300, 120) reaches the views as (150, 60).
    uiMouseEvent scaled = event;
    scaled.x = event.x / scaleFactor;
    scaled.y = event.y / scaleFactor;
    switch (event.action) {
    case uiMouseAction::LeftDown:
        Capture();
        Focus();
        root.OnMouse(scaled);
        break;
    case uiMouseAction::LeftUp:
    case uiMouseAction::RightUp:
        Release();
        root.OnMouse(scaled);
        break;
    case uiMouseAction::Move: root.OnMouse(scaled); break;
    case uiMouseAction::Wheel:
        root.OnMouse(scaled);
        Focus();
        break;
    case uiMouseAction::RightDown:
        Focus();
        Capture();
        root.OnMouse(scaled);
        break;
    }
}

void uiWindowHost::DropStaleTouches()
{
    const int64_t now = uiNowMilliseconds();
    uiTouchMap stale;
    for (const auto& [id, point] : touchPoints) {
        // A point last updated at 1000 survives at 5999, where exactly 4999 have passed, and is
        // dropped at 6000.
        if (now - point.time > kStaleTouchMs) {
            stale.emplace(id, point);
        }
    }
    if (stale.empty()) {
        return;
    }
    // The root pack hears of them as a cancel, so a drag or pinch they were part of ends.
    root.OnTouch(kTouchCancel, stale, touchPoints);
    // Erased only after the dispatch, so the root pack still finds the cancelled points in the
    // full map.
    for (const auto& [id, point] : stale) {
        touchPoints.erase(id);
    }
}

void uiWindowHost::Touch(const uiTouchEvent& event)
{
    unsigned phase = 0;
    switch (event.action) {
    case uiTouchAction::Down: phase = kTouchDown; break;
    case uiTouchAction::Move: phase = kTouchMove; break;
    case uiTouchAction::Up: phase = kTouchUp; break;
    default: return;
    }
    const uiPoint sample{event.x / scaleFactor, event.y / scaleFactor, static_cast<int32_t>(phase),
                         uiNowMilliseconds()};
    // The stored phase must also be a move, so the first move after a press goes through even at
    // the same spot. A skipped report leaves the stored time unchanged.
    if (phase == kTouchMove) {
        auto known = touchPoints.find(event.id);
        if (known != touchPoints.end() && known->second.phase == static_cast<int32_t>(kTouchMove) &&
            std::fabs(known->second.x - sample.x) <= kSamePosition &&
            std::fabs(known->second.y - sample.y) <= kSamePosition) {
            return;
        }
    }
    touchPoints[event.id] = sample;
    if (mouseCaptured) {
        Release();
    }
    // While touch is active Mouse swallows the button's real release, so a held press is ended
    // here; otherwise the phase would stay down.
    if (root.mouse.phase == kMouseDown) {
        root.mouse.phase = kMouseUp;
    }
    root.OnTouch(phase, uiTouchMap{{event.id, sample}}, touchPoints);
    if (phase == kTouchUp) {
        touchPoints.erase(event.id);
    }
}

bool uiWindowHost::KeyDown(unsigned virtualKey)
{
    return root.OnKey ? root.OnKey(virtualKey) : false;
}

bool uiWindowHost::Resize(int clientWidth, int clientHeight)
{
    if (clientWidth < 1 || clientHeight < 1) {
        return false;
    }
    // The root group's frame is set by hand before Layout, which places the other views against
    // it. A 1920 × 1080 client area at a factor of 2 gives 960 × 540.
    root.rootGroup.frame =
        RectF{0, 0, static_cast<float>(clientWidth) / scaleFactor, static_cast<float>(clientHeight) / scaleFactor};
    root.Layout();
    Invalidate();
    return true;
}

void uiWindowHost::Paint(Canvas* canvas)
{
    if (canvas == nullptr) {
        return;
    }
    const bool scaled = scaleFactor != 1.0f;
    if (scaled) {
        canvas->Save();
        canvas->Scale(scaleFactor, scaleFactor);
    }
    root.UpdatePressTarget(nullptr);
    root.Draw(canvas);
    if (scaled) {
        canvas->Restore();
    }
}

void uiWindowHost::Timer()
{
    root.OnTimer();
}

void uiWindowHost::MainTimer(float pixelPitchMm)
{
    bool changed = root.repaint;
    // Cleared before the layout and timer steps, so a repaint they ask for stays set for the next
    // call.
    root.repaint = false;
    // A NaN would compare unequal to the stored scale every time and force a layout on each step.
    const float scale = std::isfinite(pixelPitchMm) && pixelPitchMm > 0 ? pixelPitchMm : kDefaultDisplayScale;
    if (scale != root.displayScale) {
        root.displayScale = scale;
        root.Layout();
        changed = true;
    }
    const int64_t now = uiNowMilliseconds();
    if (changed || now - lastInvalidate >= kPaintIntervalMs) {
        Invalidate();
        lastInvalidate = now;
    }
    root.OnTimer();
    root.OnTimer();
}

}  // namespace Velkor

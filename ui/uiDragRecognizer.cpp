#include "ui/uiDragRecognizer.h"

#include <cmath>

#include "ui/uiRootPack.h"
#include "ui/uiView.h"

namespace Velkor {

namespace {

// How far the pointer must leave the press point before a drag starts.
constexpr float kDragStartMm = 3.0f;
// Movements smaller than this count as none.
constexpr float kNoMovement = 0.000001f;
// Velocity samples this old or older drop out.
constexpr int64_t kVelocityWindowMs = 500;

}  // namespace

void DragVelocity::Track(uiDragData& drag, uiVelocityStep step, int64_t now)
{
    TrackAxis(drag.samplesX, drag.totalX, drag.vx, drag.current.x - drag.previous.x, step, now);
    TrackAxis(drag.samplesY, drag.totalY, drag.vy, drag.current.y - drag.previous.y, step, now);
}

void DragVelocity::TrackAxis(std::map<int64_t, float>& samples, float& total, float& velocity, float movement,
                             uiVelocityStep step, int64_t now)
{
    const bool moved = std::fabs(movement) > kNoMovement;
    if (step == uiVelocityStep::Begin) {
        samples.clear();
        total = 0;
        velocity = 0;
        if (moved) {
            samples[now] = movement;
            total += movement;
        }
        return;
    }
    // A reversal of direction starts the window anew.
    if (moved && !samples.empty() && (movement > 0) != (samples.begin()->second > 0)) {
        samples.clear();
    }
    while (!samples.empty() && now - samples.begin()->first >= kVelocityWindowMs) {
        samples.erase(samples.begin());
    }
    if (moved) {
        samples[now] = movement;
        total += movement;
    }
    if (step == uiVelocityStep::End) {
        velocity = 0;
        if (!samples.empty()) {
            const int64_t span = now - samples.begin()->first;
            if (span > 0) {
                float sum = 0;
                for (const auto& [time, sample] : samples) {
                    sum += sample;
                }
                velocity = sum / static_cast<float>(span);
            }
        }
    }
}

void DragRecognizer::Begin(uiRootPack& root)
{
    Reset(root);
    uiPoint at;
    if (root.IsSinglePointerDown() && root.GetPointer(at)) {
        Arm(root, at);
    }
}

void DragRecognizer::Arm(uiRootPack& root, const uiPoint& at)
{
    armed = true;
    root.drag.start = at;
    touch = root.touchMode;
}

void DragRecognizer::Move(uiRootPack& root)
{
    uiPoint at;
    if (!root.IsSinglePointerDown() || !root.GetPointer(at)) {
        Reset(root);
        return;
    }
    if (!armed) {
        Arm(root, at);
        return;
    }
    if (touch != root.touchMode) {
        Reset(root);
        return;
    }
    uiDragData& drag = root.drag;
    const int64_t now = uiNowMilliseconds();
    if (root.pressTarget != nullptr && root.pressState == uiPressState::Dragging) {
        uiView* target = root.pressTarget;
        drag.current = at;
        DragVelocity::Track(drag, uiVelocityStep::Move, now);
        if (target->OnDrag) {
            target->OnDrag(target, 1, drag);
        }
        drag.previous = drag.current;
        return;
    }
    if (direction == uiDragDirection::Any) {
        return;
    }

    const float scale = root.displayScale;
    const bool movedX = std::fabs(at.x - drag.start.x) * scale > kDragStartMm;
    const bool movedY = std::fabs(at.y - drag.start.y) * scale > kDragStartMm;
    bool (*wanted)(uiView*) = nullptr;
    if (movedX && movedY) {
        wanted = uiHit::AnyDrag;
        direction = uiDragDirection::Any;
    } else if (movedY) {
        if (direction == uiDragDirection::Undecided) {
            wanted = uiHit::VerticalDrag;
            direction = uiDragDirection::Vertical;
        } else if (direction == uiDragDirection::Horizontal) {
            wanted = uiHit::AnyDrag;
            direction = uiDragDirection::Any;
        }
    } else if (movedX) {
        if (direction == uiDragDirection::Undecided) {
            wanted = uiHit::HorizontalDrag;
            direction = uiDragDirection::Horizontal;
        } else if (direction == uiDragDirection::Vertical) {
            wanted = uiHit::AnyDrag;
            direction = uiDragDirection::Any;
        }
    }
    if (wanted == nullptr) {
        return;
    }

    // The view under the press point, not under the pointer now.
    uiView* view = root.HitAt(drag.start, wanted);
    if (view == nullptr || !view->OnDrag || uiView::IsDoNothing(view->OnDrag)) {
        return;
    }
    root.CancelGesture(nullptr);
    root.pressTarget = view;
    root.pressState = uiPressState::Dragging;
    root.pressTime = now;
    root.highlight = false;
    root.tapRecognizer.Clear();
    root.doubleTapRecognizer.Clear();
    root.longPressRecognizer.Clear();
    drag.previous = drag.start;
    drag.current = at;
    DragVelocity::Track(drag, uiVelocityStep::Begin, now);
    view->OnDrag(view, 0, drag);
    drag.previous = drag.current;
    root.repaint = true;
}

void DragRecognizer::Reset(uiRootPack& root)
{
    if (root.pressTarget != nullptr && root.pressState == uiPressState::Dragging) {
        root.CancelGesture(nullptr);
    }
    armed = false;
    root.drag.start = uiPoint{};
    root.drag.previous = uiPoint{};
    root.drag.current = uiPoint{};
    direction = uiDragDirection::Undecided;
    touch = false;
}

}  // namespace Velkor

/*
 * Turns two touches into a pinch on one view. Arm or the first Update stores the down points;
 * later Updates compare the current fingers with them until the distance or the angle passes its
 * threshold, then look for a view under both down points and make it the root pack's press target.
 * From then on each Update reports to that view's OnPinch. Recogniser and root pack share the
 * pinch data, and Reset clears it as soon as there are not exactly two touches.
 */
#include "ui/uiPinchRecognizer.h"

#include <cmath>
#include <cstdlib>

#include "ui/uiRootPack.h"
#include "ui/uiView.h"

namespace Velkor {

namespace {

// The finger distance must change by more than this to scale.
constexpr float kPinchScaleMm = 3.0f;
// The line between the fingers must turn by more than this (hundredths of a degree) to rotate.
constexpr int32_t kPinchTurn = 1000;
constexpr int32_t kFullTurn = 36000;
constexpr double kDegreesPerRadian = 57.29577951308232;

// The view under both down points that the predicate accepts, or null.
uiView* UnderBoth(uiRootPack& root, bool (*wanted)(uiView*))
{
    uiView* first = root.HitAt(root.pinch.down[0], wanted);
    if (first == nullptr) {
        return nullptr;
    }
    return root.HitAt(root.pinch.down[1], wanted) == first ? first : nullptr;
}

}  // namespace

float PinchRecognizer::Distance(const uiPoint& a, const uiPoint& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

// Hundredths of a degree: from 0, 0 to 10, 10 the angle is 4500.
int32_t PinchRecognizer::Angle(const uiPoint& a, const uiPoint& b)
{
    const double degrees =
        std::atan2(static_cast<double>(b.y - a.y), static_cast<double>(b.x - a.x)) * kDegreesPerRadian;
    return static_cast<int32_t>(std::lround(degrees * 100.0));
}

int32_t PinchRecognizer::Turn(int32_t fromAngle, int32_t toAngle)
{
    // Angles lie in −18000..18000, so the raw difference is within one full turn either way.
    int32_t turn = std::abs(toAngle - fromAngle) % kFullTurn;
    // Takes the shorter way round: from 17000 to -17000 the raw difference is 34000, but the line
    // turned by only 2000.
    if (turn > kFullTurn / 2) {
        turn = kFullTurn - turn;
    }
    return turn;
}

void PinchRecognizer::Arm(uiRootPack& root)
{
    if (root.touches.size() != 2 || active) {
        return;
    }
    auto it = root.touches.begin();
    root.pinch.down[0] = it->second;
    ++it;
    root.pinch.down[1] = it->second;
    active = true;
}

uiView* PinchRecognizer::TargetForBoth(uiRootPack& root)
{
    kind = uiPinchKind::Both;
    return UnderBoth(root, uiHit::AnyPinch);
}

void PinchRecognizer::Update(uiRootPack& root)
{
    if (!root.touchMode || root.touches.size() != 2) {
        Reset(root);
        return;
    }
    auto it = root.touches.begin();
    const uiPoint a = it->second;
    ++it;
    const uiPoint c = it->second;
    uiPinchData& pinch = root.pinch;
    if (!active) {
        active = true;
        pinch.down[0] = a;
        pinch.down[1] = c;
        return;
    }

    // Pixels times the display scale are millimetres; at 0.2 the distance must change by more than
    // 15 pixels.
    const float spread = std::fabs(Distance(a, c) - Distance(pinch.down[0], pinch.down[1])) * root.displayScale;
    const bool scaled = spread > kPinchScaleMm;
    const bool turned = Turn(Angle(pinch.down[0], pinch.down[1]), Angle(a, c)) > kPinchTurn;

    if (root.pressTarget != nullptr && root.pressState == uiPressState::Pinching) {
        uiView* target = root.pressTarget;
        // Both flags latch: once set, they stay set for this pinch even if the fingers return to
        // where they began.
        if (!pinch.rotating && turned) {
            pinch.rotating = true;
        }
        if (!pinch.scaling && scaled) {
            pinch.scaling = true;
        }
        pinch.current[0] = a;
        pinch.current[1] = c;
        if (target->OnPinch) {
            target->OnPinch(target, 1, pinch);
        }
        pinch.previous[0] = pinch.current[0];
        pinch.previous[1] = pinch.current[1];
        return;
    }
    // The search for both movements has been made without starting a pinch; it is not repeated
    // until Reset.
    if (kind == uiPinchKind::Both) {
        return;
    }

    uiView* view = nullptr;
    if (scaled && turned) {
        view = TargetForBoth(root);
    } else if (scaled) {
        // Each kind of movement is searched for once. If no view took the scaling, a later turn
        // leads to a search for a view that accepts both.
        if (kind == uiPinchKind::Undecided) {
            kind = uiPinchKind::Scaling;
            view = UnderBoth(root, uiHit::ScalingPinch);
        } else if (kind == uiPinchKind::Rotation) {
            view = TargetForBoth(root);
        }
    } else if (turned) {
        if (kind == uiPinchKind::Undecided) {
            kind = uiPinchKind::Rotation;
            view = UnderBoth(root, uiHit::RotatingPinch);
        } else if (kind == uiPinchKind::Scaling) {
            view = TargetForBoth(root);
        }
    }
    if (view == nullptr || !view->OnPinch || uiView::IsDoNothing(view->OnPinch)) {
        return;
    }
    // The running gesture must end before the press fields are overwritten, since they still
    // describe its target.
    root.CancelGesture(nullptr);
    root.pressTarget = view;
    root.pressState = uiPressState::Pinching;
    root.pressTime = uiNowMilliseconds();
    root.highlight = false;
    root.twoFingerTapRecognizer.Clear();
    // Starting from the down points, the first call covers the movement made before the threshold
    // was passed.
    pinch.previous[0] = pinch.down[0];
    pinch.previous[1] = pinch.down[1];
    pinch.current[0] = a;
    pinch.current[1] = c;
    pinch.scaling = scaled;
    pinch.rotating = turned;
    view->OnPinch(view, 0, pinch);
    pinch.previous[0] = pinch.current[0];
    pinch.previous[1] = pinch.current[1];
    root.repaint = true;
}

void PinchRecognizer::Reset(uiRootPack& root)
{
    // Cancelled first, while the pinch data is still filled in.
    if (root.pressTarget != nullptr && root.pressState == uiPressState::Pinching) {
        root.CancelGesture(nullptr);
    }
    active = false;
    root.pinch = uiPinchData{};
    kind = uiPinchKind::Undecided;
}

}  // namespace Velkor

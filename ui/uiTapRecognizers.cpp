/*
 * Turns presses, releases and timer steps of the root pack into calls on one view. Each recogniser
 * remembers the view hit at the start and hit-tests again later, so a gesture counts only while
 * the same view is still found. The target is let go before a callback runs, so a gesture cannot
 * fire twice from one state. A long press that fires also clears the tap and double-tap states.
 */
#include "ui/uiTapRecognizers.h"

#include <cmath>

#include "ui/uiRootPack.h"
#include "ui/uiView.h"

namespace Velkor {

namespace {

// The double tap: the second release within this time of the first press, both presses within this distance.
constexpr uint64_t kDoubleTapWindowNs = 501000000;
constexpr float kDoubleTapDistanceMm = 6.0f;
constexpr uint64_t kLongPressNs = 500000000;
constexpr uint64_t kTwoFingerTapWindowNs = 500000000;

// Both coordinates of the two samples lie within the distance (millimetres at the display scale).
bool Within(const uiPoint& a, const uiPoint& b, float scale, float millimetres)
{
    // Each axis is tested alone, so the area is a square: points 5 mm apart on both axes pass a 6
    // mm limit although they lie about 7.1 mm apart.
    return std::fabs(a.x - b.x) * scale <= millimetres && std::fabs(a.y - b.y) * scale <= millimetres;
}

// A release that can end a press: in touch mode only the last finger lifting.
bool SingleRelease(const uiRootPack& root)
{
    // The lifting finger is still listed in touches at this moment, so the last one gives a size
    // of 1.
    return !root.touchMode || root.touches.size() == 1;
}

bool SeveralFingers(const uiRootPack& root)
{
    return root.touchMode && root.touches.size() > 1;
}

}  // namespace

void TapRecognizer::Begin(uiRootPack& root)
{
    // Dropped before the finger check, so a second finger going down cancels the tap begun by the
    // first.
    target = nullptr;
    if (SeveralFingers(root)) {
        return;
    }
    uiPoint at;
    if (root.GetPointer(at)) {
        target = root.HitAt(at, uiHit::Tap);
        touch = root.touchMode;
    }
}

void TapRecognizer::End(uiRootPack& root)
{
    uiView* pressed = target;
    target = nullptr;
    uiPoint at;
    if (pressed == nullptr || touch != root.touchMode || !SingleRelease(root) || !root.GetPointer(at)) {
        return;
    }
    if (root.HitAt(at, uiHit::Tap) != pressed) {
        return;
    }
    // Set before the call, so that the handler already finds the flag.
    pressed->tapped = true;
    pressed->OnTap(pressed, at.x, at.y);
}

void TapRecognizer::Clear()
{
    target = nullptr;
    touch = false;
}

void DoubleTapRecognizer::Begin(uiRootPack& root)
{
    if (SeveralFingers(root)) {
        return;
    }
    uiPoint at;
    if (!root.GetPointer(at)) {
        Clear();
        return;
    }
    // A press too far away is not lost: the state is cleared and this press becomes the first of a
    // new pair.
    if (target != nullptr && !Within(at, first, root.displayScale, kDoubleTapDistanceMm)) {
        Clear();
    }
    uiView* over = root.HitAt(at, uiHit::DoubleTap);
    if (target != nullptr) {
        // first and firstTime stay those of the first press, so the window is not extended.
        if (over == target && touch == root.touchMode) {
            // The second press.
            return;
        }
        Clear();
    }
    touch = root.touchMode;
    target = over;
    first = at;
    if (over != nullptr) {
        firstTime = uiNowNanoseconds();
    }
}

void DoubleTapRecognizer::End(uiRootPack& root)
{
    uiPoint at;
    // Both releases must pass these tests. With the first press at 0 ms, releases at 80 and 300 ms
    // fire, while a second release at 510 ms resets everything.
    const bool counts = target != nullptr && uiElapsedNanoseconds(uiNowNanoseconds(), firstTime) < kDoubleTapWindowNs &&
                        touch == root.touchMode && SingleRelease(root) && root.GetPointer(at) &&
                        Within(at, first, root.displayScale, kDoubleTapDistanceMm) &&
                        root.HitAt(at, uiHit::DoubleTap) == target;
    if (!counts) {
        Clear();
        return;
    }
    ++count;
    if (count < 2) {
        return;
    }
    uiView* tapped = target;
    Clear();
    tapped->OnDoubleTap(tapped, at.x, at.y);
}

// Without this step a much later press on the same spot would be taken for the second one, and its
// release would then fail the time test.
void DoubleTapRecognizer::Expire(uint64_t nowNs)
{
    if (target != nullptr && uiElapsedNanoseconds(nowNs, firstTime) >= kDoubleTapWindowNs) {
        Clear();
    }
}

void DoubleTapRecognizer::Clear()
{
    target = nullptr;
    first = uiPoint{};
    touch = false;
    count = 0;
    firstTime = 0;
}

void LongPressRecognizer::Begin(uiRootPack& root)
{
    if (SeveralFingers(root)) {
        Clear();
        return;
    }
    uiPoint at;
    uiView* over = root.GetPointer(at) ? root.HitAt(at, uiHit::LongPress) : nullptr;
    if (over == nullptr) {
        Clear();
        return;
    }
    // A repeated press on the same view keeps the old start, so the wait does not begin again.
    if (over == target) {
        return;
    }
    target = over;
    touch = root.touchMode;
    start = uiNowNanoseconds();
}

void LongPressRecognizer::Step(uiRootPack& root)
{
    if (target == nullptr) {
        return;
    }
    uiPoint at;
    // Checked ahead of the time, so a pointer that has left the view cancels the press even when
    // 500 ms have passed.
    if (touch != root.touchMode || root.touches.size() > 1 || !root.GetPointer(at) ||
        root.HitAt(at, uiHit::LongPress) != target) {
        Clear();
        return;
    }
    if (uiElapsedNanoseconds(uiNowNanoseconds(), start) < kLongPressNs) {
        return;
    }
    // The release still to come then finds no target in either recogniser and reports no tap.
    root.tapRecognizer.Clear();
    root.doubleTapRecognizer.Clear();
    uiView* held = target;
    Clear();
    held->OnLongPress(held, at.x, at.y);
}

void LongPressRecognizer::Clear()
{
    target = nullptr;
    touch = false;
    start = 0;
}

void TwoFingerTapRecognizer::Arm(uiRootPack& root)
{
    Clear();
    if (root.touches.size() != 2) {
        return;
    }
    if (uiView* over = root.CommonHit(root.touches, uiHit::TwoFingerTap)) {
        target = over;
        start = uiNowNanoseconds();
    }
}

void TwoFingerTapRecognizer::End(uiRootPack& root)
{
    // The state is taken and cleared whatever follows, so only the first lift can fire; the second
    // finds no target.
    uiView* armed = target;
    const uint64_t armedAt = start;
    Clear();
    if (armed == nullptr || !root.touchMode || root.touches.size() != 2 ||
        uiElapsedNanoseconds(uiNowNanoseconds(), armedAt) >= kTwoFingerTapWindowNs) {
        return;
    }
    uiPoint fingers[2];
    size_t taken = 0;
    for (const auto& [id, point] : root.touches) {
        if (root.HitAt(point, uiHit::TwoFingerTap) != armed) {
            return;
        }
        // The size check above limits this to two entries; their order is that of touches.
        fingers[taken++] = point;
    }
    armed->OnTwoFingerTap(armed, fingers);
}

void TwoFingerTapRecognizer::Clear()
{
    target = nullptr;
    start = 0;
}

}  // namespace Velkor

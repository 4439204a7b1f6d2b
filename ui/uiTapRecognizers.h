// The gesture recognisers that fire on a press of one view: tap, double tap, long press and two-finger tap. Each
// keeps its own state inside the root pack (uiRootPack::tapRecognizer and the others) and is stepped by the root
// pack's input dispatch and timer.
//
// Distances are millimetres on the screen (pixel difference times the display scale). The double-tap, long-press and
// two-finger-tap windows run on the monotonic nanosecond clock, so a change of the wall clock neither fires a long
// press nor breaks a double tap. UI thread only.
#pragma once

#include <cstdint>

#include "ui/uiTypes.h"

namespace Velkor {

class uiRootPack;

// Press and release on the same view, with no limit of distance or time, unless a drag or a long press cleared the
// target in between.
class TapRecognizer {
public:
    // At a press: the target is the view under the pointer that wants taps (none while two or more fingers touch).
    void Begin(uiRootPack& root);
    // At a release: sets the target's tapped flag and calls its OnTap when the release is over it; then clears.
    void End(uiRootPack& root);
    void Clear();

    uiView* target = nullptr;
    // The pointer kind of the press: true for touch.
    bool touch = false;
};

// Two presses and releases on one view within 501 ms of the first press and 6 mm of it.
class DoubleTapRecognizer {
public:
    // At a press: keeps the state for a second press on the same view near the first, else starts anew.
    void Begin(uiRootPack& root);
    // At a release: counts it; the second counted release calls OnDoubleTap.
    void End(uiRootPack& root);
    // Timer step: forgets a first press 501 ms or more old.
    void Expire(uint64_t nowNs);
    void Clear();

    uiView* target = nullptr;
    uiPoint first;
    bool touch = false;
    // Qualifying releases so far.
    int32_t count = 0;
    // Monotonic nanoseconds of the first press.
    uint64_t firstTime = 0;
};

// A press held on one view for 500 ms; it fires while the pointer is still down and takes the tap of the release
// away.
class LongPressRecognizer {
public:
    void Begin(uiRootPack& root);
    // Timer step: forgets the press when the pointer left the view, changed kind or gained a finger; fires once
    // 500 ms have passed.
    void Step(uiRootPack& root);
    void Clear();

    uiView* target = nullptr;
    bool touch = false;
    // Monotonic nanoseconds of the press.
    uint64_t start = 0;
};

// Two fingers down on one view and the first of them lifted within 500 ms.
class TwoFingerTapRecognizer {
public:
    // At the second finger's down: the view under both fingers that wants two-finger taps, if any.
    void Arm(uiRootPack& root);
    // At a finger's lift: calls OnTwoFingerTap with both samples when both still hit the target in time.
    void End(uiRootPack& root);
    void Clear();

    uiView* target = nullptr;
    // Monotonic nanoseconds of the second finger's down.
    uint64_t start = 0;
};

}  // namespace Velkor

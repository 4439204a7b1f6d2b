// The pull-out pack before the first item (head) or after the last (tail) of a list: the list shows it while it is
// scrolled beyond that end, stretched by a callback, and asks it what to do when the finger lets go, when a wheel
// scroll ends there and while it rests there. Owners make one with its default constructor in a shared pointer and
// may put views in its pack like in any other.
//
// The ready-made callbacks are plain functions that owners assign to the callback members.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>

#include "ui/uiPack.h"

namespace Velkor {

class uiList;

// Which way a scroll went: the offset grows (forward, towards the end) or shrinks (backward).
enum class ScrollDir : int32_t { None = 0, Forward = 1, Backward = 2 };

class uiHeadTail : public uiPack {
public:
    using IdleCallback = std::function<void(uiList*, uiHeadTail*)>;
    using ReleaseCallback = std::function<void(uiList*, uiHeadTail*, ScrollDir)>;
    using StretchCallback = std::function<float(uiList*, uiHeadTail*, float pull)>;

    uiHeadTail();
    ~uiHeadTail() override = default;

    // --- Ready-made callbacks ---
    // Animates back to the end it shows (0 for a head, the last in-bounds offset for a tail) in 0.5 s.
    static void BounceBack(uiList* list, uiHeadTail* headTail, ScrollDir direction);
    // Opens fully or closes, from the release direction or, without one, from how far it was pulled.
    static void SnapOpenOrClosed(uiList* list, uiHeadTail* headTail, ScrollDir direction);
    // A fully open one stays open holdMs after the last scroll (for ever at the largest 32-bit value); anything
    // else bounces back.
    static void AutoClose(uiList* list, uiHeadTail* headTail);
    // The shown distance rises fast, then slowly, reaching the size at the full pull.
    static float StretchCubic(uiList* list, uiHeadTail* headTail, float pull);
    // The shown distance is the pull.
    static float StretchLinear(uiList* list, uiHeadTail* headTail, float pull);

    // The largest holdMs: a fully opened head or tail stays open.
    static constexpr int64_t kHoldForever = std::numeric_limits<int32_t>::max();

    // Pixels along the list's axis when shown: 0 means the list's extent for placing it and a third of the pull
    // limit for the ready-made stretch.
    float size = 0.0f;
    // How far the list may be pulled beyond its end, pixels; 0 means the list's extent.
    float pullLimit = 0.0f;
    IdleCallback OnIdle;
    ReleaseCallback OnRelease;
    ReleaseCallback OnWheelEnd;
    StretchCallback Stretch;
    // How long AutoClose keeps a fully open head or tail, milliseconds.
    int64_t holdMs = 1000;
};

}  // namespace Velkor

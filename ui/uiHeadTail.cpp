/*
 * Decides how far the area beyond an end of a list may be pulled, how much of the pull is shown,
 * and when it closes again. The constructor fills the callback slots. The list calls Stretch while
 * it resolves an offset, OnRelease and OnWheelEnd when input ends beyond the end, and OnIdle from
 * its tick. The handlers hold no state of their own: they read the list's offsets and answer by
 * starting a scroll animation on it.
 */
#include "ui/uiHeadTail.h"

#include <cmath>

#include "ui/uiEasing.h"
#include "ui/uiList.h"

namespace Velkor {

namespace {

constexpr float kSettleSeconds = 0.5f;
// A head or tail pulled this far (in layout units) or a third of its limit opens on release.
constexpr float kOpenPullMm = 60.0f;
// Within this many pixels of its limit a head or tail counts as fully open.
constexpr float kFullyOpen = 0.5f;

// The pull limit of the head or tail in pixels: the list's extent when not set.
float PullLimit(const uiList* list, const uiHeadTail* headTail)
{
    return headTail->pullLimit > 0 ? headTail->pullLimit : list->Extent();
}

bool IsHeadOf(const uiList* list, const uiHeadTail* headTail)
{
    return list->head.get() == headTail;
}

}  // namespace

uiHeadTail::uiHeadTail()
{
    OnIdle = &uiHeadTail::AutoClose;
    OnRelease = &uiHeadTail::BounceBack;
    OnWheelEnd = &uiHeadTail::BounceBack;
    Stretch = &uiHeadTail::StretchCubic;
}

void uiHeadTail::BounceBack(uiList* list, uiHeadTail*, ScrollDir)
{
    if (list == nullptr) {
        return;
    }
    // The shown offset tells which end is passed; within bounds neither branch runs and no
    // animation starts.
    if (list->effectiveOffset < 0) {
        list->AnimateScrollTo(0, kSettleSeconds);
    } else if (list->effectiveOffset > list->MaxOffset()) {
        list->AnimateScrollTo(list->MaxOffset(), kSettleSeconds);
    }
}

void uiHeadTail::SnapOpenOrClosed(uiList* list, uiHeadTail* headTail, ScrollDir direction)
{
    if (list == nullptr || headTail == nullptr) {
        return;
    }
    const float limit = PullLimit(list, headTail);
    const float openAt = kOpenPullMm / list->DisplayScale();
    const float maximum = list->MaxOffset();
    if (list->effectiveOffset < 0) {
        const float pulled = list->offset < 0 ? -list->offset : 0.0f;
        // Without a direction it opens only if the last scroll did not turn back: with a limit of
        // 900, an offset of -320 after -310 is a pull of 320, at least 300, so it animates to
        // -900.
        const bool open = direction == ScrollDir::Backward ||
                          (direction == ScrollDir::None && list->offset <= list->previousOffset &&
                           (pulled >= limit / 3 || pulled >= openAt));
        list->AnimateScrollTo(open ? -limit : 0.0f, kSettleSeconds);
    } else if (list->effectiveOffset > maximum) {
        const float pulled = list->offset - maximum;
        const bool open = direction == ScrollDir::Forward ||
                          (direction == ScrollDir::None && list->offset >= list->previousOffset &&
                           (pulled >= limit / 3 || pulled >= openAt));
        list->AnimateScrollTo(open ? maximum + limit : maximum, kSettleSeconds);
    }
}

void uiHeadTail::AutoClose(uiList* list, uiHeadTail* headTail)
{
    if (list == nullptr || headTail == nullptr) {
        return;
    }
    if (headTail->holdMs > 0) {
        const float limit = PullLimit(list, headTail);
        const float pulled = IsHeadOf(list, headTail) ? -list->offset : list->offset - list->MaxOffset();
        if (std::fabs(pulled - limit) <= kFullyOpen) {
            if (headTail->holdMs == kHoldForever) {
                return;
            }
            // Each ScrollTo that goes through renews lastScrollMs, so the hold counts from the
            // last step of the opening animation.
            if (uiNowMilliseconds() - list->lastScrollMs < headTail->holdMs) {
                return;
            }
        }
    }
    BounceBack(list, headTail, ScrollDir::None);
}

float uiHeadTail::StretchCubic(uiList* list, uiHeadTail* headTail, float pull)
{
    if (list == nullptr || headTail == nullptr) {
        return pull;
    }
    const float limit = PullLimit(list, headTail);
    if (!(limit > 0)) {
        return 0;
    }
    // With no size and a limit of 900, a full pull of 900 shows 300 pixels.
    const float shown = headTail->size > 0 ? headTail->size : limit / 3;
    return Easing::CubicOut(pull, 0, shown, limit);
}

float uiHeadTail::StretchLinear(uiList*, uiHeadTail*, float pull)
{
    return pull;
}

}  // namespace Velkor

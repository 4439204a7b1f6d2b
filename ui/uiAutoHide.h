// A view that hides itself a given number of milliseconds after it was shown: its owner shows it, notes when
// (shownAt) and for how long (hideDelay), and the view's tick handler makes it gone once the time has passed.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "ui/uiView.h"

namespace Velkor {

class uiAutoHide : public uiView {
public:
    // Ticks on every timer step with CheckExpiry.
    uiAutoHide();
    ~uiAutoHide() override;

    // Makes the view and its subtree gone at once, lays its pack out again, asks the root pack for a repaint and
    // clears hideDelay. Without a pack only hideDelay is cleared.
    void Hide();
    // The tick handler: hides the view once hideDelay is set and at least that many whole milliseconds of the
    // monotonic clock have passed since shownAt.
    static void CheckExpiry(uiView* view);

    // When the view was last shown: nanoseconds of the toolkit's monotonic clock (uiNowNanoseconds,
    // ui/uiRootPack.h).
    int64_t shownAt = 0;
    // Milliseconds until the view hides itself; 0 never.
    int32_t hideDelay = 0;
};

}  // namespace Velkor

// Process-wide state of the application shell that several parts of the program share: the main window's root pack
// (every toast goes there), the flag that is set while the About box is open, and the follow state of the main
// chart view.
#pragma once

#include "base/GeometryTypes.h"

namespace Velkor {

class uiRootPack;

// The main window's root pack; null until the main dialog sets it and again once the main window is gone. Read by
// any thread that shows a toast; written on the UI thread.
uiRootPack* RootPack();
void SetRootPack(uiRootPack* root);

// Set while the About box is open: the application tick and the main window's timer do nothing meanwhile.
bool AboutBoxOpen();
void SetAboutBoxOpen(bool open);

// The follow state of the main chart view. UI thread only.
struct FollowState {
    // The view follows the own ship.
    bool FollowingOwnShip = false;
    // The user drags the chart.
    bool ChartDragging = false;
    // Screen position (pixels) at which the own ship is kept while following.
    DoublePoint FollowAnchor;
};
FollowState& MainFollowState();

}  // namespace Velkor

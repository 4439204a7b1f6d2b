// Process-wide state of the application shell that several parts of the program share: the main window's root pack
// (every toast goes there), the flag that is set while the About box is open, and the follow state of the main
// chart view, the flag of a completed ship-name query, and the toast that every part of the core shows its messages
// in.
#pragma once

#include <functional>
#include <string_view>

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

// Shows the UTF-8 text as a toast on the root pack; dropped while there is none. Any thread.
void ShowShellToast(std::string_view text);
// Replaces how ShowShellToast shows a text on the root pack (tests record the texts); an empty function restores
// the toolkit's toast. Set it only while no other thread shows toasts.
using ToastFunction = std::function<void(uiRootPack* root, std::string_view text)>;
void SetToastFunction(ToastFunction function);

// Set when the AIS server has answered a ship search query with its result list; the ship search list takes it
// (reads and clears it) and reloads its results when it was set. Any thread; guarded by its own mutex.
void SetPositionResultsChanged();
bool TakePositionResultsChanged();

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

// The distance ruler is on: chart taps add ruler points. Set and cleared by the tool bar and the chart tools panel.
// UI thread only.
bool RulerActive();
void SetRulerActive(bool active);

}  // namespace Velkor

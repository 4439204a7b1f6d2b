// Process-wide state of the application shell that several parts of the program share: the main window's root pack
// (every toast goes there), the flag that is set while the About box is open, and the follow state of the main
// chart view, the flag of a completed ship-name query, and the toast that every part of the core shows its messages
// in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/GeometryTypes.h"

namespace Velkor {

class uiRootPack;

// The main window's root pack; null until the main dialog sets it and again once the main window is gone. Read by
// any thread that shows a toast; written on the UI thread. Once the main window is gone (a root pack replaced by
// null) the texts still waiting in the toast queue are forgotten, and toasts are dropped until a root pack is set
// again or the queue is emptied (ForgetQueuedShellToasts).
uiRootPack* RootPack();
void SetRootPack(uiRootPack* root);

// Set while the About box is open: the application tick and the main window's timer do nothing meanwhile.
bool AboutBoxOpen();
void SetAboutBoxOpen(bool open);

// Shows the UTF-8 text as a toast on the root pack. Any thread. While there is no root pack (before the main window
// exists) the text waits in the toast queue, in order, at most kQueuedToastLimit texts (a text beyond them is
// written on standard error instead); once the root pack is there the main dialog's timer shows them one after
// another (ShowQueuedShellToasts), each for the toast's whole time, and a text raised meanwhile joins the end of the
// queue rather than replacing the one shown. So do the texts of the start (StartShellToastTurn), raised while the
// main window is there: none replaces another before it has been seen. Once the queue's texts have had their time,
// a text is shown at once, the newest replacing the one shown.
void ShowShellToast(std::string_view text);
// Replaces how ShowShellToast shows a text on the root pack (tests record the texts); an empty function restores
// the toolkit's toast. Set it only while no other thread shows toasts. The queue is emptied with it.
using ToastFunction = std::function<void(uiRootPack* root, std::string_view text)>;
void SetToastFunction(ToastFunction function);

// The most texts the toast queue keeps.
constexpr size_t kQueuedToastLimit = 16;
// The main dialog's timer step (UI thread), nowMs the tick clock's milliseconds: while there is a root pack, shows
// the first waiting text once the text shown from the queue before it has had the toast's time (at once for the
// first), and ends the queue's turn when the last has had its time.
void ShowQueuedShellToasts(uint64_t nowMs);
// The main window opens (the main dialog, before it sets the root pack): from now on every text raised joins the
// queue, also while the root pack is there, until the first text shown from the queue and those queued behind it
// have had their time. The start's messages (a day file found damaged as the first fixes come, the update check that
// fails without the network) come within a second or two of each other, so that a newer one would otherwise take the
// toast from the one before it before it was seen.
void StartShellToastTurn();
// The waiting texts, in order.
std::vector<std::string> QueuedShellToasts();
// Empties the toast queue and ends its turn; toasts raised without a root pack wait again.
void ForgetQueuedShellToasts();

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

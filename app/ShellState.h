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

// Every toast of the program goes through the one toast queue below, by one of two doors: ShowShellToast for the
// messages of the start and of the services, ShowReplyToast for the replies to what the user did. The toolkit's own
// ShowToast (ui/uiToast.h) is for the queue alone; a source check keeps the program's folders from calling it.
//
// Shows the UTF-8 text as a toast on the root pack. Any thread. The start's texts are each seen for the toast's whole
// time, one after another: those raised before the main window exists and those raised in the start's turn
// (StartShellToastTurn) wait in the toast queue, in order, and the main dialog's timer shows them
// (ShowQueuedShellToasts). The queue keeps the newest kQueuedToastLimit of them: when it is full the oldest still
// waiting gives way (written on standard error), never the newest, nor one that a reply cut short. After the start's
// turn a text is shown at once, the newest replacing the one shown; while a start text or a reply still has its time
// it waits for it instead, and replaces every text still waiting (dropped as superseded) but a start text a reply cut
// short.
void ShowShellToast(std::string_view text);
// Shows the UTF-8 text at once as the reply to what the user did (a tap's result or refusal) on the root pack of the
// view he acted on; nothing for a null root pack. Any thread. On the main window (RootPack()) while the start's texts
// are still being shown (its turn, or texts taken in it still waiting or showing), the reply then keeps the toast
// for its whole time, and the start text it took the toast from before that text had its time is shown again, whole,
// after it, before the texts still waiting. Otherwise (after the start's texts, or on another root pack) the newest
// text replaces the one shown, as the toolkit's toast does.
void ShowReplyToast(uiRootPack* root, std::string_view text);
// Replaces how the queue shows a text on the root pack (tests record the texts); an empty function restores the
// toolkit's toast. The queue calls it under its mutex, so the function must not raise a toast itself. The queue is
// emptied with it.
using ToastFunction = std::function<void(uiRootPack* root, std::string_view text)>;
void SetToastFunction(ToastFunction function);

// The most texts the toast queue keeps.
constexpr size_t kQueuedToastLimit = 16;
// How long the start's turn takes the texts raised, from the main dialog's first timer step after the main window
// opened (the tick clock's milliseconds).
constexpr uint64_t kStartToastTurnMilliseconds = 10000;
// The main dialog's timer step (UI thread), nowMs the tick clock's milliseconds: while there is a root pack, shows
// the first waiting text once the start text or reply shown before it has had the toast's time (at once when none
// shows); after a reply it puts back the start text the reply cut short. The first step after StartShellToastTurn
// starts the turn's time, and the first step kStartToastTurnMilliseconds or more after that ends the turn.
void ShowQueuedShellToasts(uint64_t nowMs);
// The main window opens (the main dialog, before it sets the root pack): the start's turn begins, and every text
// raised in it joins the queue, also while the root pack is there, to be shown for its whole time after those before
// it. The start's messages (a day file found damaged as the first fixes come, the update check that fails without
// the network) come within a second or two of each other, so that a newer one would otherwise take the toast from
// the one before it before it was seen. The turn takes the texts raised until kStartToastTurnMilliseconds after the
// timer's first step, whether the start raised a text or not; the texts it took are then still shown, each for its
// time, unless a newer text supersedes those still waiting. A reply (ShowReplyToast) does not wait its turn: it is
// shown at once, and a start text it cuts short is shown again after it.
void StartShellToastTurn();
// The waiting texts, in order.
std::vector<std::string> QueuedShellToasts();
// Empties the toast queue and ends the start's turn; toasts raised without a root pack wait again.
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

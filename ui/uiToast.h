// The toast: a short message shown near the bottom of the main window for 3000 ms, the newest message replacing the
// one shown. ShowToast and HideToast may be called from any thread; they post into the root pack's mailbox, a
// uiToast that is never placed in the view tree, and the root pack's timer step applies the post on the UI thread
// (uiToast::ApplyPending): the visible toast, a second uiToast with id 0x30000, is created on the first show as the
// last child of the root group and then toggles between shown and gone.
//
// Hand-over: the mailbox's mutex guards the pending message; its request word is atomic. A poster writes the whole
// message under the mutex and publishes the request there; the UI tick takes the request and the message in one
// critical section, so a post that arrives while the tick measures and lays out the previous one stays pending for
// the next tick. Only the last request posted between two ticks is acted on.
//
// A root pack's mailbox can be reached by posters only while that root pack lives: ShowToast and HideToast look the
// root pack up among the living ones (under a lock that the mailbox's destruction also takes) before they touch
// anything, so a post to a root pack that is gone, or is being destroyed, does nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "base/Color.h"
#include "ui/uiAutoHide.h"
#include "ui/uiDimension.h"

namespace Velkor {

class Canvas;
class uiRootPack;

// One toast's text and look.
struct ToastStyle {
    std::wstring text;
    // Layout units (millimetres).
    float fontSize = 2.8f;
    Color textColor = 0xFFFAFAFA;
    Color backgroundColor = 0xD0303030;
    // The toast's horizontal centre on the centre of the root group.
    uiDimension xRule = uiDimension::RelativeOffset(0.5f, uiAnchor::OfId(0.5f, kRootGroupId), uiLength::Px(0));
    // The toast's bottom edge 12 mm above the bottom of the root group.
    uiDimension yRule = uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(1.0f, kRootGroupId), uiLength::Mm(-12));
};

class uiToast : public uiAutoHide {
public:
    // What the mailbox holds for the next tick.
    enum class Request : int32_t { None = 0, Show = 1, Hide = 2 };

    // How long a toast stays, in milliseconds.
    static constexpr int32_t kShowMilliseconds = 3000;

    // A toast view: id 0x30000, kept wholly inside its pack, sized by its measured text plus 3 mm each way, drawn
    // by Draw.
    uiToast();
    // The mailbox of the root pack: the same, and posters can reach it through the root pack while it lives.
    explicit uiToast(uiRootPack* mailboxOf);
    ~uiToast() override;

    // Mailbox operations, any thread. Show posts the whole style to be shown for 3000 ms; RequestHide asks for the
    // visible toast to be hidden. A later request replaces an earlier one not yet applied.
    void Show(const ToastStyle& toastStyle);
    void RequestHide();
    // The pending request, for tests and for a timer that skips an idle mailbox.
    Request PendingRequest() const { return state_.load(std::memory_order_acquire); }

    // Called on the mailbox by the root pack's timer step, after the tick handlers have run. UI thread.
    // A show finds or creates the visible toast (a view with the toast id that is not a toast drops the message),
    // copies the message into it, measures the text on the shared scratch image, gives it the style's position
    // rules, shows it in front of every other root child, lays the root out, asks for a repaint and starts its
    // 3000 ms. A hide hides the visible toast when there is one.
    void ApplyPending(uiRootPack* rootPack);

    // The draw handler: the background over the frame, the text centred in it.
    static void Draw(uiView* view, Canvas* canvas);

    // What the visible toast shows.
    ToastStyle style;
    // The measured size of the text, in pixels.
    float textWidth = 0.0f;
    float textHeight = 0.0f;

private:
    // The root pack whose mailbox this is, or null.
    uiRootPack* mailboxOf_ = nullptr;
    std::mutex mailboxMutex_;
    std::atomic<Request> state_{Request::None};
    ToastStyle pendingStyle_;
    int32_t pendingDuration_ = 0;
};

// Shows the UTF-8 text in a toast of the default style on the root pack's window for 3000 ms. Any thread; returns at
// once. Nothing for a null root pack or one that no longer lives.
void ShowToast(uiRootPack* rootPack, std::string_view text);
// Hides the root pack's toast at its next timer step. Any thread; nothing for a null or gone root pack.
void HideToast(uiRootPack* rootPack);

}  // namespace Velkor

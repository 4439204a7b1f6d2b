#include "app/ShellState.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>

#include "app/MainDialog.h"
#include "ui/uiToast.h"

namespace Velkor {

namespace {

std::atomic<uiRootPack*> rootPack{nullptr};
std::atomic<bool> aboutBoxOpen{false};

ToastFunction& InstalledToastFunction()
{
    static ToastFunction function;
    return function;
}

// A text waiting for its turn on the main window.
struct QueuedToast {
    std::string text;
    // One of the start's (raised before the main window or in the start's turn): once shown, it keeps the toast for
    // the toast's whole time.
    bool startText = true;
    // A start text that a reply took the toast from before it had its time: it is shown again, whole, and no newer
    // text supersedes it.
    bool cutShort = false;
};

// What keeps the toast from the waiting texts until it has had the toast's time.
enum class Holder { None, StartText, Reply };

// The start's texts, waiting to be shown one after another, and the newest text raised after the start's turn while
// one of them still shows.
struct ToastQueue {
    std::mutex mutex;
    std::deque<QueuedToast> texts;
    // What shows and keeps the toast: a start text shown from the queue, or a reply shown while the start's texts
    // were still being shown (the start text it cut short is kept here until the timer puts it back).
    Holder holder = Holder::None;
    std::string heldText;
    // When the holder was shown (the tick clock's milliseconds).
    uint64_t shownAt = 0;
    // A reply was shown since the timer's last step, while the start's texts were still being shown.
    bool replied = false;
    // The main window was there and is gone: no window will show a text now.
    bool windowGone = false;
    // The start's turn (StartShellToastTurn): texts raised with the root pack there join the queue as start texts.
    bool startTurn = false;
    // The timer's first step in the start's turn (the tick clock's milliseconds); none before it.
    std::optional<uint64_t> turnStartedAt;

    // The start's texts are still being shown: its turn runs, one of them (or a reply) keeps the toast, or some
    // wait.
    bool StartTextsShowing() const { return startTurn || replied || holder != Holder::None || !texts.empty(); }
};

ToastQueue& TheToastQueue()
{
    static ToastQueue queue;
    return queue;
}

// Hands the text to the toast on the root pack. Called under the queue's mutex, so that the toast receives the texts
// in the order the queue decided them, whichever threads raised them.
void PostToast(uiRootPack* root, std::string_view text)
{
    const ToastFunction& function = InstalledToastFunction();
    if (function) {
        function(root, text);
        return;
    }
    ShowToast(root, text);
}

struct ResultsFlag {
    std::mutex mutex;
    bool changed = false;
};

ResultsFlag& PositionResults()
{
    static ResultsFlag flag;
    return flag;
}

}  // namespace

uiRootPack* RootPack()
{
    return rootPack.load();
}

void SetRootPack(uiRootPack* root)
{
    const uiRootPack* before = rootPack.exchange(root);
    if (before != nullptr && root == nullptr) {
        ForgetQueuedShellToasts();
    }
    ToastQueue& queue = TheToastQueue();
    std::lock_guard lock(queue.mutex);
    queue.windowGone = before != nullptr && root == nullptr;
}

bool AboutBoxOpen()
{
    return aboutBoxOpen.load();
}

void SetAboutBoxOpen(bool open)
{
    aboutBoxOpen.store(open);
}

void ShowShellToast(std::string_view text)
{
    uiRootPack* root = RootPack();
    ToastQueue& queue = TheToastQueue();
    std::lock_guard lock(queue.mutex);
    if (root == nullptr && queue.windowGone) {
        return;
    }
    if (root == nullptr || queue.startTurn) {
        if (queue.texts.size() >= kQueuedToastLimit) {
            // The newest text is kept: the oldest still waiting gives way, not one a reply cut short.
            auto oldest = std::find_if(queue.texts.begin(), queue.texts.end(),
                                       [](const QueuedToast& queued) { return !queued.cutShort; });
            oldest = oldest == queue.texts.end() ? queue.texts.begin() : oldest;
            std::fprintf(stderr, "%s: a message could not wait for its turn on the main window: %.*s\n",
                         kMainWindowTitle, static_cast<int>(oldest->text.size()), oldest->text.data());
            queue.texts.erase(oldest);
        }
        queue.texts.push_back(QueuedToast{std::string(text), true, false});
        return;
    }
    if (queue.StartTextsShowing()) {
        // After the start's turn the newest text replaces those still waiting, but for the start texts a reply cut
        // short; it waits only for the text shown to have had its time.
        std::erase_if(queue.texts, [](const QueuedToast& queued) { return !queued.cutShort; });
        queue.texts.push_back(QueuedToast{std::string(text), false, false});
        return;
    }
    PostToast(root, text);
}

void ShowReplyToast(uiRootPack* root, std::string_view text)
{
    if (root == nullptr) {
        return;
    }
    ToastQueue& queue = TheToastQueue();
    std::lock_guard lock(queue.mutex);
    if (root == RootPack() && queue.StartTextsShowing()) {
        // The timer's next step keeps the toast for the reply its whole time, and puts back the start text it cut.
        queue.replied = true;
    }
    PostToast(root, text);
}

void SetToastFunction(ToastFunction function)
{
    {
        ToastQueue& queue = TheToastQueue();
        std::lock_guard lock(queue.mutex);
        InstalledToastFunction() = std::move(function);
    }
    ForgetQueuedShellToasts();
}

void ShowQueuedShellToasts(uint64_t nowMs)
{
    uiRootPack* root = RootPack();
    if (root == nullptr) {
        return;
    }
    ToastQueue& queue = TheToastQueue();
    std::lock_guard lock(queue.mutex);
    if (queue.startTurn && !queue.turnStartedAt.has_value()) {
        queue.turnStartedAt = nowMs;
    } else if (queue.startTurn && nowMs >= *queue.turnStartedAt &&
               nowMs - *queue.turnStartedAt >= kStartToastTurnMilliseconds) {
        // The start's turn is over; the texts it took are still shown, each for its time.
        queue.startTurn = false;
    }
    const auto toastTime = static_cast<uint64_t>(uiToast::kShowMilliseconds);
    const bool timeLeft = nowMs >= queue.shownAt && nowMs - queue.shownAt < toastTime;
    if (queue.replied) {
        // A reply took the toast: a start text that had not had its time is shown again, whole, before the others.
        if (queue.holder == Holder::StartText && timeLeft) {
            queue.texts.push_front(QueuedToast{std::move(queue.heldText), true, true});
        }
        queue.replied = false;
        queue.holder = Holder::Reply;
        queue.heldText.clear();
        queue.shownAt = nowMs;
        return;
    }
    if (queue.holder != Holder::None && timeLeft) {
        return;
    }
    queue.holder = Holder::None;
    queue.heldText.clear();
    if (queue.texts.empty()) {
        return;
    }
    QueuedToast next = std::move(queue.texts.front());
    queue.texts.pop_front();
    if (next.startText) {
        queue.holder = Holder::StartText;
        queue.heldText = next.text;
    }
    queue.shownAt = nowMs;
    PostToast(root, next.text);
}

void StartShellToastTurn()
{
    ToastQueue& queue = TheToastQueue();
    std::lock_guard lock(queue.mutex);
    queue.startTurn = true;
    queue.turnStartedAt.reset();
}

std::vector<std::string> QueuedShellToasts()
{
    ToastQueue& queue = TheToastQueue();
    std::lock_guard lock(queue.mutex);
    std::vector<std::string> texts;
    texts.reserve(queue.texts.size());
    for (const QueuedToast& queued : queue.texts) {
        texts.push_back(queued.text);
    }
    return texts;
}

void ForgetQueuedShellToasts()
{
    ToastQueue& queue = TheToastQueue();
    std::lock_guard lock(queue.mutex);
    queue.texts.clear();
    queue.holder = Holder::None;
    queue.heldText.clear();
    queue.shownAt = 0;
    queue.replied = false;
    queue.windowGone = false;
    queue.startTurn = false;
    queue.turnStartedAt.reset();
}

void SetPositionResultsChanged()
{
    ResultsFlag& flag = PositionResults();
    std::lock_guard<std::mutex> lock(flag.mutex);
    flag.changed = true;
}

bool TakePositionResultsChanged()
{
    ResultsFlag& flag = PositionResults();
    std::lock_guard<std::mutex> lock(flag.mutex);
    const bool changed = flag.changed;
    flag.changed = false;
    return changed;
}

FollowState& MainFollowState()
{
    static FollowState state;
    return state;
}

namespace {

bool rulerActive = false;

}  // namespace

bool RulerActive()
{
    return rulerActive;
}

void SetRulerActive(bool active)
{
    rulerActive = active;
}

}  // namespace Velkor

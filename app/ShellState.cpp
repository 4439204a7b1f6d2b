#include "app/ShellState.h"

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
};

// The start's texts, waiting to be shown one after another, and the newest text raised after the start's turn while
// one of them still shows.
struct ToastQueue {
    std::mutex mutex;
    std::deque<QueuedToast> texts;
    // A start text shown from the queue keeps the toast until it has had its time.
    bool showing = false;
    // When the last text of the queue was shown (the tick clock's milliseconds).
    uint64_t shownAt = 0;
    // The main window was there and is gone: no window will show a text now.
    bool windowGone = false;
    // The start's turn (StartShellToastTurn): texts raised with the root pack there join the queue as start texts.
    bool startTurn = false;
    // The timer's first step in the start's turn (the tick clock's milliseconds); none before it.
    std::optional<uint64_t> turnStartedAt;
};

ToastQueue& TheToastQueue()
{
    static ToastQueue queue;
    return queue;
}

// Hands the text to the toast on the root pack.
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
    {
        ToastQueue& queue = TheToastQueue();
        std::lock_guard lock(queue.mutex);
        if (root == nullptr && queue.windowGone) {
            return;
        }
        if (root == nullptr || queue.startTurn) {
            if (queue.texts.size() >= kQueuedToastLimit) {
                // The newest text is kept: the oldest still waiting gives way.
                const std::string& oldest = queue.texts.front().text;
                std::fprintf(stderr, "%s: a message could not wait for its turn on the main window: %.*s\n",
                             kMainWindowTitle, static_cast<int>(oldest.size()), oldest.data());
                queue.texts.pop_front();
            }
            queue.texts.push_back(QueuedToast{std::string(text), true});
            return;
        }
        if (queue.showing || !queue.texts.empty()) {
            // After the start's turn the newest text replaces those still waiting; it waits only for the start text
            // shown to have had its time.
            queue.texts.clear();
            queue.texts.push_back(QueuedToast{std::string(text), false});
            return;
        }
    }
    PostToast(root, text);
}

void SetToastFunction(ToastFunction function)
{
    InstalledToastFunction() = std::move(function);
    ForgetQueuedShellToasts();
}

void ShowQueuedShellToasts(uint64_t nowMs)
{
    uiRootPack* root = RootPack();
    if (root == nullptr) {
        return;
    }
    std::string text;
    {
        ToastQueue& queue = TheToastQueue();
        std::lock_guard lock(queue.mutex);
        if (queue.startTurn && !queue.turnStartedAt.has_value()) {
            queue.turnStartedAt = nowMs;
        } else if (queue.startTurn && nowMs >= *queue.turnStartedAt &&
                   nowMs - *queue.turnStartedAt >= kStartToastTurnMilliseconds) {
            // The start's turn is over; the texts it took are still shown, each for its time.
            queue.startTurn = false;
        }
        if (queue.showing && nowMs - queue.shownAt < static_cast<uint64_t>(uiToast::kShowMilliseconds)) {
            return;
        }
        queue.showing = false;
        if (queue.texts.empty()) {
            return;
        }
        text = std::move(queue.texts.front().text);
        queue.showing = queue.texts.front().startText;
        queue.shownAt = nowMs;
        queue.texts.pop_front();
    }
    PostToast(root, text);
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
    queue.showing = false;
    queue.shownAt = 0;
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

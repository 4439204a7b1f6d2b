#include "app/ShellState.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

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

// Texts raised before the main window existed, waiting to be shown one after another.
struct ToastQueue {
    std::mutex mutex;
    std::deque<std::string> texts;
    // A text of the queue is being shown: texts raised now wait behind the others.
    bool showing = false;
    // When the last text of the queue was shown (the tick clock's milliseconds).
    uint64_t shownAt = 0;
    // The main window was there and is gone: no window will show a text now.
    bool windowGone = false;
    // The start's turn (StartShellToastTurn): texts raised with the root pack there join the queue too, until the
    // first text shown from it has had its time and the queue has run empty.
    bool startTurn = false;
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
        if (root == nullptr || queue.showing || queue.startTurn || !queue.texts.empty()) {
            if (queue.texts.size() < kQueuedToastLimit) {
                queue.texts.emplace_back(text);
                return;
            }
            std::fprintf(stderr, "%s: a message could not wait for its turn on the main window: %.*s\n",
                         kMainWindowTitle, static_cast<int>(text.size()), text.data());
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
        const bool shownLongEnough = !queue.showing ||
                                     nowMs - queue.shownAt >= static_cast<uint64_t>(uiToast::kShowMilliseconds);
        if (!shownLongEnough) {
            return;
        }
        if (queue.texts.empty()) {
            // The last text shown from the queue has had its time: the queue's turn, and the start's, are over.
            if (queue.showing) {
                queue.startTurn = false;
            }
            queue.showing = false;
            return;
        }
        text = std::move(queue.texts.front());
        queue.texts.pop_front();
        queue.showing = true;
        queue.shownAt = nowMs;
    }
    PostToast(root, text);
}

void StartShellToastTurn()
{
    ToastQueue& queue = TheToastQueue();
    std::lock_guard lock(queue.mutex);
    queue.startTurn = true;
}

std::vector<std::string> QueuedShellToasts()
{
    ToastQueue& queue = TheToastQueue();
    std::lock_guard lock(queue.mutex);
    return {queue.texts.begin(), queue.texts.end()};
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

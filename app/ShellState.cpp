#include "app/ShellState.h"

#include <atomic>
#include <mutex>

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
    rootPack.store(root);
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
    if (root == nullptr) {
        return;
    }
    const ToastFunction& function = InstalledToastFunction();
    if (function) {
        function(root, text);
        return;
    }
    ShowToast(root, text);
}

void SetToastFunction(ToastFunction function)
{
    InstalledToastFunction() = std::move(function);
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

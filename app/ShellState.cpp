#include "app/ShellState.h"

#include <atomic>

namespace Velkor {

namespace {

std::atomic<uiRootPack*> rootPack{nullptr};
std::atomic<bool> aboutBoxOpen{false};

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

FollowState& MainFollowState()
{
    static FollowState state;
    return state;
}

}  // namespace Velkor

#include "app/RestartRequest.h"

#include <atomic>

namespace Velkor {

namespace {

std::atomic<bool> restartAfterExit{false};

}  // namespace

void RequestRestartAfterExit()
{
    restartAfterExit.store(true);
}

bool RestartAfterExitRequested()
{
    return restartAfterExit.load();
}

void ClearRestartAfterExit()
{
    restartAfterExit.store(false);
}

}  // namespace Velkor

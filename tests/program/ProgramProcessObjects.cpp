/*
 * Shuts down the task manager before resetting two other process-wide singletons.
 */
#include "tests/program/ProgramProcessObjects.h"

#include "net/CloudConfig.h"
#include "net/OnlineEndpoints.h"
#include "net/TaskManager.h"

namespace Velkor::TestSupport {

bool ResetProgramProcessObjects()
{
    // Kept for the return, so both resets run even when this is false.
    const bool settled = TaskManager::Instance().Shutdown();
    CloudConfig::Instance().Reset();
    OnlineEndpoints::Instance().Reset();
    return settled;
}

}  // namespace Velkor::TestSupport

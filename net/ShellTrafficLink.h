// The shell's view of the traffic (app/ShellTraffic.h) over the own-ship state and the target table. The library
// registers AddShellTrafficHooks with the application core at static initialisation (ranked after the network
// folder's hooks, whose engine-started hook it chains), so the stores are installed once the chart engine has
// started.
#pragma once

#include "app/AppCoreHooks.h"

namespace Velkor {

// Chains the installation of the traffic stores as the shell's traffic onto the engine-started hook.
void AddShellTrafficHooks(AppCoreHooks& hooks);

}  // namespace Velkor

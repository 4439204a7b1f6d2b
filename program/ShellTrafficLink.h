// The shell's view of the traffic (app/ShellTraffic.h) over the own-ship state and the target table.
#pragma once

namespace Velkor {

// Installs the traffic stores as the shell's traffic (once the chart engine has started).
void InstallShellTraffic();

}  // namespace Velkor

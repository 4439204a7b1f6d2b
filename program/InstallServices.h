// The one place the program is put together: fills the application core's hooks (app/AppCoreHooks.h) with the
// services of the folders after the shell. The program calls it before the core starts; so do the tests that run
// the program's real wiring.
#pragma once

#include "app/AppCoreHooks.h"

namespace Velkor {

// Fills every group of the hooks, in the order the core reaches them; the settings consumers are appended.
void InstallServices(AppCoreHooks& hooks);

}  // namespace Velkor

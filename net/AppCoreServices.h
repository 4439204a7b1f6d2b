// The network and traffic services as the application core starts, ticks and stops them: the task manager in the
// chart engine's tick and stop, the chart-view link of the traffic code, the traffic monitor's thread, the network
// I/O thread, the meeting thread, the target table, the history playback and recorder, and the traffic's share of
// the settings (alarms, own-ship dimensions and draught, the ship display values, the docking modes and depth
// alarms, the measure point, the history recorder's start).
//
// The library registers AddNetworkAndTrafficHooks with the application core at static initialisation, so the
// program gets these hooks by collecting the registered ones (app/AppCoreHooks.h).
#pragma once

#include "app/AppCoreHooks.h"

namespace Velkor {

// Adds the hooks of the services above to the set.
void AddNetworkAndTrafficHooks(AppCoreHooks& hooks);

}  // namespace Velkor

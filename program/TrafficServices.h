// The traffic's services as the application core reaches them: the traffic monitor's thread, the target table, the
// meeting analysis (its thread and the active route's meetings), the history playback and recorder, the traffic's
// link to the chart engine's views, and the traffic's share of the settings (alarms, own-ship dimensions and
// draught, the ship display values, the docking modes and depth alarms, the measure point, the history recorder's
// start, the AIS feed and the position input, which goes to the network's clients and the serial port).
#pragma once

#include "app/AppCoreHooks.h"

namespace Velkor {

class SettingsConsumers;

// Fills the traffic's group of the core's hooks, and has the serial port's failed opens said to the pilot
// (traffic/SerialReports.h).
void AddTrafficServices(TrafficHooks& traffic);
// The traffic's settings consumer; made on first use.
SettingsConsumers& TrafficSettingsConsumer();
// Links the traffic code to the chart engine's views (once the engine runs).
void LinkTrafficToEngine();

}  // namespace Velkor

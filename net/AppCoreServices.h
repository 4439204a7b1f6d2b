// The network and traffic services as the application core starts, ticks and stops them: the task manager in the
// chart engine's tick and stop, the cloud configuration (its cache loaded by the engine's start, its update check,
// the listener that re-targets the AIS server) and the space manager (installed for the chart set, loaded at the
// engine's start, its list sync in the engine's tick, its reset at the engine's stop, its listeners), the chart-view
// link of the traffic code, the traffic monitor's thread, the network I/O thread, the position sources (the AIS
// server client, the network NMEA client, the serial port, each closed at shutdown), the meeting thread, the
// target table, the history playback and recorder, the ship particulars' blocks, the update check and the tide
// request, the plan push, and the traffic's share of the settings (alarms, own-ship dimensions and draught, the
// ship display values, the docking modes and depth alarms, the measure point, the history recorder's start, the
// AIS feed and the position input).
//
// The library registers AddNetworkAndTrafficHooks with the application core at static initialisation, so the
// program gets these hooks by collecting the registered ones (app/AppCoreHooks.h).
#pragma once

#include "app/AppCoreHooks.h"

namespace Velkor {

class AISClient;
class WIFIClient;

// The program's AIS server client (the position service) and its network NMEA source; made on first use.
AISClient& PositionServiceClient();
WIFIClient& NetworkNmeaClient();

// Adds the hooks of the services above to the set.
void AddNetworkAndTrafficHooks(AppCoreHooks& hooks);

}  // namespace Velkor

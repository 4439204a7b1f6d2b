// The network's services as the application core reaches them, one fill function per group of the core's hooks:
// the task manager, host cache, connection pool, space manager and web-map tiles in the chart engine's start, tick
// and stop; the cloud configuration (its cache loaded once, by the engine's start; its update check; the listener
// that moves the AIS server client to the configured endpoint, registering it only while "AisEnabled" is on); the
// network I/O thread and the position sources (the AIS server client with its callbacks and the area the chart
// shows, the serial port closed at shutdown after the network I/O thread); the space's listeners; the ship
// particulars' blocks; the update check and tide request of the main window's build, and the plan push (started
// for the space at the settings load and on every space change, at the server OnlineEndpoints::PlanPushServer).
#pragma once

#include "app/AppCoreHooks.h"

namespace Velkor {

// Adds the network's services to the chart engine's hooks.
void AddNetworkEngineHooks(EngineHooks& engine);
// Gives the traffic code the AIS server client for its ship name queries (once the engine runs).
void LinkServerNameQuery();

void AddCloudConfigServices(CloudConfigHooks& cloud);
void AddNetworkServices(NetworkHooks& network);
void AddSpaceServices(SpaceHooks& space);
void AddShipParticularsServices(ShipParticularsHooks& ships);
void AddOnlineServices(OnlineHooks& online);

}  // namespace Velkor

// Every service the program installs into the application core, group by group, in the order the core reaches them
// at its start. The core (app/AppCore.h) starts them in its start-up order, ticks them, and stops them in its
// shutdown order; app/AppCoreHooks.h describes each group.
#include "program/InstallServices.h"

#include "overlays/OverlayServices.h"
#include "panels/main/MainPanelServices.h"
#include "panels/route/RoutePanelServices.h"
#include "panels/settings/SettingsPanelServices.h"
#include "program/NetworkServices.h"
#include "program/ShellTrafficLink.h"
#include "program/TrafficServices.h"

namespace Velkor {

void InstallServices(AppCoreHooks& hooks)
{
    // The chart engine: the network's tasks, host cache, connection pool, cloud configuration, space and web-map
    // tiles run in its start, tick and stop. Once it runs, the traffic follows its views, the AIS server client
    // answers the traffic's ship name queries, and the shell reads the traffic's stores.
    hooks.engine.addEngineHooks = &AddNetworkEngineHooks;
    hooks.engine.engineStarted = [] {
        LinkTrafficToEngine();
        LinkServerNameQuery();
        InstallShellTraffic();
    };

    // The cloud configuration: its endpoint listener, its update check in the tick.
    AddCloudConfigServices(hooks.cloud);
    // The traffic: the monitor's thread, the target table, the meeting analysis, the history.
    AddTrafficServices(hooks.traffic);
    // The network I/O thread and the position sources.
    AddNetworkServices(hooks.network);
    // The space's file, list and state listeners.
    AddSpaceServices(hooks.space);
    // The ship particulars' block cache and block list.
    AddShipParticularsServices(hooks.shipParticulars);
    // The update check, the tide request and the plan push.
    AddOnlineServices(hooks.online);
    // The overlays: the list stores and the main chart view's nineteen layers.
    AddOverlayHooks(hooks);
    // The main view panels: the bars and shelves of the main window's screen build.
    AddMainPanelHooks(hooks);
    // The route panels' blocks.
    AddRoutePanelHooks(hooks);
    // The settings block, its pages and forms, and the dialogs of its main menu.
    AddSettingsPanelHooks(hooks);

    // The settings, consumer by consumer.
    hooks.settings.push_back(&TrafficSettingsConsumer());
}

}  // namespace Velkor

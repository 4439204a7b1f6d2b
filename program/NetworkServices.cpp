#include "program/NetworkServices.h"

#include <memory>
#include <mutex>

#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "net/AISClient.h"
#include "net/ChartTaskService.h"
#include "net/CloudConfig.h"
#include "net/CloudServices.h"
#include "net/ConnectionPool.h"
#include "net/HostCache.h"
#include "net/NetManager.h"
#include "net/OnlineEndpoints.h"
#include "net/PlanPush.h"
#include "net/PositionSources.h"
#include "net/ShipBlocks.h"
#include "net/SpaceManager.h"
#include "net/TaskManager.h"
#include "net/TideConfig.h"
#include "net/UpdateManifest.h"
#include "net/UpdateTask.h"
#include "net/WIFIClient.h"
#include "net/WebMapTask.h"
#include "render/ChartEngine.h"
#include "render/WebMapTiles.h"
#include "traffic/SerialPort.h"
#include "traffic/ServerNameQuery.h"
#include "traffic/TargetTable.h"

namespace Velkor {

namespace {

// The space the plan push follows: the space manager's state and name.
int32_t PlanPushSpace(std::string& spaceName)
{
    const SpaceManager& space = SpaceManager::Instance();
    spaceName = space.SpaceName();
    return space.State();
}

// The cloud configuration changed: the AIS service endpoint follows its "lbs" section, and the AIS server client
// is registered with it again only while the feed is switched on ("AisEnabled"); registering a switched-off feed
// is left to the settings.
void ApplyConfiguredEndpoints()
{
    NetCli* client = CurrentSettings().AisEnabled ? &PositionServiceClient() : nullptr;
    ApplyServerEndpoints(client, CloudConfig::Instance(), NetManager::Instance());
}

void ShowUpdateCheckResult(const PPU::UpdateCheckResult& result)
{
    // A new version waits for the version form of the settings pages; the other outcomes are toasts.
    if (const char* toast = PPU::UpdateCheckToast(result.outcome)) {
        ShowShellToast(toast);
    }
}

void StartOnlineRequests()
{
    TaskManager& tasks = TaskManager::Instance();
    auto update = std::make_unique<PPU::UpdateTask>(PPU::GetProgramVersion());
    update->spaceName = [] { return SpaceManager::Instance().SpaceName(); };
    update->onResult = &ShowUpdateCheckResult;
    tasks.Submit(std::move(update));
    PPU::StartTideFetch(tasks);
}

void StartPushForSpace()
{
    const Endpoint server = OnlineEndpoints::Instance().PlanPushServer();
    SetPlanPushServer(server.host, server.port);
    StartPlanPush();
}

void ShowPositionServiceArea(double scaleDenominator, const DoubleRect& area)
{
    AISClient& client = PositionServiceClient();
    client.SetView(scaleDenominator, area);
    uint32_t picked = kNoMmsi;
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        picked = table.pickedMmsi;
    }
    client.SetDetailTarget(picked);
}

}  // namespace

void AddNetworkEngineHooks(EngineHooks& engine)
{
    InstallChartTaskService();
    AddTaskManagerHooks(engine);
    engine.expireHostCache = [] { HostCache::Instance().Expire(); };
    engine.expireConnectionPool = [] { ConnectionPool::Instance().Expire(); };
    // The engine's start loads the cached cloud configuration (before the space manager loads its space, which
    // needs the configured storage server); the core's own load stays empty, so the cache is read once.
    InstallSpaceManagerService();
    AddCloudServiceHooks(engine);
    SetPlanPushSource(&PlanPushSpace);
    // Web-map tiles are fetched through the tasks; the program has no source until one is configured, so the
    // tick's online-tile check finds nothing to do until then.
    InstallWebMapTaskService();
    AddWebMapHooks(engine);
}

void LinkServerNameQuery()
{
    SetServerNameQuery(&PositionServiceClient());
}

void AddCloudConfigServices(CloudConfigHooks& cloud)
{
    cloud.addEndpointListener = [] { return CloudConfig::Instance().AddListener(&ApplyConfiguredEndpoints); };
    cloud.removeConfigListener = [](int64_t id) { CloudConfig::Instance().RemoveListener(id); };
    cloud.checkCloudConfigForUpdate = [] { CloudConfig::Instance().CheckForUpdate(); };
    cloud.buildProcessObjects = [] { CloudConfig::Instance(); };
}

void AddNetworkServices(NetworkHooks& network)
{
    network.startNetworkThread = [] { NetManager::Instance().Start(); };
    network.stopNetworkThread = [] { NetManager::Instance().Stop(); };
    network.installPositionServiceCallbacks = [](std::function<void()> dataChanged,
                                                 std::function<void(uint8_t code)> queryCompleted) {
        AISClient& client = PositionServiceClient();
        client.SetDataCallback(std::move(dataChanged));
        client.SetQueryCallback([completed = std::move(queryCompleted)](AISClient&, AisQueryCode code) {
            if (completed) {
                completed(static_cast<uint8_t>(code));
            }
        });
    };
    network.showPositionServiceArea = &ShowPositionServiceArea;
    network.closeSerialPort = [] { SerialPort().Close(); };
    network.buildProcessObjects = [] {
        NetManager::Instance();
        TaskManager::Instance();
        OnlineEndpoints::Instance();
        PositionServiceClient();
        NetworkNmeaClient();
    };
}

void AddSpaceServices(SpaceHooks& space)
{
    space.addSpaceFileListener = [](SpaceService::FileListener listener) {
        return SpaceManager::Instance().AddFileListener(std::move(listener));
    };
    space.addSpaceListListener = [](SpaceService::ListListener listener) {
        return SpaceManager::Instance().AddListListener(std::move(listener));
    };
    space.removeSpaceFileListener = [](int64_t id) { SpaceManager::Instance().fileListeners.Remove(id); };
    space.removeSpaceListListener = [](int64_t id) { SpaceManager::Instance().listSyncedListeners.Remove(id); };
    space.addSpaceStateListener = [](std::function<void()> listener) {
        SpaceManager::Instance().stateListeners.Add(std::move(listener));
    };
    space.buildProcessObjects = [] { SpaceManager::Instance(); };
}

void AddShipParticularsServices(ShipParticularsHooks& ships)
{
    ships.openBlockCache = [] { OpenBlockCache(); };
    ships.requestBlockList = [] { SubmitBlockList(); };
}

void AddOnlineServices(OnlineHooks& online)
{
    online.startOnlineRequests = &StartOnlineRequests;
    online.startPlanPush = &StartPushForSpace;
    online.dropPlanPush = [] { ClearPlanList(); };
}

}  // namespace Velkor

/*
 * Connects the application core to the network, traffic and settings objects by filling the core's
 * hook table with small forwarding functions. A static initializer announces
 * AddNetworkAndTrafficHooks with its rank; when the core calls it, the hooks are stored and the
 * settings consumer is appended, and the work itself happens later as each hook is called. The AIS
 * client is one shared object that the settings, the chart paint, the target search and the
 * callbacks all reach through PositionServiceClient. Its callbacks have to be installed before the
 * settings register it with the network manager, because the client takes them without a lock.
 */
#include "net/AppCoreServices.h"

#include <mutex>

#include "app/SettingsApply.h"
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
#include "net/ShipBlocks.h"
#include "net/SpaceManager.h"
#include "net/TaskManager.h"
#include "net/TideConfig.h"
#include "net/UpdateManifest.h"
#include "net/UpdateTask.h"
#include "net/WIFIClient.h"
#include "render/ChartEngine.h"
#include "traffic/EngineChartViewLink.h"
#include "traffic/HistoryEntryPoints.h"
#include "traffic/HistoryPlayer.h"
#include "traffic/HistoryRecorder.h"
#include "traffic/MeetingAnalysis.h"
#include "traffic/OwnShipState.h"
#include "traffic/SerialPort.h"
#include "traffic/ServerNameQuery.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficInterface.h"
#include "traffic/TrafficMonitor.h"

namespace Velkor {

namespace {

// The network folder's place in the folder order.
constexpr int kNetworkRank = 8;

// Negative values become 0, so -5 gives 0 and 12 stays 12. A bare cast would turn -1 into
// 4294967295, a huge ship dimension.
uint32_t NonNegative(int32_t value)
{
    return value < 0 ? 0u : static_cast<uint32_t>(value);
}

uint8_t Switch(bool on)
{
    return on ? uint8_t{1} : uint8_t{0};
}

// The traffic's share of the settings.
class TrafficSettings : public SettingsConsumers {
public:
    void SetAlarmSettings(bool deviation, bool collision, float maxXtd, float dcpa, int32_t tcpa) override
    {
        // The namespace qualifier is needed here and in the other forwarders of the same name:
        // without it the call would find this member again and recurse without end.
        Velkor::SetAlarmSettings(deviation, collision, maxXtd, dcpa, tcpa);
    }
    void SetManualDimensions(bool manual) override { OwnShipState::Instance().manualDimensions.store(Switch(manual)); }
    // Negative dimensions are stored as 0. The manual flag is left on afterwards, so a caller that
    // wants it off has to call SetManualDimensions(false) after this method, not before.
    void SetOwnShipDimensions(int32_t length, int32_t width, int32_t left, int32_t trail) override
    {
        // The dimensions are taken only while the manual flag is on; it is set before them here.
        OwnShipState::Instance().manualDimensions.store(1);
        Velkor::SetOwnShipDimensions(NonNegative(length), NonNegative(width), NonNegative(left), NonNegative(trail));
    }
    void SetOwnDraught(uint16_t millimetres) override
    {
        OwnShipState& own = OwnShipState::Instance();
        // The draught is written under the own-ship mutex, unlike the manual flag above, which is
        // stored without it.
        std::lock_guard<std::mutex> lock(own.Mutex());
        own.ownDraught = millimetres;
    }
    // The values are stored one by one with no lock around the group, so a reader on another
    // thread may briefly see the new line switch with the old period. The range marker, outline
    // and other-ship setters work the same way.
    void SetOwnShipDisplay(const ShipDisplayValues& values) override
    {
        ShipDisplaySettings& display = ShipDisplaySettings::Instance();
        display.ownHeadingLine.store(Switch(values.headLine));
        display.ownVectorLine.store(Switch(values.vectorLine));
        display.ownVectorPeriod.store(values.vectorSeconds);
        display.ownPastTrack.store(Switch(values.pastTrack));
        display.ownTrackTime.store(values.pastTrackSeconds);
    }
    void SetBeamLine(bool shown) override { ShipDisplaySettings::Instance().ownBeamLine.store(Switch(shown)); }
    void SetVectorMarks(uint8_t marks) override { ShipDisplaySettings::Instance().ownVectorMarks.store(marks); }
    void SetRangeMarker(bool shown, int32_t radius) override
    {
        ShipDisplaySettings& display = ShipDisplaySettings::Instance();
        display.showRangeRing.store(Switch(shown));
        display.rangeRingRadius.store(radius);
    }
    void SetPredictedOutlines(bool shown, int32_t step, int32_t count) override
    {
        ShipDisplaySettings& display = ShipDisplaySettings::Instance();
        display.showPrediction.store(Switch(shown));
        display.predictionTime.store(step);
        display.predictionCount.store(count);
    }
    void SetOwnDockMode(bool on) override { Velkor::SetOwnDockMode(on); }
    void SetOwnSoundingAlert(bool on, float depth, float range) override
    {
        Velkor::SetOwnSoundingAlert(on, depth, range);
    }
    void SetOtherShipDisplay(const ShipDisplayValues& values) override
    {
        ShipDisplaySettings& display = ShipDisplaySettings::Instance();
        display.targetHeadingLine.store(Switch(values.headLine));
        display.targetVectorLine.store(Switch(values.vectorLine));
        display.targetVectorPeriod.store(values.vectorSeconds);
        display.targetPastTrack.store(Switch(values.pastTrack));
        display.targetTrackTime.store(values.pastTrackSeconds);
    }
    void SetTargetDropTime(int32_t seconds) override
    {
        ShipDisplaySettings::Instance().targetDeleteTime.store(seconds);
    }
    void SetLabelChoice(uint8_t choice) override { ShipDisplaySettings::Instance().labelType.store(choice); }
    void SetAisDockMode(bool on) override { Velkor::SetAisDockMode(on); }
    void SetAisSoundingAlert(bool on, float depth, float range) override
    {
        Velkor::SetAisSoundingAlert(on, depth, range);
    }
    void ClearOwnShipReferencePoint() override { ClearMeasurePoint(); }
    void StartHistoryRecorder() override { AppCore::StartHistoryRecorder(); }

    // The position sources and the AIS server feed.
    bool AisServiceEndpoint(std::string& host, int32_t& port) override
    {
        // One copy is taken, so that host and port come from the same reading. The result is true
        // even for an unusable port; RegisterAisClient sorts that out.
        const Endpoint endpoint = OnlineEndpoints::Instance().AisServiceEndpoint();
        host = endpoint.host;
        port = endpoint.port;
        return true;
    }
    void RegisterAisClient(const std::string& host, int32_t port) override
    {
        // The range is checked before the narrowing cast: 70000 would otherwise become port 4464.
        // A port outside 1 to 65535 is ignored without a message and leaves the client's
        // registration as it was.
        if (port > 0 && port <= 65535) {
            NetManager::Instance().SetEndpoint(&PositionServiceClient(), host, static_cast<uint16_t>(port));
        }
    }
    void SetAisClientStopped(bool stopped) override
    {
        NetManager::Instance().SetStopped(&PositionServiceClient(), stopped);
    }
    void RemoveAisClient() override { NetManager::Instance().Remove(&PositionServiceClient()); }
    void RegisterNmeaClient(const std::string& host, int32_t port) override
    {
        // Same rule as for the AIS client; 65536 would be cast to 0.
        if (port > 0 && port <= 65535) {
            NetManager::Instance().SetEndpoint(&NetworkNmeaClient(), host, static_cast<uint16_t>(port));
        }
    }
    void SetNmeaClientStopped(bool stopped) override
    {
        NetManager::Instance().SetStopped(&NetworkNmeaClient(), stopped);
    }
    void RemoveNmeaClient() override { NetManager::Instance().Remove(&NetworkNmeaClient()); }
    void OpenSerialPort(int32_t port, int32_t baudRate) override { Velkor::OpenSerialPort(port, baudRate); }
    void CloseSerialPort() override { SerialPort().Close(); }
};

// Built at the first call and kept until the program ends, so the pointer placed in the hook table
// stays valid.
TrafficSettings& Settings()
{
    static TrafficSettings settings;
    return settings;
}

EngineChartViewLink& ViewLink()
{
    static EngineChartViewLink link;
    return link;
}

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
    // The switch is read afresh at each configuration change, so a feed turned off since the last
    // change passes null here.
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
    // A function is handed over instead of a string, so the space name is the one in force when
    // the task asks for it, not when it was queued.
    update->spaceName = [] { return SpaceManager::Instance().SpaceName(); };
    update->onResult = &ShowUpdateCheckResult;
    // Both callbacks must be set by now: the move gives the task away and leaves the pointer null.
    tasks.Submit(std::move(update));
    PPU::StartTideFetch(tasks);
}

// The server is set before the start, so the push begins with the address configured at this
// moment.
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
        // The picked MMSI is copied inside this block so that the table mutex is released before
        // SetDetailTarget takes the client mutex. Holding both could deadlock with a thread that
        // takes them in the other order.
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        picked = table.pickedMmsi;
    }
    client.SetDetailTarget(picked);
}

// The variable exists for its initializer, which registers the hook function during static
// initialization; its value is not read.
[[maybe_unused]] const bool registered = RegisterAppCoreHooks(kNetworkRank, &AddNetworkAndTrafficHooks);

}  // namespace

// The client is built at the first call. Its default argument calls NetManager::Instance() first,
// so the manager exists before the client does.
AISClient& PositionServiceClient()
{
    static AISClient client;
    return client;
}

// One lasting object is needed because the manager is given its address to set, stop and remove
// the connection.
WIFIClient& NetworkNmeaClient()
{
    static WIFIClient client;
    return client;
}

// Apart from building the settings consumer at the end, this only stores functions. They look up
// their objects when called, so filling the table does not start threads or connections.
void AddNetworkAndTrafficHooks(AppCoreHooks& hooks)
{
    hooks.addEngineHooks = [](EngineHooks& engine) {
        InstallChartTaskService();
        AddTaskManagerHooks(engine);
        engine.expireHostCache = [] { HostCache::Instance().Expire(); };
        engine.expireConnectionPool = [] { ConnectionPool::Instance().Expire(); };
        // The engine's start loads the cached cloud configuration (before the space manager loads its space, which
        // needs the configured storage server); the core's own load stays empty, so the cache is read once.
        InstallSpaceManagerService();
        AddCloudServiceHooks(engine);
        // The plan push gets a function to ask for the space's state and name; it is started
        // separately, through startPlanPush.
        SetPlanPushSource(&PlanPushSpace);
    };
    hooks.engineStarted = [] {
        SetChartViewLink(&ViewLink());
        // The target search shares the client that makes the area requests. With one request in
        // flight at a time, a pending name query goes ahead of the detail and area requests.
        SetServerNameQuery(&PositionServiceClient());
    };
    // The id returned here is what removeConfigListener needs to undo the registration.
    hooks.addEndpointListener = [] { return CloudConfig::Instance().AddListener(&ApplyConfiguredEndpoints); };
    hooks.removeConfigListener = [](int64_t id) { CloudConfig::Instance().RemoveListener(id); };
    hooks.checkCloudConfigForUpdate = [] { CloudConfig::Instance().CheckForUpdate(); };
    hooks.startMonitorThread = [] { StartMonitorThread(); };
    hooks.stopMonitorThread = [] { StopMonitorThread(); };
    // Both functions will run on the network I/O thread, so they must not assume the caller's
    // thread. The query code arrives as a plain number: 0 for an answer, 1 when another frame
    // ended the query, 2 for a lost connection.
    hooks.installPositionServiceCallbacks = [](std::function<void()> dataChanged,
                                               std::function<void(uint8_t code)> queryCompleted) {
        AISClient& client = PositionServiceClient();
        client.SetDataCallback(std::move(dataChanged));
        client.SetQueryCallback([completed = std::move(queryCompleted)](AISClient&, AisQueryCode code) {
            // Calling an empty std::function throws, so a core that passes no completion function
            // is simply not told.
            if (completed) {
                completed(static_cast<uint8_t>(code));
            }
        });
    };
    hooks.startNetworkThread = [] { NetManager::Instance().Start(); };
    hooks.stopNetworkThread = [] { NetManager::Instance().Stop(); };
    hooks.closeSerialPort = [] { SerialPort().Close(); };
    hooks.showPositionServiceArea = &ShowPositionServiceArea;
    hooks.addSpaceFileListener = [](SpaceService::FileListener listener) {
        return SpaceManager::Instance().AddFileListener(std::move(listener));
    };
    hooks.addSpaceListListener = [](SpaceService::ListListener listener) {
        return SpaceManager::Instance().AddListListener(std::move(listener));
    };
    hooks.removeSpaceFileListener = [](int64_t id) { SpaceManager::Instance().fileListeners.Remove(id); };
    hooks.removeSpaceListListener = [](int64_t id) { SpaceManager::Instance().listSyncedListeners.Remove(id); };
    // No id is handed back, unlike for the file and list listeners, so whatever the listener
    // captures has to stay valid for as long as the space manager may call it.
    hooks.addSpaceStateListener = [](std::function<void()> listener) {
        SpaceManager::Instance().stateListeners.Add(std::move(listener));
    };
    hooks.openBlockCache = [] { OpenBlockCache(); };
    hooks.requestBlockList = [] { SubmitBlockList(); };
    hooks.startOnlineRequests = &StartOnlineRequests;
    hooks.startPlanPush = &StartPushForSpace;
    hooks.dropPlanPush = [] { ClearPlanList(); };
    hooks.startMeetingThread = [] { StartMeetingThread(); };
    hooks.stopMeetingThread = [] { StopMeetingThread(); };
    hooks.clearTargetTable = [] { TargetTable::Instance().Clear(); };
    hooks.stopPlayback = [] { StopPlayback(); };
    hooks.stopHistoryRecorder = [] { StopHistoryRecorder(); };
    // Each call is made for its side effect: objects held as function statics are built here, in
    // this order, and destroyed in reverse. The network manager therefore comes before the two
    // clients that use it. An object already built by an earlier call keeps its earlier place, so
    // new entries belong after what they depend on.
    hooks.buildProcessObjects = [] {
        TargetTable::Instance();
        OwnShipState::Instance();
        ShipDisplaySettings::Instance();
        NetManager::Instance();
        TaskManager::Instance();
        OnlineEndpoints::Instance();
        CloudConfig::Instance();
        SpaceManager::Instance();
        PositionServiceClient();
        NetworkNmeaClient();
        SerialPort();
        Settings();
        ViewLink();
    };
    // The table holds a plain pointer and does not own the consumer. Filling the same table twice
    // would list it twice.
    hooks.settings.push_back(&Settings());
}

}  // namespace Velkor

// The network and traffic services as the application core drives them: the library's registration reaches the
// collected hooks, a new cloud configuration registers the AIS server client only while its feed is on, the traffic's share of the settings lands in the display values and the own-ship state, and a
// core started and shut down with these hooks leaves no network I/O thread running.
#include "net/AppCoreServices.h"

#include <mutex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/AppCore.h"
#include "app/SettingsApply.h"
#include "app/SettingsRecord.h"
#include "chart/SpaceServices.h"
#include "net/AISClient.h"
#include "net/CloudConfig.h"
#include "net/NetManager.h"
#include "net/OnlineEndpoints.h"
#include "render/ChartEngine.h"
#include "tests/support/TempDir.h"
#include "tests/support/net/CloudTestSupport.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipDisplaySettings.h"

namespace Velkor {
namespace {

TEST(AppCoreServicesTest, TheLibrarysHooksAreRegistered)
{
    const AppCoreHooks hooks = RegisteredAppCoreHooks();
    EXPECT_TRUE(hooks.addEngineHooks);
    EXPECT_TRUE(hooks.engineStarted);
    EXPECT_TRUE(hooks.startMonitorThread);
    EXPECT_TRUE(hooks.stopMonitorThread);
    EXPECT_TRUE(hooks.startNetworkThread);
    EXPECT_TRUE(hooks.stopNetworkThread);
    EXPECT_TRUE(hooks.stopMeetingThread);
    EXPECT_TRUE(hooks.clearTargetTable);
    EXPECT_TRUE(hooks.stopPlayback);
    EXPECT_TRUE(hooks.stopHistoryRecorder);
    EXPECT_TRUE(hooks.addEndpointListener);
    EXPECT_TRUE(hooks.removeConfigListener);
    EXPECT_TRUE(hooks.checkCloudConfigForUpdate);
    // The engine's start loads the cached configuration: the core's own load stays empty.
    EXPECT_FALSE(hooks.loadCachedCloudConfig);
    EXPECT_TRUE(hooks.installPositionServiceCallbacks);
    EXPECT_TRUE(hooks.closeSerialPort);
    EXPECT_TRUE(hooks.showPositionServiceArea);
    EXPECT_TRUE(hooks.addSpaceFileListener);
    EXPECT_TRUE(hooks.addSpaceListListener);
    EXPECT_TRUE(hooks.addSpaceStateListener);
    EXPECT_TRUE(hooks.openBlockCache);
    EXPECT_TRUE(hooks.requestBlockList);
    EXPECT_TRUE(hooks.startOnlineRequests);
    EXPECT_TRUE(hooks.startPlanPush);
    EXPECT_TRUE(hooks.dropPlanPush);
    EXPECT_EQ(hooks.settings.size(), 1u);

    // The engine's tick and stop reach the network services.
    EngineHooks engine;
    hooks.addEngineHooks(engine);
    EXPECT_TRUE(engine.pollTasks);
    EXPECT_TRUE(engine.expireHostCache);
    EXPECT_TRUE(engine.expireConnectionPool);
    EXPECT_TRUE(engine.loadCachedCloudConfig);
    EXPECT_TRUE(engine.checkCloudConfigForUpdate);
    EXPECT_TRUE(engine.loadSpaceManager);
    EXPECT_TRUE(engine.spaceListSyncRequested);
    EXPECT_TRUE(engine.syncSpaceFileList);
    EXPECT_TRUE(engine.resetSpaceManager);
    InstallTaskService(nullptr);
    InstallSpaceService(nullptr);
}

TEST(AppCoreServicesTest, TheTrafficTakesItsShareOfTheSettings)
{
    AppCoreHooks hooks;
    AddNetworkAndTrafficHooks(hooks);
    ASSERT_EQ(hooks.settings.size(), 1u);
    SettingsConsumers& traffic = *hooks.settings.front();
    ShipDisplaySettings& display = ShipDisplaySettings::Instance();
    traffic.SetOwnShipDisplay(ShipDisplayValues{false, true, 300, false, 900});
    traffic.SetOtherShipDisplay(ShipDisplayValues{true, false, 120, true, 240});
    traffic.SetVectorMarks(2);
    traffic.SetRangeMarker(true, 15);
    traffic.SetPredictedOutlines(true, 20, 4);
    traffic.SetTargetDropTime(900);
    traffic.SetLabelChoice(0);
    EXPECT_EQ(display.ownHeadingLine.load(), 0);
    EXPECT_EQ(display.ownVectorPeriod.load(), 300);
    EXPECT_EQ(display.ownPastTrack.load(), 0);
    EXPECT_EQ(display.ownTrackTime.load(), 900);
    EXPECT_EQ(display.targetVectorLine.load(), 0);
    EXPECT_EQ(display.targetVectorPeriod.load(), 120);
    EXPECT_EQ(display.targetTrackTime.load(), 240);
    EXPECT_EQ(display.ownVectorMarks.load(), 2);
    EXPECT_EQ(display.showRangeRing.load(), 1);
    EXPECT_EQ(display.rangeRingRadius.load(), 15);
    EXPECT_EQ(display.predictionCount.load(), 4);
    EXPECT_EQ(display.targetDeleteTime.load(), 900);
    EXPECT_EQ(display.labelType.load(), 0);

    OwnShipState& own = OwnShipState::Instance();
    traffic.SetOwnDraught(25500);
    traffic.SetManualDimensions(false);
    {
        std::lock_guard<std::mutex> lock(own.Mutex());
        EXPECT_EQ(own.ownDraught, 25500);
        own.ownDraught = 0;
    }
    EXPECT_EQ(own.manualDimensions.load(), 0);

    // The record's defaults back.
    const SettingsRecord r;
    traffic.SetOwnShipDisplay(
        ShipDisplayValues{r.OwnHeadLine, r.OwnVecLine, r.OwnVECPER, r.OwnPastTrack, r.OwnTrackRecordTime});
    traffic.SetOtherShipDisplay(
        ShipDisplayValues{r.OtherHeadLine, r.OtherVecLine, r.OtherVECPER, r.OtherPastTrack, r.OtherTrackRecordTime});
    traffic.SetVectorMarks(static_cast<uint8_t>(r.VECMRK));
    traffic.SetRangeMarker(r.ShowFRM, r.FRMRadius);
    traffic.SetPredictedOutlines(r.ShowPreShip, r.PreShipTime, r.PreShipCount);
    traffic.SetTargetDropTime(r.DeleteTime);
    traffic.SetLabelChoice(static_cast<uint8_t>(r.LabelType));
    EXPECT_EQ(display.ownVectorPeriod.load(), 600);
    EXPECT_EQ(display.targetTrackTime.load(), 360);
    EXPECT_EQ(display.showRangeRing.load(), 0);
}

// A new cloud configuration moves the AIS service endpoint in any case, but registers the AIS server client with it
// only while the feed is switched on: a switched-off feed stays off.
TEST(AppCoreServicesTest, ANewConfigurationRegistersTheAisClientOnlyWhileTheFeedIsOn)
{
    AppCoreHooks hooks;
    AddNetworkAndTrafficHooks(hooks);
    ASSERT_TRUE(hooks.addEndpointListener);
    const int64_t id = hooks.addEndpointListener();
    ASSERT_NE(id, -1);
    NetManager& manager = NetManager::Instance();
    ASSERT_FALSE(manager.IsRunning());
    AISClient& client = PositionServiceClient();
    CloudConfig& config = CloudConfig::Instance();
    const auto document = [](uint16_t port) {
        const std::string section = R"({"host":"127.0.0.1","port":)" + std::to_string(port) + "}";
        return nlohmann::json{{"lbs", TestSupport::EncipherServerSection(kServerSectionKey, section)}}.dump();
    };

    struct Case {
        bool enabled;
        uint16_t port;
        bool registered;
    };
    for (const Case& c : {Case{false, 7001, false}, Case{true, 7002, true}, Case{false, 7003, true}}) {
        SCOPED_TRACE(c.port);
        CurrentSettings().AisEnabled = c.enabled;
        config.AcceptDocument("", "", document(c.port));
        EXPECT_EQ(OnlineEndpoints::Instance().AisServiceEndpoint(), (Endpoint{"127.0.0.1", c.port}));
        NetState state = NetState::Idle;
        // Switching the feed off is the settings' removal; a configuration alone leaves a registered client as it is.
        EXPECT_EQ(manager.GetState(&client, state), c.registered);
    }

    manager.RemoveNow(&client);
    hooks.removeConfigListener(id);
    CurrentSettings() = SettingsRecord();
    OnlineEndpoints::Instance().Reset();
}

TEST(AppCoreServicesTest, TheCoreStartsAndStopsTheNetworkThread)
{
    TestSupport::TempDir temp;
    AppCoreHooks hooks;
    AddNetworkAndTrafficHooks(hooks);
    SetAppCoreHooks(hooks);
    {
        AppCoreShell core(temp.Path());
        ASSERT_TRUE(core.Startup());
        EXPECT_EQ(NetManager::RunningIoThreads(), 1);
        core.Tick();
        core.Shutdown();
        EXPECT_EQ(NetManager::RunningIoThreads(), 0);
        EXPECT_FALSE(EngineStarted());
    }
    SetAppCoreHooks({});
    SetEngineHooks(DefaultEngineHooks());
    InstallTaskService(nullptr);
}

}  // namespace
}  // namespace Velkor

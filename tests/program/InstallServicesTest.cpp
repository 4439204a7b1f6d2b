// The program's services as the application core drives them: the install function fills every group of the hooks
// (and the engine's), a new cloud configuration registers the AIS server client only while its feed is on, the
// traffic's share of the settings lands in the display values and the own-ship state, and a core started and shut
// down with these hooks leaves no network I/O thread running.
#include "program/InstallServices.h"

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
#include "net/PositionSources.h"
#include "render/ChartEngine.h"
#include "render/WebMapTiles.h"
#include "tests/program/ProgramProcessObjects.h"
#include "tests/support/TempDir.h"
#include "tests/support/net/CloudTestSupport.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipDisplaySettings.h"

namespace Velkor {
namespace {

// The hooks are filled but not yet in force: a test that wants the core to run with them passes
// the result to SetAppCoreHooks itself.
AppCoreHooks Installed()
{
    AppCoreHooks hooks;
    InstallServices(hooks);
    return hooks;
}

// Every hook the program's services fill, by group; the ones left empty are said so.
TEST(InstallServicesTest, EveryServiceOfTheProgramIsInstalled)
{
    const AppCoreHooks hooks = Installed();
    // The name serves only the failure message. The expected flag lets the table also pin a hook
    // that has to stay empty, so filling that one fails the test just as losing another does.
    struct Hook {
        const char* name;
        bool filled;
        bool expected;
    };
    // Each entry converts the hook to bool, which tells whether it is set without calling it. A
    // hook added to one of the groups later is not checked until it gets a row here.
    const Hook table[] = {
        {"engine.addEngineHooks", bool(hooks.engine.addEngineHooks), true},
        {"engine.engineStarted", bool(hooks.engine.engineStarted), true},
        {"cloud.addEndpointListener", bool(hooks.cloud.addEndpointListener), true},
        {"cloud.removeConfigListener", bool(hooks.cloud.removeConfigListener), true},
        // The engine's start loads the cached configuration: the core's own load stays empty.
        {"cloud.loadCachedCloudConfig", bool(hooks.cloud.loadCachedCloudConfig), false},
        {"cloud.checkCloudConfigForUpdate", bool(hooks.cloud.checkCloudConfigForUpdate), true},
        {"cloud.buildProcessObjects", bool(hooks.cloud.buildProcessObjects), true},
        {"network.startNetworkThread", bool(hooks.network.startNetworkThread), true},
        {"network.stopNetworkThread", bool(hooks.network.stopNetworkThread), true},
        {"network.installPositionServiceCallbacks", bool(hooks.network.installPositionServiceCallbacks), true},
        {"network.showPositionServiceArea", bool(hooks.network.showPositionServiceArea), true},
        {"network.closeSerialPort", bool(hooks.network.closeSerialPort), true},
        {"network.buildProcessObjects", bool(hooks.network.buildProcessObjects), true},
        {"traffic.startMonitorThread", bool(hooks.traffic.startMonitorThread), true},
        {"traffic.stopMonitorThread", bool(hooks.traffic.stopMonitorThread), true},
        {"traffic.clearTargetTable", bool(hooks.traffic.clearTargetTable), true},
        {"traffic.startMeetingThread", bool(hooks.traffic.startMeetingThread), true},
        {"traffic.stopMeetingThread", bool(hooks.traffic.stopMeetingThread), true},
        {"traffic.checkRouteMeetings", bool(hooks.traffic.checkRouteMeetings), true},
        {"traffic.stopPlayback", bool(hooks.traffic.stopPlayback), true},
        {"traffic.stopHistoryRecorder", bool(hooks.traffic.stopHistoryRecorder), true},
        {"traffic.announceHistoryRecorderStop", bool(hooks.traffic.announceHistoryRecorderStop), true},
        {"traffic.buildProcessObjects", bool(hooks.traffic.buildProcessObjects), true},
        {"space.addSpaceFileListener", bool(hooks.space.addSpaceFileListener), true},
        {"space.addSpaceListListener", bool(hooks.space.addSpaceListListener), true},
        {"space.removeSpaceFileListener", bool(hooks.space.removeSpaceFileListener), true},
        {"space.removeSpaceListListener", bool(hooks.space.removeSpaceListListener), true},
        {"space.addSpaceStateListener", bool(hooks.space.addSpaceStateListener), true},
        {"space.buildProcessObjects", bool(hooks.space.buildProcessObjects), true},
        {"shipParticulars.openBlockCache", bool(hooks.shipParticulars.openBlockCache), true},
        {"shipParticulars.requestBlockList", bool(hooks.shipParticulars.requestBlockList), true},
        {"online.startOnlineRequests", bool(hooks.online.startOnlineRequests), true},
        {"online.startPlanPush", bool(hooks.online.startPlanPush), true},
        {"online.dropPlanPush", bool(hooks.online.dropPlanPush), true},
    };
    for (const Hook& hook : table) {
        EXPECT_EQ(hook.filled, hook.expected) << hook.name;
    }
    // The overlays' (the notices' "ShowNotice") and the traffic's.
    EXPECT_EQ(hooks.settings.size(), 2u);

    // The engine's tick and stop reach the network services.
    EngineHooks engine;
    // The hooks go into a local EngineHooks, so the engine's own set is not touched. As in the
    // table, the checks below look at presence only and call none of them.
    hooks.engine.addEngineHooks(engine);
    EXPECT_TRUE(engine.pollTasks);
    EXPECT_TRUE(engine.expireHostCache);
    EXPECT_TRUE(engine.expireConnectionPool);
    EXPECT_TRUE(engine.loadCachedCloudConfig);
    EXPECT_TRUE(engine.checkCloudConfigForUpdate);
    EXPECT_TRUE(engine.loadSpaceManager);
    EXPECT_TRUE(engine.spaceListSyncRequested);
    EXPECT_TRUE(engine.syncSpaceFileList);
    EXPECT_TRUE(engine.resetSpaceManager);
    EXPECT_TRUE(engine.webMapLastCheckTime);
    EXPECT_TRUE(engine.webMapSourcesExist);
    EXPECT_NE(InstalledWebMapFetchService(), nullptr);
    // These services are process-wide and outlast the local hooks, so they are taken out again
    // before another test runs in the same process.
    InstallTaskService(nullptr);
    InstallSpaceService(nullptr);
    InstallWebMapFetchService(nullptr);
}

TEST(InstallServicesTest, TheTrafficTakesItsShareOfTheSettings)
{
    const AppCoreHooks hooks = Installed();
    ASSERT_EQ(hooks.settings.size(), 2u);
    // The traffic's consumer is found by position, as the last one installed. The size check above
    // guards against an empty list, but a change in the order of installation would make this test
    // drive another consumer.
    SettingsConsumers& traffic = *hooks.settings.back();
    ShipDisplaySettings& display = ShipDisplaySettings::Instance();
    // The values are, in order, heading line, vector line, vector period, past track and track
    // time. Own ship and other ships get opposite flags and different times, so a setter that
    // wrote to the wrong side would be noticed.
    traffic.SetOwnShipDisplay(ShipDisplayValues{false, true, 300, false, 900});
    traffic.SetOtherShipDisplay(ShipDisplayValues{true, false, 120, true, 240});
    traffic.SetVectorMarks(2);
    traffic.SetRangeMarker(true, 15);
    traffic.SetPredictedOutlines(true, 20, 4);
    traffic.SetTargetDropTime(900);
    traffic.SetLabelChoice(0);
    // The display values keep switches as numbers, so false is expected as 0 and true as 1.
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
        // The draught is a plain field and is read under the own-ship mutex, while
        // manualDimensions below is loaded without it. The draught is also zeroed here, because
        // the restoring calls further down do not include it.
        std::lock_guard<std::mutex> lock(own.Mutex());
        EXPECT_EQ(own.ownDraught, 25500);
        own.ownDraught = 0;
    }
    EXPECT_EQ(own.manualDimensions.load(), 0);

    // The record's defaults back.
    const SettingsRecord r;
    // The display values belong to a singleton and would carry over into later tests, so a default
    // record is sent through the same setters. The three checks at the end use values that differ
    // from those set above (600 against 300, 360 against 240, 0 against 1), which proves that the
    // second round took effect.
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
TEST(InstallServicesTest, ANewConfigurationRegistersTheAisClientOnlyWhileTheFeedIsOn)
{
    const AppCoreHooks hooks = Installed();
    ASSERT_TRUE(hooks.cloud.addEndpointListener);
    // The id is kept because the listener has to be removed by it at the end; -1 stands for a
    // failed registration.
    const int64_t id = hooks.cloud.addEndpointListener();
    ASSERT_NE(id, -1);
    NetManager& manager = NetManager::Instance();
    // The manager must be stopped here: the test registers, looks up and removes the client from
    // its own thread, with no network thread working on the same list.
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
    // The cases build on each other and their order matters. Port 7001 with the feed off leaves
    // the client unregistered, 7002 with it on registers it, and 7003 with it off again still
    // finds it registered from the case before. A new port each time shows that the endpoint moved
    // in that very step.
    for (const Case& c : {Case{false, 7001, false}, Case{true, 7002, true}, Case{false, 7003, true}}) {
        SCOPED_TRACE(c.port);
        // The switch has to be set before the document is accepted, because the listener acts on
        // it while AcceptDocument runs.
        CurrentSettings().AisEnabled = c.enabled;
        config.AcceptDocument("", "", document(c.port));
        EXPECT_EQ(OnlineEndpoints::Instance().AisServiceEndpoint(), (Endpoint{"127.0.0.1", c.port}));
        // GetState needs somewhere to write the state, but the test uses only its return value,
        // which tells whether the manager knows the client.
        NetState state = NetState::Idle;
        // Switching the feed off is the settings' removal; a configuration alone leaves a registered client as it is.
        EXPECT_EQ(manager.GetState(&client, state), c.registered);
    }

    // The client, the listener and the settings are all process-wide. Each is put back here, since
    // the last case leaves the client registered and later tests would otherwise start with it.
    manager.RemoveNow(&client);
    hooks.cloud.removeConfigListener(id);
    CurrentSettings() = SettingsRecord();
    EXPECT_TRUE(TestSupport::ResetProgramProcessObjects());
}

TEST(InstallServicesTest, TheCoreStartsAndStopsTheNetworkThread)
{
    TestSupport::TempDir temp;
    const AppCoreHooks hooks = Installed();
    // The hooks have to be in place before the core is built and started, as the core reaches the
    // network services through them.
    SetAppCoreHooks(hooks);
    {
        // The inner scope destroys the core before the hooks are emptied below, so it never
        // outlives the services it was started with.
        AppCoreShell core(temp.Path());
        ASSERT_TRUE(core.Startup());
        // The count is exact: a second thread would fail the test as surely as none. After the
        // shutdown it has to be back at zero while the core object still exists, so it is Shutdown
        // and not the destructor that must stop the thread.
        EXPECT_EQ(NetManager::RunningIoThreads(), 1);
        core.Tick();
        core.Shutdown();
        EXPECT_EQ(NetManager::RunningIoThreads(), 0);
        EXPECT_FALSE(EngineStarted());
    }
    // Starting the core leaves engine hooks and a task service behind it. They go back to their
    // defaults before the process objects are reset.
    SetAppCoreHooks({});
    SetEngineHooks(DefaultEngineHooks());
    InstallTaskService(nullptr);
    EXPECT_TRUE(TestSupport::ResetProgramProcessObjects());
}

}  // namespace
}  // namespace Velkor

// The network and traffic services as the application core drives them: the library's registration reaches the
// collected hooks, the traffic's share of the settings lands in the display values and the own-ship state, and a
// core started and shut down with these hooks leaves no network I/O thread running.
#include "net/AppCoreServices.h"

#include <mutex>

#include <gtest/gtest.h>

#include "app/AppCore.h"
#include "app/SettingsApply.h"
#include "app/SettingsRecord.h"
#include "chart/SpaceServices.h"
#include "net/NetManager.h"
#include "render/ChartEngine.h"
#include "tests/support/TempDir.h"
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
    EXPECT_EQ(hooks.settings.size(), 1u);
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

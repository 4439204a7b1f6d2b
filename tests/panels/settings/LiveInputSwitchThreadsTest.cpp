// The live inputs switched in the settings' main menu while their lines are in flight: the program's network
// position source and AIS service on the network manager's own thread, reading from loopback senders that send
// without pause. A stopped client stops only at the manager's next cycle, after the reads of its cycle under way
// are handed on; once the position input is switched off or over, or the AIS service off, nothing of the stopped
// source reaches the store emptied for the switch.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCore.h"
#include "tests/panels/route/LoopbackSender.h"
#include "tests/panels/settings/SettingsScreen.h"
#include "tests/traffic/HistoryFixture.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/StoreOwner.h"

namespace Velkor {
namespace {

using SettingsTesting::SettingsScreen;
using TestSupport::kLiveShip;
using TestSupport::kServerAid;
using TestSupport::kServerLight;
using TestSupport::kServerShip;
namespace Row = UI::MainMenuRow;

bool Holds(const std::vector<uint32_t>& ids, uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The AIS service's data has reached the stores: the server's ship and light record.
bool ServerDataArrived()
{
    const TestSupport::ShipStores stores = TestSupport::ReadShipStores();
    return Holds(stores.targets, kServerShip) && Holds(stores.lights, kServerLight);
}

// Both inputs' data has reached the stores: the sentences' ship and own ship as well.
bool LiveDataArrived()
{
    const TestSupport::ShipStores stores = TestSupport::ReadShipStores();
    return ServerDataArrived() && Holds(stores.targets, kLiveShip) && stores.ownLatitude != kNoPosition;
}

// The own ship's part of the stores.
TestSupport::ShipStores OwnShipPart(const TestSupport::ShipStores& stores)
{
    TestSupport::ShipStores own = stores;
    own.targets.clear();
    own.aids.clear();
    own.lights.clear();
    own.cells = 0;
    return own;
}

class LiveInputSwitchThreadsTest : public testing::Test {
protected:
    LiveInputSwitchThreadsTest()
    {
        TestSupport::ResetTrafficState();
        AppCoreHooks hooks;
        hooks.settings.push_back(&live_);
        SetAppCoreHooks(std::move(hooks));
        // The table's own emptying, not the screen's count of it.
        UI::MainMenuServicesInUse().clearTargets = nullptr;
        SettingsRecord& record = CurrentSettings();
        record.PosDev = 1;
        record.WifiHost = live_.NmeaHost();
        record.WifiPort = live_.NmeaPort();
        record.AisEnabled = true;
        screen_.Open();
    }

    ~LiveInputSwitchThreadsTest() override { SetAppCoreHooks(AppCoreHooks{}); }

    // The traffic state is put back once the live inputs' thread has ended (the members go in reverse order).
    struct TrafficStateReset {
        ~TrafficStateReset() { TestSupport::ResetTrafficState(); }
    } reset_;
    SettingsScreen screen_;
    TestSupport::LoopbackLiveInputs live_;
};

TEST_F(LiveInputSwitchThreadsTest, NothingOfAStoppedSourceReachesTheStoreEmptiedForTheSwitch)
{
    // Each switch is made while both inputs hand on what they read (the senders never pause), so at most switches
    // the manager's thread is dispatching lines or frames of the source being stopped. Once that source's client is
    // stopped or gone (its last cycle over), the store emptied for the switch holds nothing of it; then the input is
    // started again, and its data comes back (a source started after the switch writes in the new generation).
    SettingsRecord& record = CurrentSettings();
    const TestSupport::ShipStores emptyOwnShip = OwnShipPart(TestSupport::ReadShipStores());
    ASSERT_EQ(emptyOwnShip, TestSupport::ShipStores{});
    // A source form saved: the input stopped, the one chosen (1 the network source, 2 the serial port, which is no
    // part of these inputs) started.
    const auto saveSource = [&record](int32_t device) {
        record.PosDev = device;
        UI::StopPositionInput();
        AppCore::ApplyPositionInput();
    };
    const auto ownShipEmpty = [&emptyOwnShip](const TestSupport::ShipStores& stores) {
        EXPECT_EQ(OwnShipPart(stores), emptyOwnShip);
    };
    // The position source's own targets stay; the server's are gone, with their cells.
    const auto serverDataGone = [](const TestSupport::ShipStores& stores) {
        EXPECT_FALSE(Holds(stores.targets, kServerShip));
        EXPECT_FALSE(Holds(stores.aids, kServerAid));
        EXPECT_FALSE(Holds(stores.lights, kServerLight));
        EXPECT_EQ(stores.cells, 0u);
    };
    const auto switchAisService = [this] { screen_.ClickRow(Row::kPositionService); };
    // The AIS service is switched off once while it runs alone (the manager's thread then reads its frames nearly all
    // the time) and once beside the position source.
    const struct {
        const char* name;
        bool (*arrived)();  // what has reached the stores before the switch
        std::function<void()> stop;
        std::function<bool()> stopped;
        // What the store emptied for the switch holds once the stopped source's reads are over: nothing of it.
        std::function<void(const TestSupport::ShipStores&)> check;
        std::function<void()> restart;
    } cases[] = {
        {"position input switched off", LiveDataArrived, [this] { screen_.ClickRow(Row::kCancelPositioning); },
         [this] { return live_.NmeaGone(); }, ownShipEmpty, [] {}},
        {"AIS service switched off while it runs alone", ServerDataArrived, switchAisService,
         [this] { return live_.AisGone(); }, serverDataGone,
         [&] {
             switchAisService();
             saveSource(1);
         }},
        {"position input switched over to the serial port", LiveDataArrived, [&saveSource] { saveSource(2); },
         [this] { return live_.NmeaGone(); }, ownShipEmpty, [&saveSource] { saveSource(1); }},
        {"AIS service switched off beside the position input", LiveDataArrived, switchAisService,
         [this] { return live_.AisGone(); }, serverDataGone, switchAisService},
    };
    AppCore::ApplyAisService();
    AppCore::ApplyPositionInput();
    constexpr int kRounds = 15;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(TestSupport::WaitFor(c.arrived));
            c.stop();
            ASSERT_TRUE(TestSupport::WaitFor(c.stopped));
            c.check(TestSupport::ReadShipStores());
            c.restart();
        }
    }
    ASSERT_TRUE(TestSupport::WaitFor(LiveDataArrived));
    EXPECT_TRUE(record.AisEnabled);
}

}  // namespace
}  // namespace Velkor

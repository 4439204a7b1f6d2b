// The meeting thread under concurrent use: the own ship and the targets move on other threads while the UI side
// reads summaries, selects waypoints, resets the table and re-runs the junction search. Meant to run under
// ThreadSanitizer as well as AddressSanitizer.
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/traffic/MeetingFixtures.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/MeetingAnalysis.h"
#include "traffic/MeetingRoutes.h"
#include "traffic/OwnShipState.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

using std::chrono::milliseconds;
using TestSupport::ShipFix;

constexpr milliseconds kPatience{20000};  // a bound on waits that end at once when all is well

RouteSnapshot EastRoute()
{
    return TestSupport::RouteFromLegs("east", 31.0, 122.0, {{90.0, 5000.0}, {90.0, 5000.0}});
}

TEST(MeetingThreads, CyclesWhileShipsMoveAndTheUiReads)
{
    const RouteSnapshot east = EastRoute();
    MeetingState state;
    OwnShipState own;
    TargetTable targets;
    ASSERT_TRUE(state.FindRouteJunctions(east, {}));
    {
        std::lock_guard lock(own.Mutex());
        TestSupport::PlaceShipAt(own.ownShip, TestSupport::ShipAlong(east, 1000.0), 4000, 9000);
    }
    state.StartThread(own, targets, milliseconds(1));

    constexpr int kRounds = 300;
    constexpr uint64_t kCycles = 30;
    constexpr uint32_t kFirst = 100;
    constexpr uint32_t kCount = 12;
    // One round of movement: the own ship creeps east; the even targets follow it from behind, the odd ones come
    // head-on; a few are removed now and then and come back in later rounds.
    auto move = [&](int round) {
        {
            std::lock_guard lock(own.Mutex());
            TestSupport::PlaceShipAt(own.ownShip, TestSupport::ShipAlong(east, 1000.0 + round), 4000, 9000);
        }
        std::lock_guard lock(targets.Mutex());
        for (uint32_t i = 0; i < kCount; ++i) {
            const uint32_t mmsi = kFirst + i;
            if ((round + static_cast<int>(i)) % 17 == 0) {
                targets.Remove(mmsi);
                continue;
            }
            ShipRecord* record = targets.FindOrAdd(mmsi);
            const bool headOn = i % 2 == 1;
            TestSupport::PlaceShipAt(*record,
                                     TestSupport::ShipAlong(east, headOn ? 9000.0 - round : 100.0 + 20.0 * i + round),
                                     6000, headOn ? 27000 : 9000);
        }
    };
    std::atomic<bool> moving{true};
    std::thread ships([&] {
        // At least kRounds rounds, and on until the meeting thread has run kCycles cycles meanwhile.
        for (int round = 0; round < kRounds || state.CompletedCycles() < kCycles; ++round) {
            move(round % kRounds);
        }
        moving.store(false);
    });
    std::thread ui([&] {
        int round = 0;
        while (moving.load()) {
            MeetingSummary summary;
            state.GetMeetingSummary(summary);
            for (const ShipMeeting::ShipInfo& item : summary.items) {
                EXPECT_GE(item.mmsi, kFirst);
                EXPECT_LT(item.mmsi, kFirst + kCount);
            }
            state.SelectMeeting(round % 4 - 1);
            if (round % 25 == 0) {
                state.ResetMeetingTable();
            }
            if (round % 40 == 0) {
                state.FindRouteJunctions(east, {});
            }
            TrialSpeed().store(round % 50 == 0 ? 9.0 : 0.0);
            ++round;
            std::this_thread::yield();
        }
    });
    ships.join();
    ui.join();
    TrialSpeed().store(0.0);
    const uint64_t cycles = state.CompletedCycles();
    ASSERT_TRUE(state.WaitForCycles(cycles + 2, kPatience));
    state.StopThread();
    EXPECT_FALSE(state.ThreadRunning());
    EXPECT_GE(state.CompletedCycles(), kCycles);

    // The ships stand still now, at the last round's places: one more cycle by hand gives the full picture.
    move(kRounds - 1);
    state.SelectMeeting(-1);
    state.RunCycle(own, targets);
    MeetingSummary summary;
    state.GetMeetingSummary(summary);
    EXPECT_EQ(summary.valid, 1);
    size_t present = 0;
    {
        std::lock_guard lock(targets.Mutex());
        present = targets.Targets().size();
    }
    // Every target left meets the own ship: the even ones catch up from behind, the odd ones come head-on.
    ASSERT_EQ(summary.items.size(), present);
    std::set<uint32_t> listed;
    for (const ShipMeeting::ShipInfo& item : summary.items) {
        EXPECT_EQ(item.meetFound, 1) << item.mmsi;
        EXPECT_EQ(item.kind,
                  (item.mmsi - kFirst) % 2 == 1 ? MeetingKind::OppositeDirection : MeetingKind::SameDirection)
            << item.mmsi;
        listed.insert(item.mmsi);
    }
    EXPECT_EQ(listed.size(), present);
    EXPECT_EQ(listed.count(kFirst + 7), 0u);  // removed in the last round
}

// A ship falls silent while the thread runs and the other traffic goes on reporting: the summaries published once
// her last report is more than 3 minutes old (at 6 m/s, above 3 knots: lost, traffic/TargetLoss.h) leave her out,
// where she would be met from a place she may have left long since; those of a silence of 3 minutes still list her,
// and her next report lists her again. The own ship (4 m/s east, 1000 m along the route) meets both: the silent ship
// head-on from 9000 m, the other catching her up from 100 m.
TEST(MeetingThreads, AShipSilentPastHerBoundLeavesTheSummaryUntilHerNextReport)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    const RouteSnapshot east = EastRoute();
    MeetingState state;
    OwnShipState own;
    TargetTable targets;
    ASSERT_TRUE(state.FindRouteJunctions(east, {}));
    constexpr uint32_t kSilent = 201;
    constexpr uint32_t kHeard = 202;
    const auto ownFix = [&] {
        std::lock_guard lock(own.Mutex());
        TestSupport::PlaceShipAt(own.ownShip, TestSupport::ShipAlong(east, 1000.0), 4000, 9000);
    };
    const auto report = [&](uint32_t mmsi) {
        std::lock_guard lock(targets.Mutex());
        const bool silent = mmsi == kSilent;
        TestSupport::PlaceShipAt(*targets.FindOrAdd(mmsi), TestSupport::ShipAlong(east, silent ? 9000.0 : 100.0), 6000,
                                 silent ? 27000 : 9000);
    };
    // The ships listed by a summary published after everything before the call.
    const auto listed = [&] {
        const uint64_t cycles = state.CompletedCycles();
        EXPECT_TRUE(state.WaitForCycles(cycles + 2, kPatience));
        MeetingSummary summary;
        state.GetMeetingSummary(summary);
        std::set<uint32_t> ships;
        for (const ShipMeeting::ShipInfo& item : summary.items) {
            ships.insert(item.mmsi);
        }
        return ships;
    };
    ownFix();
    report(kSilent);
    report(kHeard);
    state.StartThread(own, targets, milliseconds(1));
    EXPECT_EQ(listed(), (std::set<uint32_t>{kSilent, kHeard}));

    // Three minutes without a word from her, the others heard of as ever.
    clock.AdvanceMilliseconds(180000);
    ownFix();
    report(kHeard);
    EXPECT_EQ(listed(), (std::set<uint32_t>{kSilent, kHeard}));
    clock.AdvanceMilliseconds(1000);
    ownFix();
    report(kHeard);
    EXPECT_EQ(listed(), (std::set<uint32_t>{kHeard}));

    report(kSilent);
    EXPECT_EQ(listed(), (std::set<uint32_t>{kSilent, kHeard}));
    state.StopThread();
}

TEST(MeetingThreads, StopWakesTheWaitingThreadAndItStartsAgain)
{
    const RouteSnapshot east = EastRoute();
    MeetingState state;
    OwnShipState own;
    TargetTable targets;
    ASSERT_TRUE(state.FindRouteJunctions(east, {}));
    {
        std::lock_guard lock(own.Mutex());
        TestSupport::PlaceShipAt(own.ownShip, TestSupport::ShipAlong(east, 1000.0), 4000, 9000);
    }
    // An hour between cycles: only the stop's wake-up ends the wait (otherwise the stop would hang in its join).
    state.StartThread(own, targets, milliseconds(3600000));
    ASSERT_TRUE(state.WaitForCycles(1, kPatience));
    EXPECT_TRUE(state.ThreadRunning());
    state.StartThread(own, targets, milliseconds(3600000));  // running: nothing happens
    state.StopThread();
    EXPECT_FALSE(state.ThreadRunning());
    EXPECT_EQ(state.CompletedCycles(), 1u);

    state.StartThread(own, targets, milliseconds(3600000));
    ASSERT_TRUE(state.WaitForCycles(2, kPatience));
    MeetingSummary summary;
    state.GetMeetingSummary(summary);
    EXPECT_EQ(summary.valid, 1);
    // The destructor stops and joins the running thread.
}

TEST(MeetingThreads, TheProgramThreadStartsOnceAndStops)
{
    TestSupport::ResetTrafficState();
    const RouteSnapshot east = EastRoute();
    class OneRoute : public RouteSnapshotSource {
    public:
        explicit OneRoute(RouteSnapshot route) : route_(std::move(route)) {}
        void RouteNames(std::vector<std::string>& names) override { names = {route_.name}; }
        bool CopyActiveRoute(RouteSnapshot& route) override
        {
            route = route_;
            return true;
        }
        bool CopyRoute(std::string_view name, RouteSnapshot& route) override
        {
            route = route_;
            return name == route_.name;
        }

    private:
        RouteSnapshot route_;
    } store(east);
    SetMeetingRouteStores(&store, nullptr);
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        TestSupport::PlaceShipAt(own.ownShip, TestSupport::ShipAlong(east, 1000.0), 4000, 9000);
    }
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        TestSupport::PlaceShipAt(*table.FindOrAdd(4242), TestSupport::ShipAlong(east, 200.0), 6000, 9000);
    }
    MeetingState& state = MeetingState::Instance();
    const uint64_t before = state.CompletedCycles();
    StartMeetingThread();
    StartMeetingThread();
    ASSERT_TRUE(state.WaitForCycles(before + 1, kPatience));
    EXPECT_EQ(state.OwnRoute().name, "east");
    MeetingSummary summary;
    GetMeetingSummary(summary);
    StopMeetingThread();
    EXPECT_FALSE(state.ThreadRunning());
    ASSERT_EQ(summary.items.size(), 1u);
    EXPECT_EQ(summary.items[0].mmsi, 4242u);
    EXPECT_EQ(summary.items[0].name, "MMSI:4242");

    ResetMeetingTable();
    GetMeetingSummary(summary);
    EXPECT_EQ(summary.valid, 0);
    SetMeetingRouteStores(nullptr, nullptr);
    TestSupport::ResetTrafficState();
}

}  // namespace
}  // namespace Velkor

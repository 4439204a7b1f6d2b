// The meeting analysis at harbour scale.
//
// BM_MeetingCycle: one cycle of the meeting thread (own ship placed, every target copied under the table mutex and
// analysed, the summary built) against an own route of 12 legs that four other routes cross at its waypoints. The
// targets are spread evenly over four kinds: following the own route, coming down it head-on, sailing a crossing
// route towards its junction, and wandering off every route. Argument: the number of targets.
// Reported: time per cycle, time_per_target, and items (how many entries the summary lists).
//
// BM_FindRouteJunctions: the junction search of an own route of 12 legs against a number of other routes of
// 8 legs each (argument), a quarter of which cross the own route.
//
// BM_ProjectShip: placing one ship on the 12-leg route, the step every target takes first.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/traffic/MeetingFixtures.h"
#include "traffic/MeetingAnalysis.h"
#include "traffic/OwnShipState.h"
#include "traffic/TargetTable.h"

namespace {

using namespace Velkor;
using TestSupport::ShipFix;

// A zigzag east of 12 legs of 3 km each.
RouteSnapshot OwnRoute()
{
    return TestSupport::RouteFromLegs("own", 31.0, 122.0,
                                      {{80.0, 3000.0},
                                       {100.0, 3000.0},
                                       {80.0, 3000.0},
                                       {100.0, 3000.0},
                                       {80.0, 3000.0},
                                       {100.0, 3000.0},
                                       {80.0, 3000.0},
                                       {100.0, 3000.0},
                                       {80.0, 3000.0},
                                       {100.0, 3000.0},
                                       {80.0, 3000.0},
                                       {100.0, 3000.0}});
}

// A route coming from the north-west down to own waypoint `waypoint` and on to the south.
RouteSnapshot CrossingRoute(const RouteSnapshot& own, int waypoint, const std::string& name)
{
    const RouteSnapshotPoint& at = own.waypoints[static_cast<size_t>(waypoint)];
    const RouteSnapshot up = TestSupport::RouteFromLegs("up", at.latitude, at.longitude, {{315.0, 6000.0}});
    return TestSupport::RouteFromLegs(name, up.waypoints[1].latitude, up.waypoints[1].longitude,
                                      {{135.0, 6000.0}, {180.0, 6000.0}});
}

void BM_MeetingCycle(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const RouteSnapshot own = OwnRoute();
    std::vector<RouteSnapshot> others;
    for (int waypoint = 2; waypoint <= 11; waypoint += 3) {
        others.push_back(CrossingRoute(own, waypoint, "cross" + std::to_string(waypoint)));
    }
    MeetingState meeting;
    if (!meeting.FindRouteJunctions(own, others)) {
        state.SkipWithError("no junctions");
        return;
    }
    OwnShipState ownShip;
    TargetTable targets;
    {
        std::lock_guard lock(ownShip.Mutex());
        // On the second leg, 100 degrees.
        TestSupport::PlaceShipAt(ownShip.ownShip, TestSupport::ShipAlong(own, 4500.0), 5000, 10000);
    }
    {
        std::lock_guard lock(targets.Mutex());
        for (int i = 0; i < count; ++i) {
            ShipRecord* record = targets.FindOrAdd(200000000u + static_cast<uint32_t>(i));
            const double spread = 30000.0 * (i / 4) / std::max(1, count / 4);
            switch (i % 4) {
            case 0: {  // following, on whichever leg it is
                const ShipFix fix = TestSupport::ShipAlong(own, spread);
                TestSupport::PlaceShipAt(*record, fix, 6000, 9000);
                break;
            }
            case 1: {  // head-on
                const ShipFix fix = TestSupport::ShipAlong(own, 36000.0 - spread);
                TestSupport::PlaceShipAt(*record, fix, 6000, 27000);
                break;
            }
            case 2: {  // down a crossing route towards the own route
                const RouteSnapshot& cross = others[static_cast<size_t>(i / 4) % others.size()];
                TestSupport::PlaceShipAt(*record, TestSupport::ShipOnLeg(cross, 0, 500.0 + std::fmod(spread, 5000.0)),
                                         5000, 13500);
                break;
            }
            default:  // 3 km north of the route, steering across it
                TestSupport::PlaceShipAt(*record, TestSupport::ShipAlong(own, spread, -3000.0), 5000, 0);
                break;
            }
            std::snprintf(record->name, sizeof record->name, "SHIP %d", i);
        }
    }
    for (auto _ : state) {
        meeting.RunCycle(ownShip, targets);
    }
    MeetingSummary summary;
    meeting.GetMeetingSummary(summary);
    state.counters["items"] = static_cast<double>(summary.items.size());
    state.counters["time_per_target"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MeetingCycle)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_FindRouteJunctions(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const RouteSnapshot own = OwnRoute();
    std::vector<RouteSnapshot> others;
    for (int i = 0; i < count; ++i) {
        if (i % 4 == 0) {
            RouteSnapshot cross = CrossingRoute(own, 1 + i % 11, "cross" + std::to_string(i));
            others.push_back(cross);
        } else {
            others.push_back(TestSupport::RouteFromLegs("far" + std::to_string(i), 30.0 + 0.01 * i, 121.0,
                                                        {{0.0, 2000.0},
                                                         {90.0, 2000.0},
                                                         {0.0, 2000.0},
                                                         {90.0, 2000.0},
                                                         {0.0, 2000.0},
                                                         {90.0, 2000.0},
                                                         {0.0, 2000.0},
                                                         {90.0, 2000.0}}));
        }
    }
    MeetingState meeting;
    for (auto _ : state) {
        benchmark::DoNotOptimize(meeting.FindRouteJunctions(own, others));
    }
    state.counters["junctions"] = static_cast<double>(meeting.Junctions().size());
}
BENCHMARK(BM_FindRouteJunctions)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_ProjectShip(benchmark::State& state)
{
    const RouteSnapshot own = OwnRoute();
    const MeetingGeometry geometry = CurrentMeetingGeometry();
    const ShipFix fix = TestSupport::ShipAlong(own, 20000.0, 300.0);
    ShipOnRoute placed;
    for (auto _ : state) {
        benchmark::DoNotOptimize(own.ProjectShip(geometry, fix.latitude, fix.x, fix.y, 5.0, 95.0, placed));
    }
}
BENCHMARK(BM_ProjectShip);

}  // namespace

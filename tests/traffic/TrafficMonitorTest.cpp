// The traffic monitor's cycle, stepped by the test on a fake clock.
#include "traffic/TrafficMonitor.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "tests/support/ShipEncounter.h"
#include "tests/traffic/TrafficLinkFakes.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/OwnShipState.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/ShipUnits.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

constexpr int64_t kNow = 1700000000;
constexpr double kLatitude = 31.0;
constexpr double kLongitude = 122.0;
constexpr uint16_t kTenKnots = 5144;

class TrafficMonitorTest : public ::testing::Test {
protected:
    TrafficMonitorTest()
    {
        clock.SetCalendarSeconds(kNow);
        Reset();
    }
    ~TrafficMonitorTest() override { Reset(); }

    static void Reset()
    {
        TestSupport::ResetTrafficState();
        OwnTargetSlot().store(kNoMmsi);
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.referencePoint = {};
        own.deviationAlarm = 0;
        own.collisionAlarm = 0;
        TargetTable& table = TargetTable::Instance();
        std::lock_guard tableLock(table.Mutex());
        for (double& value : table.pickedResults) {
            value = 7.0;
        }
    }

    void SetOwn(uint16_t sog, int64_t age = 0, SourceMode mode = SourceMode::OwnGps, uint32_t mmsi = 0,
                double latitude = kLatitude)
    {
        OwnShipState& own = OwnShipState::Instance();
        own.sourceMode.store(mode);
        std::lock_guard lock(own.Mutex());
        own.ownShip.mmsi = mmsi;
        own.ownShip.MoveToQuiet(true, Now() - age, static_cast<int32_t>(std::lround(kLongitude * 1e6)),
                                static_cast<int32_t>(std::lround(latitude * 1e6)), DefaultProjection());
        own.ownShip.sog = sog;
        own.ownShip.cog = 0;
        own.ownShip.heading = 0;
    }

    void SetAlarms(double dcpa, double tcpa, bool checkCollision = true)
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.alarms.dcpa = dcpa;
        own.alarms.tcpa = tcpa;
        own.alarms.checkCollision = checkCollision ? 1 : 0;
    }

    // A target at a bearing and distance from the own ship's position.
    void AddTarget(uint32_t mmsi, double bearing, double distance, uint16_t sog, uint16_t cog, int64_t age = 0,
                   uint8_t shipType = 70)
    {
        double latitude = 0.0, longitude = 0.0;
        ASSERT_TRUE(DefaultEllipsoid().RhumbDirect(kLatitude, kLongitude, bearing, distance, latitude, longitude));
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        ShipRecord* target = table.FindOrAdd(mmsi);
        target->MoveToQuiet(false, Now() - age, static_cast<int32_t>(std::lround(longitude * 1e6)),
                            static_cast<int32_t>(std::lround(latitude * 1e6)), DefaultProjection());
        target->sog = sog;
        target->cog = cog;
        target->shipType = shipType;
        target->alarm = 1;  // as if an earlier cycle had raised it
    }

    int Alarm(uint32_t mmsi)
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        const ShipRecord* target = table.Find(mmsi);
        return target == nullptr ? -1 : target->alarm;
    }

    bool HasTarget(uint32_t mmsi)
    {
        std::lock_guard lock(TargetTable::Instance().Mutex());
        return TargetTable::Instance().Find(mmsi) != nullptr;
    }

    void Pick(uint32_t mmsi)
    {
        std::lock_guard lock(TargetTable::Instance().Mutex());
        TargetTable::Instance().pickedMmsi = mmsi;
    }

    std::vector<double> PickedResults()
    {
        std::lock_guard lock(TargetTable::Instance().Mutex());
        const double* results = TargetTable::Instance().pickedResults;
        return std::vector<double>(results, results + TargetTable::kPickedResultCount);
    }

    uint8_t CollisionAlarm()
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        return own.collisionAlarm;
    }

    int64_t Now() { return clock.CalendarSeconds(); }

    FakeClock clock;
    ScopedClock installed{clock};
    TestSupport::RecordingChartView chart;
    TrafficMonitor monitor;
};

TEST_F(TrafficMonitorTest, CollisionRatingOfEachKindOfTarget)
{
    struct Case {
        const char* name;
        uint16_t ownSog;
        double bearing, distance;  // of the target
        uint16_t sog, cog;         // of the target
        int64_t age;               // of both fixes
        uint8_t shipType;
        double dcpa, tcpa;  // settings
        int alarm;
    };
    const Case cases[] = {
        {"head-on", kTenKnots, 0, 3000, kTenKnots, 18000, 0, 70, 500, 600, 1},
        {"a tug never alarms", kTenKnots, 0, 3000, kTenKnots, 18000, 0, 52, 500, 600, 0},
        {"9.5 km away", kTenKnots, 0, 9500, kTenKnots, 18000, 0, 70, 500, 3000, 1},
        {"10.5 km away", kTenKnots, 0, 10500, kTenKnots, 18000, 0, 70, 500, 3000, 0},
        {"own ship stopped", 257, 0, 3000, kTenKnots, 18000, 0, 70, 500, 600, 0},
        {"own ship just moving", 258, 0, 3000, kTenKnots, 18000, 0, 70, 500, 600, 1},
        {"target stopped", kTenKnots, 0, 3000, 257, 18000, 0, 70, 500, 600, 0},
        {"target at an invalid speed", kTenKnots, 0, 3000, 52577, 18000, 0, 70, 500, 600, 0},
        {"TCPA beyond the setting", kTenKnots, 0, 3000, kTenKnots, 18000, 0, 70, 500, 200, 0},
        {"passing wide", kTenKnots, 10, 5000, kTenKnots, 18000, 0, 70, 500, 600, 0},
        {"opening, inside DCPA 800", kTenKnots, 90, 500, kTenKnots, 9000, 0, 70, 800, 600, 1},
        {"opening, outside DCPA 400", kTenKnots, 90, 500, kTenKnots, 9000, 0, 70, 400, 600, 0},
        {"fixes 20 s old: TCPA 100 s rated 80 s", kTenKnots, 0, 1028.8, kTenKnots, 18000, 20, 70, 500, 90, 1},
        {"fresh fixes: TCPA 100 s", kTenKnots, 0, 1028.8, kTenKnots, 18000, 0, 70, 500, 90, 0},
        {"target fix 30 s old", kTenKnots, 0, 3000, kTenKnots, 18000, 30, 70, 500, 600, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        SetOwn(c.ownSog, c.age == 30 ? 0 : c.age);
        SetAlarms(c.dcpa, c.tcpa);
        AddTarget(1, c.bearing, c.distance, c.sog, c.cog, c.age, c.shipType);
        ASSERT_TRUE(monitor.RunCycle());
        EXPECT_EQ(Alarm(1), c.alarm);
        EXPECT_EQ(CollisionAlarm(), c.alarm);
    }
}

// The own ship on 000 at 10 kn; ships ahead closing, astern overtaking and astern running away, each once with her
// course and once sending her speed but no course (COG not available). The expected rating is worked out apart from
// the program (TestSupport::WorkEncounter: plane vectors from where she was placed): in alarm when the closest point
// is within DCPA 500 m and TCPA 600 s. Without her course she is never rated: as steering 000 the ship running away
// astern would be overtaking (a false alarm), the one overtaking would be rated right only because she does steer 000,
// and the one closing ahead would be rated as keeping station.
TEST_F(TrafficMonitorTest, AShipUnderWayWithoutACourseIsNeverRated)
{
    constexpr double kMile = 1852.0;
    constexpr uint16_t kTwentyKnots = 10288;
    constexpr double kDcpa = 500.0;
    constexpr double kTcpa = 600.0;
    struct Case {
        const char* name;
        double bearing, distance;  // where she lies from the own ship
        uint16_t sog;
        double course;     // degrees she steers
        bool sendsCourse;  // else her COG is "not available"
        int alarm;         // the rating the case is about, checked against the construction first
    };
    const Case cases[] = {
        {"ahead closing, COG 180", 0.0, 1.5 * kMile, kTenKnots, 180.0, true, 1},
        {"ahead closing, no COG", 0.0, 1.5 * kMile, kTenKnots, 180.0, false, 0},
        {"astern overtaking, COG 000", 180.0, 1.5 * kMile, kTwentyKnots, 0.0, true, 1},
        {"astern overtaking, no COG", 180.0, 1.5 * kMile, kTwentyKnots, 0.0, false, 0},
        {"astern running away, COG 180", 180.0, 0.4 * kMile, kTwentyKnots, 180.0, true, 0},
        {"astern running away, no COG", 180.0, 0.4 * kMile, kTwentyKnots, 180.0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        SetOwn(kTenKnots);
        SetAlarms(kDcpa, kTcpa);
        const auto cog = static_cast<uint16_t>(std::lround(c.course * 100.0));
        AddTarget(1, c.bearing, c.distance, c.sog, c.sendsCourse ? cog : kCogLimit);

        const TestSupport::PlaneVector r = TestSupport::Velocity(c.bearing, c.distance);
        const TestSupport::Encounter encounter =
            TestSupport::WorkEncounter(r, 0.0, kTenKnots / 1000.0, c.course, c.sog / 1000.0, 0.0);
        const bool expected = c.sendsCourse && encounter.closestPoint && kDcpa > encounter.dcpa &&
                              kTcpa > encounter.tcpa;
        ASSERT_EQ(expected ? 1 : 0, c.alarm) << "DCPA " << encounter.dcpa << " m, TCPA " << encounter.tcpa << " s";

        ASSERT_TRUE(monitor.RunCycle());
        EXPECT_EQ(Alarm(1), c.alarm);
        EXPECT_EQ(CollisionAlarm(), c.alarm);
    }
}

// An own GPS that gives a speed and no course: where the own ship goes is not known. Nothing is rated against her,
// no time to go is worked out along a course of 0, the route progress is handed no speed, and the picked target's
// CPA and TCPA are none. With her course 000 (the control) the ship closing ahead is in alarm, the measure point
// 2000 m ahead is 389 s away (2000 m at 5.144 m/s), the route is handed her speed and the CPA is 0 m in 270 s
// (2778 m closed at 10.288 m/s).
TEST_F(TrafficMonitorTest, WithoutHerCourseTheOwnShipUnderWayRatesAndTimesNothing)
{
    TestSupport::FakeRouteStore shared;
    TestSupport::InstalledRouteStores stores(&shared, nullptr);
    OwnShipState& own = OwnShipState::Instance();
    for (const bool sendsCourse : {true, false}) {
        SCOPED_TRACE(sendsCourse ? "own COG 000" : "own COG not available");
        Reset();
        shared.calls.clear();
        SetOwn(kTenKnots);
        SetAlarms(500.0, 600.0);
        double latitude = 0.0, longitude = 0.0;
        ASSERT_TRUE(DefaultEllipsoid().RhumbDirect(kLatitude, kLongitude, 0.0, 2000.0, latitude, longitude));
        {
            std::lock_guard lock(own.Mutex());
            own.ownShip.cog = sendsCourse ? 0 : kCogLimit;
            own.ownShip.heading = own.ownShip.cog;
            own.referencePoint.valid = 1;
            own.referencePoint.computedAt = Now();
            own.referencePoint.result.latitude = latitude;
            own.referencePoint.result.longitude = longitude;
        }
        AddTarget(1, 0.0, 1.5 * 1852.0, kTenKnots, 18000);
        Pick(1);
        ASSERT_TRUE(monitor.RunCycle());

        EXPECT_EQ(Alarm(1), sendsCourse ? 1 : 0);
        EXPECT_EQ(CollisionAlarm(), sendsCourse ? 1 : 0);
        {
            std::lock_guard lock(own.Mutex());
            EXPECT_NEAR(own.referencePoint.result.range, 2000.0, 1e-3);
            EXPECT_EQ(own.referencePoint.result.timeToGo, sendsCourse ? 389 : kNoTimeToGo);
        }
        ASSERT_EQ(shared.calls.size(), 1u);
        EXPECT_EQ(shared.calls[0].speed, sendsCourse ? kTenKnots : 0.0);
        const std::vector<double> results = PickedResults();
        EXPECT_NEAR(results[0], 1.5 * 1852.0, 0.5);
        if (sendsCourse) {
            EXPECT_NEAR(results[1], 0.0, 0.5);
            EXPECT_NEAR(results[2], 1.5 * 1852.0 / (2.0 * kTenKnots / 1000.0), 0.1);
        } else {
            EXPECT_EQ(results[1], -1.0);
            EXPECT_EQ(results[2], -1.0);
        }
    }
}

// The own GPS's course and speed rate and time nothing once their hold has passed by the clock, whether or not a
// sentence has come since: the monitor alone reads the own ship (no other reader takes her between its cycles). Her
// GGA at .000 puts her at 31 N 122 E, her RMC at .050 gives her 000 at 10 kn (5144 mm/s) on the seconds the case
// sends one, and the monitor runs at .500. A ship 1.5 nm ahead steering 180 at 10 kn, placed afresh at .400 and
// picked, closes head-on: DCPA 0 m in 2778 m / 10.288 m/s = 270.0 s, less the own fix's age, within DCPA 500 m and
// TCPA 600 s. While her motion stands the ship is in alarm, the picked ship has that CPA and TCPA and the route is
// handed her 5144 mm/s; once it has lapsed none is in alarm, the picked ship keeps her range (2778 m) with no CPA or
// TCPA (-1) and the route is handed no speed. By hand, from the hold of three of the RMC's last interval (2 s after a
// first RMC): an RMC each second stands 3 s, so the one of 9.050 s until 12.050 s; one each fifth second 15 s, so the
// one of 20.050 s until 35.050 s, and the first one alone until 2.050 s.
TEST_F(TrafficMonitorTest, TheOwnGpsCourseAndSpeedRateNothingOnceTheirHoldHasPassed)
{
    TestSupport::FakeRouteStore shared;
    TestSupport::InstalledRouteStores stores(&shared, nullptr);
    const std::string gga = TestSupport::Gga(kLatitude, kLongitude, 8);
    const std::string rmc = TestSupport::Rmc(kLatitude, kLongitude, 'A', "010.0", "000.0");
    struct Case {
        const char* name;
        std::function<bool(int)> gga;  // whether that second sends a GGA
        std::function<bool(int)> rmc;  // whether that second sends an RMC
        std::string stands;            // each second: 'v' her course and speed stand at .500, '-' lapsed
    };
    const Case cases[] = {
        {"every sentence stops after 9 s", [](int second) { return second < 10; },
         [](int second) { return second < 10; }, std::string(12, 'v') + std::string(6, '-')},
        {"the RMC stops after 9 s, the GGA goes on", [](int) { return true; }, [](int second) { return second < 10; },
         std::string(12, 'v') + std::string(6, '-')},
        {"an RMC each fifth second until 20 s, the GGA goes on", [](int) { return true; },
         [](int second) { return second % 5 == 0 && second <= 20; },
         "vv---" + std::string(30, 'v') + std::string(5, '-')},
    };
    clock.AdvanceMilliseconds(3600000);  // the steady clock well past 0, on a whole second
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        SetAlarms(500.0, 600.0);
        shared.calls.clear();
        shared.progress = RouteProgress{};
        const uint64_t startMs = clock.TickMilliseconds() + 1000 - clock.TickMilliseconds() % 1000;
        auto to = [&](int second, uint64_t ms) {
            clock.AdvanceMilliseconds(startMs + static_cast<uint64_t>(second) * 1000 + ms - clock.TickMilliseconds());
        };
        int lastFix = 0;
        for (int second = 0; second < static_cast<int>(c.stands.size()); ++second) {
            SCOPED_TRACE(second);
            to(second, 0);
            if (c.gga(second)) {
                DispatchSentence(gga);
                lastFix = second;
            }
            if (c.rmc(second)) {
                to(second, 50);
                DispatchSentence(rmc);
            }
            to(second, 400);
            AddTarget(1, 0.0, 1.5 * 1852.0, kTenKnots, 18000);
            Pick(1);
            to(second, 500);
            const size_t handedBefore = shared.calls.size();
            ASSERT_TRUE(monitor.RunCycle());

            const bool stands = c.stands[static_cast<size_t>(second)] == 'v';
            EXPECT_EQ(Alarm(1), stands ? 1 : 0);
            EXPECT_EQ(CollisionAlarm(), stands ? 1 : 0);
            const std::vector<double> results = PickedResults();
            EXPECT_NEAR(results[0], 1.5 * 1852.0, 0.5);
            if (stands) {
                EXPECT_NEAR(results[1], 0.0, 0.5);
                EXPECT_NEAR(results[2], 1.5 * 1852.0 / (2.0 * kTenKnots / 1000.0) - (second - lastFix), 0.1);
            } else {
                EXPECT_EQ(results[1], -1.0);
                EXPECT_EQ(results[2], -1.0);
            }
            if (c.gga(second)) {
                EXPECT_GT(shared.calls.size(), handedBefore) << "a new fix is handed to the route";
            }
            for (size_t k = handedBefore; k < shared.calls.size(); ++k) {
                EXPECT_EQ(shared.calls[k].speed, stands ? kTenKnots : 0.0);
            }
        }
    }
}

// A picked target under way without a course has no CPA or TCPA either. (Ahead of the own ship at 20 kn: steering
// 000 she would be opening, her closest point now.)
TEST_F(TrafficMonitorTest, APickedTargetUnderWayWithoutACourseHasNoClosestPoint)
{
    SetOwn(kTenKnots);
    AddTarget(1, 0.0, 1.5 * 1852.0, 2 * kTenKnots, kCogLimit);
    Pick(1);
    ASSERT_TRUE(monitor.RunCycle());
    const std::vector<double> results = PickedResults();
    EXPECT_NEAR(results[0], 1.5 * 1852.0, 0.5);
    EXPECT_EQ(results[1], -1.0);
    EXPECT_EQ(results[2], -1.0);
}

// The picked target's bow crossing is worked out along the own heading line, her heading, else her course
// (OwnHeadingKnown), and is none (-1, not the 0 of one that does not come ahead) without that line (at rest with
// neither) or without the motion of both ships (under way without a course). At rest without a course but with a
// heading she crosses along the heading; a target at rest without a course is not taken as turned to 000, so her
// crossing in relative motion is the geometry's alone. Targets 1.5 nm off on the line less 45 steering the line plus 60
// at ten knots cross it ahead (also with a line a few degrees west of north); the stopped one, 2000 m east and 5000 m north of the own ship heading 000 on 045,
// meets the heading line 3000 m ahead in relative motion. Expected values: TestSupport::WorkEncounter on the stored
// positions (the monitor keeps the time of the relative motion); tolerances 0.5 m and 0.1 s.
TEST_F(TrafficMonitorTest, ThePickedTargetsCrossingNeedsAnOwnHeadingLine)
{
    struct Case {
        const char* name;
        SourceMode mode;
        uint16_t sog;
        uint16_t cog;
        uint16_t heading;
        double line;  // the own heading line, degrees, where she has one
        double bearing, distance;
        uint16_t targetSog, targetCog;
        bool cpa;       // CPA and TCPA are known
        bool crossing;  // and the crossing
    };
    const double mile = 1852.0;
    const Case cases[] = {
        {"own GPS at rest on 045", SourceMode::OwnGps, 0, 4500, 0, 45.0, 0.0, 1.5 * mile, kTenKnots, 10500, true, true},
        {"own AIS at rest heading 090, no course", SourceMode::OwnAis, 0, kCogLimit, 9000, 90.0, 45.0, 1.5 * mile,
         kTenKnots, 15000, true, true},
        // Near north: the target on 310 steering 055, on 313 steering 058, the line across north from each.
        {"own GPS at rest on 355", SourceMode::OwnGps, 0, 35500, 0, 355.0, 310.0, 1.5 * mile, kTenKnots, 5500, true,
         true},
        {"own AIS at rest heading 358, no course", SourceMode::OwnAis, 0, kCogLimit, 35800, 358.0, 313.0, 1.5 * mile,
         kTenKnots, 5800, true, true},
        {"own GPS at rest without a course", SourceMode::OwnGps, 0, kCogLimit, 0, 0.0, 315.0, 1.5 * mile, kTenKnots,
         6000, true, false},
        {"own GPS under way without a course", SourceMode::OwnGps, kTenKnots, kCogLimit, 0, 0.0, 315.0, 1.5 * mile,
         kTenKnots, 6000, false, false},
        {"stopped target without a course", SourceMode::OwnAis, kTenKnots, 4500, 0, 0.0,
         std::atan2(2000.0, 5000.0) * 180.0 / M_PI, std::hypot(2000.0, 5000.0), 0, kCogLimit, true, true},
    };
    OwnShipState& own = OwnShipState::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        SetOwn(c.sog, 0, c.mode);
        {
            std::lock_guard lock(own.Mutex());
            own.ownShip.cog = c.cog;
            own.ownShip.heading = c.heading;
        }
        AddTarget(1, c.bearing, c.distance, c.targetSog, c.targetCog);
        Pick(1);
        ASSERT_TRUE(monitor.RunCycle());
        GeoPoint target;
        {
            std::lock_guard lock(TargetTable::Instance().Mutex());
            const ShipRecord* record = TargetTable::Instance().Find(1);
            ASSERT_NE(record, nullptr);
            target = {record->longitude / 1e6, record->latitude / 1e6};
        }
        const TestSupport::ExactRhumb rhumb(DefaultEllipsoid());
        const double ownCourse = IsValidCog(c.cog) ? c.cog / 100.0 : 0.0;
        const double targetCourse = IsValidCog(c.targetCog) ? c.targetCog / 100.0 : 0.0;
        const TestSupport::Encounter expected =
            TestSupport::WorkEncounter(rhumb.Offset({kLongitude, kLatitude}, target), ownCourse, c.sog / 1000.0,
                                       targetCourse, c.targetSog / 1000.0, c.line);
        const std::vector<double> results = PickedResults();
        EXPECT_NEAR(results[0], c.distance, 0.5);
        if (c.cpa) {
            ASSERT_TRUE(expected.closestPoint);
            EXPECT_NEAR(results[1], expected.dcpa, 0.5);
            EXPECT_NEAR(results[2], expected.tcpa, 0.1);
        } else {
            EXPECT_EQ(results[1], -1.0);
            EXPECT_EQ(results[2], -1.0);
        }
        if (c.crossing) {
            ASSERT_GT(expected.bcr, 0.0);
            ASSERT_GT(expected.relativeTime, 0.0);
            EXPECT_NEAR(results[3], expected.bcr, 0.5);
            EXPECT_NEAR(results[4], expected.relativeTime, 0.1);
        } else {
            EXPECT_EQ(results[3], -1.0);
            EXPECT_EQ(results[4], -1.0);
        }
    }
}

TEST_F(TrafficMonitorTest, NoRatingWithCollisionCheckOff)
{
    SetOwn(kTenKnots);
    SetAlarms(500, 600, false);
    AddTarget(1, 0, 3000, kTenKnots, 18000);
    ASSERT_TRUE(monitor.RunCycle());
    EXPECT_EQ(Alarm(1), 0);
}

TEST_F(TrafficMonitorTest, PickedTargetValuesWithTheAgeTakenOff)
{
    // Reciprocal courses 1028.8 m apart at 10 knots each: TCPA 100 s; both fixes 20 s old.
    SetOwn(kTenKnots, 20);
    AddTarget(1, 0, 1028.8, kTenKnots, 18000, 20);
    Pick(1);
    ASSERT_TRUE(monitor.RunCycle());
    std::vector<double> results = PickedResults();
    EXPECT_NEAR(results[0], 1028.8, 0.5);
    EXPECT_NEAR(results[1], 0.0, 0.5);
    EXPECT_NEAR(results[2], 80.0, 0.1);
    EXPECT_EQ(results[3], 0.0);  // head-on: no bow crossing
    EXPECT_EQ(results[4], 0.0);

    // A target crossing ahead from starboard gets its bow crossing.
    AddTarget(2, 45, 3000, 6000, 27000);
    Pick(2);
    ASSERT_TRUE(monitor.RunCycle());
    results = PickedResults();
    EXPECT_GT(results[3], 0.0);
    EXPECT_GT(results[4], 0.0);

    // Without a fresh own fix, or with no such full target, the first three are -1.
    Pick(3);
    ASSERT_TRUE(monitor.RunCycle());
    results = PickedResults();
    EXPECT_EQ(std::vector<double>(results.begin(), results.begin() + 3), (std::vector<double>{-1.0, -1.0, -1.0}));
    Pick(1);
    SetOwn(kTenKnots, 30);
    ASSERT_TRUE(monitor.RunCycle());
    EXPECT_EQ(PickedResults()[0], -1.0);
    EXPECT_EQ(PickedResults()[2], -1.0);
}

// A picked target silent too long (traffic/TargetLoss.h) has no CPA, TCPA or crossing (-1), only her range from her
// last place; her next report brings them back at the next cycle. A ship at 10 kn 1028.8 m dead ahead steering 180
// meets the own ship (10 kn, 000) head-on: CPA 0, TCPA 1028.8 m / 10.288 m/s = 100 s less the age of the older fix. A
// ship at anchor 1000 m abeam silent 10 minutes keeps her values: CPA 1000 m now (TCPA 0 less the 600 s). In
// playback the playback clock judges: a report 100 s old by it is not lost, however old by the calendar.
TEST_F(TrafficMonitorTest, APickedTargetLostHasNoClosestPointUntilHerNextReport)
{
    struct Case {
        const char* name;
        double bearing;
        double distance;
        uint16_t sog;
        uint16_t cog;
        int64_t age;
        bool lost;
        double cpa;
        double tcpa;
    };
    const Case cases[] = {
        {"10 kn, silent 3 min", 0.0, 1028.8, kTenKnots, 18000, 180, false, 0.0, 100.0 - 180.0},
        {"10 kn, silent 3 min 1 s", 0.0, 1028.8, kTenKnots, 18000, 181, true, 0.0, 0.0},
        {"10 kn, silent 25 min", 0.0, 1028.8, kTenKnots, 18000, 25 * 60, true, 0.0, 0.0},
        {"at anchor, silent 10 min", 90.0, 1000.0, 0, 0, 600, false, 1000.0, -600.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        SetOwn(kTenKnots);
        AddTarget(1, c.bearing, c.distance, c.sog, c.cog, c.age);
        Pick(1);
        ASSERT_TRUE(monitor.RunCycle());
        std::vector<double> results = PickedResults();
        EXPECT_NEAR(results[0], c.distance, 0.5);
        if (c.lost) {
            EXPECT_EQ(std::vector<double>(results.begin() + 1, results.end()),
                      (std::vector<double>{-1.0, -1.0, -1.0, -1.0}));
            // Her next report, from the same place: her values again.
            AddTarget(1, c.bearing, c.distance, c.sog, c.cog);
            ASSERT_TRUE(monitor.RunCycle());
            results = PickedResults();
            EXPECT_NEAR(results[1], 0.0, 0.5);
            EXPECT_NEAR(results[2], 100.0, 0.1);
        } else {
            EXPECT_NEAR(results[1], c.cpa, 0.5);
            EXPECT_NEAR(results[2], c.tcpa, 0.1);
        }
    }

    Reset();
    TestSupport::FakePlayback playback;
    playback.now = Now() - 3600;
    SetOwn(kTenKnots, 3600);
    AddTarget(1, 0.0, 1028.8, kTenKnots, 18000, 3600 + 100);
    Pick(1);
    ASSERT_TRUE(monitor.RunCycle());
    EXPECT_NEAR(PickedResults()[2], 100.0 - 100.0, 0.1);
}

TEST_F(TrafficMonitorTest, LostTargetsGoUnlessPicked)
{
    AddTarget(1, 0, 1000, 0, 0, 1201);
    AddTarget(2, 0, 1000, 0, 0, 1201);
    AddTarget(3, 0, 1000, 0, 0, 1200);
    {
        std::lock_guard lock(TargetTable::Instance().Mutex());
        TargetTable::Instance().FindOrAdd(4);  // never positioned: time 0
    }
    Pick(1);
    ASSERT_TRUE(monitor.RunCycle());
    EXPECT_TRUE(HasTarget(1));
    EXPECT_FALSE(HasTarget(2));
    EXPECT_TRUE(HasTarget(3));
    EXPECT_TRUE(HasTarget(4));
    std::lock_guard lock(TargetTable::Instance().Mutex());
    EXPECT_EQ(TargetTable::Instance().Find(4)->time, Now());
}

TEST_F(TrafficMonitorTest, LightTargetsAndAidsArePurgedByTheirIntervals)
{
    TargetTable& table = TargetTable::Instance();
    {
        std::lock_guard lock(table.Mutex());
        table.FindOrAddLight(10)->time = Now() - 1201;
        table.FindOrAddLight(11)->time = Now() - 1201;
        table.FindOrAddLight(12)->time = Now() - 100;
        table.FindOrAddAtoN(20)->updated = Now() - 7201;
        table.FindOrAddAtoN(21)->updated = Now() - 7200;
        table.pickedMmsi = 11;
    }
    ASSERT_TRUE(monitor.RunCycle());
    {
        std::lock_guard lock(table.Mutex());
        EXPECT_EQ(table.FindLight(10), nullptr);
        EXPECT_NE(table.FindLight(11), nullptr);
        EXPECT_NE(table.FindLight(12), nullptr);
        EXPECT_EQ(table.FindAtoN(20), nullptr);
        EXPECT_NE(table.FindAtoN(21), nullptr);
        table.pickedMmsi = kNoMmsi;
    }
    // Lights are looked at again after 10 s, aids after 30 s.
    clock.AdvanceMilliseconds(9000);
    ASSERT_TRUE(monitor.RunCycle());
    {
        std::lock_guard lock(table.Mutex());
        EXPECT_NE(table.FindLight(11), nullptr);
    }
    clock.AdvanceMilliseconds(1000);
    ASSERT_TRUE(monitor.RunCycle());
    {
        std::lock_guard lock(table.Mutex());
        EXPECT_EQ(table.FindLight(11), nullptr);
        EXPECT_NE(table.FindAtoN(21), nullptr);
    }
    clock.AdvanceMilliseconds(20000);
    ASSERT_TRUE(monitor.RunCycle());
    std::lock_guard lock(table.Mutex());
    EXPECT_EQ(table.FindAtoN(21), nullptr);
}

TEST_F(TrafficMonitorTest, RouteProgressAndTheDeviationAlarm)
{
    TestSupport::FakeRouteStore shared;
    TestSupport::InstalledRouteStores stores(&shared, nullptr);
    shared.update = [](RouteProgress& progress) {
        progress.leg = 1;
        progress.crossTrack = -120.0;
    };
    SetOwn(kTenKnots);
    OwnShipState& own = OwnShipState::Instance();

    ASSERT_TRUE(monitor.RunCycle());
    ASSERT_EQ(shared.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(shared.calls[0].longitude, kLongitude);
    EXPECT_DOUBLE_EQ(shared.calls[0].latitude, kLatitude);
    EXPECT_EQ(shared.calls[0].speed, kTenKnots);
    EXPECT_EQ(shared.calls[0].course, 0.0);
    {
        std::lock_guard lock(own.Mutex());
        EXPECT_EQ(shared.calls[0].x, own.ownShip.x);
        EXPECT_EQ(own.deviationAlarm, 1);
        own.alarms.checkDeviation = 0;
    }

    // The same fix is not handed on again while a leg is known.
    ASSERT_TRUE(monitor.RunCycle());
    EXPECT_EQ(shared.calls.size(), 1u);
    {
        std::lock_guard lock(own.Mutex());
        EXPECT_EQ(own.deviationAlarm, 0);
        own.alarms.checkDeviation = 1;
        own.alarms.maxCrossTrack = 150.0;
    }
    clock.AdvanceMilliseconds(1000);
    SetOwn(kTenKnots);
    ASSERT_TRUE(monitor.RunCycle());
    EXPECT_EQ(shared.calls.size(), 2u);
    {
        std::lock_guard lock(own.Mutex());
        EXPECT_EQ(own.deviationAlarm, 0);
    }

    // A fix 30 s old is not fresh: the progress is reset and not computed.
    clock.AdvanceMilliseconds(30000);
    shared.progress.distanceToNext = 500.0;
    shared.progress.timeToNext = 60;
    ASSERT_TRUE(monitor.RunCycle());
    EXPECT_EQ(shared.calls.size(), 2u);
    EXPECT_EQ(shared.progress.leg, -1);
    EXPECT_EQ(shared.progress.crossTrack, 0.0);
    EXPECT_EQ(shared.progress.distanceToNext, 0.0);
    EXPECT_EQ(shared.progress.timeToNext, 0);
}

// While the local-route flag is set the local store's route is the one being sailed: its progress is advanced and
// raises the deviation alarm; the shared store is left alone.
TEST_F(TrafficMonitorTest, TheLocalRouteIsAdvancedWhileTheFlagIsSet)
{
    TestSupport::FakeRouteStore shared;
    TestSupport::FakeRouteStore local;
    TestSupport::InstalledRouteStores stores(&shared, &local);
    local.update = [](RouteProgress& progress) {
        progress.leg = 1;
        progress.crossTrack = 400.0;
    };
    LocalRouteActive().store(1);
    SetOwn(kTenKnots);
    ASSERT_TRUE(monitor.RunCycle());
    EXPECT_TRUE(shared.calls.empty());
    ASSERT_EQ(local.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(local.calls[0].latitude, kLatitude);
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    EXPECT_EQ(own.deviationAlarm, 1);
}

TEST_F(TrafficMonitorTest, NoActiveRouteIsLeftAlone)
{
    TestSupport::FakeRouteStore shared;
    shared.active = false;
    shared.progress.leg = 3;
    TestSupport::InstalledRouteStores stores(&shared, nullptr);
    SetOwn(kTenKnots, 40);
    ASSERT_TRUE(monitor.RunCycle());
    EXPECT_TRUE(shared.calls.empty());
    EXPECT_EQ(shared.progress.leg, 3);
}

TEST_F(TrafficMonitorTest, TheOwnAisTargetIsSkippedWhileItsFixIsFresh)
{
    SetAlarms(500, 600);
    SetOwn(kTenKnots, 0, SourceMode::OwnAis, 412000001);
    AddTarget(412000001, 0, 3000, kTenKnots, 18000);
    ASSERT_TRUE(monitor.RunCycle());
    EXPECT_EQ(OwnTargetSlot().load(), 412000001u);
    {
        std::lock_guard lock(TargetTable::Instance().Mutex());
        EXPECT_TRUE(TargetTable::Instance().IsInSkipSet(412000001));
    }
    EXPECT_EQ(Alarm(412000001), 0);

    clock.AdvanceMilliseconds(30000);
    ASSERT_TRUE(monitor.RunCycle());
    EXPECT_EQ(OwnTargetSlot().load(), kNoMmsi);
    std::lock_guard lock(TargetTable::Instance().Mutex());
    EXPECT_FALSE(TargetTable::Instance().IsInSkipSet(412000001));
}

TEST_F(TrafficMonitorTest, CentresOnceOnTheFirstKnownPosition)
{
    ASSERT_TRUE(monitor.RunCycle());
    EXPECT_TRUE(chart.Centres().empty());
    SetOwn(0, 100);  // a valid position, however old
    ASSERT_TRUE(monitor.RunCycle());
    ASSERT_TRUE(monitor.RunCycle());
    ASSERT_EQ(chart.Centres().size(), 1u);
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        EXPECT_EQ(chart.Centres()[0], std::make_pair(own.ownShip.x, own.ownShip.y));
        own.ownShip.Reset();
    }
    ASSERT_TRUE(monitor.RunCycle());
    SetOwn(0);
    ASSERT_TRUE(monitor.RunCycle());
    EXPECT_EQ(chart.Centres().size(), 2u);

    // Not during a playback, nor while the chart follows an orientation mode.
    for (int round = 0; round < 2; ++round) {
        {
            OwnShipState& own = OwnShipState::Instance();
            std::lock_guard lock(own.Mutex());
            own.ownShip.Reset();
        }
        ASSERT_TRUE(monitor.RunCycle());
        SetOwn(0);
        TestSupport::FakePlayback playback;
        playback.active = round == 0;
        playback.now = Now();
        OwnShipState::Instance().orientationMode.store(round == 0 ? OrientationMode::Free : OrientationMode::NorthUp);
        ASSERT_TRUE(monitor.RunCycle());
    }
    EXPECT_EQ(chart.Centres().size(), 2u);
}

// The main chart view made from the saved centre and scale is not moved by a first fix that came before it: that fix
// centres nothing, then or later; the next first fix (after the position was lost) centres the made view.
TEST_F(TrafficMonitorTest, AFirstFixBeforeTheChartViewIsMadeCentresNothing)
{
    chart.rendered.store(false);
    SetOwn(0);
    ASSERT_TRUE(monitor.RunCycle());
    EXPECT_TRUE(chart.Centres().empty());
    chart.rendered.store(true);
    ASSERT_TRUE(monitor.RunCycle());
    EXPECT_TRUE(chart.Centres().empty());

    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.ownShip.Reset();
    }
    ASSERT_TRUE(monitor.RunCycle());
    SetOwn(0);
    ASSERT_TRUE(monitor.RunCycle());
    EXPECT_EQ(chart.Centres().size(), 1u);
}

TEST_F(TrafficMonitorTest, MeasurePointFollowsAFreshFixAndExpires)
{
    OwnShipState& own = OwnShipState::Instance();
    SetOwn(kTenKnots);
    double latitude = 0.0, longitude = 0.0;
    ASSERT_TRUE(DefaultEllipsoid().RhumbDirect(kLatitude, kLongitude, 90.0, 2000.0, latitude, longitude));
    {
        std::lock_guard lock(own.Mutex());
        MeasurePoint& point = own.referencePoint;
        point.valid = 1;
        point.computedAt = Now();
        point.result.latitude = latitude;
        point.result.longitude = longitude;
    }
    ASSERT_TRUE(monitor.RunCycle());
    {
        std::lock_guard lock(own.Mutex());
        EXPECT_EQ(own.referencePoint.valid, 1);
        EXPECT_NEAR(own.referencePoint.result.range, 2000.0, 1e-3);
        EXPECT_NEAR(own.referencePoint.result.course, 90.0, 1e-6);
        EXPECT_NEAR(own.referencePoint.result.relativeBearing, 90.0, 1e-6);
        EXPECT_EQ(own.referencePoint.result.timeToGo, kNoTimeToGo);
    }
    clock.AdvanceMilliseconds(60000);
    SetOwn(kTenKnots);
    ASSERT_TRUE(monitor.RunCycle());
    {
        std::lock_guard lock(own.Mutex());
        EXPECT_EQ(own.referencePoint.valid, 1);
    }
    clock.AdvanceMilliseconds(1000);
    SetOwn(kTenKnots);
    ASSERT_TRUE(monitor.RunCycle());
    {
        std::lock_guard lock(own.Mutex());
        EXPECT_EQ(own.referencePoint.valid, 0);
        // A new point with a stale fix goes at once.
        own.referencePoint.valid = 1;
        own.referencePoint.computedAt = Now();
    }
    clock.AdvanceMilliseconds(30000);
    ASSERT_TRUE(monitor.RunCycle());
    std::lock_guard lock(own.Mutex());
    EXPECT_EQ(own.referencePoint.valid, 0);
}

TEST_F(TrafficMonitorTest, PastTracksAreTrimmed)
{
    ShipDisplaySettings& display = ShipDisplaySettings::Instance();
    const int32_t ownTime = display.ownTrackTime.load();
    const int32_t targetTime = display.targetTrackTime.load();
    display.ownTrackTime.store(100);
    display.targetTrackTime.store(50);
    OwnShipState& own = OwnShipState::Instance();
    {
        std::lock_guard lock(own.Mutex());
        own.ownShip.track = std::make_unique<TrackPoints>();
        own.ownShip.track->Append(Now() - 150, 1.0, 1.0);
        own.ownShip.track->Append(Now() - 50, 2.0, 2.0);
    }
    AddTarget(1, 0, 1000, 0, 0);
    {
        std::lock_guard lock(TargetTable::Instance().Mutex());
        ShipRecord* target = TargetTable::Instance().Find(1);
        target->track = std::make_unique<TrackPoints>();
        target->track->Append(Now() - 60, 1.0, 1.0);
    }
    ASSERT_TRUE(monitor.RunCycle());
    display.ownTrackTime.store(ownTime);
    display.targetTrackTime.store(targetTime);
    {
        std::lock_guard lock(own.Mutex());
        ASSERT_NE(own.ownShip.track, nullptr);
        EXPECT_EQ(own.ownShip.track->Size(), 1u);
    }
    std::lock_guard lock(TargetTable::Instance().Mutex());
    EXPECT_EQ(TargetTable::Instance().Find(1)->track, nullptr);
}

TEST_F(TrafficMonitorTest, AStopRequestEndsTheCycle)
{
    AddTarget(1, 0, 1000, 0, 0);
    std::atomic<uint8_t> stop{1};
    EXPECT_FALSE(monitor.RunCycle(&stop));
}

}  // namespace
}  // namespace Velkor

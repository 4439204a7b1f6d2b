// The state interface of the panels, the settings pages and the main window.
#include "traffic/TrafficInterface.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "tests/traffic/TrafficLinkFakes.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/EngineRenderParameters.h"
#include "traffic/OwnShipState.h"
#include "traffic/OwnShipToPoint.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

using Strings = std::vector<std::string>;
constexpr int64_t kNow = 1700000000;

// A 1000 x 800 px view centred on 122 E 31 N at 1:50,000.
ViewTransform View()
{
    ViewTransform view;
    view.width = 1000;
    view.height = 800;
    view.snapToWorldWidth = false;
    view.scale = 1000.0 / PixelSizeMm() / 50000.0;
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(122.0, 31.0, x, y);
    view.SetCenter(x, y);
    return view;
}

class TrafficInterfaceTest : public ::testing::Test {
protected:
    TrafficInterfaceTest()
    {
        clock.SetCalendarSeconds(kNow);
        TestSupport::ResetTrafficState();
        chart.view = View();
    }
    ~TrafficInterfaceTest() override { TestSupport::ResetTrafficState(); }

    // A target at a screen point of the view.
    void PlaceTarget(uint32_t mmsi, double sx, double sy, const char* name = "")
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        ShipRecord* target = table.FindOrAdd(mmsi);
        double x = 0.0, y = 0.0, longitude = 0.0, latitude = 0.0;
        chart.view.ScreenToWorld(sx, sy, x, y);
        DefaultProjection().Inverse(x, y, longitude, latitude);
        target->MoveToQuiet(false, kNow, static_cast<int32_t>(std::lround(longitude * 1e6)),
                            static_cast<int32_t>(std::lround(latitude * 1e6)), DefaultProjection());
        std::snprintf(target->name, sizeof(target->name), "%s", name);
        if (name[0] != '\0') {
            table.NameIndex().Add(name, mmsi);
        }
    }

    uint32_t Picked()
    {
        std::lock_guard lock(TargetTable::Instance().Mutex());
        return TargetTable::Instance().pickedMmsi;
    }

    void SetPicked(uint32_t mmsi)
    {
        std::lock_guard lock(TargetTable::Instance().Mutex());
        TargetTable::Instance().pickedMmsi = mmsi;
    }

    // The own ship at 122 E 31 N with a fix of the given age.
    void PlaceOwnShip(int64_t age, SourceMode mode = SourceMode::OwnGps)
    {
        OwnShipState& own = OwnShipState::Instance();
        own.sourceMode.store(mode);
        std::lock_guard lock(own.Mutex());
        own.ownShip.MoveToQuiet(true, kNow - age, 122000000, 31000000, DefaultProjection());
        own.ownShip.sog = 5144;
        own.ownShip.cog = 9000;
        own.ownShip.heading = 9500;
        own.ownShip.rot = -12;
        own.ownShip.source = kSourceGpsSentence;
    }

    FakeClock clock;
    ScopedClock installed{clock};
    TestSupport::RecordingChartView chart;
};

TEST_F(TrafficInterfaceTest, AnchorAndHoverTestsLeaveThePickedTargetAlone)
{
    PlaceTarget(1, 500, 400);
    PlaceTarget(2, 700, 400);
    SetPicked(2);

    EXPECT_EQ(PickTargetAt(500, 400), 1u);
    EXPECT_EQ(chart.redraws.load(), 1);
    EXPECT_EQ(PickTargetAt(500, 400), 1u);
    EXPECT_EQ(chart.redraws.load(), 2);
    EXPECT_EQ(HoverTargetAt(500, 400), 1u);
    EXPECT_EQ(HoverTargetAt(700, 400), 2u);
    EXPECT_EQ(chart.redraws.load(), 2);
    EXPECT_EQ(Picked(), 2u);

    EXPECT_EQ(PickTargetAt(100, 100), kNoMmsi);
    EXPECT_EQ(chart.redraws.load(), 2);
    EXPECT_EQ(Picked(), 2u);

    chart.hasView = false;
    EXPECT_EQ(PickTargetAt(500, 400), kNoMmsi);
}

TEST_F(TrafficInterfaceTest, CenterOnTarget)
{
    PlaceTarget(412000001, 300, 200);
    double x = 0.0, y = 0.0;
    chart.view.ScreenToWorld(300, 200, x, y);
    EXPECT_TRUE(CenterOnTarget(412000001));
    ASSERT_EQ(chart.Centres().size(), 1u);
    EXPECT_NEAR(chart.Centres()[0].first, x, 0.5);
    EXPECT_NEAR(chart.Centres()[0].second, y, 0.5);
    EXPECT_EQ(Picked(), 412000001u);
    EXPECT_EQ(chart.redraws.load(), 1);

    // Not in the table: the MMSI is picked all the same, nothing is created, nothing centred.
    EXPECT_FALSE(CenterOnTarget(999));
    EXPECT_EQ(Picked(), 999u);
    EXPECT_EQ(chart.redraws.load(), 2);
    EXPECT_EQ(chart.Centres().size(), 1u);
    std::lock_guard lock(TargetTable::Instance().Mutex());
    EXPECT_EQ(TargetTable::Instance().Find(999), nullptr);
}

TEST_F(TrafficInterfaceTest, CenterOnPickedTargetTakesAFullOrALightTarget)
{
    EXPECT_FALSE(CenterOnPickedTarget());
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        LightRecord* light = table.FindOrAddLight(77);
        light->latitude = 31000000;
        light->longitude = 122000000;
        light->x = 10.0;
        light->y = 20.0;
        table.FindOrAdd(78);  // no position
    }
    SetPicked(77);
    EXPECT_TRUE(CenterOnPickedTarget());
    ASSERT_EQ(chart.Centres().size(), 1u);
    EXPECT_EQ(chart.Centres()[0], std::make_pair(10.0, 20.0));
    SetPicked(78);
    EXPECT_FALSE(CenterOnPickedTarget());
    EXPECT_EQ(chart.redraws.load(), 0);
}

TEST_F(TrafficInterfaceTest, TargetName)
{
    PlaceTarget(5, 10, 10, "EVER GIVEN");
    EXPECT_EQ(GetTargetName(5), "EVER GIVEN");
    EXPECT_EQ(GetTargetName(6), "");
}

TEST_F(TrafficInterfaceTest, OwnShipStatus)
{
    std::vector<int32_t> status;
    GetOwnShipStatus(status);
    EXPECT_EQ(status, (std::vector<int32_t>{-1, kNoPosition, kNoPosition, 0, 0, 0, 0, 0}));

    PlaceOwnShip(5);
    GetOwnShipStatus(status);
    EXPECT_EQ(status, (std::vector<int32_t>{5, 122000000, 31000000, 5144, 9000, 9500, -12, 2}));

    // During a playback the playback clock is "now"; a fix from its future counts as age 0.
    TestSupport::FakePlayback playback;
    playback.now = kNow - 100;
    GetOwnShipStatus(status);
    EXPECT_EQ(status[0], 0);
    playback.now = kNow + 60;
    GetOwnShipStatus(status);
    EXPECT_EQ(status[0], 65);
}

TEST_F(TrafficInterfaceTest, SatelliteCountOfARecentGga)
{
    OwnShipState& own = OwnShipState::Instance();
    {
        std::lock_guard lock(own.Mutex());
        own.satellites = 8;
        own.satellitesTime = kNow - 10;
    }
    std::vector<int32_t> out;
    GetGpsSatelliteCount(out);
    EXPECT_EQ(out, (std::vector<int32_t>{8, -1}));
    clock.AdvanceMilliseconds(1000);
    GetGpsSatelliteCount(out);
    EXPECT_EQ(out, (std::vector<int32_t>{-1, -1}));
}

TEST_F(TrafficInterfaceTest, OwnShipPredictionFromTheFilters)
{
    // A ship crabbing: it runs north at 5 m/s heading 010, so every hull point moves 10 degrees to port of the
    // heading: sideways speed 5 sin(-10 deg), speed ahead 5 cos(-10 deg).
    OwnShipState& own = OwnShipState::Instance();
    {
        std::lock_guard lock(own.Mutex());
        own.predictor.Init(100.0, 20.0, 10.0, 50.0, OwnShipState::kPredictorNoise,
                           OwnShipState::kPredictorPositionNoise);
        own.ownShip.sog = 6000;
        for (int second = 0; second < 30; ++second) {
            double latitude = 0.0, longitude = 0.0;
            ASSERT_TRUE(DefaultEllipsoid().RhumbDirect(31.0, 122.0, 0.0, 5.0 * second, latitude, longitude));
            const double time = static_cast<double>(clock.TickMilliseconds()) / 1000.0;
            own.predictor.AddFix(time, longitude, latitude, 10.0);
            clock.AdvanceMilliseconds(1000);
        }
    }
    std::vector<double> out;
    GetOwnShipPrediction(out);
    ASSERT_EQ(out.size(), 3u);
    const double sideways = 5.0 * std::sin(-10.0 * M_PI / 180.0);
    EXPECT_NEAR(out[0], sideways, 0.05);
    EXPECT_NEAR(out[1], sideways, 0.05);
    EXPECT_NEAR(out[2], 5.0 * std::cos(10.0 * M_PI / 180.0), 0.05);

    // SOG caps the speed ahead; 31 s after the last fix the sideways speeds are 0.
    {
        std::lock_guard lock(own.Mutex());
        own.ownShip.sog = 3000;
    }
    clock.AdvanceMilliseconds(31000);
    GetOwnShipPrediction(out);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_DOUBLE_EQ(out[2], 3.0);
}

// The speeds are readings only while the predictor has a fix of the last 30 s: never fed (no dimensions, or no
// heading as with GPS fixes alone) or fed longer ago, it gives none, though the own ship has a speed over ground.
TEST_F(TrafficInterfaceTest, RecentPredictionOnlyWithAFixOfTheLast30Seconds)
{
    OwnShipState& own = OwnShipState::Instance();
    std::vector<double> out{1.0};
    {
        std::lock_guard lock(own.Mutex());
        own.ownShip.sog = 6000;
    }
    EXPECT_FALSE(GetRecentOwnShipPrediction(out));
    EXPECT_TRUE(out.empty());
    // Fixes without dimensions are not taken.
    clock.AdvanceMilliseconds(5000);
    {
        std::lock_guard lock(own.Mutex());
        own.predictor.AddFix(static_cast<double>(clock.TickMilliseconds()) / 1000.0, 122.0, 31.0, 10.0);
    }
    EXPECT_FALSE(GetRecentOwnShipPrediction(out));

    struct Step {
        uint64_t advanceMs;
        bool addFix;
        bool recent;
    } steps[] = {
        {0, true, true}, {30000, false, true}, {1, false, false}, {0, true, true}, {31000, false, false},
    };
    {
        std::lock_guard lock(own.Mutex());
        own.predictor.Init(100.0, 20.0, 10.0, 50.0, OwnShipState::kPredictorNoise,
                           OwnShipState::kPredictorPositionNoise);
    }
    for (const Step& step : steps) {
        clock.AdvanceMilliseconds(step.advanceMs);
        if (step.addFix) {
            std::lock_guard lock(own.Mutex());
            own.predictor.AddFix(static_cast<double>(clock.TickMilliseconds()) / 1000.0, 122.0, 31.0, 10.0);
        }
        SCOPED_TRACE(clock.TickMilliseconds());
        EXPECT_EQ(GetRecentOwnShipPrediction(out), step.recent);
        if (step.recent) {
            std::vector<double> all;
            GetOwnShipPrediction(all);
            EXPECT_EQ(out, all);
        } else {
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST_F(TrafficInterfaceTest, RouteProgressTexts)
{
    std::vector<std::string> out{"stale"};
    GetRouteProgressTexts(out);
    EXPECT_TRUE(out.empty());

    TestSupport::FakeRouteStore shared;
    TestSupport::FakeRouteStore local;
    TestSupport::InstalledRouteStores stores(&shared, &local);
    GetRouteProgressTexts(out);
    EXPECT_TRUE(out.empty());  // leg -1

    // The times are read while the own motion they come from stands (ProgressTimesGoWithTheOwnMotion).
    PlaceOwnShip(0);
    shared.progress.leg = 2;
    shared.progress.crossTrack = -12.5;
    shared.progress.distanceToNext = 1234.5678;
    shared.progress.timeToNext = 300;
    shared.progress.nextName = "WP 2";
    shared.progress.distanceToEnd = 9876543.0;
    shared.progress.waypointTimes = {100.0, 250.25};
    GetRouteProgressTexts(out);
    EXPECT_EQ(out, (Strings{"-12.5", "1234.57", "300", "WP 2", "9.87654e+06", "250.25"}));

    // The last waypoint time reads back exactly: the block's arrival time is that of the last label to the second,
    // also where six significant digits would round it (1234567 s would read 1234570).
    for (const auto& [time, text] : {std::pair{1234567.0, "1234567"}, std::pair{kNoWaypointTime, "-1"},
                                     std::pair{2592001.0, "2592001"}, std::pair{100.5, "100.5"}}) {
        shared.progress.waypointTimes = {kNoWaypointTime, time};
        GetRouteProgressTexts(out);
        ASSERT_EQ(out.size(), 6u);
        EXPECT_EQ(out[5], text);
        EXPECT_EQ(LeadingDecimal(out[5]), time);
    }

    shared.progress.timeToNext = kNoTimeToGo;
    shared.progress.waypointTimes.clear();
    GetRouteProgressTexts(out);
    EXPECT_EQ(out[2], "-1");
    EXPECT_EQ(out[5], "0");

    // A local active route is read from the local store, whose leg the monitor never advances.
    LocalRouteActive().store(1);
    GetRouteProgressTexts(out);
    EXPECT_TRUE(out.empty());
    local.progress.leg = -2;
    local.progress.timeToNext = 10;
    GetRouteProgressTexts(out);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[2], "-1");
}

// The progress's times stand while the own motion they were worked from does, as the own ship gives it now: her
// speed, and her course unless she is at rest. Where it is not available (never given, or a GPS's hold passed by the
// clock) the time to go and the last waypoint time read "-1"; the distances, worked from her last fix, stay.
TEST_F(TrafficInterfaceTest, ProgressTimesGoWithTheOwnMotion)
{
    TestSupport::FakeRouteStore shared;
    TestSupport::FakeRouteStore local;
    TestSupport::InstalledRouteStores stores(&shared, &local);
    shared.progress.leg = 1;
    shared.progress.distanceToNext = 1500.0;
    shared.progress.timeToNext = 300;
    shared.progress.nextName = "W1";
    shared.progress.distanceToEnd = 4000.0;
    shared.progress.waypointTimes = {kNoWaypointTime, 300.0, 800.0};
    const Strings timed{"0", "1500", "300", "W1", "4000", "800"};
    const Strings untimed{"0", "1500", "-1", "W1", "4000", "-1"};
    struct Case {
        const char* what;
        uint16_t sog;
        uint16_t cog;
        bool timed;
    } cases[] = {
        {"10 knots, 090", 5144, 9000, true},
        {"no speed", kSogNotAvailable, 9000, false},
        {"under way without a course", 5144, kCogLimit, false},
        {"at rest without a course", 0, kCogLimit, true},
    };
    std::vector<std::string> out;
    for (const Case& c : cases) {
        PlaceOwnShip(0);
        {
            OwnShipState& own = OwnShipState::Instance();
            std::lock_guard lock(own.Mutex());
            own.ownShip.sog = c.sog;
            own.ownShip.cog = c.cog;
        }
        GetRouteProgressTexts(out);
        EXPECT_EQ(out, c.timed ? timed : untimed) << c.what;
    }

    // A GPS's course and speed held 3 s by the clock: the times stand to the millisecond of the hold, and no longer.
    PlaceOwnShip(0);
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        const uint64_t until = clock.TickMilliseconds() + 3000;
        own.motionHold.courseUntil = until;
        own.motionHold.speedUntil = until;
    }
    clock.AdvanceMilliseconds(3000);
    GetRouteProgressTexts(out);
    EXPECT_EQ(out, timed);
    clock.AdvanceMilliseconds(1);
    GetRouteProgressTexts(out);
    EXPECT_EQ(out, untimed);
}

TEST_F(TrafficInterfaceTest, OwnShipDimensions)
{
    OwnShipState& own = OwnShipState::Instance();
    SetOwnShipDimensions(1000, 200, 100, 300);
    std::vector<int32_t> out;
    GetOwnShipDimensions(out);
    EXPECT_EQ(out, (std::vector<int32_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(chart.redraws.load(), 0);

    own.manualDimensions.store(1);
    SetOwnShipDimensions(10220, 1259, 630, 5109);
    GetOwnShipDimensions(out);
    EXPECT_EQ(out, (std::vector<int32_t>{0, 1259, 0, 5109, 0}));
    EXPECT_EQ(chart.redraws.load(), 1);

    // An AIS own ship with a length and a beam shows its own dimensions unless they are set by hand.
    SetOwnShipDimensions(1000, 200, 100, 300);
    own.sourceMode.store(SourceMode::OwnAis);
    {
        std::lock_guard lock(own.Mutex());
        own.ownShip.length = 2950;
        own.ownShip.beam = 320;
        own.ownShip.portOffset = 10;
        own.ownShip.sternOffset = 700;
    }
    GetOwnShipDimensions(out);
    EXPECT_EQ(out, (std::vector<int32_t>{1000, 200, 100, 300, 0}));
    own.manualDimensions.store(0);
    GetOwnShipDimensions(out);
    EXPECT_EQ(out, (std::vector<int32_t>{2950, 320, 10, 700, 0}));
}

TEST_F(TrafficInterfaceTest, PickedTargetDimensions)
{
    std::vector<uint16_t> out{1, 2};
    GetPickedTargetDimensions(out);
    EXPECT_EQ(out, (std::vector<uint16_t>{0, 0, 0, 0}));
    PlaceTarget(3, 10, 10);
    {
        std::lock_guard lock(TargetTable::Instance().Mutex());
        ShipRecord* target = TargetTable::Instance().Find(3);
        target->length = 1800;
        target->beam = 300;
        target->portOffset = 150;
        target->sternOffset = 400;
    }
    SetPicked(3);
    GetPickedTargetDimensions(out);
    EXPECT_EQ(out, (std::vector<uint16_t>{1800, 300, 150, 400}));
    SetPicked(4);
    GetPickedTargetDimensions(out);
    EXPECT_EQ(out, (std::vector<uint16_t>{0, 0, 0, 0}));
    std::lock_guard lock(TargetTable::Instance().Mutex());
    EXPECT_EQ(TargetTable::Instance().Find(4), nullptr);
}

TEST_F(TrafficInterfaceTest, MeasurePoint)
{
    OwnShipState& own = OwnShipState::Instance();
    PlaceOwnShip(5);
    // 100 px right of the centre at 1:50,000 and 0.2 mm pixels: 1000 m east on the chart.
    ASSERT_TRUE(SetMeasurePointAt(600, 400));
    MeasurePoint point;
    {
        std::lock_guard lock(own.Mutex());
        point = own.referencePoint;
    }
    EXPECT_EQ(point.valid, 1);
    EXPECT_EQ(point.computedAt, kNow);
    EXPECT_EQ(point.result.fixTime, kNow - 5);
    EXPECT_NEAR(point.result.course, 90.0, 1e-6);
    EXPECT_NEAR(point.result.range, 1000.0 * std::cos(31.0 * M_PI / 180.0), 5.0);
    EXPECT_NEAR(point.result.relativeBearing, 0.0, 1e-6);  // a GPS own ship heads along its course, 090
    EXPECT_NEAR(point.result.timeToGo, point.result.range / 5.144, 1.0);

    // An AIS own ship has a heading of its own, 095.
    PlaceOwnShip(5, SourceMode::OwnAis);
    ASSERT_TRUE(SetMeasurePointAt(600, 400));
    {
        std::lock_guard lock(own.Mutex());
        EXPECT_NEAR(own.referencePoint.result.relativeBearing, -5.0, 1e-6);
    }

    ClearMeasurePoint();
    {
        std::lock_guard lock(own.Mutex());
        EXPECT_EQ(own.referencePoint.valid, 0);
    }
    EXPECT_EQ(chart.redraws.load(), 1);

    // A fix 30 s old, a point outside the world and a missing view give no measure point.
    PlaceOwnShip(30);
    EXPECT_FALSE(SetMeasurePointAt(600, 400));
    PlaceOwnShip(0);
    EXPECT_FALSE(ComputeOwnShipToPoint(own.referencePoint, 0.0, 3e7));
    chart.hasView = false;
    EXPECT_FALSE(SetMeasurePointAt(600, 400));
}

TEST_F(TrafficInterfaceTest, DockModesAndSoundingAlerts)
{
    EngineRenderParameters& parameters = EngineRenderParameters::Instance();
    SetAisDockMode(false);
    SetOwnDockMode(true);
    EXPECT_EQ(parameters.targetDockMode.load(), 0);
    EXPECT_EQ(parameters.ownDockMode.load(), 1);
    EXPECT_EQ(chart.wakes.load(), 2);
    SetAisDockMode(true);
    EXPECT_EQ(parameters.targetDockMode.load(), 1);

    SetAisSoundingAlert(true, 120.0f, 300.0f);
    SetOwnSoundingAlert(false, 90.0f, 250.0f);
    std::lock_guard lock(parameters.Mutex());
    EXPECT_EQ(parameters.targetSounding.on, 1);
    EXPECT_EQ(parameters.targetSounding.depthMargin, 120.0f);
    EXPECT_EQ(parameters.targetSounding.range, 300.0f);
    EXPECT_EQ(parameters.ownSounding.on, 0);
    EXPECT_EQ(parameters.ownSounding.depthMargin, 90.0f);
    EXPECT_EQ(parameters.ownSounding.range, 250.0f);
    EXPECT_EQ(chart.redraws.load(), 0);
}

TEST_F(TrafficInterfaceTest, AlarmSettings)
{
    SetAlarmSettings(false, true, 150.5f, 900.0f, 360);
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    EXPECT_EQ(own.alarms.checkDeviation, 0);
    EXPECT_EQ(own.alarms.checkCollision, 1);
    EXPECT_EQ(own.alarms.maxCrossTrack, 150.5);
    EXPECT_EQ(own.alarms.dcpa, 900.0);
    EXPECT_EQ(own.alarms.tcpa, 360.0);
}

TEST_F(TrafficInterfaceTest, SearchFindsNamePrefixesAndAsksTheServer)
{
    TestSupport::FakeNameServer server;
    PlaceTarget(1, 10, 10, "ABCD");
    PlaceTarget(2, 20, 10, "ABC X");
    PlaceTarget(3, 30, 10, "XABC");
    PlaceTarget(4, 40, 10, "ABD");
    Strings out;
    SearchTargets("abc", out);
    EXPECT_EQ(out, (Strings{"2;ABC X", "1;ABCD"}));
    ASSERT_EQ(server.pending.size(), 1u);
    EXPECT_EQ(server.pending[0].kind, 1);
    EXPECT_EQ(server.pending[0].text, "ABC");
    EXPECT_EQ(server.pending[0].limit, 50);

    // An empty query ends the search and asks nobody.
    SearchTargets("", out);
    EXPECT_TRUE(out.empty());
    GetTargetSearchResults(out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(server.pending.size(), 1u);

    // During a playback the server is not asked.
    TestSupport::FakePlayback playback;
    SearchTargets("ab", out);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(server.pending.size(), 1u);
}

TEST_F(TrafficInterfaceTest, SearchStopsAtFiftyHits)
{
    for (uint32_t index = 0; index < 60; ++index) {
        char name[16];
        std::snprintf(name, sizeof(name), "SHIP %02u", index);
        PlaceTarget(100 + index, 10, 10, name);
    }
    Strings out;
    SearchTargets("ship", out);
    ASSERT_EQ(out.size(), 50u);
    EXPECT_EQ(out.front(), "100;SHIP 00");
    EXPECT_EQ(out.back(), "149;SHIP 49");
}

TEST_F(TrafficInterfaceTest, SearchResultsMergeTheAnswerToThisQueryOnly)
{
    TestSupport::FakeNameServer server;
    PlaceTarget(1, 10, 10, "ABCD");
    Strings out;
    SearchTargets("ab", out);

    // An answer to an older query adds nothing.
    server.answeredText = "A";
    server.answer = {{7, "AB STAR"}};
    GetTargetSearchResults(out);
    EXPECT_EQ(out, Strings{"1;ABCD"});

    // The answer to this query is merged in name order; a pair already known appears once.
    server.answeredText = "AB";
    server.answer = {{7, "AB STAR"}, {1, "ABCD"}, {8, "ABCD"}, {7, "AB STAR"}, {9, "ABZ"}};
    GetTargetSearchResults(out);
    EXPECT_EQ(out, (Strings{"7;AB STAR", "1;ABCD", "8;ABCD", "9;ABZ"}));
}

}  // namespace
}  // namespace Velkor

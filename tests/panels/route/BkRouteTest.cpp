// The route navigation block: its readouts from scripted own-ship fixes, route progress and clocks (the distances
// with their units and alignment, the time to go, the arrival time in local time and from the playback clock), the
// route name of the two stores, the separators and background, and its slot in the panels' hooks.
#include "panels/route/BkRoute.h"

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "base/Text.h"
#include "overlays/RouteLayer.h"
#include "panels/main/BkSail.h"
#include "panels/route/BkNewRoute.h"
#include "panels/route/BkObjectList.h"
#include "panels/route/RoutePanelServices.h"
#include "render/Canvas.h"
#include "tests/panels/route/RouteBlockFixture.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/traffic/RouteTimesScenario.h"
#include "tests/traffic/TrafficLinkFakes.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/NavigationGeometry.h"
#include "traffic/ProgramTime.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/ShipUnits.h"
#include "traffic/TrafficInterface.h"
#include "traffic/TrafficMonitor.h"
#include "traffic/TrafficProjection.h"
#include "ui/DisplayModePalette.h"
#include "ui/TextView.h"

namespace Velkor {
namespace {

using TestSupport::FindText;
using TestSupport::RecordsOf;
using TestSupport::RouteBlockProgress;
using TestSupport::RouteBlockScene;
using TestSupport::U;

struct RouteBlockTexts {
    std::wstring name, next, toGo, toGoUnit, time, toEnd, toEndUnit, arrival;
};

// What the block shows after one paint: the views' texts and, for the distances, the unit drawn beside them.
RouteBlockTexts ShownTexts(UI::BkRoute* block, const std::vector<CanvasRecord>& records)
{
    RouteBlockTexts texts;
    texts.name = RouteBlockScene::ViewText(block, UI::kRouteName);
    texts.next = RouteBlockScene::ViewText(block, UI::kRouteNextWaypoint);
    texts.toGo = RouteBlockScene::ViewText(block, UI::kRouteDistanceValue);
    texts.time = RouteBlockScene::ViewText(block, UI::kRouteTimeValue);
    texts.toEnd = RouteBlockScene::ViewText(block, UI::kRouteEndValue);
    texts.arrival = RouteBlockScene::ViewText(block, UI::kRouteArrivalValue);
    // A unit is the grey text drawn inside the value view's band, left of nothing else of that colour.
    for (const CanvasRecord& record : records) {
        if (record.op != CanvasOp::Text || record.color != ModeColorLabel()) {
            continue;
        }
        for (auto [id, unit] :
             {std::pair{UI::kRouteDistanceValue, &texts.toGoUnit}, std::pair{UI::kRouteEndValue, &texts.toEndUnit}}) {
            const RectF f = RouteBlockScene::View(block, id)->frame;
            if (record.coords[0] >= f.left && record.coords[0] <= f.right && record.coords[1] >= f.top &&
                record.coords[1] <= f.bottom + U(1)) {
                *unit = record.text;
            }
        }
    }
    return texts;
}

TEST(RouteBlockTest, ReadoutsWithAndWithoutFixAndRoute)
{
    struct Case {
        const char* what;
        int64_t fixAge;
        bool route;
        RouteBlockTexts shown;
    } cases[] = {
        {"no fix, route", -1, true, {L"R1", L"WP2", L"-.-", L"", L"---", L"-.-", L"", L"---"}},
        // No route being steered: no distances and no time, not zeros that read as arrived.
        {"fix, no route", 3, false, {L"---", L"---", L"-.-", L"", L"---", L"-.-", L"", L"---"}},
        {"fix, route", 3, true, {L"R1", L"WP2", L"0.81", L"nm", L"25m 30s", L"2.70", L"nm", L"11-15 07:13"}},
    };
    TestSupport::ScopedTimeZone zone("CST-8");
    for (const Case& c : cases) {
        RouteBlockScene scene;
        scene.ScriptFix(c.fixAge);
        if (c.route) {
            scene.LoadRoutes({{"R1", {{31.0, 122.0}, {31.0, 122.1}}, {"WP1", "WP2"}}}, {}, "R1", "");
            scene.SetProgress(RouteBlockProgress(-12.0, 1500.0, 1530, "WP2", 5000.0, 3600.0));
        }
        UI::BkRoute* block = scene.AddBlock();
        const RouteBlockTexts shown = ShownTexts(block, scene.Paint());
        EXPECT_EQ(shown.name, c.shown.name) << c.what;
        EXPECT_EQ(shown.next, c.shown.next) << c.what;
        EXPECT_EQ(shown.toGo, c.shown.toGo) << c.what;
        EXPECT_EQ(shown.toGoUnit, c.shown.toGoUnit) << c.what;
        EXPECT_EQ(shown.time, c.shown.time) << c.what;
        EXPECT_EQ(shown.toEnd, c.shown.toEnd) << c.what;
        EXPECT_EQ(shown.toEndUnit, c.shown.toEndUnit) << c.what;
        EXPECT_EQ(shown.arrival, c.shown.arrival) << c.what;
    }
}

// The distance value is centred up to five characters, else left-aligned; the unit follows the value's right end
// half a unit on, its band 0.6 units low.
TEST(RouteBlockTest, DistanceToGoValuesUnitsAndAlignment)
{
    struct Case {
        double metres;
        std::wstring value;
        std::wstring unit;
        bool centred;
    } cases[] = {
        {925.9, L"925", L"m", true},      {926.0, L"0.50", L"nm", true}, {185200.0, L"100.00", L"nm", false},
        {185201.0, L">100", L"nm", true}, {0.0, L"0", L"m", true},
    };
    for (const Case& c : cases) {
        RouteBlockScene scene;
        scene.ScriptFix(1);
        scene.SetProgress(RouteBlockProgress(0.0, c.metres, 60, "W", c.metres, 60.0));
        UI::BkRoute* block = scene.AddBlock();
        const auto records = scene.Paint();
        UI::TextView* view = RouteBlockScene::View(block, UI::kRouteDistanceValue);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->text, c.value) << c.metres;
        EXPECT_EQ(view->hAlign, c.centred ? 1 : 3) << c.metres;

        // Where the value's right end and the unit lie, measured in the fonts the block uses.
        const RectF f = view->frame;
        RecordingCanvas scratch(10, 10);
        SetBlockFont(&scratch.Canvas(), 0.8f * f.Height(), true);
        const float valueWidth = TextWidth(&scratch.Canvas(), c.value);
        SetBlockFont(&scratch.Canvas(), 0.6f * f.Height(), false);
        const RectF unitBox = scratch.Canvas().MeasureText(0, 0, c.unit);
        const float valueEnd = c.centred ? (f.left + f.right) / 2 + valueWidth / 2 : f.left + valueWidth;
        const CanvasRecord* unit = nullptr;
        for (const CanvasRecord& record : records) {
            if (record.op == CanvasOp::Text && record.text == c.unit && record.coords[1] > f.top &&
                record.coords[1] < f.bottom + U(1) && record.coords[0] < f.right) {
                unit = &record;
                break;
            }
        }
        ASSERT_NE(unit, nullptr) << c.metres;
        EXPECT_EQ(unit->color, ModeColorLabel());
        EXPECT_NEAR(unit->coords[0] + unitBox.left, valueEnd + U(0.5f), 0.01) << c.metres;
        // Vertically centred in the band from top + 0.6 u to bottom + 0.6 u.
        const float centre = unit->coords[1] + unitBox.top + unitBox.Height() / 2;
        EXPECT_NEAR(centre, (f.top + f.bottom) / 2 + U(0.6f), 0.01) << c.metres;
        // The value itself: white, bold, 0.8 of the view's height.
        const CanvasRecord* value = nullptr;
        for (const CanvasRecord& record : records) {
            if (record.op == CanvasOp::Text && record.text == c.value && record.coords[1] > f.top &&
                record.coords[1] < f.bottom) {
                value = &record;
            }
        }
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->color, ModeColorText());
        EXPECT_TRUE(value->bold);
        EXPECT_FLOAT_EQ(value->fontSize, 0.8f * f.Height());
    }
}

TEST(RouteBlockTest, TimeToGoTexts)
{
    const std::pair<int32_t, std::string> cases[] = {
        {0, "0s"},
        {59, " 59s"},
        {60, "1m"},
        {61, "1m 1s"},
        {3600, "1h"},
        {3660, "1h 1m"},
        {3661, "1h 1m"},
        {86399, "23h 59m"},
        {86400, "---"},
        {7200, "2h"},
        // Not known: the traffic side writes "-1", which must not read as an arrival.
        {kNoTimeToGo, "---"},
    };
    for (const auto& [seconds, text] : cases) {
        UI::RouteReadings readings;
        readings.status = {2, 0, 0, 0, 0, 0, 0, 2};
        readings.progress = {"0", "100", seconds == kNoTimeToGo ? "-1" : std::to_string(seconds), "W", "100", "0"};
        EXPECT_EQ(UI::RouteTimeToGo(readings).value, text) << seconds;
        EXPECT_EQ(UI::RouteTimeToGo(readings).label, L"TTG");
        EXPECT_TRUE(UI::RouteTimeToGo(readings).unit.empty());
    }
    // The block shows the "-1" of the traffic side as "---" too.
    RouteBlockScene scene;
    scene.ScriptFix(0);
    scene.SetProgress(RouteBlockProgress(0.0, 100.0, kNoTimeToGo, "W", 100.0, 0.0));
    UI::BkRoute* block = scene.AddBlock();
    scene.Paint();
    EXPECT_EQ(RouteBlockScene::ViewText(block, UI::kRouteTimeValue), L"---");
}

// The progress numbers are read as the traffic side writes them: leading decimal characters, exponent included;
// all 0 unless there are exactly six texts.
TEST(RouteBlockTest, ProgressTextsAreReadAsWritten)
{
    UI::RouteReadings readings;
    readings.status = {0, 0, 0, 0, 0, 0, 0, 0};
    readings.progress = {"-35.4", "1.852e+06", "59.9s", "W", "garbage", "12"};
    EXPECT_DOUBLE_EQ(readings.Number(UI::RouteProgressText::CrossTrack), -35.4);
    EXPECT_DOUBLE_EQ(readings.Number(UI::RouteProgressText::DistanceToNext), 1852000.0);
    EXPECT_DOUBLE_EQ(readings.Number(UI::RouteProgressText::TimeToNext), 59.9);
    EXPECT_DOUBLE_EQ(readings.Number(UI::RouteProgressText::DistanceToEnd), 0.0);
    EXPECT_EQ(UI::RouteDistanceToGo(readings).value, ">100");
    EXPECT_EQ(UI::RouteTimeToGo(readings).value, " 59s");
    readings.progress.push_back("7");
    EXPECT_DOUBLE_EQ(readings.Number(UI::RouteProgressText::CrossTrack), 0.0);
    EXPECT_EQ(UI::NextWaypointText(readings), L"---");
    readings.status = {0, 0, 0};
    EXPECT_FALSE(readings.FixValid());
}

TEST(RouteBlockTest, ArrivalIsLocalTimeOfTheProgramClock)
{
    TestSupport::ScopedTimeZone zone("CST-8");
    struct Case {
        const char* what;
        bool playback;
        double timeToEnd;
        std::wstring shown;
    } cases[] = {
        // The bench clock stands at 2023-11-14 22:13:20 UTC.
        {"now", false, 0.0, L"11-15 06:13"},
        {"in an hour and a half", false, 5400.9, L"11-15 07:43"},
        // A playback at 2020-09-13 12:26:40 UTC.
        {"playback", true, 0.0, L"09-13 20:26"},
        // Not known: no estimate of the time to the end.
        {"no estimate", false, -1.0, L"---"},
    };
    for (const Case& c : cases) {
        RouteBlockScene scene;
        scene.ScriptFix(0);
        TestSupport::FakePlayback playback;
        playback.active = c.playback;
        playback.now = 1600000000;
        scene.SetProgress(RouteBlockProgress(0.0, 10.0, 1, "W", 10.0, c.timeToEnd));
        UI::BkRoute* block = scene.AddBlock();
        scene.Paint();
        EXPECT_EQ(RouteBlockScene::ViewText(block, UI::kRouteArrivalValue), c.shown) << c.what;
    }
}

// The block's arrival time and the route layer's label on the last waypoint come from the same waypoint times: a
// real route store advanced by one fix, read by the block through the progress texts and by the layer through its
// copy of the route. A route with a turn, W0 -> W1 about 097 degrees, W1 -> W2 about 030, forward and reversed, the
// own ship beside W0 -> W1.
TEST(RouteBlockTest, ArrivalIsTheLastWaypointsLabelTime)
{
    TestSupport::ScopedTimeZone zone("CST-8");
    const std::vector<std::pair<double, double>> forward{{31.0, 122.0}, {30.997, 122.025}, {31.012, 122.034}};
    const std::vector<std::pair<double, double>> reversed(forward.rbegin(), forward.rend());
    struct Case {
        const char* what;
        const std::vector<std::pair<double, double>>* points;
        double course;
        bool timed;  // the time to go reads a time
    } cases[] = {
        // Steering north across a leg on about 097: not closing it. No time anywhere, the end's neither.
        {"not closing the leg", &forward, 0.0, false},
        {"along the leg", &forward, 97.0, true},
        // The leg back on about 277, closed at a slant from 000: the next waypoint is the end.
        {"reversed, closing the end at a slant", &reversed, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RouteBlockScene scene;
        const double latitude = 31.0003;
        const double longitude = 122.012;
        scene.ScriptFix(0, latitude, longitude);
        scene.LoadRoutes({{"R", *c.points, {"W0", "W1", "W2"}}}, {}, "R", "");
        TestSupport::InstalledRouteStores stores(&SharedRoutes(), &LocalRoutes());
        double x = 0.0;
        double y = 0.0;
        CurrentTrafficProjection().Forward(longitude, latitude, x, y);
        SharedRoutes().UpdateProgress(longitude, latitude, x, y, 5144.0, c.course);

        const int64_t now = ProgramNowSeconds();
        const UI::RouteReadings readings = UI::RouteReadings::Read();
        const std::string timeToGo = UI::RouteTimeToGo(readings).value;
        const std::string arrival = UI::RouteArrival(readings, now).value;
        EXPECT_EQ(timeToGo != "---", c.timed) << timeToGo;

        ActiveRouteCopy route;
        ASSERT_TRUE(SharedRoutes().CopyActiveRoute(route));
        ASSERT_EQ(route.waypoints.size(), 3u);
        const std::wstring label = WaypointLabelText(2, route.waypoints[2], true, LabelledWaypointTime(route, 2), now);
        const std::string labelTime = WideToUtf8(label.substr(label.rfind(L"\r\n") + 2));
        if (!c.timed) {
            EXPECT_EQ(arrival, "---");
            EXPECT_EQ(labelTime, "---");
            continue;
        }
        // "%m-%d %H:%M" of the block, "%m-%d %H:%M:%S" of the label.
        ASSERT_EQ(labelTime.size(), 14u) << labelTime;
        EXPECT_EQ(arrival, labelTime.substr(0, 11));
        // The end is not reached before the next waypoint.
        const double next = LabelledWaypointTime(route, static_cast<size_t>(route.leg));
        EXPECT_NE(next, kNoWaypointTime);
        EXPECT_GE(LabelledWaypointTime(route, 2), next);
    }
    SharedRoutes().Clear();
}

TEST(RouteBlockTest, RouteNameFromTheSharedStoreFirst)
{
    const TestSupport::RouteBlockRoute shared{"航线甲", {{31.0, 122.0}, {31.0, 122.1}}, {"A", "B"}};
    const TestSupport::RouteBlockRoute local{"Own", {{31.0, 122.0}, {31.1, 122.0}}, {"C", "D"}};
    struct Case {
        std::string activeShared, activeLocal;
        std::wstring shown;
    } cases[] = {
        {"航线甲", "Own", L"航线甲"},
        {"", "Own", L"Own"},
        {"航线甲", "", L"航线甲"},
        {"", "", L"---"},
    };
    for (const Case& c : cases) {
        RouteBlockScene scene;
        scene.LoadRoutes({shared}, {local}, c.activeShared, c.activeLocal);
        UI::BkRoute* block = scene.AddBlock();
        const auto records = scene.Paint();
        EXPECT_EQ(RouteBlockScene::ViewText(block, UI::kRouteName), c.shown);
        const CanvasRecord* name = FindText(records, c.shown);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->color, ModeColorText());
        EXPECT_TRUE(name->bold);
    }
}

TEST(RouteBlockTest, LabelsSeparatorsAndBackground)
{
    RouteBlockScene scene;
    UI::BkRoute* block = scene.AddBlock();
    const auto records = scene.Paint();
    for (const wchar_t* label : {L"航线:", L"转向点:", L"DTG", L"TTG", L"距终点", L"ETA", L"方位"}) {
        const CanvasRecord* text = FindText(records, label);
        ASSERT_NE(text, nullptr) << label;
        EXPECT_EQ(text->color, ModeColorLabel()) << label;
    }
    const RectF f = block->pack.rootGroup.frame;
    EXPECT_FLOAT_EQ(f.Height(), U(54.5f));
    std::vector<float> rules;
    for (const CanvasRecord& line : RecordsOf(records, CanvasOp::Line)) {
        if (line.strokeColor == Color(0xFF7D7D7Du)) {
            EXPECT_FLOAT_EQ(line.lineWidth, 1.0f);
            EXPECT_FLOAT_EQ(line.coords[0], f.left + U(1));
            EXPECT_FLOAT_EQ(line.coords[2], f.right - U(1));
            EXPECT_FLOAT_EQ(line.coords[1], line.coords[3]);
            rules.push_back(line.coords[1] - f.top);
        }
    }
    // Below the name (8 + 1), the waypoint (17 + 1), the indicator (17 + 2 + 9 + 1) and the time to go.
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_NEAR(rules[0], U(9), 0.01);
    EXPECT_NEAR(rules[1], U(18), 0.01);
    EXPECT_NEAR(rules[2], U(29), 0.01);
    EXPECT_NEAR(rules[3], U(29 + 2 + 4 + 5 + 1 + 1), 0.01);
    const auto backgrounds = RecordsOf(records, CanvasOp::Rect);
    ASSERT_FALSE(backgrounds.empty());
    EXPECT_EQ(backgrounds[0].color, Color(0xE83B494Bu));
    EXPECT_FLOAT_EQ(backgrounds[0].coords[1], f.top);
    EXPECT_FLOAT_EQ(backgrounds[0].coords[3], f.bottom - 2.5f);
}

TEST(RouteBlockTest, ABlockWithoutFrameDrawsNothing)
{
    UI::BkRoute block;
    EXPECT_EQ(block.Width(), 0.0f);
    for (const RectF frame : {RectF{10, 10, 10, 200}, RectF{10, 10, 200, 10}}) {
        block.pack.rootGroup.frame = frame;
        RecordingCanvas recording(100, 100);
        recording.Canvas().BeginDraw();
        block.pack.Draw(&recording.Canvas());
        recording.Canvas().EndDraw();
        EXPECT_TRUE(RecordsOf(recording.Log().Records(), CanvasOp::Text).empty());
        EXPECT_TRUE(RecordsOf(recording.Log().Records(), CanvasOp::Rect).empty());
        EXPECT_TRUE(RecordsOf(recording.Log().Records(), CanvasOp::Line).empty());
    }
}

// A time to go below an hour as the block writes it, "<m>m <s>s" (either part left out when 0), in seconds; -1 for a
// text of another form.
int64_t SecondsOfTimeToGo(const std::wstring& text)
{
    int64_t seconds = 0;
    int64_t number = -1;
    for (const wchar_t c : text) {
        if (c >= L'0' && c <= L'9') {
            number = (number < 0 ? 0 : number * 10) + (c - L'0');
        } else if ((c == L'm' || c == L's') && number >= 0) {
            seconds += c == L'm' ? 60 * number : number;
            number = -1;
        } else if (c != L' ') {
            return -1;
        }
    }
    return number < 0 && !text.empty() ? seconds : -1;
}

// The block's arrival time of a calendar second, worked apart from the program: "%m-%d %H:%M" of the UTC time (the
// test's zone).
std::wstring ArrivalTextOf(int64_t moment)
{
    const time_t when = static_cast<time_t>(moment);
    tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%m-%d %H:%M", &utc);
    return Utf8ToWide(text);
}

// The time to go and the arrival time go with the own speed they were worked from: an own GPS at 10 knots on the
// route, then her fixes stop (every sentence, or the receiver says it has lost its fix while its VTG goes on). At
// every sample, 0.1 s apart and each after the traffic monitor's cycle, TTG and ETA read "---" exactly when the
// sailing block's SOG does, while DTG stays as worked from her last fix; her next fix brings them back, right.
TEST(RouteBlockTest, TimeToGoAndArrivalGoWithTheSpeedTheyCameFrom)
{
    TestSupport::ScopedTimeZone zone("UTC0");
    for (const TestSupport::RouteTimesOutage& outage : TestSupport::RouteTimesOutages()) {
        SCOPED_TRACE(outage.what);
        RouteBlockScene scene;
        TestSupport::ResetTrafficState();
        scene.LoadRoutes({{"East", TestSupport::RouteTimesPoints(), {"W0", "W1", "W2"}}}, {}, "East", "");
        TestSupport::InstalledRouteStores stores(&SharedRoutes(), &LocalRoutes());
        UI::BkRoute* block = scene.AddBlock();
        TrafficMonitor monitor;
        struct Shown {
            std::string sog;
            std::wstring toGo, time, arrival;
        };
        const auto sample = [&] {
            monitor.RunCycle();
            scene.Paint();
            std::vector<int32_t> status;
            GetOwnShipStatus(status);
            return Shown{UI::SailSpeedText(status.size() == 8 ? status[3] : kSogNotAvailable),
                         RouteBlockScene::ViewText(block, UI::kRouteDistanceValue),
                         RouteBlockScene::ViewText(block, UI::kRouteTimeValue),
                         RouteBlockScene::ViewText(block, UI::kRouteArrivalValue)};
        };
        const auto dispatch = [](const std::vector<std::string>& sentences) {
            for (const std::string& sentence : sentences) {
                DispatchSentence(sentence);
            }
        };

        Shown before;
        for (int second = 0; second < 4; ++second) {
            if (second > 0) {
                scene.bench.clock.AdvanceMilliseconds(1000);
            }
            dispatch(TestSupport::RouteTimesFix(TestSupport::kRouteTimesBefore));
            before = sample();
            ASSERT_EQ(before.sog, "10.0");
            ASSERT_NE(before.time, L"---");
            ASSERT_NE(before.arrival, L"---");
        }
        int lapsedSamples = 0;
        for (int step = 1; step <= 80; ++step) {
            scene.bench.clock.AdvanceMilliseconds(100);
            if (step % 10 == 0) {
                dispatch(outage.eachSecond);
            }
            const Shown shown = sample();
            const bool lapsed = shown.sog == "---";
            lapsedSamples += lapsed ? 1 : 0;
            EXPECT_EQ(shown.time == L"---", lapsed) << step * 100 << " ms: " << WideToUtf8(shown.time);
            EXPECT_EQ(shown.arrival == L"---", lapsed) << step * 100 << " ms: " << WideToUtf8(shown.arrival);
            EXPECT_EQ(shown.toGo, before.toGo) << step * 100 << " ms";
        }
        // Her speed lapsed within the samples: 3 s after her last RMC and VTG once every sentence stops, at the
        // receiver's first word of a lost fix otherwise.
        EXPECT_GE(lapsedSamples, 40);

        // Her next fix, 0.1 degree east: the times come back as worked from it at 10 knots.
        dispatch(TestSupport::RouteTimesFix(TestSupport::kRouteTimesAfter));
        const Shown after = sample();
        ASSERT_EQ(after.sog, "10.0");
        EXPECT_NEAR(static_cast<double>(SecondsOfTimeToGo(after.time)),
                    TestSupport::SecondsToRouteTimesNext(TestSupport::kRouteTimesAfter), 1.0)
            << WideToUtf8(after.time);
        const auto toEnd = static_cast<int64_t>(TestSupport::SecondsToRouteTimesEnd(TestSupport::kRouteTimesAfter));
        const int64_t arrival = ProgramNowSeconds() + toEnd;
        EXPECT_TRUE(after.arrival == ArrivalTextOf(arrival - 1) || after.arrival == ArrivalTextOf(arrival + 1))
            << WideToUtf8(after.arrival) << " for " << WideToUtf8(ArrivalTextOf(arrival));
        TestSupport::ResetTrafficState();
    }
}

TEST(RouteBlockTest, PanelTwoMakesTheRouteBlock)
{
    // The hooks also set the two editor makers of the route panels: they go again with the test.
    struct EditorMakersReset {
        ~EditorMakersReset()
        {
            UI::BkNewRoute::WaypointEditor() = {};
            UI::BkObjectList::CoordinateEditor() = {};
        }
    } reset;
    AppCoreHooks hooks;
    AddRoutePanelHooks(hooks);
    ASSERT_TRUE(hooks.panels.infoBlockMakers[2]);
    std::unique_ptr<uiBlock> block(hooks.panels.infoBlockMakers[2]());
    ASSERT_NE(dynamic_cast<UI::BkRoute*>(block.get()), nullptr);
    EXPECT_EQ(block->BlockId(), 2);
    // The main panels' slots stay as they were.
    for (const int slot : {0, 1, 3, 4, 5, 7}) {
        EXPECT_FALSE(hooks.panels.infoBlockMakers[slot]) << slot;
    }
}

}  // namespace
}  // namespace Velkor

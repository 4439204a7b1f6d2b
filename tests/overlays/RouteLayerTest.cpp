// The route layer through the recording painters and the built-in presentation library: which symbols, line and
// labels it draws for a route copy, the label texts (course decimals, distances, arrival times in a pinned time
// zone), the leg labels while the editor flag is set, and the two stores' active routes.
#include "overlays/RouteLayer.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/PixelSize.h"
#include "base/Text.h"
#include "base/ViewTransform.h"
#include "chart/ChartPainter.h"
#include "chart/EngineServices.h"
#include "chart/PresentationLibraryLoader.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "tests/overlays/support/OverlayListStores.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TempDir.h"
#include "tests/support/portrayal/RecordingLibrary.h"
#include "tests/support/portrayal/RecordingPainters.h"
#include "tests/support/writers/RouteListWriter.h"
#include "tests/traffic/RouteTimesScenario.h"
#include "tests/traffic/TrafficLinkFakes.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/ShipUnits.h"
#include "traffic/TrafficInterface.h"
#include "traffic/TrafficMonitor.h"

namespace Velkor {
namespace {

using TestSupport::PainterCallLog;

constexpr int64_t kNow = 1765500000;  // 2025-12-12 00:40:00 UTC
constexpr float kPitch = 0.25f;

// Pixels per metre for a display scale 1:denominator at the pitch.
double ScaleFor(double denominator)
{
    return 1000.0 / kPitch / denominator;
}

ViewTransform View(double denominator)
{
    ViewTransform transform;
    transform.x = 0;
    transform.y = 0;
    transform.width = 400;
    transform.height = 300;
    transform.scale = ScaleFor(denominator);
    transform.offsetX = 0.0;
    transform.offsetY = 300.0;
    return transform;
}

// A waypoint at a screen point of a view (its world metres back from the screen).
RouteWaypoint At(const ViewTransform& view, double sx, double sy, std::string name, double course = 0.0,
                 double distance = 0.0)
{
    RouteWaypoint waypoint;
    view.ScreenToWorld(sx, sy, waypoint.x, waypoint.y);
    waypoint.name = std::move(name);
    waypoint.course = course;
    waypoint.distance = distance;
    return waypoint;
}

std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

// The texts of the drawn labels, in order.
std::vector<std::string> Labels(const std::vector<std::string>& lines)
{
    std::vector<std::string> texts;
    for (const std::string& line : Matching(lines, "DrawLabel \"")) {
        const size_t end = line.find("\" box ");
        texts.push_back(line.substr(11, end - 11));
    }
    return texts;
}

class RouteLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetClock(&clock_);
        clock_.SetCalendarSeconds(kNow);
        StorePixelSizeMm(kPitch);
        // The route stores are process-wide: a core started by another test leaves its local routes loaded.
        TestSupport::ClearOverlayListStores();
        library_.emplace(kPitch);
        log_ = library_->Log();
        ASSERT_NE(log_, nullptr);
        log_->Clear();
    }
    void TearDown() override
    {
        RouteEditorOpen().store(false);
        TestSupport::ClearOverlayListStores();
        log_.reset();
        library_.reset();
        StorePixelSizeMm(kDefaultPixelSizeMm);
        SetClock(nullptr);
    }

    std::vector<std::string> Draw(const ActiveRouteCopy& route, const ViewTransform& view)
    {
        log_->Clear();
        RouteLayer::DrawRoute(route, canvas_.Canvas(), view);
        return log_->Lines();
    }

    TestSupport::ScopedTimeZone zone_{"UTC0"};
    FakeClock clock_;
    std::optional<TestSupport::ScopedRecordingLibrary> library_;
    std::shared_ptr<PainterCallLog> log_;
    RecordingCanvas canvas_{400, 300};
};

TEST_F(RouteLayerTest, SymbolsMarkTheWaypointSteeredTo)
{
    const ViewTransform view = View(60000.0);
    ActiveRouteCopy route;
    for (int i = 0; i < 4; ++i) {
        route.waypoints.push_back(At(view, 50.0 + 80.0 * i, 100.0, "W" + std::to_string(i)));
    }
    struct Case {
        int32_t leg;
        std::vector<std::string> symbols;
    };
    const Case cases[] = {
        {2,
         {"DrawSymbol WAYPNT01 at 50,100 rotation 0", "DrawSymbol WAYPNT01 at 130,100 rotation 0",
          "DrawSymbol WAYPNT11 at 210,100 rotation 0", "DrawSymbol WAYPNT01 at 290,100 rotation 0"}},
        {-1,
         {"DrawSymbol WAYPNT01 at 50,100 rotation 0", "DrawSymbol WAYPNT01 at 130,100 rotation 0",
          "DrawSymbol WAYPNT01 at 210,100 rotation 0", "DrawSymbol WAYPNT01 at 290,100 rotation 0"}},
    };
    for (const Case& c : cases) {
        route.leg = c.leg;
        const std::vector<std::string> lines = Draw(route, view);
        EXPECT_EQ(Matching(lines, "DrawSymbol"), c.symbols) << c.leg;
        // 1:60,000: symbols and the line, no labels.
        EXPECT_TRUE(Labels(lines).empty());
        EXPECT_EQ(Matching(lines, "DrawComplexPolyline"),
                  (std::vector<std::string>{"DrawComplexPolyline PLNRTE03 50,100 130,100 210,100 290,100"}));
    }
}

TEST_F(RouteLayerTest, LabelsShowAtScalesLargerThanOneToFiftyThousand)
{
    for (double denominator : {60000.0, 50000.0, 40000.0}) {
        const ViewTransform view = View(denominator);
        ActiveRouteCopy route;
        route.waypoints = {At(view, 100.0, 100.0, "A", 45.0, 2000.0), At(view, 200.0, 150.0, "B")};
        route.leg = 0;
        route.waypointTimes = {3661.9, 7200.0};
        const std::vector<std::string> labels = Labels(Draw(route, view));
        if (denominator >= 50000.0) {
            EXPECT_TRUE(labels.empty()) << denominator;
            continue;
        }
        EXPECT_EQ(labels,
                  (std::vector<std::string>{"1#(A)\r\n45.00°,1.08nm\r\n12-12 01:41:01", "2#(B)\r\n12-12 02:40:00"}));
        // Red text on the halo, 3.6 mm (14.4 px) right of the waypoint and centred on it, at the text scale's size.
        const std::vector<std::string> drawn = Matching(log_->Lines(), "DrawLabel");
        EXPECT_NE(drawn[0].find("box 114.4,"), std::string::npos) << drawn[0];
        char colours[64];
        std::snprintf(colours, sizeof colours, " colour %08x halo %08x", TheChartPainter()->TokenColour("CHRED"),
                      TheChartPainter()->TokenColour("DEPMS"));
        EXPECT_NE(drawn[0].find(colours), std::string::npos) << drawn[0];
        EXPECT_NE(TheChartPainter()->TokenColour("DEPMS"), 0u);
        // The default font at the text scale 1 × 10 points.
        EXPECT_EQ(TheChartTextPainter()->FontFamily(), L"");
        EXPECT_EQ(TheChartTextPainter()->FontSizePoints(), 10.0f);
    }
}

TEST_F(RouteLayerTest, OneWaypointGetsItsSymbolAndLabelButNoLine)
{
    const ViewTransform view = View(40000.0);
    ActiveRouteCopy route;
    route.waypoints = {At(view, 100.0, 100.0, "only")};
    route.leg = 0;
    const std::vector<std::string> lines = Draw(route, view);
    EXPECT_EQ(Matching(lines, "DrawSymbol"), (std::vector<std::string>{"DrawSymbol WAYPNT11 at 100,100 rotation 0"}));
    EXPECT_EQ(Labels(lines), (std::vector<std::string>{"1#(only)\r\n---"}));
    EXPECT_TRUE(Matching(lines, "DrawComplex").empty());
}

TEST_F(RouteLayerTest, AWaypointOutsideTheViewHasNoSymbolOrLabelButTheLineRunsThroughIt)
{
    const ViewTransform view = View(40000.0);
    ActiveRouteCopy route;
    route.waypoints = {At(view, 100.0, 100.0, "in", 90.0, 100.0), At(view, 500.0, 100.0, "out", 90.0, 100.0),
                       At(view, 400.0, 300.0, "edge")};
    const std::vector<std::string> lines = Draw(route, view);
    EXPECT_EQ(Matching(lines, "DrawSymbol"), (std::vector<std::string>{"DrawSymbol WAYPNT01 at 100,100 rotation 0",
                                                                       "DrawSymbol WAYPNT01 at 400,300 rotation 0"}));
    const std::vector<std::string> labels = Labels(lines);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].substr(0, 5), "1#(in");
    EXPECT_EQ(labels[1], "3#(edge)\r\n---");  // the last label: name and time lines only
    EXPECT_EQ(Matching(lines, "DrawComplexPolyline"),
              (std::vector<std::string>{"DrawComplexPolyline PLNRTE03 100,100 500,100 400,300"}));
}

TEST_F(RouteLayerTest, LegLabelsWhileTheEditorIsOpen)
{
    const ViewTransform view = View(40000.0);
    ActiveRouteCopy route;
    route.waypoints = {At(view, 100.0, 100.0, "A", 45.0, 500.0), At(view, 201.0, 151.0, "B", 45.25, 1852.0),
                       At(view, 300.0, 250.0, "C")};
    EXPECT_EQ(Labels(Draw(route, view)).size(), 3u);
    canvas_.Log().Clear();
    RouteEditorOpen().store(true);
    const std::vector<std::string> labels = Labels(Draw(route, view));
    EXPECT_EQ(labels, (std::vector<std::string>{"45°,500.0m", "1#(A)\r\n45.00°,500.0m\r\n---", "45.25°,1.00nm",
                                                "2#(B)\r\n45.25°,1.00nm\r\n---", "3#(C)\r\n---"}));
    // The first leg's middle is (150, 125): the text 3.6 mm right of it, centred 5 px up; the grey box is the text
    // measured with its top at the middle, its top moved up 15 px and its bottom 12 px, so that it covers the text.
    const std::vector<std::string> drawn = Matching(log_->Lines(), "DrawLabel \"45°");
    ASSERT_EQ(drawn.size(), 1u);
    const float size = TheChartTextPainter()->FontSizePixels();
    const TextBox text = AlignTextBox(164.4f, 120.0f, 0.6f * size * 10.0f, size, 0, 2, 0, 0);
    EXPECT_NE(drawn[0].find("box 164.4,"), std::string::npos) << drawn[0];
    std::vector<const CanvasRecord*> boxes;
    for (const CanvasRecord& record : canvas_.Log().Records()) {
        if (record.op == CanvasOp::Rect) {
            boxes.push_back(&record);
        }
    }
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->color, Color(0xffe1e1e1u));
    ASSERT_EQ(boxes[0]->coords.size(), 4u);
    EXPECT_FLOAT_EQ(boxes[0]->coords[0], text.left - 1.0f);
    EXPECT_FLOAT_EQ(boxes[0]->coords[1], 125.0f - 15.0f);
    EXPECT_FLOAT_EQ(boxes[0]->coords[2], text.right + 1.0f);
    EXPECT_FLOAT_EQ(boxes[0]->coords[3], 125.0f + size - 12.0f);
    EXPECT_LE(boxes[0]->coords[1], text.top);
    EXPECT_GE(boxes[0]->coords[3], text.bottom);
}

TEST_F(RouteLayerTest, AnAbortedRenderStopsBeforeTheNextWaypointAndDrawsNoLine)
{
    const ViewTransform view = View(40000.0);
    ActiveRouteCopy route;
    route.waypoints = {At(view, 100.0, 100.0, "A", 45.0, 500.0), At(view, 200.0, 150.0, "B")};
    RenderThreadedMode().store(1);
    RedrawRequestedFlag().store(true);
    const std::vector<std::string> lines = Draw(route, view);
    RedrawRequestedFlag().store(false);
    RenderThreadedMode().store(0);
    EXPECT_TRUE(Matching(lines, "DrawSymbol").empty());
    EXPECT_TRUE(Labels(lines).empty());
    EXPECT_TRUE(Matching(lines, "DrawComplex").empty());
}

TEST(RouteLabelTextTest, CourseDecimalsInTheLegAndWaypointLabels)
{
    struct Case {
        double course;
        const wchar_t* leg;
        const wchar_t* waypoint;
    };
    const Case cases[] = {
        {45.0, L"45°,1.08nm", L"45.00°,1.08nm"},
        {44.96, L"45°,1.08nm", L"44.96°,1.08nm"},  // rounds to 45.0 at one decimal
        {45.25, L"45.25°,1.08nm", L"45.25°,1.08nm"},
        {0.04, L"0°,1.08nm", L"0.04°,1.08nm"},
        // A course that rounds to 360 reads 0: north is never 360.
        {359.96, L"0°,1.08nm", L"359.96°,1.08nm"},
        {359.996, L"0°,1.08nm", L"0.00°,1.08nm"},
    };
    for (const Case& c : cases) {
        RouteWaypoint waypoint;
        waypoint.name = "P";
        waypoint.course = c.course;
        waypoint.distance = 2000.0;
        EXPECT_EQ(LegLabelText(c.course, 2000.0), c.leg) << c.course;
        EXPECT_EQ(WaypointLabelText(4, waypoint, false, kNoWaypointTime, kNow),
                  std::wstring(L"5#(P)\r\n") + c.waypoint + L"\r\n---")
            << c.course;
    }
}

TEST(RouteLabelTextTest, ArrivalTimesInLocalTimeAndDashesWithoutATime)
{
    TestSupport::ScopedTimeZone zone("CST-8");
    RouteWaypoint last;
    last.name = "航路 \U0001F6A2 ā";  // outside GBK: shown whole
    struct Case {
        double time;
        const wchar_t* line;
    };
    const Case cases[] = {
        {0.0, L"12-12 08:40:00"},
        {59.99, L"12-12 08:40:59"},  // truncated to whole seconds
        {86400.0 * 20, L"01-01 08:40:00"},
        // No time (a waypoint passed or not being closed): "---", as the route block's time to go reads.
        {kNoWaypointTime, L"---"},
        {-5.0, L"---"},
        {std::numeric_limits<double>::infinity(), L"---"},
        {std::numeric_limits<double>::quiet_NaN(), L"---"},
        {1e300, L"---"},  // no calendar time
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WaypointLabelText(2, last, true, c.time, kNow), std::wstring(L"3#(航路 \U0001F6A2 ā)\r\n") + c.line)
            << c.time;
    }
}

// The labels take a waypoint's time only while a leg is set: leg -1 is the progress reset (no fresh own fix, a
// changed route), and the times the store still holds are those of an earlier fix. Then the route block reads no
// arrival time either.
TEST(RouteLabelTextTest, AWaypointHasATimeOnlyWhileALegIsSet)
{
    ActiveRouteCopy route;
    route.waypoints.resize(3);
    route.waypointTimes = {kNoWaypointTime, 120.0, 480.0};
    struct Case {
        int32_t leg;
        size_t index;
        double time;
    };
    const Case cases[] = {
        {1, 0, kNoWaypointTime}, {1, 1, 120.0}, {1, 2, 480.0}, {-1, 1, kNoWaypointTime}, {-1, 2, kNoWaypointTime},
    };
    for (const Case& c : cases) {
        route.leg = c.leg;
        EXPECT_EQ(LabelledWaypointTime(route, c.index), c.time) << c.leg << " " << c.index;
    }
    // A store that holds fewer times than waypoints (none computed yet) gives none to the rest.
    route.leg = 1;
    route.waypointTimes = {kNoWaypointTime};
    EXPECT_EQ(LabelledWaypointTime(route, 1), kNoWaypointTime);
    EXPECT_EQ(LabelledWaypointTime(route, 2), kNoWaypointTime);
}

TEST_F(RouteLayerTest, TheLayerDrawsTheActiveRoutesOfBothStoresTheLocalOneWithoutTimes)
{
    TestSupport::TempDir dir;
    const std::string path = dir.Join("localRoute.lst");
    const ViewTransform view = View(40000.0);
    const RouteWaypoint a = At(view, 100.0, 100.0, "a");
    const RouteWaypoint b = At(view, 200.0, 200.0, "b");
    double la = 0.0;
    double lo = 0.0;
    DefaultProjection().Inverse(a.x, a.y, lo, la);
    std::vector<std::pair<int32_t, int32_t>> points(2);
    MetresToCentimetres(a.x, a.y, points[0].first, points[0].second);
    MetresToCentimetres(b.x, b.y, points[1].first, points[1].second);
    ASSERT_TRUE(Writers::WriteRouteList(
        path, {{1, "L", Writers::PackRouteGeometry(points), Writers::RouteDocumentOfNames({"a", "b"})}}));

    RouteLayer layer;
    log_->Clear();
    layer.Draw(canvas_.Canvas(), MainChartView(), view);
    EXPECT_TRUE(log_->Lines().empty());  // no active route: nothing at all

    ASSERT_TRUE(LocalRoutes().LoadLocalRoutes(path));
    ASSERT_TRUE(LocalRoutes().SetActiveRoute("L"));
    log_->Clear();
    layer.Draw(canvas_.Canvas(), MainChartView(), view);
    const std::vector<std::string> labels = Labels(log_->Lines());
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[1], "2#(b)\r\n---");
    EXPECT_EQ(labels[0].substr(labels[0].size() - 5), "\r\n---");  // no arrival time on a local route
    EXPECT_EQ(Matching(log_->Lines(), "DrawSymbol").size(), 2u);
    LocalRoutes().Clear();
}

// An arrival time as a label writes it, worked apart from the program: "%m-%d %H:%M:%S" of the UTC time (the
// fixture's zone).
std::string LabelTimeOf(int64_t moment)
{
    const time_t when = static_cast<time_t>(moment);
    tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%m-%d %H:%M:%S", &utc);
    return text;
}

// The last line of a label: its time.
std::string TimeLine(const std::string& label)
{
    const size_t end = label.rfind("\r\n");
    return end == std::string::npos ? std::string() : label.substr(end + 2);
}

// The labels' arrival times go with the own speed they were worked from: an own GPS at 10 knots on the active shared
// route, then her fixes stop (every sentence, or the receiver says it has lost its fix while its VTG goes on). At
// every sample, 0.1 s apart and each after the traffic monitor's cycle, the time lines of the waypoint steered to and
// of the end read "---" exactly when her SOG is not available (what the sailing block shows as "---"); her next fix
// brings them back, worked from it.
TEST_F(RouteLayerTest, ArrivalTimesGoWithTheSpeedTheyCameFrom)
{
    TestSupport::TempDir dir;
    const std::string path = dir.Join("route.lst");
    std::vector<std::pair<int32_t, int32_t>> points;
    for (const auto& [latitude, longitude] : TestSupport::RouteTimesPoints()) {
        double x = 0.0;
        double y = 0.0;
        DefaultProjection().Forward(longitude, latitude, x, y);
        auto& point = points.emplace_back();
        MetresToCentimetres(x, y, point.first, point.second);
    }
    ASSERT_TRUE(Writers::WriteRouteList(
        path, {{1, "East", Writers::PackRouteGeometry(points), Writers::RouteDocumentOfNames({"W0", "W1", "W2"})}}));
    SharedRoutes().LoadFile(path);
    ASSERT_TRUE(SharedRoutes().SetActiveRoute("East"));
    TestSupport::InstalledRouteStores stores(&SharedRoutes(), &LocalRoutes());
    // 1:40,000 (labels on), wide enough for the whole route: W0 100 pixels from the left, the parallel mid-height.
    ViewTransform view = View(40000.0);
    view.width = 4000;
    view.offsetX = 100.0 - points[0].first / 100.0 * view.scale;
    view.offsetY = 150.0 + points[0].second / 100.0 * view.scale;

    for (const TestSupport::RouteTimesOutage& outage : TestSupport::RouteTimesOutages()) {
        SCOPED_TRACE(outage.what);
        TestSupport::ResetTrafficState();
        TrafficMonitor monitor;
        RouteLayer layer;
        struct Shown {
            bool sog = false;
            std::vector<std::string> times;  // the time lines of W0, W1 and W2
        };
        const auto sample = [&] {
            monitor.RunCycle();
            log_->Clear();
            layer.Draw(canvas_.Canvas(), MainChartView(), view);
            Shown shown;
            for (const std::string& label : Labels(log_->Lines())) {
                shown.times.push_back(TimeLine(label));
            }
            std::vector<int32_t> status;
            GetOwnShipStatus(status);
            shown.sog = status.size() == 8 && IsValidSog(static_cast<uint16_t>(status[3]));
            return shown;
        };
        const auto dispatch = [](const std::vector<std::string>& sentences) {
            for (const std::string& sentence : sentences) {
                DispatchSentence(sentence);
            }
        };

        for (int second = 0; second < 4; ++second) {
            if (second > 0) {
                clock_.AdvanceMilliseconds(1000);
            }
            dispatch(TestSupport::RouteTimesFix(TestSupport::kRouteTimesBefore));
            const Shown before = sample();
            ASSERT_TRUE(before.sog);
            ASSERT_EQ(before.times.size(), 3u);
            EXPECT_EQ(before.times[0], "---");  // passed
            ASSERT_NE(before.times[1], "---");
            ASSERT_NE(before.times[2], "---");
        }
        int lapsedSamples = 0;
        for (int step = 1; step <= 80; ++step) {
            clock_.AdvanceMilliseconds(100);
            if (step % 10 == 0) {
                dispatch(outage.eachSecond);
            }
            const Shown shown = sample();
            ASSERT_EQ(shown.times.size(), 3u);
            lapsedSamples += shown.sog ? 0 : 1;
            for (size_t i = 1; i < 3; ++i) {
                EXPECT_EQ(shown.times[i] == "---", !shown.sog) << step * 100 << " ms, W" << i << ": " << shown.times[i];
            }
        }
        EXPECT_GE(lapsedSamples, 40);

        // Her next fix, 0.1 degree east: the times are worked from it at 10 knots, whole seconds.
        dispatch(TestSupport::RouteTimesFix(TestSupport::kRouteTimesAfter));
        const Shown after = sample();
        ASSERT_TRUE(after.sog);
        ASSERT_EQ(after.times.size(), 3u);
        const int64_t now = clock_.CalendarSeconds();
        const double expected[] = {TestSupport::SecondsToRouteTimesNext(TestSupport::kRouteTimesAfter),
                                   TestSupport::SecondsToRouteTimesEnd(TestSupport::kRouteTimesAfter)};
        for (size_t i = 1; i < 3; ++i) {
            const int64_t arrival = now + static_cast<int64_t>(expected[i - 1]);
            EXPECT_TRUE(after.times[i] == LabelTimeOf(arrival - 1) || after.times[i] == LabelTimeOf(arrival) ||
                        after.times[i] == LabelTimeOf(arrival + 1))
                << "W" << i << ": " << after.times[i] << " for " << LabelTimeOf(arrival);
        }
    }
    TestSupport::ResetTrafficState();
    SharedRoutes().Clear();
}

}  // namespace
}  // namespace Velkor

namespace Velkor {
namespace {

// In the night palette the red of the labels is lighter than the halo's water colour: the labels go without the
// halo, which would swallow their strokes on the dark chart.
TEST_F(RouteLayerTest, AtNightTheLabelsGoWithoutAHaloDarkerThanThem)
{
    // The painters follow the painter settings' palette: night for this test, then as it was.
    struct NightPalette {
        PainterSettings saved = CurrentPainterSettings();
        NightPalette() { StorePainterSettings({saved.symbolScale, 2}); }
        ~NightPalette() { StorePainterSettings(saved); }
    } night;
    log_.reset();
    library_.emplace(kPitch, 1.0f, 2);
    log_ = library_->Log();
    ASSERT_NE(log_, nullptr);
    const ViewTransform view = View(40000.0);
    ActiveRouteCopy route;
    route.waypoints = {At(view, 100.0, 100.0, "A", 45.0, 2000.0), At(view, 200.0, 150.0, "B")};
    route.waypointTimes = {3661.9, 7200.0};
    const std::vector<std::string> drawn = Matching(Draw(route, view), "DrawLabel");
    ASSERT_EQ(drawn.size(), 2u);
    // The night red is as dark as the no-data area: the labels take the palette's white, which reads on all water.
    char colour[32];
    std::snprintf(colour, sizeof colour, " colour %08x", TheChartPainter()->TokenColour("CHWHT"));
    for (const std::string& line : drawn) {
        EXPECT_NE(line.find(colour), std::string::npos) << line;
        EXPECT_EQ(line.find(" halo "), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace Velkor

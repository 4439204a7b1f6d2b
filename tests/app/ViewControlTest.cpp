// The application core's control of the main chart view over the running chart engine: the zoom keys anchored on
// the own ship or the picked target, centring on the own ship, the orientation modes (following with its dead band,
// north up, head up, route up with each route store read under its own mutex, at most one update per second), the
// portrayal setters and their accepted ranges, the chart borders, the notice pins, and the user's composite mark
// styles kept by the first paint.
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/PinMarkers.h"
#include "app/RouteSelection.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "app/ShellTraffic.h"
#include "base/Clock.h"
#include "base/KeyValueTable.h"
#include "base/PixelSize.h"
#include "chart/PortrayalSettings.h"
#include "render/Canvas.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "render/RenderThread.h"
#include "render/TrackingLayer.h"
#include "tests/support/TempDir.h"
#include "ui/CompositeStyles.h"

namespace Velkor {
namespace {

using TestSupport::TempDir;

ViewTransform MainTransform()
{
    std::lock_guard<std::mutex> lock(ViewMutex());
    return MainChartView().transform;
}

DoublePoint ScreenOf(double x, double y)
{
    DoublePoint point;
    MainTransform().WorldToScreenF(x, y, point.x, point.y);
    return point;
}

DoublePoint WorldAt(double sx, double sy)
{
    DoublePoint point;
    MainTransform().ScreenToWorld(sx, sy, point.x, point.y);
    return point;
}

// Calendar seconds the test moves (the orientation modes' clock); ticks and monotonic time from the system, since
// the render thread reads them meanwhile.
class SteppedCalendar : public Clock {
public:
    int64_t CalendarSeconds() override { return static_cast<int64_t>(milliseconds_.load() / 1000); }
    uint64_t TickMilliseconds() override { return system_.TickMilliseconds(); }
    uint64_t MonotonicNanoseconds() override { return system_.MonotonicNanoseconds(); }
    void SetCalendarSeconds(int64_t seconds) { milliseconds_.store(static_cast<uint64_t>(seconds) * 1000); }
    void AdvanceMilliseconds(uint64_t milliseconds) { milliseconds_.fetch_add(milliseconds); }

private:
    std::atomic<uint64_t> milliseconds_{0};
    // The clock in use when this one was made (the system's).
    Clock& system_ = CurrentClock();
};

// The own ship, the picked target and the orientation as the test sets them.
class ScriptedTraffic : public ShellTraffic {
public:
    ScriptedTraffic() { SetShellTraffic(this); }
    ~ScriptedTraffic() override { SetShellTraffic(nullptr); }
    bool OwnShipWorldPosition(double& x, double& y) override
    {
        x = own.x;
        y = own.y;
        return own.Valid();
    }
    uint32_t PickedMmsi() override { return kNoPickedMmsi; }
    // The own ship as the traffic gives her: with her heading worked out here from the fields the test sets, by this
    // test's own reading of the rule (her transponder's heading up to 35900, else a course below 36000).
    ShipReading OwnShip() override
    {
        ShipReading reading = own;
        const bool transponderHeading = own.sourceMode == 3 && own.heading <= 35900;
        reading.headingKnown = transponderHeading || own.course < 36000;
        reading.headingDegrees = (transponderHeading ? own.heading : own.course) / 100.0;
        return reading;
    }
    ShipReading PickedTarget() override { return picked; }
    ChartOrientation Orientation() override { return orientation; }

    // Places a ship at the world point (a valid position whatever its degrees).
    static ShipReading At(DoublePoint world)
    {
        ShipReading reading;
        reading.latitude = 31000000;
        reading.longitude = 122000000;
        reading.x = world.x;
        reading.y = world.y;
        return reading;
    }

    ShipReading own;
    ShipReading picked;
    ChartOrientation orientation = ChartOrientation::Free;
};

// A route store with one active route whose current leg has the course; checks that the store's own mutex is held
// (from another thread, which cannot take it then) and that the other store's is not.
class CourseStore : public RouteStoreAccess {
public:
    std::mutex& Mutex() override { return mutex; }
    bool SetActiveRoute(const std::string&) override { return false; }
    void ReverseActiveRoute() override {}
    void ClearActiveRouteLocked() override {}
    bool ActiveRouteReversedLocked() override { return false; }
    bool HasActiveRouteLocked() override
    {
        Check();
        return active;
    }
    bool ActiveLegCourseLocked(double& degrees) override
    {
        Check();
        degrees = course;
        return true;
    }
    void Check()
    {
        ++reads;
        ownHeld = ownHeld && std::async(std::launch::async, [this] {
                                 const bool taken = mutex.try_lock();
                                 if (taken) {
                                     mutex.unlock();
                                 }
                                 return !taken;
                             }).get();
        if (other != nullptr) {
            const bool free = other->mutex.try_lock();
            if (free) {
                other->mutex.unlock();
            }
            otherFree = otherFree && free;
        }
    }

    std::mutex mutex;
    bool active = false;
    double course = 0.0;
    CourseStore* other = nullptr;
    int reads = 0;
    bool ownHeld = true;
    bool otherFree = true;
};

// Notices at world points, hidden or shown through the core's hooks.
class FakeNotices : public NoticeStoreAccess {
public:
    FakeNotices() { InstallNoticeStore(this); }
    ~FakeNotices() override { InstallNoticeStore(nullptr); }
    std::mutex& Mutex() override { return mutex; }
    size_t CountLocked() override { return notices.size(); }
    void NoticeLocked(size_t index, double& x, double& y, std::string& name) override
    {
        x = notices[index].point.x;
        y = notices[index].point.y;
        name = notices[index].name;
    }
    struct Notice {
        DoublePoint point;
        std::string name;
    };
    std::mutex mutex;
    std::vector<Notice> notices;
};

class AppCoreViewTest : public ::testing::Test {
protected:
    AppCoreViewTest() : core(temp.Path())
    {
        CurrentSettings() = SettingsRecord{};
        MainChartView().EnableViewRendering(false);
        {
            std::lock_guard<std::mutex> lock(ViewMutex());
            MainChartView().transform = ViewTransform{};
        }
        StorePixelSizeMm(kDefaultPixelSizeMm);
        AppCore::SetScreenPixels(1920, 1080);
        MainFollowState() = FollowState{};
        clock.SetCalendarSeconds(1800000000);
    }
    ~AppCoreViewTest() override
    {
        core.Shutdown();
        SetAppCoreHooks({});
        StorePixelSizeMm(kDefaultPixelSizeMm);
        CurrentSettings() = SettingsRecord{};
        MainFollowState() = FollowState{};
        InstallRouteStores(nullptr, nullptr);
    }

    void StartWith(const std::vector<std::pair<const char*, const char*>>& stored)
    {
        ASSERT_TRUE(core.Startup());
        for (const auto& [key, value] : stored) {
            KeyValueTable::Settings().Set(key, value);
        }
        core.LoadSettings();
    }

    // Paints into a fresh window canvas; the canvas's image is kept for a look at its pixels.
    void Paint(int width = 400, int height = 300)
    {
        canvas = std::make_unique<Canvas>();
        ASSERT_TRUE(canvas->BeginWindow(width, height));
        canvas->BeginDraw();
        core.PaintChart(canvas.get(), width, height, nullptr);
        AppCore::PaintPinMarkers(canvas.get());
        canvas->EndDraw();
    }

    uint32_t PixelAt(int x, int y)
    {
        Image& image = const_cast<Image&>(*canvas->WindowImage());
        ImagePixelLock lock;
        if (!lock.Lock(image)) {
            return 0;
        }
        const uint8_t* p = lock.PixelAt(x, y);
        return PackColor(p[2], p[1], p[0], p[3]);
    }

    TempDir temp;
    AppCoreShell core;
    SteppedCalendar clock;
    ScopedClock scopedClock{clock};
    ScriptedTraffic traffic;
    std::unique_ptr<Canvas> canvas;
};

TEST_F(AppCoreViewTest, ZoomKeepsTheOwnShipOnTheScreenInPlaceAndUsesTheCentreOtherwise)
{
    StartWith({{"ChartScale", "80000"}});
    Paint();
    struct Case {
        const char* what;
        DoublePoint ownScreen;     // where the own ship is (NaN: no own ship)
        DoublePoint pickedScreen;  // where the picked target is (NaN: none)
        DoublePoint fixed;         // the screen point that keeps its world point
    };
    const double none = std::nan("");
    const Case cases[] = {
        {"own ship on screen", {100, 80}, {none, none}, {100, 80}},
        {"own ship on the edge", {400, 300}, {none, none}, {400, 300}},
        {"own ship off screen", {-50, 80}, {none, none}, {200, 150}},
        {"picked target without an own ship", {none, none}, {300, 220}, {300, 220}},
        {"neither", {none, none}, {none, none}, {200, 150}},
    };
    for (const Case& c : cases) {
        for (bool in : {true, false}) {
            traffic.own = std::isnan(c.ownScreen.x) ? ShipReading{}
                                                    : ScriptedTraffic::At(WorldAt(c.ownScreen.x, c.ownScreen.y));
            traffic.picked = std::isnan(c.pickedScreen.x)
                                 ? ShipReading{}
                                 : ScriptedTraffic::At(WorldAt(c.pickedScreen.x, c.pickedScreen.y));
            const DoublePoint world = WorldAt(c.fixed.x, c.fixed.y);
            const double scale = MainTransform().scale;
            in ? core.ZoomIn() : core.ZoomOut();
            EXPECT_NEAR(MainTransform().scale / scale, in ? 2.0 : 0.5, 1e-9) << c.what;
            const DoublePoint after = ScreenOf(world.x, world.y);
            EXPECT_NEAR(after.x, c.fixed.x, 0.01) << c.what << (in ? " in" : " out");
            EXPECT_NEAR(after.y, c.fixed.y, 0.01) << c.what << (in ? " in" : " out");
        }
    }
}

TEST_F(AppCoreViewTest, CentringPutsTheOwnShipInTheMiddleOrAFifthBelowItInTheRotatingModes)
{
    StartWith({{"ChartScale", "80000"}});
    Paint();
    EXPECT_FALSE(AppCore::CenterOnOwnShip());
    const DoublePoint ship = WorldAt(50, 60);
    traffic.own = ScriptedTraffic::At(ship);
    ASSERT_TRUE(AppCore::CenterOnOwnShip());
    DoublePoint screen = ScreenOf(ship.x, ship.y);
    EXPECT_NEAR(screen.x, 200.0, 1e-6);
    EXPECT_NEAR(screen.y, 150.0, 1e-6);
    traffic.orientation = ChartOrientation::HeadUp;
    RotateMainView(4500, 200, 150);
    ASSERT_TRUE(AppCore::CenterOnOwnShip());
    screen = ScreenOf(ship.x, ship.y);
    EXPECT_NEAR(screen.x, 200.0, 1e-6);
    EXPECT_NEAR(screen.y, 150.0 + 60.0, 1e-6);
}

// Head up turns the view to the own heading while her transponder reports one, else to her course. Without either
// (a course not available: an own GPS that gives a speed and an empty course) the view keeps the orientation it has,
// never turning north; the cases run in order, so a kept orientation is the case's before.
TEST_F(AppCoreViewTest, HeadUpTurnsToTheHeadingOfTheOwnTransponderOrElseToTheCourse)
{
    StartWith({{"ChartScale", "80000"}});
    Paint();
    traffic.orientation = ChartOrientation::HeadUp;
    struct Case {
        uint8_t source;
        uint16_t heading;
        uint16_t course;
        int32_t rotation;
    };
    const Case cases[] = {
        {3, 51100, 12000, 12000},                           // heading not available
        {3, 35900, 12000, 35900},                           // the largest heading taken
        {3, 9000, 12000, 9000},   {1, 9000, 12500, 12500},  // own GPS: the course
        {1, 0, 36000, 12500},                               // own GPS without a course: kept
        {3, 35950, 36000, 12500},                           // above 35900 and no course: kept
        {3, 35950, 35999, 35999},                           // above 35900: the course, up to 359.99
        {3, 20000, 36000, 20000},                           // a reported heading needs no course
        {1, 0, 65535, 20000},                               // a course beyond the records' limits: kept
    };
    for (const Case& c : cases) {
        traffic.own = ScriptedTraffic::At(WorldAt(200, 150));
        traffic.own.sourceMode = c.source;
        traffic.own.heading = c.heading;
        traffic.own.course = c.course;
        clock.AdvanceMilliseconds(1000);
        Paint();
        EXPECT_EQ(MainTransform().rotation, c.rotation) << c.heading << " " << c.course;
    }
    // With no own position nothing turns.
    traffic.own = ShipReading{};
    traffic.own.course = 4000;
    clock.AdvanceMilliseconds(1000);
    Paint();
    EXPECT_EQ(MainTransform().rotation, 20000);
}

TEST_F(AppCoreViewTest, AnOrientationUpdateRunsAtMostOncePerCalendarSecond)
{
    StartWith({{"ChartScale", "80000"}});
    Paint();
    traffic.orientation = ChartOrientation::HeadUp;
    traffic.own = ScriptedTraffic::At(WorldAt(200, 150));
    traffic.own.course = 1000;
    clock.AdvanceMilliseconds(1000);
    Paint();
    ASSERT_EQ(MainTransform().rotation, 1000);
    // Within the same second the new course waits, however often the window paints.
    traffic.own.course = 2000;
    for (int i = 0; i < 5; ++i) {
        clock.AdvanceMilliseconds(150);
        Paint();
        EXPECT_EQ(MainTransform().rotation, 1000);
    }
    clock.AdvanceMilliseconds(300);
    Paint();
    EXPECT_EQ(MainTransform().rotation, 2000);
    // Each mode keeps its own time: north up runs at once after head up.
    traffic.orientation = ChartOrientation::NorthUp;
    Paint();
    EXPECT_EQ(MainTransform().rotation, 0);
}

TEST_F(AppCoreViewTest, RouteUpTurnsToTheCourseOfTheCurrentLegReadUnderEachStoresOwnMutex)
{
    StartWith({{"ChartScale", "80000"}});
    Paint();
    CourseStore shared;
    CourseStore local;
    shared.other = &local;
    local.other = &shared;
    InstallRouteStores(&shared, &local);
    traffic.orientation = ChartOrientation::RouteUp;
    traffic.own = ScriptedTraffic::At(WorldAt(200, 150));

    // Only the local store has an active route: the shared one is asked first, then the local one.
    local.active = true;
    local.course = -10.0;
    clock.AdvanceMilliseconds(1000);
    Paint();
    EXPECT_EQ(MainTransform().rotation, 35000);
    EXPECT_GT(shared.reads, 0);
    EXPECT_GT(local.reads, 0);
    EXPECT_TRUE(shared.ownHeld && local.ownHeld);
    EXPECT_TRUE(shared.otherFree && local.otherFree);

    // The shared store's active route wins.
    shared.active = true;
    shared.course = 45.5;
    clock.AdvanceMilliseconds(1000);
    Paint();
    EXPECT_EQ(MainTransform().rotation, 4550);

    // The rounding of the course.
    EXPECT_EQ(AppCore::RouteUpRotation(-10.0), 35000);
    EXPECT_EQ(AppCore::RouteUpRotation(370.004), 1000);
    EXPECT_EQ(AppCore::RouteUpRotation(359.9999), 36000);
    EXPECT_EQ(AppCore::RouteUpRotation(0.005), 1);
    EXPECT_EQ(AppCore::RouteUpRotation(-720.0), 0);
}

TEST_F(AppCoreViewTest, FollowingPansOutsideTheDeadBandButNeverDuringADrag)
{
    StartWith({{"ChartScale", "80000"}});
    Paint();
    FollowState& follow = MainFollowState();
    follow.FollowingOwnShip = true;
    follow.FollowAnchor = DoublePoint{150, 100};
    traffic.orientation = ChartOrientation::NorthUp;
    // 5 mm at 0.2 mm per pixel is 25 pixels: 20 pixels off the anchor stays put.
    DoublePoint ship = WorldAt(170, 100);
    traffic.own = ScriptedTraffic::At(ship);
    clock.AdvanceMilliseconds(1000);
    Paint();
    EXPECT_NEAR(ScreenOf(ship.x, ship.y).x, 170.0, 1e-6);
    // 30 pixels off: the view brings the ship back to the anchor.
    ship = WorldAt(180, 100);
    traffic.own = ScriptedTraffic::At(ship);
    clock.AdvanceMilliseconds(1000);
    Paint();
    EXPECT_NEAR(ScreenOf(ship.x, ship.y).x, 150.0, 1e-6);
    EXPECT_NEAR(ScreenOf(ship.x, ship.y).y, 100.0, 1e-6);

    // During a drag the view turns (head up about the ship's screen point) but does not pan.
    follow.ChartDragging = true;
    traffic.orientation = ChartOrientation::HeadUp;
    ship = WorldAt(300, 250);
    traffic.own = ScriptedTraffic::At(ship);
    traffic.own.course = 9000;
    clock.AdvanceMilliseconds(1000);
    Paint();
    EXPECT_EQ(MainTransform().rotation, 9000);
    EXPECT_NEAR(ScreenOf(ship.x, ship.y).x, 300.0, 1e-6);
    EXPECT_NEAR(ScreenOf(ship.x, ship.y).y, 250.0, 1e-6);

    // Without following nothing pans either.
    follow.ChartDragging = false;
    follow.FollowingOwnShip = false;
    traffic.own.course = 18000;
    clock.AdvanceMilliseconds(1000);
    Paint();
    EXPECT_EQ(MainTransform().rotation, 18000);
    EXPECT_NEAR(ScreenOf(ship.x, ship.y).x, 300.0, 1e-6);
}

TEST_F(AppCoreViewTest, NorthUpWithoutAnOwnPositionTurnsBackAboutTheCentre)
{
    StartWith({{"ChartScale", "80000"}});
    Paint();
    RotateMainView(3000, 200, 150);
    const DoublePoint centre = WorldAt(200, 150);
    traffic.orientation = ChartOrientation::NorthUp;
    clock.AdvanceMilliseconds(1000);
    Paint();
    EXPECT_EQ(MainTransform().rotation, 0);
    EXPECT_NEAR(ScreenOf(centre.x, centre.y).x, 200.0, 1e-6);
    EXPECT_NEAR(ScreenOf(centre.x, centre.y).y, 150.0, 1e-6);
}

TEST_F(AppCoreViewTest, PortrayalSettersPostOnlyAcceptedAndChangedValues)
{
    StartWith({});
    const PortrayalSettings& settings = CurrentPortrayalSettings();
    const float symbolScale = settings.SymbolScale;
    struct Case {
        float value;
        bool posted;
    };
    for (const Case& c :
         {Case{0.05f, false}, Case{6.0f, false}, Case{symbolScale, false}, Case{1.5f, true}, Case{1.5f, false}}) {
        const uint64_t before = SettingChangeCount();
        AppCore::SetSymbolScale(c.value);
        EXPECT_EQ(SettingChangeCount() - before, c.posted ? 1u : 0u) << c.value;
    }
    EXPECT_FLOAT_EQ(settings.SymbolScale, 1.5f);
    AppCore::SetFontScale(2.0f);
    EXPECT_FLOAT_EQ(settings.TextScale, 2.0f);

    // Each differing depth value is a change of its own.
    uint64_t before = SettingChangeCount();
    AppCore::SetDepthContours(settings.TwoShades, 12.0f, static_cast<float>(settings.ShallowContour), 12.0f,
                              static_cast<float>(settings.DeepContour));
    EXPECT_EQ(SettingChangeCount() - before, 2u);
    EXPECT_DOUBLE_EQ(settings.SafetyDepth, 12.0);
    EXPECT_DOUBLE_EQ(settings.SafetyContour, 12.0);
    before = SettingChangeCount();
    AppCore::SetDepthContours(settings.TwoShades, 12.0f, static_cast<float>(settings.ShallowContour), 12.0f,
                              static_cast<float>(settings.DeepContour));
    EXPECT_EQ(SettingChangeCount(), before);
    AppCore::SetSymbolStyles(!settings.SimplifiedPoints, settings.SymbolizedBoundaries);
    EXPECT_EQ(SettingChangeCount() - before, 1u);
    AppCore::SetLightDescriptions(true);
    AppCore::SetLightDescriptions(true);
    EXPECT_EQ(SettingChangeCount() - before, 3u);
}

TEST_F(AppCoreViewTest, TheBorderSettingReachesTheViewFromTheFirstPaintOn)
{
    for (const char* stored : {"1", "0"}) {
        StartWith({{"ShowBorder", stored}});
        Paint();
        EXPECT_EQ(AppCore::BorderShown(), std::string(stored) == "1");
        EXPECT_TRUE(MainChartView().Enabled());
        AppCore::SetShowBorder(std::string(stored) == "1");
        EXPECT_EQ(AppCore::BorderShown(), std::string(stored) != "1");
        EXPECT_TRUE(MainChartView().Enabled());
        core.Shutdown();
    }
}

TEST_F(AppCoreViewTest, TheFirstPaintKeepsTheUsersCompositeStyles)
{
    StartWith({{"CompositeStylesP", R"json([{"name":"mine","inst":"SY(BOYCAN01)"}])json"}});
    ASSERT_NE(PointMarkStyles().Find("mine"), nullptr);
    const size_t lines = LineMarkStyles().Size();
    Paint();
    EXPECT_NE(PointMarkStyles().Find("mine"), nullptr);
    EXPECT_EQ(PointMarkStyles().Size(), 1u);
    // Absent keys got the presets.
    EXPECT_GT(lines, 0u);
    EXPECT_EQ(LineMarkStyles().Size(), lines);
}

TEST_F(AppCoreViewTest, NoticePinsStandOnTheirPositionsAndTheFirstOfTwoOverlappingOnesIsHit)
{
    bool hidden = false;
    AppCoreHooks hooks;
    hooks.overlays.noticesHidden = [&hidden] { return hidden; };
    SetAppCoreHooks(hooks);
    StartWith({{"ChartScale", "80000"}});
    FakeNotices notices;
    Paint();
    notices.notices = {{WorldAt(100, 100), "first"}, {WorldAt(104, 102), "second"}, {WorldAt(300, 200), "third"}};
    std::vector<double> points;
    PinMarkers::CollectScreenPoints(points);
    ASSERT_EQ(points.size(), 6u);
    EXPECT_NEAR(points[4], 300.0, 1e-6);
    EXPECT_NEAR(points[5], 200.0, 1e-6);
    // 8 mm at 0.2 mm per pixel: 40 pixels high, the bottom centre on the position.
    EXPECT_EQ(PinMarkers::HitTest(102, 90), "first");
    EXPECT_EQ(PinMarkers::HitTest(300, 199), "third");
    EXPECT_EQ(PinMarkers::HitTest(300, 161), "third");
    EXPECT_EQ(PinMarkers::HitTest(300, 158), "");
    EXPECT_EQ(PinMarkers::HitTest(300, 201), "");
    EXPECT_EQ(PinMarkers::HitTest(200, 50), "");
    // Drawn: the pin's red above the third notice, nothing below it.
    Paint();
    const uint32_t pin = PixelAt(300, 185);
    // Red is the word's low byte.
    EXPECT_GT(pin & 0xFF, 150u) << std::hex << pin;
    EXPECT_LT((pin >> 8) & 0xFF, 100u) << std::hex << pin;
    const uint32_t below = PixelAt(300, 215);
    // Hidden notices: no pins, no hits.
    hidden = true;
    EXPECT_EQ(PinMarkers::HitTest(102, 90), "");
    Paint();
    EXPECT_EQ(PixelAt(300, 185), below);
}

// A layer that counts its draws and the threads it was drawn on.
class CountingLayer : public TrackingLayer {
public:
    void Draw(Canvas&, ChartView&, const ViewTransform&) override { draws.fetch_add(1); }
    std::atomic<int> draws{0};
};

TEST_F(AppCoreViewTest, TheFirstPaintAddsTheLayersBeforeTheViewRendersAndPaintsTheOverlaysEachTime)
{
    auto raster = std::make_shared<CountingLayer>();
    auto overlay = std::make_shared<CountingLayer>();
    int calls = 0;
    AppCoreHooks hooks;
    hooks.overlays.addViewLayers = [&](ChartView& view) {
        ++calls;
        EXPECT_FALSE(view.Enabled());
        AddViewOverlay(view.rasterLayers, raster);
        AddViewOverlay(view.overlayLayers, overlay);
    };
    SetAppCoreHooks(hooks);
    StartWith({{"ChartScale", "80000"}});
    Paint();
    Paint();
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(MainChartView().rasterLayers.items.size(), 1u);
    ASSERT_EQ(MainChartView().overlayLayers.items.size(), 1u);
    EXPECT_EQ(overlay->draws.load(), 2);
    // The render thread draws the raster layer into the chart image.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (raster->draws.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(raster->draws.load(), 0);
    // Shutdown empties both lists, so a new start adds the layers once again.
    core.Shutdown();
    EXPECT_TRUE(MainChartView().rasterLayers.items.empty());
    EXPECT_TRUE(MainChartView().overlayLayers.items.empty());
}

}  // namespace
}  // namespace Velkor

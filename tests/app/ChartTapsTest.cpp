// The main window's taps and presses on the chart: a notice pin takes the tap before any pick, a tap picks the
// target under it and shows its map tips and always asks the meeting layer, a long press shows the point's map tips
// and sets the measure point, a double tap zooms in only while nothing is edited, and the last click point and the
// pressed flag follow the left button.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/AppCoreHooks.h"
#include "app/ChartEditState.h"
#include "app/MainWindow.h"
#include "app/PinMarkers.h"
#include "app/PlatformInput.h"
#include "app/RulerStore.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "app/ShellTraffic.h"
#include "base/Clock.h"
#include "base/KeyValueTable.h"
#include "base/MercatorProjection.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::FakeShellCore;
using TestSupport::FakeWindowPort;
using TestSupport::MessageRecorder;
using TestSupport::TempDir;

// Drives a real MainWindow with made-up mouse events and compares what its collaborators recorded
// with what each gesture should cause. The fixture puts recorders in place of the traffic, the
// notices, the tips panels and the meeting layer, and a fake clock in place of time, so a press
// lasts as long as a test says. Events go straight to the window, and the clock moves only when a
// test waits, running the window's timer at each step. The chart view, the edit state, the ruler
// and the hooks are shared by the whole process, so each fixture resets them before it creates its
// window.
constexpr int kTapWidth = 400;
constexpr int kTapHeight = 300;

// A target table of one ship under a scripted point; records the picks and the measure points.
class ChartTapTraffic : public ShellTraffic {
public:
    // The object is the process's shell traffic exactly as long as it lives; the destructor takes
    // the pointer back so that nothing reaches a destroyed table.
    ChartTapTraffic() { SetShellTraffic(this); }
    ~ChartTapTraffic() override { SetShellTraffic(nullptr); }
    bool OwnShipWorldPosition(double&, double&) override { return false; }
    uint32_t PickedMmsi() override { return picked; }
    bool PickAt(int32_t x, int32_t y) override
    {
        // The pick is recorded before the hit is decided, so a tap on empty water counts too. Only
        // the exact pixel hits: (200, 130) picks the ship and (201, 130) does not. A miss also
        // resets the picked number, which is how a test sees a selection cleared.
        picks.push_back({x, y});
        const bool hit = x == shipX && y == shipY;
        picked = hit ? shipMmsi : kNoPickedMmsi;
        return hit;
    }
    bool SetMeasurePointAt(int32_t x, int32_t y) override
    {
        // Any point is accepted, so a test learns from the list alone whether the window asked.
        measured.push_back({x, y});
        return true;
    }

    int32_t shipX = 200;
    int32_t shipY = 130;
    uint32_t shipMmsi = 412000001;
    uint32_t picked = kNoPickedMmsi;
    std::vector<std::vector<int32_t>> picks;
    std::vector<std::vector<int32_t>> measured;
};

// One notice pin standing on a world point.
class ChartTapNotices : public NoticeStoreAccess {
public:
    ChartTapNotices() { InstallNoticeStore(this); }
    ~ChartTapNotices() override { InstallNoticeStore(nullptr); }
    std::mutex& Mutex() override { return mutex; }
    // With at most one notice there is nothing to choose between, so NoticeLocked ignores its
    // index.
    size_t CountLocked() override { return hasPin ? 1 : 0; }
    void NoticeLocked(size_t, double& x, double& y, std::string& name) override
    {
        x = point.x;
        y = point.y;
        name = "航道施工";
    }
    std::mutex mutex;
    bool hasPin = false;
    DoublePoint point;
};

// Wires the window to the recorders and returns the shared state to a known start. The member
// order matters: clock comes before scoped, and port, core and store come before window, which
// takes them in its constructor. The recording vectors stand after window and so are destroyed
// before it, which is why the destructor body ends the window and drops the hooks first.
struct ChartTapFixture : ::testing::Test {
    ChartTapFixture() : scoped(clock), window(&port, &core, &store)
    {
        MainChartView().EnableViewRendering(false);
        {
            std::lock_guard<std::mutex> lock(ViewMutex());
            MainChartView().transform = ViewTransform{};
        }
        SetMainViewSize(kTapWidth, kTapHeight);
        // With the world rectangle even about zero and the view centred on (0, 0), the middle of
        // the 400 by 300 window, pixel (200, 150), shows world (0, 0). The ruler test relies on
        // this for the signs of its longitude and latitude.
        SetMainViewWorldRect(-kHalfWorldWidth, -kHalfWorldWidth, kHalfWorldWidth, kHalfWorldWidth);
        SetMainViewDisplayScale(50000.0);
        CenterViewOn(MainChartView(), 0.0, 0.0);
        CurrentSettings() = SettingsRecord{};
        CurrentChartEditState() = ChartEditState{};
        SetRulerActive(false);
        RulerStore::Instance().Clear();
        hooks.panels.showMapTips = [this](int32_t mmsi, double x, double y) {
            shown.push_back("ship " + std::to_string(mmsi) + " " + std::to_string(static_cast<int>(x)) + "," +
                            std::to_string(static_cast<int>(y)));
            // Taken while the tips are being opened, not after the tap, so a test can tell that
            // the last click was already set when the hook ran.
            clickAtShow = {window.lastClickX, window.lastClickY};
        };
        hooks.panels.showPointTips = [this](double x, double y) {
            shown.push_back("point " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
        };
        hooks.overlays.meetingHitTest = [this](float x, float y) {
            meetingAsked.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y)});
        };
        SetAppCoreHooks(hooks);
        window.Create();
        window.Size(kTapWidth, kTapHeight);
    }
    ~ChartTapFixture() override
    {
        // The window goes while the hooks and the vectors they write to still exist; the hooks
        // capture this fixture and must not stay installed after it.
        window.Destroy();
        SetAppCoreHooks(AppCoreHooks{});
        CurrentChartEditState() = ChartEditState{};
        SetRulerActive(false);
        RulerStore::Instance().Clear();
    }

    void Deliver(PlatformEventKind kind, float x, float y, PlatformMouseButton button = PlatformMouseButton::Left)
    {
        PlatformEvent event;
        event.kind = kind;
        event.button = button;
        event.x = x;
        event.y = y;
        DeliverToWindow(window, event);
    }
    void Wait(int milliseconds)
    {
        // Time moves in steps of 10 ms with a timer run after each, so a deadline is noticed
        // within one step instead of being jumped over. A wait is rounded up to whole steps: 600
        // makes 60 of them, 25 would make 3, or 30 ms.
        for (int t = 0; t < milliseconds; t += 10) {
            clock.AdvanceMilliseconds(10);
            window.Timer();
        }
    }
    // The 600 ms pass with the button already up, so they cannot make a long press; they part this
    // tap from the next one. The double-tap tests send their two press and release pairs by hand
    // because this wait would separate them.
    void Tap(float x, float y)
    {
        Deliver(PlatformEventKind::MouseDown, x, y);
        Deliver(PlatformEventKind::MouseUp, x, y);
        Wait(600);
    }

    FakeClock clock;
    ScopedClock scoped;
    TempDir temp;
    KeyValueTable store;
    FakeWindowPort port;
    FakeShellCore core;
    ChartTapTraffic traffic;
    ChartTapNotices notices;
    MessageRecorder messages;
    AppCoreHooks hooks;
    MainWindow window;
    std::vector<std::string> shown;
    std::vector<std::vector<int32_t>> meetingAsked;
    std::vector<int32_t> clickAtShow;
};

TEST_F(ChartTapFixture, ATapPicksTheShipUnderItShowsHerTipsAndAlwaysAsksTheMeetingLayer)
{
    Tap(200, 130);
    EXPECT_EQ(traffic.picks, (std::vector<std::vector<int32_t>>{{200, 130}}));
    EXPECT_EQ(shown, (std::vector<std::string>{"ship 412000001 200,130"}));
    // The last click was in place before the tips opened, not only once the tap was over.
    EXPECT_EQ(clickAtShow, (std::vector<int32_t>{200, 130}));
    EXPECT_EQ(meetingAsked, (std::vector<std::vector<int32_t>>{{200, 130}}));
    EXPECT_EQ(window.lastClickX, 200);
    EXPECT_EQ(window.lastClickY, 130);

    // Empty water: the pick clears, no tips open, the meeting layer is still asked.
    Tap(50, 40);
    EXPECT_EQ(traffic.picked, kNoPickedMmsi);
    // Still the one entry from the first tap.
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(meetingAsked.size(), 2u);
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(ChartTapFixture, APinOverAShipShowsOnlyThePinsBox)
{
    notices.hasPin = true;
    // The pin's foot 10 pixels below the ship: the tap on the ship lies on the pin.
    MainChartView().transform.ScreenToWorld(200, 140, notices.point.x, notices.point.y);
    // Stops the test if the pin is not under the tap, since the empty lists below would then say
    // nothing about the pin's precedence.
    ASSERT_EQ(PinMarkers::HitTest(200, 130), "航道施工");
    // Switched on so that the last check can see the pin's tap switch it off.
    CurrentChartEditState().bearingLineTool = true;
    Tap(200, 130);
    EXPECT_EQ(messages.captions, (std::vector<std::string>{"通告"}));
    EXPECT_EQ(messages.texts, (std::vector<std::string>{"航道施工"}));
    EXPECT_TRUE(traffic.picks.empty());
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(meetingAsked.empty());
    EXPECT_FALSE(CurrentChartEditState().bearingLineTool);
}

TEST_F(ChartTapFixture, ALongPressOpensThePointTipsAndSetsTheMeasurePointUnlessARingIsDragged)
{
    Deliver(PlatformEventKind::MouseDown, 120, 80);
    // The button is still down during this wait, which is what makes the press a long one.
    Wait(600);
    Deliver(PlatformEventKind::MouseUp, 120, 80);
    EXPECT_EQ(shown, (std::vector<std::string>{"point 120,80"}));
    EXPECT_EQ(traffic.measured, (std::vector<std::vector<int32_t>>{{120, 80}}));
    // The long press takes the release's tap away: nothing is picked.
    EXPECT_TRUE(traffic.picks.empty());

    Wait(600);
    // The second press is held just as long at the same pixel; only the ring being dragged
    // differs, so counts that stay at 1 are due to it.
    CurrentChartEditState().rangeMarkerTool = true;
    CurrentChartEditState().dragging = true;
    Deliver(PlatformEventKind::MouseDown, 120, 80);
    Wait(600);
    Deliver(PlatformEventKind::MouseUp, 120, 80);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(traffic.measured.size(), 1u);
}

TEST_F(ChartTapFixture, ADoubleTapOnWaterZoomsInOnlyWhileNothingIsEdited)
{
    struct Case {
        const char* name;
        bool bearingLine;
        bool rangeMarker;
        bool editing;
        bool zooms;
    };
    const Case cases[] = {
        {"nothing edited", false, false, false, true},
        {"a bearing line", true, false, false, false},
        {"a range marker", false, true, false, false},
        {"a geometry", false, false, true, false},
    };
    // A selected bearing line or range marker takes the taps on it (a tap that reaches the user-mark selection
    // would end its edit).
    AppCoreHooks tools = CurrentAppCoreHooks();
    tools.chartEdits.tapBearingLine = [](const ChartToolInput&) { return CurrentChartEditState().bearingLineTool; };
    tools.chartEdits.tapRangeMarker = [](const ChartToolInput&) { return CurrentChartEditState().rangeMarkerTool; };
    SetAppCoreHooks(tools);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChartEditState& edit = CurrentChartEditState();
        // All three flags are written in each round, so nothing a previous case left in them
        // carries over.
        edit.bearingLineTool = c.bearingLine;
        edit.rangeMarkerTool = c.rangeMarker;
        edit.editing = c.editing;
        core.calls.clear();
        Deliver(PlatformEventKind::MouseDown, 60, 60);
        Deliver(PlatformEventKind::MouseUp, 60, 60);
        // The second tap lands one pixel to the right with no time passed: a double tap need not
        // hit the same pixel twice.
        Deliver(PlatformEventKind::MouseDown, 61, 60);
        Deliver(PlatformEventKind::MouseUp, 61, 60);
        Wait(600);
        const bool zoomed = std::count(core.calls.begin(), core.calls.end(), "zoom-in") == 1;
        EXPECT_EQ(zoomed, c.zooms);
    }
}

TEST_F(ChartTapFixture, TheLeftButtonSetsThePressedFlagAndThePointerAndEveryReleaseClearsTheLastClickBeforeATap)
{
    Tap(200, 130);
    // A last click other than zero must exist first, or the zeros at the end would not show that
    // the release cleared it.
    ASSERT_EQ(window.lastClickX, 200);
    Deliver(PlatformEventKind::MouseDown, 300, 200);
    EXPECT_TRUE(CurrentChartEditState().pressed);
    EXPECT_EQ(window.lastLeftDownX, 300);
    EXPECT_EQ(window.lastLeftDownY, 200);
    // The edit layers' pointer follows the press and every move.
    EXPECT_DOUBLE_EQ(CurrentChartEditState().pointer.x, 300);
    EXPECT_DOUBLE_EQ(CurrentChartEditState().pointer.y, 200);
    Deliver(PlatformEventKind::MouseMove, 250, 150);
    EXPECT_EQ(window.lastMouseX, 250);
    EXPECT_EQ(window.lastMouseY, 150);
    EXPECT_DOUBLE_EQ(CurrentChartEditState().pointer.x, 250);
    EXPECT_DOUBLE_EQ(CurrentChartEditState().pointer.y, 150);
    // Lowered by hand so that the flag found raised afterwards can come only from the move.
    window.Root().repaint = false;
    Deliver(PlatformEventKind::MouseMove, 200, 100);
    EXPECT_TRUE(window.Root().repaint);
    // A drag, not a tap: the release leaves (0, 0).
    Deliver(PlatformEventKind::MouseUp, 200, 100);
    EXPECT_FALSE(CurrentChartEditState().pressed);
    EXPECT_EQ(window.lastClickX, 0);
    EXPECT_EQ(window.lastClickY, 0);
}

// The world point of a window pixel of the main view.
DoublePoint ChartTapRulerWorld(int32_t x, int32_t y)
{
    DoublePoint world;
    // Uses the transform as it is now, so the result matches a stored ruler point only if the view
    // has not moved since that point was set.
    MainChartView().transform.ScreenToWorld(x, y, world.x, world.y);
    return world;
}

void ExpectRulerPointsAt(const std::vector<std::vector<int32_t>>& pixels)
{
    const std::vector<RulerPoint> points = RulerStore::Instance().Points();
    // Guards the indexing below. A failed ASSERT leaves only this helper, and the calling test
    // runs on.
    ASSERT_EQ(points.size(), pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        const DoublePoint world = ChartTapRulerWorld(pixels[i][0], pixels[i][1]);
        EXPECT_DOUBLE_EQ(points[i].x, world.x) << "point " << i;
        EXPECT_DOUBLE_EQ(points[i].y, world.y) << "point " << i;
    }
}

TEST(ChartTapRulerText, TheClipboardTextQuotesLongitudeAndLatitudeWithSixSignificantDigits)
{
    struct Case {
        double longitude;
        double latitude;
        const char* text;
    };
    // Six significant digits, not six decimals, with trailing zeros dropped: 121.123456789 gives
    // 121.123, and -89.99999 rounds to -90.0000 and is written -90. Small values keep their
    // leading zeros down to 0.0001, so -0.000123456789 stays in plain notation while 1e-7 turns to
    // an exponent.
    const Case cases[] = {
        {121.123456789, 31.5, "\"x\":\"121.123\",\r\n\"y\":\"31.5\""},
        {-0.000123456789, -89.99999, "\"x\":\"-0.000123457\",\r\n\"y\":\"-90\""},
        {0.0, 1e-7, "\"x\":\"0\",\r\n\"y\":\"1e-07\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RulerClipboardText(c.longitude, c.latitude), c.text);
    }
}

TEST_F(ChartTapFixture, WhileTheRulerIsOnTapsAddPointsCopyTheLastPositionAndPickNoShip)
{
    SetRulerActive(true);
    Tap(100, 80);
    Tap(200, 130);  // on the ship
    Tap(310, 250);
    ExpectRulerPointsAt({{100, 80}, {200, 130}, {310, 250}});
    EXPECT_TRUE(traffic.picks.empty());
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(meetingAsked.empty());
    // One write for each tap; the clipboard then holds only the last position, rebuilt below from
    // pixel (310, 250) through the world point to longitude and latitude.
    EXPECT_EQ(port.clipboardWrites, 3);
    const DoublePoint last = ChartTapRulerWorld(310, 250);
    double longitude = 0.0;
    double latitude = 0.0;
    ChartSetProjection().Inverse(last.x, last.y, longitude, latitude);
    EXPECT_EQ(port.clipboard, RulerClipboardText(longitude, latitude));
    EXPECT_GT(longitude, 0.0);  // right of the centre
    EXPECT_LT(latitude, 0.0);   // below the centre

    // Off again: a tap picks the ship and adds nothing.
    SetRulerActive(false);
    Tap(200, 130);
    // Switching the ruler off this way keeps its three points, unlike the double tap, which
    // empties it.
    EXPECT_EQ(RulerStore::Instance().Points().size(), 3u);
    EXPECT_EQ(traffic.picks, (std::vector<std::vector<int32_t>>{{200, 130}}));
}

TEST_F(ChartTapFixture, TheRulersLastPointFollowsThePointerAndTheRightButtonTakesOneBack)
{
    // Without the ruler the pointer adds nothing.
    Deliver(PlatformEventKind::MouseMove, 90, 90);
    EXPECT_TRUE(RulerStore::Instance().Points().empty());

    SetRulerActive(true);
    Deliver(PlatformEventKind::MouseMove, 100, 80);
    Tap(100, 80);
    Deliver(PlatformEventKind::MouseMove, 150, 100);
    // A second move shows that the loose end is replaced, not added to: (150, 100) is gone from
    // the list and only (180, 120) follows the tapped point.
    Deliver(PlatformEventKind::MouseMove, 180, 120);
    // The band from the tapped point to the pointer.
    ExpectRulerPointsAt({{100, 80}, {180, 120}});
    // The tap fixes the loose end where it stands, so the next move starts a third point instead
    // of dragging the second.
    Tap(180, 120);
    Deliver(PlatformEventKind::MouseMove, 240, 60);
    ExpectRulerPointsAt({{100, 80}, {180, 120}, {240, 60}});

    window.Root().repaint = false;
    // The press alone is enough, with no release sent. It takes back the loose end at (240, 60),
    // leaves both tapped points and keeps the ruler on.
    Deliver(PlatformEventKind::MouseDown, 240, 60, PlatformMouseButton::Right);
    ExpectRulerPointsAt({{100, 80}, {180, 120}});
    EXPECT_TRUE(RulerActive());
    EXPECT_TRUE(traffic.picks.empty());
}

TEST_F(ChartTapFixture, ADoubleTapWhileTheRulerIsOnTurnsItOffEmptiesItAndDoesNotZoom)
{
    SetRulerActive(true);
    Tap(100, 80);
    Tap(150, 90);
    // Makes sure there is something to empty before the double tap.
    ASSERT_EQ(RulerStore::Instance().Points().size(), 2u);
    core.calls.clear();
    Deliver(PlatformEventKind::MouseDown, 60, 60);
    Deliver(PlatformEventKind::MouseUp, 60, 60);
    Deliver(PlatformEventKind::MouseDown, 61, 60);
    Deliver(PlatformEventKind::MouseUp, 61, 60);
    Wait(600);
    EXPECT_FALSE(RulerActive());
    // Whatever the first of the two taps may have added is gone as well.
    EXPECT_TRUE(RulerStore::Instance().Points().empty());
    EXPECT_EQ(std::count(core.calls.begin(), core.calls.end(), "zoom-in"), 0);
}

}  // namespace
}  // namespace Velkor

// The meeting block on the main screen: the real meeting thread on scripted routes (a fake route store) and ships
// (the program's own-ship state and target table), the switch's work through a task manager of the test, the chart
// view and the map-tips host replaced by recorders, the settings store in a temporary folder, and the taps, the typed
// safety distance and the slider drag driven by scripted input on the fake clock. The suite MeetingBlockThreadsTest
// runs the meeting thread and the task manager's workers, and runs under ThreadSanitizer as well.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "base/Clock.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "overlays/MeetingLayer.h"
#include "panels/main/BkMeeting.h"
#include "panels/main/MainViewIds.h"
#include "render/CanvasRecorder.h"
#include "render/OffscreenLayer.h"
#include "tests/panels/main/MainScreenTestSupport.h"
#include "tests/panels/main/MeetingTaskQueue.h"
#include "tests/traffic/MeetingFixtures.h"
#include "traffic/ChartViewLink.h"
#include "traffic/MeetingAnalysis.h"
#include "traffic/MeetingRoutes.h"
#include "traffic/OwnShipState.h"
#include "traffic/ProgramTime.h"
#include "traffic/TargetTable.h"
#include "ui/FormTitle.h"
#include "ui/LabelText.h"
#include "ui/TextView.h"
#include "ui/uiEditView.h"
#include "ui/uiEditWindow.h"
#include "ui/uiInputEvents.h"
#include "ui/uiShelf.h"
#include "ui/uiSliderView.h"
#include "ui/uiSwitch.h"
#include "ui/uiToast.h"

namespace Velkor {
namespace {

using TestSupport::MainScreen;
namespace MId = MeetingId;

constexpr double kMeetingKnot = 1852.0 / 3600.0;

// The local route store with at most one route, which is the active one.
class MeetingRouteStore : public RouteSnapshotSource {
public:
    void RouteNames(std::vector<std::string>& names) override
    {
        names.clear();
        if (has) {
            names.push_back(route.name);
        }
    }
    bool CopyActiveRoute(RouteSnapshot& copy) override
    {
        if (!has) {
            return false;
        }
        copy = route;
        return true;
    }
    bool CopyRoute(std::string_view name, RouteSnapshot& copy) override
    {
        if (!has || name != route.name) {
            return false;
        }
        copy = route;
        return true;
    }
    void Set(RouteSnapshot active)
    {
        route = std::move(active);
        has = true;
    }
    RouteSnapshot route;
    bool has = false;
};

class MeetingViewLink : public ChartViewLink {
public:
    bool MainViewTransform(ViewTransform& out) override
    {
        out = transform;
        return true;
    }
    void CenterMainView(double x, double y) override { centres.emplace_back(x, y); }
    void RequestRedraw() override { ++redraws; }
    ViewTransform transform;
    std::vector<std::pair<double, double>> centres;
    int redraws = 0;
};

RouteSnapshot MeetingEastRoute()
{
    return TestSupport::RouteFromLegs("east", 31.0, 122.0, {{90.0, 5000.0}, {90.0, 5000.0}, {90.0, 5000.0}});
}

ShipMeeting::ShipInfo MeetingShipEntry(uint32_t mmsi, uint8_t meets, uint8_t alarm,
                                       MeetingKind kind = MeetingKind::SameDirection)
{
    ShipMeeting::ShipInfo entry;
    entry.mmsi = mmsi;
    entry.name = "SHIP " + std::to_string(mmsi);
    entry.length = 100.0 + mmsi;
    entry.beam = 20.0;
    entry.meetFound = meets;
    entry.conflict = alarm;
    entry.kind = kind;
    entry.meetX = 1000.0 * mmsi;
    entry.meetY = -500.0 * mmsi;
    return entry;
}

struct MeetingScreen {
    MeetingScreen()
    {
        KeyValueTable::Open(screen.temp.Join("velkor.cfg"), "config");
        ResetValues();
        SetMeetingRouteStores(&routes, nullptr);
        screen.hooks.panels.showMapTips = [this](int32_t mmsi, double x, double y) {
            shownTips.emplace_back(mmsi, x, y);
        };
        SetAppCoreHooks(screen.hooks);
        SetChartViewLink(&link);
        screen.Build();
        edit = std::make_unique<uiEditWindow>(screen.host->root, nullptr, nullptr);
    }

    ~MeetingScreen()
    {
        StopMeetingThread();
        UI::BkMeeting::SetSummarySource({});
        edit.reset();
        screen.host.reset();
        ResetValues();
        ResetMeetingTable();
        SetMeetingRouteStores(nullptr, nullptr);
        SetChartViewLink(nullptr);
        TargetTable::Instance().Clear();
        {
            OwnShipState& own = OwnShipState::Instance();
            std::lock_guard lock(own.Mutex());
            own.ownShip = ShipRecord{};
        }
        MainFollowState() = FollowState{};
        KeyValueTable::CloseGlobal();
    }

    static void ResetValues()
    {
        MeetingEnabled().store(false);
        TrialManoeuvre().store(false);
        TrialSpeed().store(0.0);
        MeetingSafetyDistance().store(0.5);
        UI::BkMeeting::lastListRefresh = 0;
        SelectMeeting(-1);
    }

    // The own ship along the east route with a fix from her GPS, at a speed (mm/s) heading east.
    void PlaceOwn(double along, uint16_t sog)
    {
        const TestSupport::ShipFix fix = TestSupport::ShipAlong(routes.route, along);
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.ownShip.latitude = static_cast<int32_t>(std::lround(fix.latitude * 1e6));
        own.ownShip.longitude = static_cast<int32_t>(std::lround(fix.longitude * 1e6));
        own.ownShip.x = fix.x;
        own.ownShip.y = fix.y;
        own.ownShip.time = CurrentClock().CalendarSeconds();
        own.ownShip.source = kSourceGpsSentence;
        own.ownShip.sog = sog;
        own.ownShip.cog = 9000;
    }
    // The own ship with a fix (from her GPS, a second old at most) at a speed (mm/s).
    void SetOwnSpeed(uint16_t sog)
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.ownShip.latitude = 31000000;
        own.ownShip.longitude = 122000000;
        own.ownShip.time = CurrentClock().CalendarSeconds();
        own.ownShip.source = kSourceGpsSentence;
        own.ownShip.sog = sog;
    }
    // A target along the east route.
    void AddTarget(uint32_t mmsi, double along, uint16_t sog, uint16_t cog, const char* name)
    {
        const TestSupport::ShipFix fix = TestSupport::ShipAlong(routes.route, along);
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        ShipRecord* record = table.FindOrAdd(mmsi);
        record->latitude = static_cast<int32_t>(std::lround(fix.latitude * 1e6));
        record->longitude = static_cast<int32_t>(std::lround(fix.longitude * 1e6));
        record->x = fix.x;
        record->y = fix.y;
        record->sog = sog;
        record->cog = cog;
        record->length = 1805;
        record->beam = 302;
        std::snprintf(record->name, sizeof record->name, "%s", name);
    }

    uiShelf* ToolShelf() { return screen.ToolShelf(); }
    UI::BkMeeting* Block()
    {
        uiShelf* shelf = ToolShelf();
        if (shelf == nullptr || shelf->Model().blocks.empty()) {
            return nullptr;
        }
        return dynamic_cast<UI::BkMeeting*>(shelf->Model().blocks.front());
    }
    // Taps "会遇" and gives the block it opened, with the test's task manager.
    UI::BkMeeting* Open()
    {
        screen.Tap(MainViewId::kMeetingButton);
        UI::BkMeeting* block = Block();
        if (block != nullptr) {
            block->taskManager = tasks.Manager();
        }
        return block;
    }
    // The east route (four waypoints), the own ship 1000 m along its first leg at 4000 mm/s, and the block opened.
    UI::BkMeeting* OpenOnEastRoute()
    {
        routes.Set(MeetingEastRoute());
        PlaceOwn(1000.0, 4000);
        return Open();
    }
    uiView* View(uiViewId id)
    {
        UI::BkMeeting* block = Block();
        return block != nullptr ? block->pack.FindView(id) : nullptr;
    }

    static RectF WindowFrame(const uiView* view)
    {
        RectF frame = view->frame;
        if (const uiPack* pack = view->hostPack) {
            frame.left += pack->originX;
            frame.right += pack->originX;
            frame.top += pack->originY;
            frame.bottom += pack->originY;
        }
        return frame;
    }
    void TapAt(const RectF& frame)
    {
        const float x = (frame.left + frame.right) / 2.0f;
        const float y = (frame.top + frame.bottom) / 2.0f;
        screen.MoveTo(x, y);
        screen.Press(x, y);
        screen.Wait(20);
        screen.Release(x, y);
        screen.Wait(500);
    }
    void TapView(uiViewId id)
    {
        uiView* view = View(id);
        ASSERT_NE(view, nullptr) << "view " << id;
        TapAt(WindowFrame(view));
    }
    void TapRow(size_t index)
    {
        UI::BkMeeting* block = Block();
        ASSERT_NE(block, nullptr);
        const std::vector<UI::BkMeetingItem*> items = block->Items();
        ASSERT_LT(index, items.size());
        ASSERT_NE(items[index]->view, nullptr);
        TapAt(WindowFrame(items[index]->view));
    }
    // Types into the safety-distance row's edit (a tap opens it with its text selected) and presses Enter.
    void TypeDistance(const std::string& text)
    {
        TapView(static_cast<uiViewId>(MId::kDistanceRow + 2));
        ASSERT_TRUE(edit->TextInput(text)) << text;
        edit->KeyDown(uiVirtualKey::Return, 0);
        screen.Wait(20);
    }
    std::wstring DistanceField()
    {
        auto* field = dynamic_cast<uiEditView*>(View(static_cast<uiViewId>(MId::kDistanceRow + 2)));
        return field != nullptr ? field->text : L"<none>";
    }

    void Paint()
    {
        Image image;
        Canvas canvas;
        ASSERT_TRUE(image.Create(TestSupport::kScreenWidth, TestSupport::kScreenHeight));
        ASSERT_TRUE(canvas.BeginImage(image));
        canvas.BeginDraw();
        screen.host->Paint(&canvas);
        canvas.EndDraw();
    }
    // Polls the task manager until the switch's task has completed.
    void Settle() { tasks.Settle(); }
    // The switch tapped, the screen painted, the task manager polled.
    void TapSwitch()
    {
        TapView(MId::kSwitch);
        Paint();
        Settle();
    }

    std::wstring Toast()
    {
        screen.host->root.OnTimer();
        auto* toast = dynamic_cast<uiToast*>(screen.View(kToastId));
        return toast != nullptr && !toast->IsGone() ? toast->style.text : std::wstring();
    }
    // Lets the toast go.
    void ClearToast() { screen.Wait(4000); }
    std::string Stored(const char* key, bool* found) { return KeyValueTable::Settings().Get(key, found); }
    bool HasStored(const char* key)
    {
        bool found = false;
        KeyValueTable::Settings().Get(key, &found);
        return found;
    }

    MainScreen screen;
    MeetingRouteStore routes;
    MeetingViewLink link;
    TestSupport::MeetingTaskQueue tasks;
    std::vector<std::tuple<int32_t, double, double>> shownTips;
    std::unique_ptr<uiEditWindow> edit;
};

// --- pure helpers ---

TEST(MeetingBlockTextTest, SafeSpeedTextFollowsTheKindsRowByRow)
{
    const double kn100 = 100.0 * kMeetingKnot;
    const struct {
        int lower;
        double lowerKnots;
        int upper;
        double upperSpeed;  // metres per second
        std::wstring text;
    } cases[] = {
        {0, 0.0, 0, 0.0, L"-.-"},
        {0, 0.0, 1, 0.0, L"不限制"},
        {0, 0.0, 2, 12.0 * kMeetingKnot, L">12.0kn"},
        {0, 0.0, 2, kn100, L">100.0kn"},
        {0, 0.0, 2, 100.5 * kMeetingKnot, L"-.-"},
        {1, 0.0, 0, 0.0, L"不限制"},
        {1, 0.0, 1, 0.0, L"不限制"},
        {1, 0.0, 2, 12.0 * kMeetingKnot, L"不限制"},
        {2, 6.0, 0, 0.0, L"<6.0kn"},
        {2, 6.0, 1, 0.0, L"不限制"},
        {2, 6.0, 2, 14.5 * kMeetingKnot, L"<6.0kn,>14.5kn"},
        {2, 6.0, 2, kn100, L"<6.0kn"},
        {2, 6.0, 2, 99.9 * kMeetingKnot, L"<6.0kn,>99.9kn"},
        // A lower speed reads 999.9 at most, one that is infinite too.
        {2, 999.94, 0, 0.0, L"<999.9kn"},
        {2, 1000.0, 0, 0.0, L"<999.9kn"},
        {2, std::numeric_limits<double>::infinity(), 2, 12.0 * kMeetingKnot, L"<999.9kn,>12.0kn"},
        {0, 0.0, 3, 0.0, L""},
        {3, 0.0, 0, 0.0, L""},
        {1, 0.0, 3, 0.0, L""},
    };
    for (const auto& c : cases) {
        ShipMeeting::ShipInfo entry;
        entry.slowLimit.code = static_cast<SpeedLimitCode>(c.lower);
        entry.slowLimit.value = c.lowerKnots * kMeetingKnot;
        entry.fastLimit.code = static_cast<SpeedLimitCode>(c.upper);
        entry.fastLimit.value = c.upperSpeed;
        EXPECT_EQ(MeetingSafeSpeedText(entry), c.text) << c.lower << "/" << c.upper << " " << c.upperSpeed;
    }
}

TEST(MeetingBlockTextTest, SafetyDistanceInputTurningPointAndTrialStart)
{
    const struct {
        std::wstring text;
        bool accepted;
        double value;
    } inputs[] = {
        {L"3", true, 3.0},    {L"0", true, 0.0},      {L"10", true, 10.0},    {L"2.5", true, 2.5},
        {L"1e1", true, 10.0}, {L"", false, 0.0},      {L"abc", false, 0.0},   {L"-1", false, 0.0},
        {L"12", false, 0.0},  {L"10.01", false, 0.0}, {L"1e999", false, 0.0}, {L"3nm", false, 0.0},
    };
    for (const auto& c : inputs) {
        const SafetyDistanceInput input = ParseSafetyDistance(c.text);
        EXPECT_EQ(input.accepted, c.accepted) << WideToUtf8(c.text);
        if (c.accepted) {
            EXPECT_DOUBLE_EQ(input.value, c.value) << WideToUtf8(c.text);
        }
    }
    EXPECT_EQ(MeetingDistanceText(0.5), L"0.5");
    EXPECT_EQ(MeetingDistanceText(3.0), L"3.0");

    const std::vector<std::string> six{"0.1", "2.0", "10min", "WP2", "8.0", "12:00"};
    EXPECT_EQ(MeetingTurningPointText(six, true), L"WP2");
    EXPECT_EQ(MeetingTurningPointText(six, false), L"---");
    EXPECT_EQ(MeetingTurningPointText({"0.1", "2.0", "10min", "-1", "8.0", "12:00"}, true), L"---");
    EXPECT_EQ(MeetingTurningPointText({"a", "b", "c", "WP2", "e"}, true), L"---");
    EXPECT_EQ(MeetingTurningPointText({}, true), L"---");

    EXPECT_FLOAT_EQ(MeetingTrialStartSpeed(15433), 25.0f);  // 30 knots
    EXPECT_NEAR(MeetingTrialStartSpeed(5144), 9.9996f, 1e-3f);
    EXPECT_FLOAT_EQ(MeetingTrialStartSpeed(0), 0.0f);
    EXPECT_FLOAT_EQ(MeetingTrialStartSpeed(-10), 0.0f);
}

// The own speed row: a speed only while the own ship has readings and her speed is available. The status is that of
// GetOwnShipStatus: fix age (-1 for none), longitude, latitude, SOG (mm/s), COG, heading, ROT, source nibble.
TEST(MeetingBlockTextTest, TheOwnSpeedRowShowsASpeedOnlyWhileTheOwnShipHasOne)
{
    struct Case {
        const char* what;
        std::vector<int32_t> status;
        const wchar_t* text;
    };
    // 5144 mm/s = 5.144 * 3600 / 1852 kn = 9.9991 kn; 1029 mm/s = 2.0002 kn.
    const Case cases[] = {
        {"no status", {}, L"---"},
        {"never a fix nor a source (the record's zero speed)", {-1, 0, 0, 0, 36000, 511, 0, 0}, L"---"},
        {"a GPS fix at 10 kn", {2, 122000000, 31000000, 5144, 9000, 511, 0, 2}, L"10.0"},
        {"a GPS fix at rest", {2, 122000000, 31000000, 0, 36000, 511, 0, 2}, L"0.0"},
        {"own AIS at 2 kn without a position", {-1, 181000000, 91000000, 1029, 9000, 90, 0, 1}, L"2.0"},
        {"own AIS with its speed not available", {4, 122000000, 31000000, 52577, 9000, 90, 0, 1}, L"---"},
        {"a speed above AIS's not available", {4, 122000000, 31000000, 60000, 9000, 90, 0, 1}, L"---"},
        {"a short status", {2, 122000000, 31000000}, L"---"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeetingOwnSpeedText(c.status), c.text) << c.what;
        const bool known = std::wstring(c.text) != L"---";
        EXPECT_EQ(MeetingOwnSpeedKnown(c.status), known) << c.what;
    }
}

TEST(MeetingBlockTextTest, OnlyLegsBeforeTheLastWaypointAreTested)
{
    RouteSnapshot route = MeetingEastRoute();
    EXPECT_TRUE(MeetingRouteUsable(route));
    route.waypoints.back().legLength = 5.0;  // the last waypoint's leg is never looked at
    EXPECT_TRUE(MeetingRouteUsable(route));
    route.waypoints[1].legLength = 100.0;
    EXPECT_FALSE(MeetingRouteUsable(route));
    route.waypoints[1].legLength = std::nextafter(100.0, 200.0);
    EXPECT_TRUE(MeetingRouteUsable(route));
    route.waypoints.resize(1);
    EXPECT_FALSE(MeetingRouteUsable(route));
    EXPECT_FALSE(MeetingRouteUsable(RouteSnapshot{}));
}

// --- the block on the screen ---

TEST(MeetingBlockTest, MeetingEmptiesTheToolShelfAndBuildsTheBody)
{
    MeetingScreen t;
    t.screen.Tap(MainViewId::kShipSearchButton);
    ASSERT_EQ(MainScreen::Kinds(t.ToolShelf()), std::vector<int>{1});
    const int destroyedBefore = TestSupport::StandInBlock::destroyed;
    UI::BkMeeting* block = t.Open();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(TestSupport::StandInBlock::destroyed, destroyedBefore + 1);
    EXPECT_EQ(MainScreen::Kinds(t.ToolShelf()), std::vector<int>{15});
    EXPECT_FLOAT_EQ(block->Height(), t.ToolShelf()->frame.Height());
    EXPECT_FLOAT_EQ(block->Width(), t.ToolShelf()->frame.Width());

    for (uiViewId id : {UI::FormTitle::kDefaultId, MId::kSwitch, MId::kSwitchCaption, MId::kSpeedRow,
                        MId::kTurningPointRow, MId::kDistanceRow, MId::kTrialSwitch, MId::kTrialCaption, MId::kSlider,
                        MId::kNextButton, MId::kResetButton, MId::kListHeader, MId::kList}) {
        EXPECT_NE(t.View(id), nullptr) << id;
    }
    ASSERT_NE(block->meetingSwitch, nullptr);
    EXPECT_FALSE(block->meetingSwitch->on);
    EXPECT_FALSE(block->trialSwitch->on);
    EXPECT_FALSE(block->trialSwitch->enabled);
    EXPECT_FALSE(block->slider->enabled);
    EXPECT_FLOAT_EQ(block->slider->minimum, 0.0f);
    EXPECT_FLOAT_EQ(block->slider->maximum, 25.0f);
    EXPECT_FALSE(block->nextButton->enabled);
    EXPECT_FALSE(block->resetButton->enabled);
    EXPECT_EQ(block->turningPointRow->valueText, L"---");
    EXPECT_EQ(block->distanceRow->ValueEdit()->text, L"0.5");
    EXPECT_FALSE(block->distanceRow->ValueEdit()->enabled);
    EXPECT_EQ(block->distanceRow->unitText, L"nm");
    // No own fix yet: her speed is not known, and "---" stands without its unit.
    EXPECT_EQ(block->speedRow->valueText, L"---");
    EXPECT_EQ(block->speedRow->unitText, L"");
    // The list shelf runs from below the header to the block's bottom.
    EXPECT_FLOAT_EQ(t.View(MId::kList)->frame.bottom, block->pack.rootGroup.frame.bottom);
    EXPECT_GT(t.View(MId::kList)->frame.top, t.View(MId::kListHeader)->frame.bottom);

    // The speed row follows the own speed at every paint.
    t.SetOwnSpeed(5144);
    t.Paint();
    EXPECT_EQ(block->speedRow->valueText, L"10.0");
    EXPECT_EQ(block->speedRow->unitText, L"kn");
    // AIS's "not available" is no speed.
    t.SetOwnSpeed(kSogLimit);
    t.Paint();
    EXPECT_EQ(block->speedRow->valueText, L"---");
    EXPECT_EQ(block->speedRow->unitText, L"");

    // The close control: the callback anchors the playback form again, the block goes.
    t.TapView(UI::FormTitle::kCloseButtonId);
    EXPECT_TRUE(t.ToolShelf()->Model().blocks.empty());
}

TEST(MeetingBlockThreadsTest, TheSwitchsWorkRunsAtTheNextPollAfterThePaint)
{
    MeetingScreen t;
    UI::BkMeeting* block = t.OpenOnEastRoute();
    ASSERT_NE(block, nullptr);
    t.TapView(MId::kSwitch);
    // Flipped at once; nothing applied yet.
    EXPECT_TRUE(block->meetingSwitch->on);
    EXPECT_FALSE(MeetingEnabled().load());
    EXPECT_FALSE(MeetingState::Instance().ThreadRunning());
    t.Paint();
    EXPECT_TRUE(block->meetingSwitch->on);
    EXPECT_FALSE(MeetingEnabled().load());
    t.Settle();
    EXPECT_TRUE(MeetingEnabled().load());
    EXPECT_TRUE(MeetingState::Instance().ThreadRunning());
    bool found = false;
    EXPECT_EQ(t.Stored(SettingsKey::MeetingPoint, &found), "1");
    EXPECT_EQ(t.Stored(SettingsKey::MeetingRad, &found), "0.5");
    EXPECT_TRUE(block->trialSwitch->enabled);
    EXPECT_TRUE(block->nextButton->enabled);
    EXPECT_TRUE(block->distanceRow->ValueEdit()->enabled);
}

TEST(MeetingBlockThreadsTest, ARouteWithALegOf100MetresOrLessOrNoRouteIsRefused)
{
    const struct {
        const char* what;
        int waypoints;    // 0: no active route
        double firstLeg;  // metres, set on the first waypoint
        bool accepted;
    } cases[] = {
        {"no route", 0, 0.0, false},
        {"one waypoint", 1, 0.0, false},
        {"first leg exactly 100 m", 2, 100.0, false},
        {"first leg just above 100 m", 2, std::nextafter(100.0, 200.0), true},
        {"a short inner leg", 3, 90.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MeetingScreen t;
        if (c.waypoints > 0) {
            RouteSnapshot route = TestSupport::RouteFromLegs("short", 31.0, 122.0, {{90.0, 500.0}, {90.0, 500.0}});
            route.waypoints.resize(static_cast<size_t>(c.waypoints));
            if (c.waypoints >= 2) {
                route.waypoints[0].legLength = c.firstLeg;
            }
            if (c.waypoints == 3) {
                route.waypoints[0].legLength = 500.0;
                route.waypoints[1].legLength = c.firstLeg;
            }
            t.routes.Set(route);
        }
        UI::BkMeeting* block = t.Open();
        ASSERT_NE(block, nullptr);
        t.TapSwitch();
        EXPECT_EQ(block->meetingSwitch->on, c.accepted);
        EXPECT_EQ(MeetingEnabled().load(), c.accepted);
        EXPECT_EQ(MeetingState::Instance().ThreadRunning(), c.accepted);
        EXPECT_EQ(t.HasStored(SettingsKey::MeetingPoint), c.accepted);
        EXPECT_EQ(t.HasStored(SettingsKey::MeetingRad), c.accepted);
        EXPECT_EQ(t.Toast(), c.accepted ? L"" : L"没有本船航线");
        StopMeetingThread();
    }
}

TEST(MeetingBlockThreadsTest, SwitchingOffWithTheTrialOnEndsTheTrial)
{
    MeetingScreen t;
    t.routes.Set(MeetingEastRoute());
    t.PlaceOwn(1000.0, 15433);  // 30 knots
    UI::BkMeeting* block = t.Open();
    ASSERT_NE(block, nullptr);
    t.TapSwitch();
    ASSERT_TRUE(MeetingEnabled().load());

    t.TapView(MId::kTrialSwitch);
    EXPECT_TRUE(block->trialSwitch->on);
    EXPECT_TRUE(TrialManoeuvre().load());
    EXPECT_TRUE(block->slider->enabled);
    EXPECT_FLOAT_EQ(block->slider->value, 25.0f);
    EXPECT_EQ(TrialSpeed().load(), 0.0);

    // The slider dragged from its thumb towards its start.
    const RectF track = MeetingScreen::WindowFrame(block->slider);
    const float y = (track.top + track.bottom) / 2.0f;
    const float thumbX = block->slider->hostPack->originX + block->slider->trackEnd;
    const float towards =
        block->slider->hostPack->originX + (block->slider->trackStart + block->slider->trackEnd) / 2.0f;
    t.screen.MoveTo(thumbX, y);
    t.screen.Press(thumbX, y);
    t.screen.Wait(20);
    for (int step = 1; step <= 10; ++step) {
        t.screen.MoveTo(thumbX + (towards - thumbX) * static_cast<float>(step) / 10.0f, y);
        t.screen.Wait(20);
    }
    t.screen.Release(towards, y);
    t.screen.Wait(500);
    EXPECT_GT(TrialSpeed().load(), 5.0);
    EXPECT_LT(TrialSpeed().load(), 20.0);
    EXPECT_DOUBLE_EQ(TrialSpeed().load(), static_cast<double>(block->slider->value));

    t.TapSwitch();
    EXPECT_FALSE(block->meetingSwitch->on);
    EXPECT_FALSE(MeetingEnabled().load());
    EXPECT_FALSE(MeetingState::Instance().ThreadRunning());
    EXPECT_FALSE(block->trialSwitch->on);
    EXPECT_FALSE(block->trialSwitch->enabled);
    EXPECT_FALSE(TrialManoeuvre().load());
    EXPECT_EQ(TrialSpeed().load(), 0.0);
    EXPECT_FALSE(block->slider->enabled);
    EXPECT_FLOAT_EQ(block->slider->value, 0.0f);
    EXPECT_FALSE(block->distanceRow->ValueEdit()->enabled);
    EXPECT_EQ(block->turningPointRow->valueText, L"---");
    bool found = false;
    EXPECT_EQ(t.Stored(SettingsKey::MeetingPoint, &found), "0");
}

TEST(MeetingBlockThreadsTest, ATypedSafetyDistanceOutOfRangeShowsTheValueInForceAndIsNotStored)
{
    MeetingScreen t;
    UI::BkMeeting* block = t.OpenOnEastRoute();
    ASSERT_NE(block, nullptr);
    t.TapSwitch();
    ASSERT_TRUE(MeetingEnabled().load());
    KeyValueTable::Settings().Remove(SettingsKey::MeetingRad);

    for (const char* typed : {"abc", "-1", "12"}) {
        SCOPED_TRACE(typed);
        t.TypeDistance(typed);
        EXPECT_EQ(t.DistanceField(), L"0.5");
        EXPECT_EQ(MeetingSafetyDistance().load(), 0.5);
        EXPECT_EQ(t.Toast(), L"范围是[0，10]nm");
        EXPECT_FALSE(t.HasStored(SettingsKey::MeetingRad));
        t.ClearToast();
    }
    t.TypeDistance("3");
    EXPECT_EQ(MeetingSafetyDistance().load(), 3.0);
    bool found = false;
    EXPECT_EQ(t.Stored(SettingsKey::MeetingRad, &found), "3");
    EXPECT_EQ(t.Toast(), L"");
    // Later refusals show the new value in force.
    t.TypeDistance("12");
    EXPECT_EQ(t.DistanceField(), L"3.0");
    EXPECT_EQ(MeetingSafetyDistance().load(), 3.0);
    EXPECT_EQ(t.Stored(SettingsKey::MeetingRad, &found), "3");
}

TEST(MeetingBlockThreadsTest, TheTurningPointButtonsStepAndReset)
{
    MeetingScreen t;
    UI::BkMeeting* block = t.OpenOnEastRoute();
    ASSERT_NE(block, nullptr);
    t.TapSwitch();
    ASSERT_TRUE(MeetingEnabled().load());
    ASSERT_TRUE(MeetingState::Instance().WaitForCycles(MeetingState::Instance().CompletedCycles() + 1,
                                                       std::chrono::seconds(10)));
    ASSERT_EQ(MeetingState::Instance().OwnPlace().valid, 1);
    const int32_t current = MeetingState::Instance().OwnPlace().position.index;
    ASSERT_LE(current, 1);

    t.TapView(MId::kNextButton);
    EXPECT_EQ(MeetingState::Instance().OwnPlace().selection, current + 1);
    EXPECT_TRUE(block->resetButton->enabled);
    EXPECT_EQ(block->resetButton->background.Word(), 0xE8774950u);
    t.TapView(MId::kNextButton);
    EXPECT_EQ(MeetingState::Instance().OwnPlace().selection, current + 2);
    EXPECT_EQ(t.Toast(), L"");
    // At the last waypoint the next one is refused and the selection stays.
    ASSERT_TRUE(SelectMeeting(3));
    t.TapView(MId::kNextButton);
    EXPECT_EQ(MeetingState::Instance().OwnPlace().selection, 3);
    EXPECT_EQ(t.Toast(), L"切换转向点失败");

    t.TapView(MId::kResetButton);
    EXPECT_EQ(MeetingState::Instance().OwnPlace().selection, -1);
    EXPECT_FALSE(block->resetButton->enabled);
    EXPECT_EQ(block->resetButton->background.Word(), 0xFF808080u);
    // Disabled: a further tap does nothing.
    SelectMeeting(current + 1);
    t.TapView(MId::kResetButton);
    EXPECT_EQ(MeetingState::Instance().OwnPlace().selection, current + 1);
}

TEST(MeetingBlockTest, TheListUpdatesInPlaceByMmsiAppendsAndDestroysAndReloadsOnlyThen)
{
    MeetingScreen t;
    MeetingSummary summary;
    summary.valid = 1;
    summary.items = {MeetingShipEntry(1, 1, 0), MeetingShipEntry(2, 0, 0), MeetingShipEntry(3, 0, 1)};
    UI::BkMeeting::SetSummarySource([&summary](MeetingSummary& out) { out = summary; });
    MeetingEnabled().store(true);
    UI::BkMeeting* block = t.Open();
    ASSERT_NE(block, nullptr);
    auto mmsis = [block] {
        std::vector<uint32_t> out;
        for (const UI::BkMeetingItem* item : block->Items()) {
            out.push_back(item->entry.mmsi);
        }
        return out;
    };
    EXPECT_EQ(mmsis(), (std::vector<uint32_t>{1, 3}));
    std::vector<UI::BkMeetingItem*> before = block->Items();
    uint32_t reloads = block->listReloads;

    // Flags and values change: updated in place, no reload.
    summary.items = {MeetingShipEntry(3, 1, 1), MeetingShipEntry(1, 1, 0), MeetingShipEntry(2, 0, 0)};
    summary.items[1].length = 250.0;
    block->RefreshList();
    EXPECT_EQ(block->Items(), before);
    EXPECT_EQ(block->listReloads, reloads);
    EXPECT_EQ(block->Items()[0]->entry.length, 250.0);
    EXPECT_EQ(block->Items()[1]->entry.meetFound, 1);

    // Ship 1 loses both flags but stays in the summary: its item stays, showing her entry as it is now.
    summary.items = {MeetingShipEntry(1, 0, 0), MeetingShipEntry(3, 1, 1)};
    summary.items[0].length = 999.0;
    block->RefreshList();
    EXPECT_EQ(block->Items(), before);
    EXPECT_EQ(block->Items()[0]->entry.length, 999.0);
    EXPECT_EQ(block->Items()[0]->entry.meetFound, 0);
    EXPECT_EQ(block->listReloads, reloads);

    // Ship 4 is new: appended after the others, one reload.
    summary.items = {MeetingShipEntry(4, 1, 0), MeetingShipEntry(1, 0, 0), MeetingShipEntry(3, 1, 1)};
    block->RefreshList();
    EXPECT_EQ(mmsis(), (std::vector<uint32_t>{1, 3, 4}));
    EXPECT_EQ(block->Items()[0], before[0]);
    EXPECT_EQ(block->Items()[1], before[1]);
    EXPECT_EQ(block->listReloads, reloads + 1);
    reloads = block->listReloads;

    // Ship 1 leaves the summary: its item goes, one reload.
    summary.items = {MeetingShipEntry(4, 1, 0), MeetingShipEntry(3, 1, 1)};
    block->RefreshList();
    EXPECT_EQ(mmsis(), (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(block->listReloads, reloads + 1);

    // A summary that is not valid empties the list.
    summary.valid = 0;
    block->RefreshList();
    EXPECT_TRUE(block->Items().empty());
}

TEST(MeetingBlockTest, ThePaintRefreshesTheListAtMostEvery2000Milliseconds)
{
    MeetingScreen t;
    MeetingSummary summary;
    summary.valid = 1;
    summary.items = {MeetingShipEntry(1, 1, 0)};
    UI::BkMeeting::SetSummarySource([&summary](MeetingSummary& out) { out = summary; });
    MeetingEnabled().store(true);
    UI::BkMeeting* block = t.Open();
    ASSERT_NE(block, nullptr);
    t.Paint();  // the first paint refreshes (the stamp was 0)
    ASSERT_EQ(block->Items().size(), 1u);
    summary.items.push_back(MeetingShipEntry(2, 1, 0));
    t.screen.clock.AdvanceMilliseconds(2000);
    t.Paint();
    EXPECT_EQ(block->Items().size(), 1u);
    t.screen.clock.AdvanceMilliseconds(1);
    t.Paint();
    EXPECT_EQ(block->Items().size(), 2u);
    // Not while the analysis is off.
    MeetingEnabled().store(false);
    summary.items.clear();
    t.screen.clock.AdvanceMilliseconds(5000);
    t.Paint();
    EXPECT_EQ(block->Items().size(), 2u);
    // On again: a paint that finds both ships gone destroys their rows before the list draws.
    MeetingEnabled().store(true);
    t.Paint();
    EXPECT_TRUE(block->Items().empty());
    t.Paint();
}

// Where ships leave the target table together (the table handed over where playback is entered, begun anew or left;
// the ships of a replayed day that the next listed day left behind), the meeting analysis has let them go, and the
// next paint shows the list as the summary has it then, not up to 2 s later.
TEST(MeetingBlockTest, ThePaintAfterShipsLeftTheTableTogetherRefreshesTheListAtOnce)
{
    const struct {
        const char* what;
        void (*step)();
    } cases[] = {
        {"the table handed over", [] { TargetTable::Instance().ClearFor(StoreOwner::Live()); }},
        {"a ship left behind by the clock swept",
         [] {
             TargetTable& table = TargetTable::Instance();
             std::lock_guard lock(table.Mutex());
             table.FindOrAdd(1)->time = 1;
             ASSERT_EQ(table.SweepStale(ProgramNowSeconds(), 1200), std::vector<uint32_t>{1});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MeetingScreen t;
        MeetingSummary summary;
        summary.valid = 1;
        summary.items = {MeetingShipEntry(1, 1, 0), MeetingShipEntry(2, 1, 0)};
        UI::BkMeeting::SetSummarySource([&summary](MeetingSummary& out) { out = summary; });
        MeetingEnabled().store(true);
        UI::BkMeeting* block = t.Open();
        ASSERT_NE(block, nullptr);
        t.Paint();
        ASSERT_EQ(block->Items().size(), 2u);
        // The summary without ship 1, as the analysis publishes it once she has gone: within 2 s of the last refresh
        // a paint alone keeps the list.
        summary.items = {MeetingShipEntry(2, 1, 0)};
        t.screen.clock.AdvanceMilliseconds(100);
        t.Paint();
        ASSERT_EQ(block->Items().size(), 2u);

        c.step();
        t.Paint();
        // Checked without ending the test, so that every case is tried whatever an earlier one found.
        std::vector<uint32_t> listed;
        for (const UI::BkMeetingItem* item : block->Items()) {
            listed.push_back(item->entry.mmsi);
        }
        EXPECT_EQ(listed, std::vector<uint32_t>{2});
    }
}

TEST(MeetingBlockTest, TappingARowPicksTheShipCentresAndShowsHerTips)
{
    MeetingScreen t;
    t.routes.Set(MeetingEastRoute());
    t.AddTarget(3, 2000.0, 5000, 0, "CROSSER");
    t.AddTarget(1, 4000.0, 5000, 27000, "MEETER");
    const std::shared_ptr<MeetingLayer> layer = MeetingLayer::Create();
    MeetingSummary summary;
    summary.valid = 1;
    summary.items = {MeetingShipEntry(3, 1, 0, MeetingKind::JoiningSideClear),
                     MeetingShipEntry(1, 1, 1, MeetingKind::OppositeDirection),
                     MeetingShipEntry(7, 0, 1, MeetingKind::JoiningSideSet),
                     MeetingShipEntry(8, 1, 0, MeetingKind::SameDirection)};
    UI::BkMeeting::SetSummarySource([&summary](MeetingSummary& out) { out = summary; });
    MeetingEnabled().store(true);
    UI::BkMeeting* block = t.Open();
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->Items().size(), 4u);
    MainFollowState().FollowingOwnShip = true;

    double x3 = 0.0;
    double y3 = 0.0;
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        x3 = table.Find(3)->x;
        y3 = table.Find(3)->y;
    }
    int32_t sx = 0;
    int32_t sy = 0;
    t.link.transform.WorldToScreen(x3, y3, sx, sy);

    // A crossing ship: centred on the ship, her tips at her screen point.
    t.TapRow(0);
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        EXPECT_EQ(table.pickedMmsi, 3u);
    }
    EXPECT_EQ(layer->PickedMmsi(), 3);
    ASSERT_EQ(t.link.centres.size(), 1u);
    EXPECT_EQ(t.link.centres[0], std::make_pair(x3, y3));
    EXPECT_EQ(t.link.redraws, 1);
    ASSERT_EQ(t.shownTips.size(), 1u);
    EXPECT_EQ(t.shownTips[0], std::make_tuple(int32_t{3}, double(sx), double(sy)));
    EXPECT_FALSE(MainFollowState().FollowingOwnShip);

    // A ship that meets: centred on the meeting point.
    t.TapRow(1);
    ASSERT_EQ(t.link.centres.size(), 2u);
    EXPECT_EQ(t.link.centres[1], std::make_pair(summary.items[1].meetX, summary.items[1].meetY));
    EXPECT_EQ(layer->PickedMmsi(), 1);
    EXPECT_EQ(t.shownTips.size(), 2u);

    // A crossing ship the table lacks: picked and redrawn, but no centring and no popup.
    t.TapRow(2);
    EXPECT_EQ(layer->PickedMmsi(), 7);
    EXPECT_EQ(t.link.centres.size(), 2u);
    EXPECT_EQ(t.shownTips.size(), 2u);
    EXPECT_EQ(t.link.redraws, 3);
    // A meeting ship the table lacks: centred on the meeting point, no popup.
    t.TapRow(3);
    EXPECT_EQ(t.link.centres.size(), 3u);
    EXPECT_EQ(t.shownTips.size(), 2u);
}

TEST(MeetingBlockThreadsTest, ClosingLeavesTheAnalysisRunningAndReopeningShowsItFilled)
{
    MeetingScreen t;
    t.routes.Set(MeetingEastRoute());
    t.PlaceOwn(1000.0, 4000);
    t.AddTarget(11, 200.0, 6000, 9000, "OVERTAKER");
    const std::shared_ptr<MeetingLayer> layer = MeetingLayer::Create();
    UI::BkMeeting* block = t.Open();
    ASSERT_NE(block, nullptr);
    t.TapSwitch();
    ASSERT_TRUE(MeetingEnabled().load());
    t.TapView(MId::kTrialSwitch);
    ASSERT_TRUE(TrialManoeuvre().load());
    layer->SetPickedMmsi(11);

    t.TapView(UI::FormTitle::kCloseButtonId);
    EXPECT_EQ(t.Block(), nullptr);
    EXPECT_TRUE(MeetingEnabled().load());
    EXPECT_TRUE(MeetingState::Instance().ThreadRunning());
    EXPECT_FALSE(TrialManoeuvre().load());
    EXPECT_EQ(TrialSpeed().load(), 0.0);
    EXPECT_EQ(MeetingLayer::Current(), layer);
    EXPECT_EQ(layer->PickedMmsi(), 11);

    ASSERT_TRUE(MeetingState::Instance().WaitForCycles(MeetingState::Instance().CompletedCycles() + 2,
                                                       std::chrono::seconds(10)));
    MeetingSummary summary;
    GetMeetingSummary(summary);
    ASSERT_EQ(summary.valid, 1);
    size_t flagged = 0;
    for (const ShipMeeting::ShipInfo& entry : summary.items) {
        flagged += entry.meetFound != 0 || entry.conflict != 0 ? 1u : 0u;
    }
    ASSERT_GE(flagged, 1u);

    block = t.Open();
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->meetingSwitch->on);
    EXPECT_FALSE(block->trialSwitch->on);
    EXPECT_TRUE(block->trialSwitch->enabled);
    ASSERT_FALSE(block->Items().empty());
    EXPECT_EQ(block->Items()[0]->entry.mmsi, 11u);
    EXPECT_EQ(block->Items()[0]->entry.name, "OVERTAKER");
}

// The window point of a recorded canvas point.
std::pair<float, float> MeetingWindowPoint(const CanvasRecord& record, float x, float y)
{
    const Matrix2x3& m = record.transform;
    return {m.a * x + m.b * y + m.c, m.d * x + m.e * y + m.f};
}

TEST(MeetingBlockTest, EachRowDrawsItsEncounterGlyphAndStateDisc)
{
    MeetingScreen t;
    MeetingEnabled().store(true);
    // Every row's ship stays in the summary, so the paint's refresh keeps the grey one too.
    MeetingSummary summary;
    summary.valid = 1;
    UI::BkMeeting::SetSummarySource([&summary](MeetingSummary& out) {
        out = summary;
        out.items.clear();
    });
    UI::BkMeeting* block = t.Open();
    ASSERT_NE(block, nullptr);
    const struct {
        MeetingKind kind;
        uint8_t meets;
        uint8_t alarm;
        uint32_t disc;  // day palette
    } rows[] = {
        {MeetingKind::SameDirection, 1, 1, 0xC80000FFu},
        {MeetingKind::OppositeDirection, 1, 0, 0xFF008000u},
        {MeetingKind::JoiningSideClear, 0, 0, 0xFF808080u},
        {MeetingKind::JoiningSideSet, 0, 1, 0xC80000FFu},
    };
    uint32_t mmsi = 1;
    for (const auto& row : rows) {
        block->AddItem(MeetingShipEntry(mmsi, row.meets, row.alarm, row.kind));
        summary.items.push_back(MeetingShipEntry(mmsi, row.meets, row.alarm, row.kind));
        ++mmsi;
    }
    UI::BkMeeting::SetSummarySource([&summary](MeetingSummary& out) { out = summary; });
    block->list->ReloadData();
    t.screen.host->root.Layout();
    const std::vector<UI::BkMeetingItem*> items = block->Items();
    ASSERT_EQ(items.size(), 4u);

    RecordingCanvas rc(TestSupport::kScreenWidth, TestSupport::kScreenHeight);
    t.screen.host->Paint(&rc.Canvas());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        const RectF icon = MeetingScreen::WindowFrame(items[i]->pack.FindView(MId::kItemIcon));
        auto inside = [&icon](const std::pair<float, float>& p) {
            return p.first >= icon.left && p.first <= icon.right && p.second >= icon.top && p.second <= icon.bottom;
        };
        // Stems and chevrons of the two arrows, in drawing order, as window points.
        std::vector<std::vector<std::pair<float, float>>> own;
        std::vector<std::vector<std::pair<float, float>>> target;
        std::vector<uint32_t> discs;
        for (const CanvasRecord& record : rc.Log().Records()) {
            if (record.op == CanvasOp::Ellipse && record.coords.size() == 4) {
                if (inside(MeetingWindowPoint(record, record.coords[0], record.coords[1]))) {
                    discs.push_back(record.color.Word());
                }
                continue;
            }
            if (record.op != CanvasOp::Path) {
                continue;
            }
            std::vector<std::pair<float, float>> points;
            for (const PathElement& element : record.path.Elements()) {
                points.push_back(MeetingWindowPoint(record, element.v[0], element.v[1]));
            }
            if (points.empty() || !inside(points.front())) {
                continue;
            }
            if (record.strokeColor.Word() == MeetingColour::kOwnArrow) {
                own.push_back(points);
            } else if (record.strokeColor.Word() == MeetingColour::kTargetArrow) {
                target.push_back(points);
            }
        }
        EXPECT_EQ(discs, std::vector<uint32_t>{rows[i].disc});
        // The own arrow points up: its chevron's tip is the stem's upper end.
        ASSERT_EQ(own.size(), 2u);
        ASSERT_EQ(own[0].size(), 2u);
        ASSERT_EQ(own[1].size(), 3u);
        EXPECT_LT(own[0][1].second, own[0][0].second);
        EXPECT_NEAR(own[1][1].first, own[0][1].first, 1.0f);
        EXPECT_NEAR(own[1][1].second, own[0][1].second, 1.0f);
        ASSERT_EQ(target.size(), 2u);
        ASSERT_EQ(target[0].size(), 2u);
        ASSERT_EQ(target[1].size(), 3u);
        const auto tail = target[0][0];
        const auto tip = target[0][1];
        // The chevron sits on the tip, its arms behind it.
        EXPECT_NEAR(target[1][1].first, tip.first, 1.0f);
        EXPECT_NEAR(target[1][1].second, tip.second, 1.0f);
        const float ownX = own[0][0].first;
        switch (rows[i].kind) {
        case MeetingKind::SameDirection:
            EXPECT_LT(tip.second, tail.second);
            EXPECT_GT(target[1][0].second, tip.second);
            EXPECT_GT(tip.first, ownX);
            break;
        case MeetingKind::OppositeDirection:
            EXPECT_GT(tip.second, tail.second);
            EXPECT_LT(target[1][0].second, tip.second);
            EXPECT_GT(tip.first, ownX);
            break;
        case MeetingKind::JoiningSideClear:
            EXPECT_GT(tip.first, tail.first);
            EXPECT_LT(target[1][0].first, tip.first);
            EXPECT_NEAR(ownX, (tip.first + tail.first) / 2.0f, 1.0f);
            break;
        default:
            EXPECT_LT(tip.first, tail.first);
            EXPECT_GT(target[1][0].first, tip.first);
            EXPECT_NEAR(ownX, (tip.first + tail.first) / 2.0f, 1.0f);
            break;
        }
    }
}

// A ship's size on her row: each dimension her static report has not given (0, as for every ship before it comes)
// reads "---", never "0.0".
TEST(MeetingBlockTest, EachRowShowsTheSizeItHasAndDashesForTheRest)
{
    MeetingScreen t;
    MeetingEnabled().store(true);
    MeetingSummary summary;
    summary.valid = 1;
    const struct {
        double length;
        double beam;
        const wchar_t* size;
    } rows[] = {
        {120.0, 0.0, L"120.0 x ---"},
        {0.0, 0.0, L"--- x ---"},
        {0.0, 20.0, L"--- x 20.0"},
        {180.5, 30.2, L"180.5 x 30.2"},
    };
    uint32_t mmsi = 1;
    for (const auto& row : rows) {
        ShipMeeting::ShipInfo entry = MeetingShipEntry(mmsi++, 1, 0);
        entry.length = row.length;
        entry.beam = row.beam;
        summary.items.push_back(entry);
    }
    UI::BkMeeting::SetSummarySource([&summary](MeetingSummary& out) { out = summary; });
    UI::BkMeeting* block = t.Open();
    ASSERT_NE(block, nullptr);
    const std::vector<UI::BkMeetingItem*> items = block->Items();
    ASSERT_EQ(items.size(), std::size(rows));
    t.screen.host->root.Layout();

    RecordingCanvas rc(TestSupport::kScreenWidth, TestSupport::kScreenHeight);
    t.screen.host->Paint(&rc.Canvas());
    std::vector<std::wstring> sizes;
    for (const CanvasRecord& record : rc.Log().Records()) {
        if (record.op == CanvasOp::Text && record.text.starts_with(MeetingText::kShipSize)) {
            sizes.push_back(record.text.substr(MeetingText::kShipSize.size()));
        }
    }
    std::vector<std::wstring> expected;
    for (const auto& row : rows) {
        expected.emplace_back(row.size);
    }
    EXPECT_EQ(sizes, expected);
}

// The inked right edge (window pixels, exclusive) of a recorded text, drawn again at its window place on its own into
// an image wider than the window, where nothing clips it; NaN when it inks nothing.
float MeetingInkRight(const CanvasRecord& record)
{
    const auto at = MeetingWindowPoint(record, record.coords[0], record.coords[1]);
    OffscreenLayer layer(2 * TestSupport::kScreenWidth, TestSupport::kScreenHeight);
    Canvas& canvas = layer.Canvas();
    canvas.BeginDraw();
    canvas.Clear(Color(0u));
    canvas.SetFont(record.fontFamily, record.fontSize, record.italic, record.bold);
    canvas.SetTextColor(Color(0xFFFFFFFFu));
    canvas.DrawText(at.first, at.second, record.text);
    canvas.EndDraw();
    ImagePixelLock lock;
    RectI ink;
    if (!lock.Lock(layer.Image()) || !lock.FindContentBounds(Color(0u), ink)) {
        return std::nanf("");
    }
    return static_cast<float>(ink.right);
}

// A row's safe speeds and size at their longest stay inside the row. Both speeds are shown only while the upper one
// is below 100 knots, and the lower one is then below it (the ship leaves the zone after she enters it), so both
// read 100.0 at most; alone, a lower speed has no bound of its own (the distance to the zone over the time the ship
// needs to leave it, which may be a second) and from 999.95 knots on reads 999.9, a speed below it being safe as
// well. The longest size is that of the largest hull an AIS report gives (1022 m × 126 m). Each text is drawn again
// on its own where nothing clips it, and its ink ends inside the row's info area; the texts keep 0.35 of the area's
// height where they fit in it, and the two lines of a row keep one size.
TEST(MeetingBlockTest, TheSafeSpeedsAndTheSizeFitTheRowAtTheirLongest)
{
    MeetingScreen t;
    MeetingEnabled().store(true);
    MeetingSummary summary;
    summary.valid = 1;
    UI::BkMeeting::SetSummarySource([&summary](MeetingSummary& out) { out = summary; });
    UI::BkMeeting* block = t.Open();
    ASSERT_NE(block, nullptr);
    constexpr double kInfinite = std::numeric_limits<double>::infinity();
    const struct {
        int lower;
        double lowerKnots;
        int upper;
        double upperKnots;
        double length;
        double beam;
        std::wstring speeds;
        bool fullSize;  // the texts fit at 0.35 of the area's height
    } rows[] = {
        {1, 0.0, 1, 0.0, 180.5, 30.2, L"不限制", true},
        {2, 6.0, 0, 0.0, 120.0, 18.0, L"<6.0kn", true},
        {2, 14.8, 2, 27.3, 180.0, 30.0, L"<14.8kn,>27.3kn", false},
        {2, 14.7, 2, 27.0, 180.0, 30.0, L"<14.7kn,>27.0kn", false},
        {2, 99.96, 2, 99.97, 1022.0, 126.0, L"<100.0kn,>100.0kn", false},
        {2, 112.5, 2, 99.9, 1022.0, 126.0, L"<112.5kn,>99.9kn", false},
        {2, 999.94, 2, 99.9, 1022.0, 126.0, L"<999.9kn,>99.9kn", false},
        {2, 999.95, 0, 0.0, 1022.0, 126.0, L"<999.9kn", true},
        {2, 250000.0, 0, 0.0, 1022.0, 126.0, L"<999.9kn", true},
        {2, kInfinite, 0, 0.0, 1022.0, 126.0, L"<999.9kn", true},
        {0, 0.0, 2, 99.97, 1022.0, 126.0, L">100.0kn", true},
    };
    uint32_t mmsi = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(WideToUtf8(row.speeds) + " " + std::to_string(row.lowerKnots));
        ShipMeeting::ShipInfo entry = MeetingShipEntry(mmsi++, 1, 0);
        entry.slowLimit = {static_cast<SpeedLimitCode>(row.lower), row.lowerKnots * kMeetingKnot};
        entry.fastLimit = {static_cast<SpeedLimitCode>(row.upper), row.upperKnots * kMeetingKnot};
        entry.length = row.length;
        entry.beam = row.beam;
        summary.items = {entry};
        block->ClearList();
        block->AddItem(entry);
        block->list->ReloadData();
        t.screen.host->root.Layout();
        const std::vector<UI::BkMeetingItem*> items = block->Items();
        ASSERT_EQ(items.size(), 1u);
        const RectF info = MeetingScreen::WindowFrame(items[0]->pack.FindView(MId::kItemInfo));
        ASSERT_GT(info.Width(), 0.0f);

        RecordingCanvas rc(TestSupport::kScreenWidth, TestSupport::kScreenHeight);
        t.screen.host->Paint(&rc.Canvas());
        std::vector<CanvasRecord> texts;
        for (const CanvasRecord& record : rc.Log().Records()) {
            if (record.op == CanvasOp::Text &&
                (record.text.starts_with(MeetingText::kSafeSpeed) || record.text.starts_with(MeetingText::kShipSize))) {
                texts.push_back(record);
            }
        }
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].text, std::wstring(MeetingText::kSafeSpeed) + row.speeds);
        EXPECT_EQ(texts[1].text, std::wstring(MeetingText::kShipSize) + MeetingShipSizeText(entry));
        EXPECT_FLOAT_EQ(texts[0].fontSize, texts[1].fontSize);
        const float fullSize = 0.35f * info.Height();
        if (row.fullSize) {
            EXPECT_NEAR(texts[0].fontSize, fullSize, 0.01f);
        } else {
            EXPECT_LE(texts[0].fontSize, fullSize + 0.01f);
        }
        for (const CanvasRecord& text : texts) {
            SCOPED_TRACE(WideToUtf8(text.text));
            EXPECT_EQ(text.transform.a, 1.0f);
            EXPECT_EQ(text.transform.e, 1.0f);
            const float inkRight = MeetingInkRight(text);
            EXPECT_LE(inkRight, info.right)
                << "font " << text.fontSize << ", full " << fullSize << ", area " << info.left << " to " << info.right;
        }
    }
}

// What one painted row shows: the texts of the screen and where the target's arrow points on the row's glyph.
struct MeetingRowLook {
    std::vector<std::wstring> texts;
    std::wstring size;  // after "船舶尺寸："
    std::string arrow;  // "up", "down", "right", "left", or "none"
};

MeetingRowLook PaintedRow(MeetingScreen& t, UI::BkMeetingItem& item)
{
    t.screen.host->root.Layout();
    const RectF icon = MeetingScreen::WindowFrame(item.pack.FindView(MId::kItemIcon));
    RecordingCanvas rc(TestSupport::kScreenWidth, TestSupport::kScreenHeight);
    t.screen.host->Paint(&rc.Canvas());
    MeetingRowLook look;
    look.arrow = "none";
    bool stemFound = false;
    for (const CanvasRecord& record : rc.Log().Records()) {
        if (record.op == CanvasOp::Text) {
            look.texts.push_back(record.text);
            if (record.text.starts_with(MeetingText::kShipSize)) {
                look.size = record.text.substr(MeetingText::kShipSize.size());
            }
            continue;
        }
        // The target arrow's stem: its first stroke, from the tail to the tip.
        if (stemFound || record.op != CanvasOp::Path || record.strokeColor.Word() != MeetingColour::kTargetArrow ||
            record.path.Elements().size() != 2) {
            continue;
        }
        const auto& e = record.path.Elements();
        const auto tail = MeetingWindowPoint(record, e[0].v[0], e[0].v[1]);
        const auto tip = MeetingWindowPoint(record, e[1].v[0], e[1].v[1]);
        if (tail.first < icon.left || tail.first > icon.right || tail.second < icon.top || tail.second > icon.bottom) {
            continue;
        }
        stemFound = true;
        const float dx = tip.first - tail.first;
        const float dy = tip.second - tail.second;
        if (std::fabs(dx) > std::fabs(dy)) {
            look.arrow = dx > 0.0f ? "right" : "left";
        } else {
            look.arrow = dy < 0.0f ? "up" : "down";
        }
    }
    return look;
}

bool HasText(const MeetingRowLook& look, const std::wstring& text)
{
    return std::find(look.texts.begin(), look.texts.end(), text) != look.texts.end();
}

// A listed ship whose reports change while she stays in the summary: at the next refresh her row shows her name,
// size and encounter as they are now, whether or not she is still flagged; only leaving the summary removes it.
TEST(MeetingBlockTest, AListedShipsRowFollowsHerReportsWhileSheStaysInTheSummary)
{
    MeetingScreen t;
    MeetingEnabled().store(true);
    MeetingSummary summary;
    summary.valid = 1;
    ShipMeeting::ShipInfo before = MeetingShipEntry(7, 1, 0, MeetingKind::OppositeDirection);
    before.name = "HEAD ON";
    before.length = 180.5;
    before.beam = 30.2;
    summary.items = {before};
    UI::BkMeeting::SetSummarySource([&summary](MeetingSummary& out) { out = summary; });
    UI::BkMeeting* block = t.Open();
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->Items().size(), 1u);
    const MeetingRowLook first = PaintedRow(t, *block->Items()[0]);
    EXPECT_TRUE(HasText(first, L"HEAD ON"));
    EXPECT_EQ(first.size, L"180.5 x 30.2");
    EXPECT_EQ(first.arrow, "down");

    struct Case {
        const char* name;
        uint8_t meets;
        uint8_t alarm;
        MeetingKind kind;
        double length;
        double beam;
        const wchar_t* size;
        const char* arrow;
    };
    const Case cases[] = {
        // Still flagged, now on the own course.
        {"ALONG", 1, 0, MeetingKind::SameDirection, 95.0, 16.0, L"95.0 x 16.0", "up"},
        // No longer flagged (no meeting point, no speed alarm), crossing from port, size not given.
        {"CROSSER", 0, 0, MeetingKind::JoiningSideSet, 0.0, 0.0, L"--- x ---", "left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipMeeting::ShipInfo now = MeetingShipEntry(7, c.meets, c.alarm, c.kind);
        now.name = c.name;
        now.length = c.length;
        now.beam = c.beam;
        summary.items = {now};
        const uint32_t reloads = block->listReloads;
        block->RefreshList();
        ASSERT_EQ(block->Items().size(), 1u);
        EXPECT_EQ(block->listReloads, reloads);
        const MeetingRowLook look = PaintedRow(t, *block->Items()[0]);
        EXPECT_TRUE(HasText(look, Utf8ToWide(c.name, kCodePageUtf8)));
        EXPECT_FALSE(HasText(look, L"HEAD ON"));
        EXPECT_EQ(look.size, c.size);
        EXPECT_EQ(look.arrow, c.arrow);
    }

    // Leaving the summary removes her row.
    summary.items.clear();
    block->RefreshList();
    EXPECT_TRUE(block->Items().empty());
}

TEST(MeetingBlockThreadsTest, TheSwitchsWorkDoesNothingOnceTheBlockIsGone)
{
    MeetingScreen t;
    UI::BkMeeting* block = t.OpenOnEastRoute();
    ASSERT_NE(block, nullptr);
    t.TapView(MId::kSwitch);
    ASSERT_TRUE(block->meetingSwitch->on);
    t.TapView(UI::FormTitle::kCloseButtonId);
    ASSERT_EQ(t.Block(), nullptr);
    t.Settle();
    EXPECT_FALSE(MeetingEnabled().load());
    EXPECT_FALSE(MeetingState::Instance().ThreadRunning());
    EXPECT_FALSE(t.HasStored(SettingsKey::MeetingPoint));
}

}  // namespace
}  // namespace Velkor

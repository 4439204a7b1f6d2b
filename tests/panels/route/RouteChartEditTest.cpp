// The route edits on the chart through the main window, with the route panels' hooks and the real local route store
// over a temporary "localRoute.lst": taps after "添加" append saved waypoints and open the waypoint editor at the new
// one, a tap after "插入" inserts before the selected waypoint, a waypoint grabbed within 1.5 mm and dropped
// elsewhere is saved there, a press and release on a waypoint opens the editor at it, nothing outside the world
// square is stored, the right button ends adding, and a failed save restores the points and says "保存失败".
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "app/ChartEditState.h"
#include "app/MainWindow.h"
#include "app/PlatformInput.h"
#include "app/SettingsRecord.h"
#include "base/Clock.h"
#include "base/KeyValueTable.h"
#include "base/MercatorProjection.h"
#include "chart/PortrayalSettings.h"
#include "overlays/RouteFile.h"
#include "overlays/RouteStore.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/ToolsForm.h"
#include "panels/route/BkNewRoute.h"
#include "panels/route/BkObjectList.h"
#include "panels/route/BkRouteCoor.h"
#include "panels/route/CoordinateEntry.h"
#include "panels/route/RoutePanelServices.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/RouteShapes.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/RouteListWriter.h"
#include "ui/CoordList.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiEditView.h"
#include "ui/uiShelf.h"
#include "ui/uiToast.h"

namespace Velkor {
namespace {

// At 0.2 mm per pixel the 60 mm shelf takes 300 of the 800 pixels, which leaves the chart free for
// taps left of x = 500. The window's centre, (400, 300), is where the list test expects a chosen
// waypoint.
constexpr int kEditWidth = 800;
constexpr int kEditHeight = 600;
// The tool shelf stands at the window's right; the chart taps stay left of it.
constexpr float kShelfWidthMm = 60.0f;

// Takes latitude first like the route shapes here, and hands Forward the longitude first; the
// result is in projection metres, the unit of the edit's points.
DoublePoint World(double latitude, double longitude)
{
    DoublePoint point;
    DefaultProjection().Forward(longitude, latitude, point.x, point.y);
    return point;
}

// Runs the main window with faked platform parts but the real local store, edit state and route
// panel hooks. A test starts an edit with AddRoute or EditRoute, sends gestures with Tap, Drag or
// Deliver, then checks three places: the edit state, the editor block on the shelf, and the file
// reread by Stored. Time moves on the fake clock alone, through Wait.
struct RouteChartEditFixture : ::testing::Test {
    RouteChartEditFixture() : scoped(clock), window(&port, &core, &store)
    {
        clock.SetCalendarSeconds(1765500000);
        const std::vector<std::pair<double, double>> shape{{30.0, 122.0}, {30.05, 122.05}, {30.1, 122.0}};
        EXPECT_TRUE(Writers::WriteRouteList(
            localPath,
            {Writers::RouteListRow{1, "甲线", Writers::PackRouteGeometry(TestSupport::RouteCentimetres(shape)),
                                   Writers::RouteDocumentOfNames({"WP1", "WP2", "WP3"})}}));
        // The local store belongs to the process, so routes of an earlier test are dropped before
        // this file is loaded.
        LocalRoutes().Clear();
        EXPECT_TRUE(LocalRoutes().LoadLocalRoutes(localPath));
        // A fitter that does nothing keeps a view fit asked for by the store from moving the
        // chart, whose transform the tests use to turn pixels into expected positions.
        LocalRoutes().SetViewFitter([](const DoubleRect&, double) {});
        CurrentSettings() = SettingsRecord{};
        CurrentChartEditState() = ChartEditState{};
        InstallChartEditState();

        MainChartView().EnableViewRendering(false);
        {
            // The block ends the lock before the view calls below; the mutex is not recursive, so
            // a call that takes it again on this thread must not run inside.
            std::lock_guard<std::mutex> lock(ViewMutex());
            MainChartView().transform = ViewTransform{};
        }
        SetMainViewSize(kEditWidth, kEditHeight);
        SetMainViewWorldRect(-kHalfWorldWidth, -kHalfWorldWidth, kHalfWorldWidth, kHalfWorldWidth);
        SetMainViewDisplayScale(200000.0);
        const DoublePoint centre = World(30.05, 122.03);
        // Centres between the stored waypoints, which lie at longitudes 122.0 and 122.05, so that
        // they fall on the free part of the chart.
        CenterViewOn(MainChartView(), centre.x, centre.y);

        // The hooks are filled before they are handed over, and both happen before the window is
        // created.
        AddRoutePanelHooks(hooks);
        SetAppCoreHooks(hooks);
        window.Create();
        window.Size(kEditWidth, kEditHeight);
        shelf = new UI::TransShelf;
        // The waypoint editor opens in the view with this id; once that view is removed, opening
        // does nothing, as a later test checks.
        shelf->id = MainViewId::kToolShelf;
        shelf->SetX(uiDimension::RelativeOffset(1, uiAnchor::OfId(1, kRootGroupId), uiLength{}));
        shelf->SetWidth(uiDimension::Fixed(uiLength::Mm(kShelfWidthMm)));
        shelf->SetY(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
        shelf->SetHeight(uiDimension::Relative(1, uiAnchor::OfId(1, kRootGroupId)));
        window.Root().AddToRoot(shelf);
        // Gives the shelf its frame before the first event, so that presses are shared out
        // correctly between chart and shelf.
        window.Root().Layout();
    }
    ~RouteChartEditFixture() override
    {
        // The window goes first, while the hooks, store and edit state it works with are still in
        // place. What follows is process-wide state that would otherwise carry over into the next
        // test.
        window.Destroy();
        SetAppCoreHooks(AppCoreHooks{});
        UI::BkNewRoute::WaypointEditor() = {};
        UI::BkObjectList::CoordinateEditor() = {};
        LocalRoutes().SetViewFitter(nullptr);
        LocalRoutes().Clear();
        CurrentChartEditState() = ChartEditState{};
    }

    // The edit of a new route, as "添加" leaves it.
    void AddRoute(const std::string& name)
    {
        // A failed ASSERT in a helper returns from the helper, not from the test, so the test goes
        // on with the edit state untouched. AddRoute also adds to the state as it finds it and
        // relies on the constructor's fresh, empty points.
        ASSERT_GE(LocalRoutes().CreateRoute(name), 0);
        ChartEditState& edit = CurrentChartEditState();
        edit.objectKind = 1;
        edit.editing = true;
        edit.objectName = name;
        edit.mode = EditMode::AddingPoints;
        edit.geometry = EditGeometry::Line;
    }

    // The edit of a stored route, as "编辑" leaves it.
    void EditRoute(const std::string& name)
    {
        const Route* route = LocalRoutes().FindRoute(name);
        ASSERT_NE(route, nullptr);
        ChartEditState& edit = CurrentChartEditState();
        // Cleared first because the loop below appends: leftover points would come before the
        // route's own.
        edit.Clear();
        edit.objectKind = 1;
        edit.editing = true;
        edit.objectName = name;
        edit.geometry = EditGeometry::Line;
        // The points carry positions alone; names and limits are in this document, which has one
        // element per waypoint. Without it a save could not keep "WP2" on its waypoint.
        edit.json = route->document;
        for (const RouteWaypoint& waypoint : route->waypoints) {
            edit.points.push_back(DoublePoint{waypoint.x, waypoint.y});
        }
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
        // Moves the clock in 10 ms steps with a timer call after each, so timed work runs in order
        // without real sleeping. 600 ms makes 60 calls; a length that is no multiple of 10 is
        // rounded up, so 25 gives three steps and 30 ms.
        for (int t = 0; t < milliseconds; t += 10) {
            clock.AdvanceMilliseconds(10);
            window.Timer();
        }
    }
    void Tap(float x, float y)
    {
        Deliver(PlatformEventKind::MouseMove, x, y);
        Deliver(PlatformEventKind::MouseDown, x, y);
        Deliver(PlatformEventKind::MouseUp, x, y);
        // Gives work that hangs on the timer time to finish before the test looks at the result,
        // and keeps two taps in a row apart.
        Wait(600);
    }
    void Drag(float x0, float y0, float x1, float y1)
    {
        Deliver(PlatformEventKind::MouseMove, x0, y0);
        Deliver(PlatformEventKind::MouseDown, x0, y0);
        Wait(20);
        // Four equal moves, the last exactly on the end point. A drag of 60 by 40 pixels goes in
        // steps of 15 by 10, so the pointer has already reached the drop place when the button is
        // released.
        for (int step = 1; step <= 4; ++step) {
            Deliver(PlatformEventKind::MouseMove, x0 + (x1 - x0) * static_cast<float>(step) / 4,
                    y0 + (y1 - y0) * static_cast<float>(step) / 4);
            Wait(20);
        }
        Deliver(PlatformEventKind::MouseUp, x1, y1);
        Wait(600);
    }

    // Uses the transform of the moment, so a tap's expected position may be worked out after the
    // tap as long as the chart has not moved since.
    static DoublePoint ScreenToWorld(float x, float y)
    {
        DoublePoint point;
        std::lock_guard<std::mutex> lock(ViewMutex());
        MainChartView().transform.ScreenToWorld(x, y, point.x, point.y);
        return point;
    }
    // Gives whole pixels, so going to the screen and back does not return the exact world point.
    // The tests therefore expect a drop at the world position of its pixel, not at a sum of world
    // distances.
    static void WorldToScreen(const DoublePoint& point, float& x, float& y)
    {
        int32_t sx = 0;
        int32_t sy = 0;
        std::lock_guard<std::mutex> lock(ViewMutex());
        MainChartView().transform.WorldToScreen(point.x, point.y, sx, sy);
        x = static_cast<float>(sx);
        y = static_cast<float>(sy);
    }

    // The route as its file holds it now.
    Route Stored(const std::string& name)
    {
        // A new store reads the file from the start, which shows what was really saved and not
        // what the running store holds in memory. The route is returned by value because this
        // store ends with the call; a missing route gives an empty one, which the size checks
        // catch.
        RouteStore reread;
        reread.LoadFile(localPath);
        const Route* route = reread.FindRoute(name);
        return route != nullptr ? *route : Route{};
    }
    static void ExpectStoredAt(const RouteWaypoint& waypoint, const DoublePoint& point)
    {
        // The expected point goes through the file's centimetres as well, since comparing with the
        // raw metres would fail on the rounding. A value of 123456 is expected back as 1234.56.
        const auto centimetres = WorldCentimetres(point);
        EXPECT_NEAR(waypoint.x, centimetres.first / 100.0, 1e-6);
        EXPECT_NEAR(waypoint.y, centimetres.second / 100.0, 1e-6);
    }

    UI::BkRouteCoor* Editor()
    {
        // Looked up afresh on each call, null while no editor is on the shelf. A pointer kept from
        // an earlier call can be compared with it to see whether the same block is still in use.
        const int at = shelf->Model().IndexOfBlock(UI::BkRouteCoor::kKind);
        return at < 0 ? nullptr : dynamic_cast<UI::BkRouteCoor*>(shelf->Model().blocks[static_cast<size_t>(at)]);
    }

    // The text of the toast shown, empty without one; the toast is hidden again.
    std::wstring TakeToast()
    {
        // The first timer call brings the root up to date before the toast is looked for. The
        // second one completes the hiding, so the next call cannot return the same message again.
        window.Root().OnTimer();
        auto* toast = dynamic_cast<uiToast*>(window.Root().FindView(0x30000));
        std::wstring text = toast != nullptr && !toast->IsGone() ? toast->style.text : std::wstring();
        HideToast(&window.Root());
        window.Root().OnTimer();
        return text;
    }

    // The order of the members matters: the clock comes before its scope, the directory before the
    // path made from it, and port, core and store before the window that gets their addresses.
    // Destruction runs backwards, so the window ends before them.
    FakeClock clock;
    ScopedClock scoped;
    TestSupport::TempDir temp;
    std::string localPath = temp.Join("localRoute.lst");
    KeyValueTable store;
    TestSupport::FakeWindowPort port;
    TestSupport::FakeShellCore core;
    TestSupport::FakeTraffic traffic;
    TestSupport::MessageRecorder messages;
    AppCoreHooks hooks;
    MainWindow window;
    uiShelf* shelf = nullptr;
};

// The expected positions are worked out after all three taps, so the test also relies on the chart
// staying where it is while the editor opens.
TEST_F(RouteChartEditFixture, ThreeTapsAfterAddGiveThreeSavedWaypointsAndTheEditorAtTheLast)
{
    AddRoute("新线");
    const float taps[3][2] = {{100, 100}, {200, 300}, {350, 150}};
    for (const auto& tap : taps) {
        Tap(tap[0], tap[1]);
    }
    const Route stored = Stored("新线");
    ASSERT_EQ(stored.waypoints.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ExpectStoredAt(stored.waypoints[i], ScreenToWorld(taps[i][0], taps[i][1]));
    }
    const ChartEditState& edit = CurrentChartEditState();
    EXPECT_EQ(edit.points.size(), 3u);
    EXPECT_EQ(edit.mode, EditMode::AddingPoints);
    EXPECT_EQ(edit.selected, std::set<int>{2});
    EXPECT_EQ(edit.activeIndex, 2);
    // One block after three taps: later taps reuse or replace the editor and do not stack up new
    // ones.
    ASSERT_EQ(shelf->Model().blocks.size(), 1u);
    UI::BkRouteCoor* editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->WaypointList->Model().Count(), 3u);
    std::wstring latitude;
    std::wstring longitude;
    PositionTexts(edit.points[2], latitude, longitude);
    EXPECT_EQ(editor->LatField->text, latitude);
    EXPECT_EQ(editor->LonField->text, longitude);
    EXPECT_TRUE(TakeToast().empty());

    // The right button ends the adding: a further tap adds nothing.
    Deliver(PlatformEventKind::MouseDown, 120, 420, PlatformMouseButton::Right);
    Deliver(PlatformEventKind::MouseUp, 120, 420, PlatformMouseButton::Right);
    EXPECT_EQ(CurrentChartEditState().mode, EditMode::Idle);
    // The nearest waypoint, at (200, 300), is about 158 pixels or 32 mm away, so this tap cannot
    // grab one instead.
    Tap(150, 450);
    EXPECT_EQ(Stored("新线").waypoints.size(), 3u);
}

TEST_F(RouteChartEditFixture, ATapAfterInsertPutsAWaypointBeforeTheSelectedOneWithZeroLimits)
{
    EditRoute("甲线");
    ASSERT_TRUE(UI::OpenWaypointEditor(window.Root(), -1));
    UI::BkRouteCoor* editor = Editor();
    ASSERT_NE(editor, nullptr);
    // The selection is set by hand because the editor was opened with -1, which names no waypoint.
    // With 1 selected the new waypoint takes index 1 and "WP2" moves to 2.
    CurrentChartEditState().selected = {1};
    editor->StartInsert();
    ASSERT_EQ(CurrentChartEditState().mode, EditMode::Inserting);
    Tap(60, 500);

    const Route stored = Stored("甲线");
    ASSERT_EQ(stored.waypoints.size(), 4u);
    ExpectStoredAt(stored.waypoints[1], ScreenToWorld(60, 500));
    // The whole element is compared, so a name key in the inserted waypoint would fail here too.
    EXPECT_EQ(stored.document[1], (nlohmann::json{{"maxv", 0}, {"xte", 0}}));
    EXPECT_EQ(stored.waypoints[2].name, "WP2");
    EXPECT_EQ(stored.document[2]["tgname"], "WP2");
    const ChartEditState& edit = CurrentChartEditState();
    // Index 1 now means the new waypoint. Unlike adding, an insert is over after one tap and the
    // mode falls back to Idle.
    EXPECT_EQ(edit.selected, std::set<int>{1});
    EXPECT_EQ(edit.mode, EditMode::Idle);
    EXPECT_EQ(Editor(), editor);
    EXPECT_EQ(editor->SpeedField->text, L"0.0");
    EXPECT_EQ(editor->TgField->text, L"");
}

TEST_F(RouteChartEditFixture, AWaypointGrabbedWithinOneAndAHalfMillimetresIsSavedWhereItIsDropped)
{
    EditRoute("甲线");
    float x = 0;
    float y = 0;
    WorldToScreen(CurrentChartEditState().points[0], x, y);
    // Checks that the waypoint lies on the chart and clear of the shelf, which starts at x = 500
    // and would take the press itself.
    ASSERT_GT(x, 20.0f);
    ASSERT_LT(x, 480.0f);
    ViewTransform before;
    {
        std::lock_guard<std::mutex> lock(ViewMutex());
        before = MainChartView().transform;
    }
    // 1.2 mm off the waypoint at 0.2 mm per pixel.
    Drag(x + 6, y, x + 66, y + 40);
    const Route stored = Stored("甲线");
    ASSERT_EQ(stored.waypoints.size(), 3u);
    // The waypoint lands under the pointer: the press was 6 pixels beside it, and that offset is
    // not carried along, so x + 66 is expected and not x + 60.
    ExpectStoredAt(stored.waypoints[0], ScreenToWorld(x + 66, y + 40));
    EXPECT_EQ(stored.waypoints[0].name, "WP1");
    const ChartEditState& edit = CurrentChartEditState();
    EXPECT_EQ(edit.grabbedPoint, -1);
    EXPECT_EQ(edit.mode, EditMode::Idle);
    EXPECT_EQ(edit.selected, std::set<int>{0});
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->TgField->text, L"WP1");
    // The chart did not pan under the drag.
    {
        std::lock_guard<std::mutex> lock(ViewMutex());
        EXPECT_EQ(MainChartView().transform.offsetX, before.offsetX);
        EXPECT_EQ(MainChartView().transform.offsetY, before.offsetY);
    }

    // 2 mm off a waypoint grabs nothing: the drag pans the chart and stores nothing.
    float x2 = 0;
    float y2 = 0;
    // The 1.5 mm limit is 7.5 pixels at this scale: the 6 pixels above are inside it, the 10 used
    // here outside.
    WorldToScreen(edit.points[2], x2, y2);
    Drag(x2 + 10, y2, x2 + 40, y2 + 30);
    EXPECT_EQ(Stored("甲线").waypoints[2].x, stored.waypoints[2].x);
}

TEST_F(RouteChartEditFixture, APressAndReleaseOnAWaypointOpensTheEditorAtIt)
{
    EditRoute("甲线");
    float x = 0;
    float y = 0;
    WorldToScreen(CurrentChartEditState().points[2], x, y);
    // Two pixels are 0.4 mm, well within the grab distance. With no move between press and release
    // this counts as a tap on the waypoint.
    Tap(x, y + 2);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->TgField->text, L"WP3");
    EXPECT_EQ(CurrentChartEditState().selected, std::set<int>{2});
    EXPECT_EQ(Stored("甲线").waypoints[2].x, LocalRoutes().FindRoute("甲线")->waypoints[2].x);
}

TEST_F(RouteChartEditFixture, NothingOutsideTheWorldSquareIsStored)
{
    // One kilometre past the eastern edge on the equator line, so x alone breaks the limit.
    const DoublePoint outside{kHalfWorldWidth + 1000.0, 0.0};
    // A drop there.
    EditRoute("甲线");
    const Route before = Stored("甲线");
    float x = 0;
    float y = 0;
    WorldToScreen(CurrentChartEditState().points[1], x, y);
    Deliver(PlatformEventKind::MouseMove, x, y);
    Deliver(PlatformEventKind::MouseDown, x, y);
    ChartEditState& edit = CurrentChartEditState();
    ASSERT_EQ(edit.grabbedPoint, 1);
    // The chart does not show this place, so the cursor is locked onto it and the edit takes
    // cursorPoint in place of the pointer's position. The press had to come first, at the real
    // waypoint, or nothing would have been grabbed.
    edit.cursorLock = true;
    edit.cursorPoint = outside;
    Deliver(PlatformEventKind::MouseMove, x + 30, y + 30);
    EXPECT_EQ(edit.mode, EditMode::MovingPoint);
    Deliver(PlatformEventKind::MouseUp, x + 30, y + 30);
    Wait(600);
    EXPECT_EQ(Stored("甲线").waypoints[1].x, before.waypoints[1].x);
    // The refused drop must also be undone in the edit, otherwise the next save would write the
    // moved point.
    EXPECT_EQ(edit.points[1].x, before.waypoints[1].x);
    EXPECT_EQ(edit.grabbedPoint, -1);

    // A tap there while adding.
    edit.mode = EditMode::AddingPoints;
    // The cursor lock is still on, so this tap stands for the outside point although its pixel is
    // an ordinary place on the chart.
    Deliver(PlatformEventKind::MouseDown, 100, 100);
    Deliver(PlatformEventKind::MouseUp, 100, 100);
    Wait(600);
    EXPECT_EQ(edit.points.size(), 3u);
    EXPECT_EQ(Stored("甲线").waypoints.size(), 3u);
}

TEST_F(RouteChartEditFixture, AFailedSaveRestoresThePointsAndSaysSo)
{
    AddRoute("新线");
    Tap(100, 100);
    ASSERT_EQ(CurrentChartEditState().points.size(), 1u);
    // The route is gone from the store: saves fail.
    ChartEditState& edit = CurrentChartEditState();
    // Saving goes by the edit's object name, so a name the store does not have makes it fail
    // without touching the file.
    edit.objectName = "不存在";
    Tap(200, 200);
    // The tapped point was taken back out: the edit again holds the one point that was saved.
    EXPECT_EQ(edit.points.size(), 1u);
    EXPECT_EQ(TakeToast(), L"保存失败");

    // A failed drop puts the point back.
    edit.mode = EditMode::Idle;
    float x = 0;
    float y = 0;
    WorldToScreen(edit.points[0], x, y);
    // A copy, because the drag changes the edit's points while it runs.
    const DoublePoint first = edit.points[0];
    Drag(x, y, x + 50, y + 50);
    EXPECT_EQ(edit.points[0].x, first.x);
    EXPECT_EQ(edit.points[0].y, first.y);
    // TakeToast hid the first message, so this text comes from the failed drop and is not left
    // over from the failed tap.
    EXPECT_EQ(TakeToast(), L"保存失败");
    EXPECT_EQ(Stored("新线").waypoints.size(), 1u);
}

TEST_F(RouteChartEditFixture, TheRoutePanelsFillTheChartEditHooksAndTheRouteListsEditorMaker)
{
    EXPECT_TRUE(hooks.chartEdits.saveEditedRoute);
    EXPECT_TRUE(hooks.chartEdits.openWaypointEditor);
    // ASSERT here and EXPECT above, because make is called below and calling an empty function
    // would throw.
    ASSERT_TRUE(UI::BkNewRoute::WaypointEditor().make);
    ASSERT_TRUE(UI::BkNewRoute::WaypointEditor().reload);
    uiBlock* made = UI::BkNewRoute::WaypointEditor().make();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->BlockId(), 13);
    EXPECT_NE(dynamic_cast<UI::BkRouteCoor*>(made), nullptr);
    // The editor turns picking off while it exists and back on when it is destroyed. The test owns
    // the made block and deletes it to see the second half.
    EXPECT_FALSE(CurrentChartEditState().pickingEnabled);
    delete made;
    EXPECT_TRUE(CurrentChartEditState().pickingEnabled);

    // Without a tool shelf the main window opens nothing and selects nothing.
    EditRoute("甲线");
    ASSERT_TRUE(window.Root().RemoveView(MainViewId::kToolShelf, true));
    // The view has been removed, so the pointer is cleared to keep Editor from reaching into it.
    shelf = nullptr;
    // With a shelf this would select waypoint 1; the empty selection shows that the call stopped
    // before changing the edit.
    window.OpenWaypointEditor(1);
    EXPECT_TRUE(CurrentChartEditState().selected.empty());
}

TEST_F(RouteChartEditFixture, AWaypointTappedInTheListIsCentredOnTheChartAndEndsTheAdding)
{
    EditRoute("甲线");
    ASSERT_TRUE(UI::OpenWaypointEditor(window.Root(), -1));
    UI::BkRouteCoor* editor = Editor();
    ASSERT_NE(editor, nullptr);
    // Layout, reload and a short wait come before the row is asked for, so that the list has rows
    // with frames to aim at.
    window.Root().Layout();
    editor->ReloadWaypoints();
    Wait(20);
    // Set after the editor is open, so that the change to Idle checked below comes from the tap in
    // the list.
    CurrentChartEditState().mode = EditMode::AddingPoints;
    // The list shows two rows in the editor's 300 pixels: the second is tapped.
    uiPack* row = editor->WaypointList->VisiblePack(1);
    ASSERT_NE(row, nullptr);
    // The frame is relative to the row's origin, so its middle is added to that: an origin of 500
    // and a frame from 0 to 300 give x = 650, which lies on the shelf.
    const float x = row->originX + (row->rootGroup.frame.left + row->rootGroup.frame.right) / 2;
    const float y = row->originY + (row->rootGroup.frame.top + row->rootGroup.frame.bottom) / 2;
    Deliver(PlatformEventKind::MouseMove, x, y);
    Deliver(PlatformEventKind::MouseDown, x, y);
    Wait(20);
    Deliver(PlatformEventKind::MouseUp, x, y);
    Wait(600);
    const ChartEditState& edit = CurrentChartEditState();
    EXPECT_EQ(edit.selected, std::set<int>{1});
    EXPECT_EQ(edit.mode, EditMode::Idle);
    EXPECT_EQ(edit.activeIndex, 1);
    EXPECT_EQ(editor->TgField->text, L"WP2");
    float sx = 0;
    float sy = 0;
    WorldToScreen(edit.points[1], sx, sy);
    // One pixel of tolerance, because WorldToScreen gives whole pixels.
    EXPECT_NEAR(sx, kEditWidth / 2.0f, 1.0f);
    EXPECT_NEAR(sy, kEditHeight / 2.0f, 1.0f);
    // Nothing was stored by the tap.
    EXPECT_EQ(Stored("甲线").waypoints.size(), 3u);
}

// Each tap opens the editor at the new waypoint, which extends the edit's waypoint data up to it; the next tap saves
// that data: the file names every waypoint as the store showed it, so a restart reads the same names.
TEST_F(RouteChartEditFixture, WaypointsAddedByTapsKeepTheirNamesInTheFile)
{
    AddRoute("新线");
    for (const float x : {100.0f, 200.0f, 300.0f, 400.0f}) {
        Tap(x, 200);
    }
    // Points into the running store, so it is fetched after the last tap; the file's copy beside
    // it shows whether both tell the same.
    const Route* shown = LocalRoutes().FindRoute("新线");
    ASSERT_NE(shown, nullptr);
    const Route stored = Stored("新线");
    ASSERT_EQ(stored.waypoints.size(), 4u);
    ASSERT_EQ(shown->waypoints.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown->waypoints[i].name, "未命名");
        EXPECT_EQ(stored.waypoints[i].name, "未命名");
        // Comparing the whole element catches a waypoint saved with missing or extra data, not
        // just one with a wrong name.
        EXPECT_EQ(stored.document[i], DefaultWaypointElement());
    }
}

TEST_F(RouteChartEditFixture, TheChartToolButtonsPressedWhileWaypointsAreAddedKeepTheRoutesPoints)
{
    // Palette and category are process-wide settings; their values are kept here and put back at
    // the end for the tests that follow.
    PortrayalSettings& portrayal = CurrentPortrayalSettings();
    const uint8_t category = portrayal.DisplayCategory;
    const uint8_t palette = portrayal.PaletteKey;
    AddRoute("新线");
    const float taps[4][2] = {{100, 100}, {200, 300}, {350, 150}, {420, 260}};
    // Three of the four taps; the last one follows the tool buttons and saves all the points
    // again, so points lost in between would be missing from the file.
    for (int i = 0; i < 3; ++i) {
        Tap(taps[i][0], taps[i][1]);
    }
    ASSERT_EQ(Stored("新线").waypoints.size(), 3u);
    // Dusk falls: the palette and the display category pressed between two taps.
    UI::ToolsForm::NextPalette(nullptr);
    UI::ToolsForm::NextDisplayCategory(nullptr);
    const ChartEditState& edit = CurrentChartEditState();
    EXPECT_EQ(edit.points.size(), 3u);
    EXPECT_TRUE(edit.editing);
    EXPECT_EQ(edit.mode, EditMode::AddingPoints);
    Tap(taps[3][0], taps[3][1]);
    const Route stored = Stored("新线");
    ASSERT_EQ(stored.waypoints.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // All four are checked with the present transform, so the buttons must not have moved the
        // chart either.
        ExpectStoredAt(stored.waypoints[i], ScreenToWorld(taps[i][0], taps[i][1]));
    }
    EXPECT_TRUE(TakeToast().empty());
    portrayal.SetDisplayCategory(category);
    portrayal.PaletteKey = palette;
    // Setting the key restores the stored setting; this call makes the display use that palette
    // again.
    SetDisplayModePalette(palette);
}

}  // namespace
}  // namespace Velkor

// The bearing-line and range-marker edits on the main window's chart, with real lines and markers over a temporary
// tool file: a line placed by two taps, its second end anchored to the target it is released on without touching
// the user's pick, a line selected by a double tap and its edit ended by a tap elsewhere; a marker selected by a double
// tap on its ring, the ring dragged to a new radius, a release where the press was, the delete box, the right button,
// and a marker waiting for its centre taking it from a tap.
#include "panels/main/ChartToolEdits.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "app/ChartEditState.h"
#include "app/MainWindow.h"
#include "app/PlatformInput.h"
#include "app/RulerStore.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "base/Clock.h"
#include "base/KeyValueTable.h"
#include "base/MercatorProjection.h"
#include "chart/PortrayalSettings.h"
#include "overlays/MeasuringTools.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/ToolsForm.h"
#include "render/ChartView.h"
#include "tests/app/AppTestSupport.h"
#include "tests/panels/main/MainScreenTestSupport.h"
#include "tests/support/TempDir.h"
#include "traffic/EngineChartViewLink.h"
#include "traffic/TargetTable.h"
#include "ui/uiShelf.h"
#include "ui/uiToast.h"

namespace Velkor {
namespace {

using TestSupport::FakeShellCore;
using TestSupport::FakeTraffic;
using TestSupport::FakeWindowPort;
using TestSupport::TempDir;

constexpr int kToolEditWidth = 400;
constexpr int kToolEditHeight = 300;
constexpr uint32_t kToolEditTarget = 413555001;
constexpr uint32_t kToolEditUserPick = 413555002;

DoublePoint ToolEditWorldAt(double x, double y)
{
    DoublePoint world;
    std::lock_guard<std::mutex> lock(ViewMutex());
    MainChartView().transform.ScreenToWorld(x, y, world.x, world.y);
    return world;
}

IntPoint ToolEditCentimetresAt(double x, double y)
{
    const DoublePoint world = ToolEditWorldAt(x, y);
    IntPoint c;
    MetresToCentimetres(world.x, world.y, c.x, c.y);
    return c;
}

// The main window on a 400 × 300 chart at 1:50000 centred on the world's
// origin, the chart edit hooks of the tools installed, the tool file in a temporary folder, and a target table of
// one ship beside the user's own pick.
struct ToolEditWindow : ::testing::Test {
    ToolEditWindow() : scoped(clock), window(&port, &core, &store)
    {
        SetToolFilePath(temp.Join("UserTool.lst"));
        Forget();
        EBLs::Instance().OpenToolFile(true);
        FRMs::Instance().Load();
        MainChartView().EnableViewRendering(false);
        {
            std::lock_guard<std::mutex> lock(ViewMutex());
            MainChartView().transform = ViewTransform{};
        }
        SetMainViewSize(kToolEditWidth, kToolEditHeight);
        SetMainViewWorldRect(-kHalfWorldWidth, -kHalfWorldWidth, kHalfWorldWidth, kHalfWorldWidth);
        SetMainViewDisplayScale(50000.0);
        CenterViewOn(MainChartView(), 0.0, 0.0);
        CurrentSettings() = SettingsRecord{};
        CurrentChartEditState() = ChartEditState{};
        SetRulerActive(false);
        RulerStore::Instance().Clear();
        SetChartViewLink(&link);
        AddChartToolEditHooks(hooks.chartEdits);
        SetAppCoreHooks(hooks);
        window.Create();
        window.Size(kToolEditWidth, kToolEditHeight);
        {
            TargetTable& table = TargetTable::Instance();
            std::lock_guard<std::mutex> lock(table.Mutex());
            table.pickedMmsi = kToolEditUserPick;
        }
    }
    ~ToolEditWindow() override
    {
        window.Destroy();
        SetAppCoreHooks(AppCoreHooks{});
        SetChartViewLink(nullptr);
        {
            TargetTable& table = TargetTable::Instance();
            std::lock_guard<std::mutex> lock(table.Mutex());
            table.Remove(kToolEditTarget);
            table.pickedMmsi = kNoMmsi;
        }
        CurrentChartEditState() = ChartEditState{};
        SetRulerActive(false);
        Forget();
        SetToolFilePath({});
    }
    static void Forget()
    {
        EBLs::Instance().Clear();
        FRMs::Instance().Clear();
    }

    // A target under the screen point.
    static void PutTargetAt(double x, double y)
    {
        const DoublePoint world = ToolEditWorldAt(x, y);
        double longitude = 0.0;
        double latitude = 0.0;
        DefaultProjection().Inverse(world.x, world.y, longitude, latitude);
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        ShipRecord* ship = table.FindOrAdd(kToolEditTarget);
        ASSERT_NE(ship, nullptr);
        ship->latitude = static_cast<int32_t>(std::lround(latitude * 1e6));
        ship->longitude = static_cast<int32_t>(std::lround(longitude * 1e6));
        ship->x = world.x;
        ship->y = world.y;
    }
    static uint32_t UserPick()
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        return table.pickedMmsi;
    }
    // A marker of rings 0.2 nautical miles apart centred on the middle of the view.
    static FRM& AddMarker(int32_t count)
    {
        FRMs& markers = FRMs::Instance();
        const int32_t id = markers.AddFrm(count, 0.2f);
        EXPECT_NE(id, -1);
        FRM* marker = markers.Find(id);
        const IntPoint centre = ToolEditCentimetresAt(200, 150);
        marker->centreX = centre.x;
        marker->centreY = centre.y;
        EXPECT_TRUE(marker->Save(1));
        return *marker;
    }
    // The first ring's screen x on the middle row.
    static double RingX(const FRM& marker)
    {
        const double metres = marker.spacing * kMetresPerNauticalMile;
        double longitude = 0.0;
        double latitude = 0.0;
        const IntPoint centre{marker.centreX, marker.centreY};
        DefaultProjection().Inverse(centre.x / 100.0, centre.y / 100.0, longitude, latitude);
        double x = 0.0;
        double y = 0.0;
        DefaultProjection().Forward(longitude + metres / 111319.49079327357, latitude, x, y);
        double sx = 0.0;
        double sy = 0.0;
        std::lock_guard<std::mutex> lock(ViewMutex());
        MainChartView().transform.WorldToScreenF(x, y, sx, sy);
        return sx;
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
        for (int t = 0; t < milliseconds; t += 10) {
            clock.AdvanceMilliseconds(10);
            window.Timer();
        }
    }
    // A real click: the pointer moves there, presses and lets go.
    void Click(float x, float y)
    {
        Deliver(PlatformEventKind::MouseMove, x, y);
        Deliver(PlatformEventKind::MouseDown, x, y);
        Deliver(PlatformEventKind::MouseUp, x, y);
        Wait(600);
    }
    void DoubleClick(float x, float y)
    {
        Deliver(PlatformEventKind::MouseMove, x, y);
        for (int i = 0; i < 2; ++i) {
            Deliver(PlatformEventKind::MouseDown, x, y);
            Deliver(PlatformEventKind::MouseUp, x, y);
            Wait(50);
        }
        Wait(600);
    }
    // Press, move in steps, release.
    void Drag(float fromX, float fromY, float toX, float toY)
    {
        Deliver(PlatformEventKind::MouseMove, fromX, fromY);
        Deliver(PlatformEventKind::MouseDown, fromX, fromY);
        const int steps = 5;
        for (int step = 1; step <= steps; ++step) {
            const float t = static_cast<float>(step) / steps;
            Deliver(PlatformEventKind::MouseMove, fromX + (toX - fromX) * t, fromY + (toY - fromY) * t);
            Wait(10);
        }
        Deliver(PlatformEventKind::MouseUp, toX, toY);
        Wait(600);
    }
    // What the EBL button does, from a button in the window's root pack.
    void StartBearingLine()
    {
        auto* button = new uiView;
        button->id = 4242;
        ASSERT_TRUE(window.host.root.AddToRoot(button));
        UI::ToolsForm::StartBearingLine(button);
    }

    FakeClock clock;
    ScopedClock scoped;
    TempDir temp;
    KeyValueTable store;
    FakeWindowPort port;
    FakeShellCore core;
    FakeTraffic traffic;
    EngineChartViewLink link;
    AppCoreHooks hooks;
    MainWindow window;
};

TEST_F(ToolEditWindow, TwoClicksPlaceABearingLineWithBothEndsStored)
{
    StartBearingLine();
    const int32_t id = CurrentChartEditState().objectId;
    ASSERT_GT(id, 0);
    Click(100, 100);
    EXPECT_EQ(CurrentChartEditState().points.size(), 1u);
    EXPECT_EQ(CurrentChartEditState().mode, EditMode::AddingPoints);
    // One end only: the start is stored, nothing is measured yet.
    ASSERT_NE(EBLs::Instance().Find(id), nullptr);
    EXPECT_TRUE(EBLs::Instance().Find(id)->HasStart());
    EXPECT_FALSE(EBLs::Instance().Find(id)->HasEnd());
    EXPECT_EQ(EBLs::Instance().Find(id)->distance, -1.0);
    Click(250, 180);
    const ChartEditState& edit = CurrentChartEditState();
    EXPECT_EQ(edit.mode, EditMode::Idle);
    ASSERT_EQ(edit.points.size(), 2u);
    EXPECT_TRUE(edit.bearingLineTool);
    const EBL* line = EBLs::Instance().Find(id);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ((IntPoint{line->startX, line->startY}), ToolEditCentimetresAt(100, 100));
    EXPECT_EQ((IntPoint{line->endX, line->endY}), ToolEditCentimetresAt(250, 180));
    // Near the equator Mercator metres are ground metres to well within 1 %; the line runs to the south-east.
    const DoublePoint from = ToolEditWorldAt(100, 100);
    const DoublePoint to = ToolEditWorldAt(250, 180);
    const double metres = std::hypot(to.x - from.x, to.y - from.y);
    EXPECT_NEAR(line->distance, metres, metres * 0.01);
    EXPECT_GT(line->azimuth, 90.0);
    EXPECT_LT(line->azimuth, 180.0);
    // Both ends are in the file.
    EBLs::Instance().Clear();
    ASSERT_TRUE(EBLs::Instance().OpenToolFile(false));
    const EBL* read = EBLs::Instance().Find(id);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->HasStart());
    EXPECT_TRUE(read->HasEnd());
    // Nothing picked a ship meanwhile.
    EXPECT_EQ(UserPick(), kToolEditUserPick);
}

TEST_F(ToolEditWindow, TheSecondEndReleasedOnATargetFollowsItAndTheUsersPickStays)
{
    PutTargetAt(260, 200);
    StartBearingLine();
    const int32_t id = CurrentChartEditState().objectId;
    Click(100, 100);
    Click(260, 200);
    const EBL* line = EBLs::Instance().Find(id);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->endTarget, static_cast<int32_t>(kToolEditTarget));
    EXPECT_FALSE(line->endOnOwnShip);
    EXPECT_EQ(line->startTarget, kUnsetCoordinate);
    EXPECT_TRUE(line->HasEnd());
    EXPECT_EQ(UserPick(), kToolEditUserPick);
    // The cursor point snapped to the target while the pointer hovered over it.
    EXPECT_TRUE(CurrentChartEditState().snapOnObject);
}

TEST_F(ToolEditWindow, TheFirstEndReleasedOnTheOwnShipFollowsHer)
{
    const DoublePoint own = ToolEditWorldAt(120, 120);
    traffic.hasOwnShip = true;
    traffic.ownX = own.x;
    traffic.ownY = own.y;
    StartBearingLine();
    const int32_t id = CurrentChartEditState().objectId;
    // 2 pixels off her: within 3 mm, so the end is placed on her and follows her.
    Click(122, 121);
    Click(300, 60);
    const EBL* line = EBLs::Instance().Find(id);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->startOnOwnShip);
    EXPECT_FALSE(line->endOnOwnShip);
    IntPoint start;
    MetresToCentimetres(own.x, own.y, start.x, start.y);
    EXPECT_EQ((IntPoint{line->startX, line->startY}), start);
}

TEST_F(ToolEditWindow, ADoubleClickSelectsAPlacedLineAndAClickElsewhereEndsItsEdit)
{
    StartBearingLine();
    const int32_t id = CurrentChartEditState().objectId;
    Click(100, 150);
    Click(300, 150);
    CurrentChartEditState() = ChartEditState{};
    DoubleClick(200, 150);
    {
        const ChartEditState& edit = CurrentChartEditState();
        EXPECT_TRUE(edit.bearingLineTool);
        EXPECT_EQ(edit.objectId, id);
        EXPECT_EQ(edit.geometry, EditGeometry::Line);
        EXPECT_EQ(edit.mode, EditMode::Idle);
        ASSERT_EQ(edit.points.size(), 2u);
        EXPECT_TRUE(edit.editing);
        EXPECT_EQ(std::count(core.calls.begin(), core.calls.end(), "zoom-in"), 0);
    }
    Click(200, 250);
    EXPECT_FALSE(CurrentChartEditState().bearingLineTool);
    EXPECT_TRUE(CurrentChartEditState().points.empty());
    EXPECT_NE(EBLs::Instance().Find(id), nullptr);
}

TEST_F(ToolEditWindow, ADraggedEndOrCentreIsStoredWhereItWasLetGo)
{
    StartBearingLine();
    const int32_t id = CurrentChartEditState().objectId;
    Click(100, 150);
    Click(300, 150);
    // The selected line's end dragged down and to the right.
    Drag(300, 150, 320, 200);
    const EBL* line = EBLs::Instance().Find(id);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ((IntPoint{line->endX, line->endY}), ToolEditCentimetresAt(320, 200));
    EXPECT_EQ((IntPoint{line->startX, line->startY}), ToolEditCentimetresAt(100, 150));
    EXPECT_EQ(CurrentChartEditState().mode, EditMode::Idle);
    EXPECT_EQ(CurrentChartEditState().grabbedPoint, -1);
    EBLs::Instance().Clear();
    ASSERT_TRUE(EBLs::Instance().OpenToolFile(false));
    EXPECT_EQ(EBLs::Instance().Find(id)->endX, ToolEditCentimetresAt(320, 200).x);

    // A marker's centre, likewise.
    FRM& marker = AddMarker(2);
    const int32_t markerId = marker.id;
    DoubleClick(static_cast<float>(RingX(marker)), 150);
    ASSERT_TRUE(CurrentChartEditState().rangeMarkerTool);
    Drag(200, 150, 170, 120);
    EXPECT_EQ((IntPoint{marker.centreX, marker.centreY}), ToolEditCentimetresAt(170, 120));
    FRMs::Instance().Clear();
    ASSERT_TRUE(FRMs::Instance().Load());
    EXPECT_EQ(FRMs::Instance().Find(markerId)->centreX, ToolEditCentimetresAt(170, 120).x);
    // The chart stayed where it was.
    EXPECT_EQ(ToolEditCentimetresAt(200, 150), (IntPoint{0, 0}));
}

TEST_F(ToolEditWindow, ARingDraggedToANewRadiusIsSavedAndAReleaseWherePressedChangesNothing)
{
    FRM& marker = AddMarker(3);
    const int32_t id = marker.id;
    const auto ring = static_cast<float>(RingX(marker));
    // A double click on the ring selects the marker.
    DoubleClick(ring, 150);
    {
        const ChartEditState& edit = CurrentChartEditState();
        EXPECT_TRUE(edit.rangeMarkerTool);
        EXPECT_FALSE(edit.bearingLineTool);
        EXPECT_EQ(edit.objectId, id);
        EXPECT_EQ(edit.geometry, EditGeometry::Point);
        ASSERT_EQ(edit.points.size(), 1u);
    }
    // The pointer over the ring, then off it: the ring hover follows.
    Deliver(PlatformEventKind::MouseMove, ring, 150);
    EXPECT_TRUE(CurrentChartEditState().ringHovered);
    Deliver(PlatformEventKind::MouseMove, ring + 12.0f, 150);
    EXPECT_FALSE(CurrentChartEditState().ringHovered);
    // Pressed and let go on the ring without a move: nothing changes.
    Deliver(PlatformEventKind::MouseMove, ring, 150);
    Deliver(PlatformEventKind::MouseDown, ring, 150);
    EXPECT_TRUE(CurrentChartEditState().dragging);
    Deliver(PlatformEventKind::MouseUp, ring, 150);
    Wait(600);
    EXPECT_FLOAT_EQ(FRMs::Instance().Find(id)->spacing, 0.2f);
    EXPECT_FALSE(CurrentChartEditState().dragging);

    // Dragged 20 pixels outwards: the first ring passes through the pointer (near the equator Mercator metres are
    // ground metres to well within 1 %).
    const DoublePoint middle = ToolEditWorldAt(200, 150);
    Drag(ring, 150, ring + 20.0f, 150);
    const DoublePoint centre{marker.centreX / 100.0, marker.centreY / 100.0};
    // The window keeps the pointer in whole pixels.
    const DoublePoint pointer = ToolEditWorldAt(std::trunc(ring + 20.0f), 150);
    const auto expected =
        static_cast<float>(std::hypot(pointer.x - centre.x, pointer.y - centre.y) / kMetresPerNauticalMile);
    ASSERT_GT(expected, 0.25f);
    EXPECT_NEAR(FRMs::Instance().Find(id)->spacing, expected, expected * 0.01f);
    EXPECT_FALSE(CurrentChartEditState().dragging);
    EXPECT_FALSE(FRMs::Instance().Find(id)->grabbed);
    // The chart did not pan under the drag.
    EXPECT_DOUBLE_EQ(ToolEditWorldAt(200, 150).x, middle.x);
    EXPECT_DOUBLE_EQ(ToolEditWorldAt(200, 150).y, middle.y);
    // The new spacing is in the file.
    FRMs::Instance().Clear();
    ASSERT_TRUE(FRMs::Instance().Load());
    EXPECT_NEAR(FRMs::Instance().Find(id)->spacing, expected, expected * 0.01f);
}

TEST_F(ToolEditWindow, NearTheWorldsNorthEdgeTheOuterRingStopsShortOfItInGroundMetres)
{
    // 85.026 degrees north lies 3.52 nautical miles of ground (75 km, 40 nautical miles, of Mercator metres) below
    // the world's edge: ten rings may be at most 0.352 nautical miles apart there.
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(0.0, 85.026, x, y);
    SetMainViewDisplayScale(400000.0);
    CenterViewOn(MainChartView(), x, y);
    FRMs& markers = FRMs::Instance();
    const int32_t id = markers.AddFrm(10, 0.1f);
    ASSERT_NE(id, -1);
    FRM* marker = markers.Find(id);
    MetresToCentimetres(x, y, marker->centreX, marker->centreY);
    ASSERT_TRUE(marker->Save(1));
    double longitude = 0.0;
    double latitude = 0.0;
    DefaultProjection().Inverse(x, y, longitude, latitude);
    // The screen point the given ground distance east along the parallel.
    const double degreesPerMetre = 1.0 / (111319.49079327357 * std::cos(latitude * 3.14159265358979323846 / 180.0));
    const auto eastAt = [&](double miles, float& sx, float& sy) {
        double ex = 0.0;
        double ey = 0.0;
        DefaultProjection().Forward(longitude + miles * kMetresPerNauticalMile * degreesPerMetre, latitude, ex, ey);
        double fx = 0.0;
        double fy = 0.0;
        std::lock_guard<std::mutex> lock(ViewMutex());
        MainChartView().transform.WorldToScreenF(ex, ey, fx, fy);
        sx = static_cast<float>(fx);
        sy = static_cast<float>(fy);
    };
    float ringX = 0.0f;
    float ringY = 0.0f;
    float tooFarX = 0.0f;
    float unused = 0.0f;
    eastAt(0.1, ringX, ringY);
    eastAt(0.4, tooFarX, unused);
    ASSERT_GT(ringY, 0.0f);
    ASSERT_GT(tooFarX, ringX + 40.0f);
    ASSERT_LT(tooFarX, static_cast<float>(kToolEditWidth));
    DoubleClick(ringX, ringY);
    ASSERT_TRUE(CurrentChartEditState().rangeMarkerTool);
    // Dragged in steps to 0.4: the ring follows up to the last step within the limit and stays there.
    Drag(ringX, ringY, tooFarX, ringY);
    const float reached = markers.Find(id)->spacing;
    EXPECT_GT(reached, 0.3f);
    EXPECT_LT(reached, 0.352f);
    // What the rings show is stored.
    markers.Clear();
    ASSERT_TRUE(markers.Load());
    EXPECT_FLOAT_EQ(markers.Find(id)->spacing, reached);
}

TEST_F(ToolEditWindow, AReleaseInTheDeleteBoxDeletesTheSelectedMarker)
{
    FRM& marker = AddMarker(2);
    const int32_t id = marker.id;
    DoubleClick(static_cast<float>(RingX(marker)), 150);
    ASSERT_TRUE(CurrentChartEditState().rangeMarkerTool);
    // The box the selection layer publishes beside the marker.
    CurrentChartEditState().rangeMarkerDeleteBox = EditBox{330.0f, 40.0f, 350.0f, 60.0f};
    Click(340, 50);
    EXPECT_EQ(FRMs::Instance().Find(id), nullptr);
    EXPECT_FALSE(CurrentChartEditState().rangeMarkerTool);
    EXPECT_TRUE(CurrentChartEditState().points.empty());
    FRMs::Instance().Clear();
    ASSERT_TRUE(FRMs::Instance().Load());
    EXPECT_TRUE(FRMs::Instance().records.empty());
}

TEST_F(ToolEditWindow, AReleaseInTheDeleteBoxDeletesTheSelectedLine)
{
    StartBearingLine();
    const int32_t id = CurrentChartEditState().objectId;
    Click(100, 150);
    Click(300, 150);
    CurrentChartEditState().bearingLineDeleteBox = EditBox{305.0f, 120.0f, 320.0f, 135.0f};
    Click(310, 130);
    EXPECT_EQ(EBLs::Instance().Find(id), nullptr);
    EXPECT_FALSE(CurrentChartEditState().bearingLineTool);
}

TEST_F(ToolEditWindow, TheRightButtonEndsTheSelectedMarkersOrLinesEdit)
{
    FRM& marker = AddMarker(2);
    DoubleClick(static_cast<float>(RingX(marker)), 150);
    ASSERT_TRUE(CurrentChartEditState().rangeMarkerTool);
    Deliver(PlatformEventKind::MouseDown, 50, 50, PlatformMouseButton::Right);
    Deliver(PlatformEventKind::MouseUp, 50, 50, PlatformMouseButton::Right);
    EXPECT_FALSE(CurrentChartEditState().rangeMarkerTool);
    EXPECT_TRUE(CurrentChartEditState().points.empty());
    EXPECT_NE(FRMs::Instance().Find(marker.id), nullptr);

    StartBearingLine();
    Click(100, 150);
    Deliver(PlatformEventKind::MouseDown, 50, 50, PlatformMouseButton::Right);
    Deliver(PlatformEventKind::MouseUp, 50, 50, PlatformMouseButton::Right);
    EXPECT_FALSE(CurrentChartEditState().bearingLineTool);
    EXPECT_EQ(CurrentChartEditState().mode, EditMode::Idle);
}

TEST_F(ToolEditWindow, AMarkerWithoutAFixTakesItsCentreFromTheNextClick)
{
    ASSERT_EQ(UI::ToolsForm::AddOwnShipRangeMarker(3, 0.5f), 4);
    const int32_t id = CurrentChartEditState().objectId;
    Click(150, 90);
    const FRM* marker = FRMs::Instance().Find(id);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ((IntPoint{marker->centreX, marker->centreY}), ToolEditCentimetresAt(150, 90));
    EXPECT_EQ(CurrentChartEditState().mode, EditMode::Idle);
    EXPECT_TRUE(CurrentChartEditState().points.empty());
    FRMs::Instance().Clear();
    ASSERT_TRUE(FRMs::Instance().Load());
    EXPECT_EQ(FRMs::Instance().Find(id)->centreX, ToolEditCentimetresAt(150, 90).x);
}

TEST_F(ToolEditWindow, WhileTheRulerIsOnTapsAddRulerPointsAndSelectNoTool)
{
    FRM& marker = AddMarker(2);
    SetRulerActive(true);
    Click(static_cast<float>(RingX(marker)), 150);
    EXPECT_FALSE(CurrentChartEditState().rangeMarkerTool);
    // The point the last leg follows the pointer with, and the tap's.
    EXPECT_EQ(RulerStore::Instance().Points().size(), 2u);
}

TEST_F(ToolEditWindow, ASingleTapNearALineOrRingNotEditedPicksAndKeepsTheToolShelfADoubleTapSelects)
{
    // A tool shelf (the route list goes in once the line is placed); the meeting layer notes the taps that reach the ship pick.
    auto* shelf = new UI::TransShelf;
    shelf->id = MainViewId::kToolShelf;
    ASSERT_TRUE(window.host.root.AddToRoot(shelf));
    constexpr int kRouteListKind = 12;
    std::vector<std::vector<float>> asked;
    AppCoreHooks tools = CurrentAppCoreHooks();
    tools.overlays.meetingHitTest = [&asked](float x, float y) { asked.push_back({x, y}); };
    SetAppCoreHooks(tools);

    // A placed line across the upper part of the view and a marker in the middle, neither of them edited.
    StartBearingLine();
    const int32_t lineId = CurrentChartEditState().objectId;
    Click(100, 60);
    Click(300, 60);
    CurrentChartEditState() = ChartEditState{};
    FRM& marker = AddMarker(2);
    const auto ring = static_cast<float>(RingX(marker));
    ASSERT_TRUE(shelf->Model().AddBlock(new TestSupport::StandInBlock(kRouteListKind, 30.0f)));

    struct Case {
        const char* name;
        float x;
        float y;
    };
    for (const Case& c : {Case{"on the line", 200.0f, 60.0f}, Case{"on a ring", ring, 150.0f}}) {
        SCOPED_TRACE(c.name);
        asked.clear();
        Click(c.x, c.y);
        const ChartEditState& edit = CurrentChartEditState();
        EXPECT_FALSE(edit.bearingLineTool);
        EXPECT_FALSE(edit.rangeMarkerTool);
        EXPECT_TRUE(edit.points.empty());
        EXPECT_EQ(asked, (std::vector<std::vector<float>>{{c.x, c.y}}));
        EXPECT_EQ(shelf->Model().IndexOfBlock(kRouteListKind), 0);
    }

    // A double tap on the ring selects the marker; its edit takes the editor blocks out of the tool shelf.
    DoubleClick(ring, 150);
    EXPECT_TRUE(CurrentChartEditState().rangeMarkerTool);
    EXPECT_EQ(CurrentChartEditState().objectId, marker.id);
    EXPECT_EQ(shelf->Model().IndexOfBlock(kRouteListKind), -1);
    // And on the line, the line.
    CurrentChartEditState() = ChartEditState{};
    DoubleClick(200, 60);
    EXPECT_TRUE(CurrentChartEditState().bearingLineTool);
    EXPECT_EQ(CurrentChartEditState().objectId, lineId);
}

TEST_F(ToolEditWindow, AChartToolButtonPressedWhileALineIsPlacedEndsTheWholeEditAndTheNextTapStoresNothing)
{
    const uint8_t category = CurrentPortrayalSettings().DisplayCategory;
    StartBearingLine();
    const int32_t id = CurrentChartEditState().objectId;
    Click(100, 150);
    UI::ToolsForm::NextDisplayCategory(nullptr);
    {
        const ChartEditState& edit = CurrentChartEditState();
        EXPECT_FALSE(edit.bearingLineTool);
        EXPECT_FALSE(edit.editing);
        EXPECT_EQ(edit.mode, EditMode::Idle);
        EXPECT_TRUE(edit.points.empty());
    }
    // The next tap is an ordinary one: no point goes anywhere, nothing fails to save.
    Click(300, 150);
    EXPECT_TRUE(CurrentChartEditState().points.empty());
    const EBL* line = EBLs::Instance().Find(id);
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->HasEnd());
    auto* toast = dynamic_cast<uiToast*>(window.host.root.FindView(0x30000));
    EXPECT_TRUE(toast == nullptr || toast->IsGone());
    CurrentPortrayalSettings().SetDisplayCategory(category);
}

}  // namespace
}  // namespace Velkor

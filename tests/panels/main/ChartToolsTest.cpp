// The chart tools panel and the other-tools panel: their buttons and paint, the display category, palette,
// orientation and lock cycles, the distance ruler's button, stepping through the notices, and the closing of the
// editor blocks.
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ChartEditState.h"
#include "app/RulerStore.h"
#include "app/ShellState.h"
#include "app/ShellTraffic.h"
#include "base/MercatorProjection.h"
#include "chart/PortrayalSettings.h"
#include "overlays/NoticeStore.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/ToolOthers.h"
#include "panels/main/ToolsForm.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "tests/chart/ChartSetFakes.h"
#include "tests/panels/main/MainScreenTestSupport.h"
#include "tests/support/writers/RouteListWriter.h"
#include "traffic/OwnShipState.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiRootPack.h"
#include "ui/uiToast.h"

namespace Velkor {
namespace {

using TestSupport::MainScreen;
using TestSupport::StandInBlock;
namespace Id = MainViewId;

// Taps the buttons of a fully built main screen and checks what the taps change in process-wide
// state: the portrayal settings, follow state, own-ship modes, ruler, notices and main chart view.
// A test makes a ChartToolsScreen, whose constructor puts those singletons at known values before
// the panels are built and whose destructor puts them back, because they outlive the test.
// ChartToolsTraffic stands in as the source of the own ship, and the fake engine counts the chart
// changes. Results are read through labels, icons, toasts, the world point at the view's middle
// and the recorded paint of a single button.
constexpr int kChartToolsViewWidth = 400;
// Together with the width this puts the middle of the view at screen point (200, 150), the point
// the centring checks depend on.
constexpr int kChartToolsViewHeight = 300;

// The own ship where the test puts her; the orientation read from the own-ship state.
class ChartToolsTraffic : public ShellTraffic {
public:
    // Registers this object as the process-wide traffic source. The destructor takes it out again,
    // so no pointer to a destroyed object stays behind for the next test.
    ChartToolsTraffic() { SetShellTraffic(this); }
    ~ChartToolsTraffic() override { SetShellTraffic(nullptr); }
    bool OwnShipWorldPosition(double& x, double& y) override
    {
        // The coordinates are written even when the reading is not valid, so the return value
        // alone tells the caller whether they count.
        x = own.x;
        y = own.y;
        return own.Valid();
    }
    uint32_t PickedMmsi() override { return kNoPickedMmsi; }
    ShipReading OwnShip() override { return own; }
    ChartOrientation Orientation() override
    {
        // Read afresh from the own-ship state on each call, so a mode stored by a tap or by a test
        // shows at once. The cast carries the number over unchanged and so relies on both enums
        // numbering their modes alike.
        return static_cast<ChartOrientation>(OwnShipState::Instance().orientationMode.load());
    }
    // Gives the ship a position; until a test calls this, own keeps its default reading, which the
    // lock test uses as the state without a position. The latitude and longitude are one constant
    // pair, not derived from x and y, and the tests compare only x and y.
    void PlaceOwnShip(double x, double y)
    {
        own.x = x;
        own.y = y;
        own.latitude = 30000000;
        own.longitude = 122000000;
    }
    ShipReading own;
};

// Logs the kind of every block destroyed, in order.
class ChartToolsOrderBlock : public StandInBlock {
public:
    // Keeps its own copy of the kind, which the destructor logs when the block goes.
    explicit ChartToolsOrderBlock(int kind) : StandInBlock(kind, 30), kind_(kind) {}
    ~ChartToolsOrderBlock() override { destroyedKinds.push_back(kind_); }
    // Static because the log has to outlive the blocks it describes. It gathers entries from any
    // block of this class, so a test clears it just before the step it wants to observe.
    static std::vector<int> destroyedKinds;

private:
    int kind_;
};
std::vector<int> ChartToolsOrderBlock::destroyedKinds;

// The main screen with both panels built, a 400 × 300 main chart view centred on the world's origin, fake engine
// services that record the paused changes, and the chart tools' state at its start.
struct ChartToolsScreen {
    // The shared state is set first and the screen built last, so the panels start from known
    // values. The members, including the fake engine and the traffic source, already exist when
    // this body runs.
    ChartToolsScreen()
    {
        InitPortrayalSettings(CurrentPortrayalSettings());
        SetDisplayModePalette(0);
        OwnShipState::Instance().orientationMode.store(OrientationMode::NorthUp);
        OwnShipState::Instance().previousOrientationMode.store(OrientationMode::Free);
        MainFollowState() = FollowState{};
        SetRulerActive(false);
        RulerStore::Instance().Clear();
        TheNoticeStore().Clear();
        TheNoticeStore().SetHidden(false);
        CurrentChartEditState() = ChartEditState{};
        MainChartView().EnableViewRendering(false);
        {
            // The inner scope releases the mutex before the view calls below. A std::mutex cannot
            // be locked twice by one thread, so holding it across a call that locks it too would
            // hang the test.
            std::lock_guard<std::mutex> lock(ViewMutex());
            MainChartView().transform = ViewTransform{};
        }
        SetMainViewSize(kChartToolsViewWidth, kChartToolsViewHeight);
        SetMainViewWorldRect(-kHalfWorldWidth, -kHalfWorldWidth, kHalfWorldWidth, kHalfWorldWidth);
        SetMainViewDisplayScale(50000.0);
        // Puts the world's origin under the middle of the view. Tests that expect the chart to
        // move compare against this start of (0, 0).
        CenterViewOn(MainChartView(), 0.0, 0.0);
        screen.Build();
        // The lookup has to follow Build, which creates the panels. The cast gives null if the
        // view is missing or of another type; the first test asserts that neither is null, while
        // the others use the pointers directly.
        tools = dynamic_cast<UI::ToolsForm*>(screen.View(Id::kChartToolsPanel));
        others = dynamic_cast<UI::ToolOthers*>(screen.View(Id::kOtherToolsPanel));
    }
    // Runs before the members are destroyed, so the singletons are reset while the screen and the
    // traffic source still exist. The orientation is left at Free, not at the north-up start that
    // the constructor sets.
    ~ChartToolsScreen()
    {
        SetRulerActive(false);
        RulerStore::Instance().Clear();
        TheNoticeStore().Clear();
        TheNoticeStore().SetHidden(false);
        MainFollowState() = FollowState{};
        CurrentChartEditState() = ChartEditState{};
        OwnShipState::Instance().orientationMode.store(OrientationMode::Free);
        OwnShipState::Instance().previousOrientationMode.store(OrientationMode::Free);
        InitPortrayalSettings(CurrentPortrayalSettings());
        SetDisplayModePalette(0);
    }

    // The toast's text after the next timer step, empty without one; the toast is then taken away.
    std::wstring Toast()
    {
        screen.host->root.OnTimer();
        auto* toast = dynamic_cast<uiToast*>(screen.View(kToastId));
        std::wstring text = toast != nullptr && !toast->IsGone() ? toast->style.text : std::wstring();
        HideToast(&screen.host->root);
        screen.host->root.OnTimer();
        return text;
    }
    // The world point at the middle of the main chart view.
    static DoublePoint ViewCentre()
    {
        DoublePoint centre;
        std::lock_guard<std::mutex> lock(ViewMutex());
        MainChartView().transform.ScreenToWorld(kChartToolsViewWidth / 2.0, kChartToolsViewHeight / 2.0, centre.x,
                                                centre.y);
        return centre;
    }
    // The chart tool edit in progress, which every button ends.
    static void StartToolEdit()
    {
        ChartEditState& edit = CurrentChartEditState();
        edit.bearingLineTool = true;
        edit.rangeMarkerTool = true;
        edit.points = {DoublePoint{1.0, 2.0}};
    }
    static void ExpectToolEditEnded()
    {
        const ChartEditState& edit = CurrentChartEditState();
        EXPECT_FALSE(edit.bearingLineTool);
        EXPECT_FALSE(edit.rangeMarkerTool);
        EXPECT_TRUE(edit.points.empty());
    }
    // The records of one paint of the button.
    std::vector<CanvasRecord> Paint(uiViewId id)
    {
        uiView* button = screen.View(id);
        // Clears any press left over from a tap, so the paint shows the button at rest.
        screen.host->root.pressTarget = nullptr;
        screen.host->root.pressState = uiPressState::None;
        RecordingCanvas rc(TestSupport::kScreenWidth, TestSupport::kScreenHeight);
        button->OnDraw(button, &rc.Canvas());
        return rc.Log().Records();
    }

    // Members are destroyed in reverse order, so the engine and the traffic source declared here
    // outlive the screen that uses them.
    ChartSetTesting::FakeEngine engine;
    ChartToolsTraffic traffic;
    MainScreen screen;
    // Borrowed from the screen's view tree and never deleted here.
    UI::ToolsForm* tools = nullptr;
    UI::ToolOthers* others = nullptr;
};

TEST(ChartToolsTest, BothPanelsCreateTheirButtonsInOrderAndEverySwallowsDoubleTaps)
{
    ChartToolsScreen t;
    struct Case {
        uiGroup* panel;
        std::vector<uiViewId> ids;
    };
    const Case cases[] = {
        {t.tools,
         {Id::kCategoryButton, Id::kPaletteButton, Id::kOrientationButton, Id::kBearingLineButton,
          Id::kRangeRingButton, Id::kLockButton}},
        {t.others, {Id::kRulerButton, Id::kNoticeButton, Id::kBoardingButton}},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.panel, nullptr);
        std::vector<uiViewId> ids;
        // Collects the ids in child order and compares the whole list afterwards, so a missing,
        // extra or swapped button fails. The handlers are only checked for being set; they are not
        // called here.
        for (uiView* child : c.panel->children) {
            ids.push_back(child->id);
            EXPECT_TRUE(static_cast<bool>(child->OnDoubleTap));
            EXPECT_TRUE(static_cast<bool>(child->OnTap));
            EXPECT_GT(child->frame.Width(), 0.0f) << child->id;
            EXPECT_GT(child->frame.Height(), 0.0f) << child->id;
        }
        EXPECT_EQ(ids, c.ids);
    }
    // The grid: three columns, the lower row below the upper, the other tools stacked 8 mm (40 pixels) apart.
    const RectF category = t.screen.View(Id::kCategoryButton)->frame;
    // The category button comes first and the lock last of six in three columns, so they hold
    // opposite corners of the grid and one pair of comparisons covers both directions.
    const RectF lock = t.screen.View(Id::kLockButton)->frame;
    EXPECT_GT(lock.left, category.right);
    EXPECT_GT(lock.top, category.bottom);
    EXPECT_FLOAT_EQ(t.screen.View(Id::kNoticeButton)->frame.top - t.screen.View(Id::kRulerButton)->frame.top, 40.0f);
    EXPECT_EQ(t.tools->ButtonLabel(Id::kOrientationButton), L"真北");
    EXPECT_EQ(t.tools->ButtonLabel(Id::kBearingLineButton), L"EBL");
    EXPECT_EQ(t.tools->ButtonLabel(Id::kRangeRingButton), L"距标圈");
    EXPECT_EQ(t.tools->ButtonLabel(Id::kLockButton), L"锁定");
}

TEST(ChartToolsTest, TheCategoryButtonStepsStandardAllBaseStandardWithItsIcon)
{
    ChartToolsScreen t;
    // The table of steps below holds only from this starting category, so a different start ends
    // the test here.
    ASSERT_EQ(CurrentPortrayalSettings().DisplayCategory, 2);
    EXPECT_EQ(t.tools->ButtonLabel(Id::kCategoryButton), L"标准");
    struct Step {
        const wchar_t* label;
        int icon;
    };
    const Step steps[] = {{L"全部", 141}, {L"基本", 136}, {L"标准", 157}};
    for (const Step& s : steps) {
        ChartToolsScreen::StartToolEdit();
        t.screen.Tap(Id::kCategoryButton);
        ChartToolsScreen::ExpectToolEditEnded();
        EXPECT_EQ(t.tools->ButtonLabel(Id::kCategoryButton), s.label);
        EXPECT_EQ(UI::ToolsForm::ButtonIcon(Id::kCategoryButton), s.icon);
    }
    // Each change went through the paused change.
    EXPECT_EQ(t.engine.Count("change"), 3);
}

TEST(ChartToolsTest, ThePaletteButtonCyclesTheScreensAndTheChartPaletteOncePerPress)
{
    ChartToolsScreen t;
    struct Step {
        const wchar_t* label;
        int key;
        int icon;
        float opacity;
    };
    // Three taps close the cycle: the key goes from 0 to 1, 2 and back to 0. The screen's display
    // mode and the chart's palette key are separate state and must agree after each tap.
    const Step steps[] = {{L"晨昏", 1, 139, 0.5f}, {L"夜晚", 2, 145, 0.3f}, {L"白天", 0, 138, 1.0f}};
    Color text = ModeColorText();
    int changes = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        t.screen.Tap(Id::kPaletteButton);
        EXPECT_EQ(t.tools->ButtonLabel(Id::kPaletteButton), s.label);
        EXPECT_EQ(CurrentPortrayalSettings().PaletteKey, s.key);
        EXPECT_EQ(DisplayMode(), s.key);
        // Compared with the colour of the step before, which is then replaced, so the test needs
        // no fixed colour values and still notices a tap that leaves the screen palette alone.
        EXPECT_NE(ModeColorText(), text);
        text = ModeColorText();
        EXPECT_EQ(t.engine.Count("change"), ++changes);
        EXPECT_EQ(UI::ToolsForm::ButtonIcon(Id::kPaletteButton), s.icon);
        // The label in the new text colour, the icon dimmed by the new mode.
        const std::vector<CanvasRecord> records = t.Paint(Id::kPaletteButton);
        ASSERT_FALSE(records.empty());
        // The label is the first record and the icon the last, so the icon is painted after the
        // text.
        EXPECT_EQ(records.front().op, CanvasOp::Text);
        EXPECT_EQ(records.front().text, s.label);
        EXPECT_EQ(records.front().color, ModeColorText());
        ASSERT_EQ(records.back().op, CanvasOp::Image);
        EXPECT_FLOAT_EQ(records.back().opacity, s.opacity);
    }
}

TEST(ChartToolsTest, TheOrientationButtonStepsTheModeCentresTheChartAndNamesTheMode)
{
    struct Case {
        OrientationMode from;
        OrientationMode to;
        const wchar_t* label;
        const wchar_t* toast;
        int icon;
    };
    // The first three rows form the closed cycle. Free is outside it: a tap there leads to north
    // up, and no row leads back to Free.
    const Case cases[] = {
        {OrientationMode::NorthUp, OrientationMode::HeadUp, L"船首", L"船首向上", 142},
        {OrientationMode::HeadUp, OrientationMode::RouteUp, L"航向", L"航向向上", 137},
        {OrientationMode::RouteUp, OrientationMode::NorthUp, L"真北", L"真北向上", 146},
        {OrientationMode::Free, OrientationMode::NorthUp, L"真北", L"真北向上", 146},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.from));
        // A new screen for each row resets the view, the modes and any toast, so no row depends on
        // the one before.
        ChartToolsScreen t;
        t.traffic.PlaceOwnShip(3000.0, -2000.0);
        OwnShipState::Instance().orientationMode.store(c.from);
        ChartToolsScreen::StartToolEdit();
        t.screen.Tap(Id::kOrientationButton);
        ChartToolsScreen::ExpectToolEditEnded();
        EXPECT_EQ(OwnShipState::Instance().orientationMode.load(), c.to);
        // The constructor leaves the previous mode at Free, so for the first three rows this can
        // pass only if the tap stored the mode it left.
        EXPECT_EQ(OwnShipState::Instance().previousOrientationMode.load(), c.from);
        EXPECT_EQ(t.tools->ButtonLabel(Id::kOrientationButton), c.label);
        EXPECT_EQ(t.Toast(), c.toast);
        EXPECT_EQ(UI::ToolsForm::ButtonIcon(Id::kOrientationButton), c.icon);
        if (c.to == OrientationMode::NorthUp) {
            // North up: the own ship in the middle at once.
            EXPECT_NEAR(ChartToolsScreen::ViewCentre().x, 3000.0, 1e-6);
            EXPECT_NEAR(ChartToolsScreen::ViewCentre().y, -2000.0, 1e-6);
        } else {
            // In the other modes the test asks only that the view has left the origin set by the
            // constructor, without fixing where the ship stands.
            EXPECT_NE(ChartToolsScreen::ViewCentre().x, 0.0);
        }
    }
}

TEST(ChartToolsTest, TheLockNeedsAFixThenCentresTheChartAndPaintsItsFill)
{
    ChartToolsScreen t;
    // No fix: the toast, and following stays off.
    t.screen.Tap(Id::kLockButton);
    EXPECT_FALSE(MainFollowState().FollowingOwnShip);
    EXPECT_EQ(t.Toast(), L"本船未定位");
    // A fill would be the first record, as the check after locking shows, so its absence there
    // means the button is painted as off.
    EXPECT_NE(t.Paint(Id::kLockButton).front().op, CanvasOp::Rect);

    t.traffic.PlaceOwnShip(-5000.0, 7000.0);
    t.screen.Tap(Id::kLockButton);
    EXPECT_TRUE(MainFollowState().FollowingOwnShip);
    EXPECT_EQ(t.Toast(), L"");
    EXPECT_NEAR(ChartToolsScreen::ViewCentre().x, -5000.0, 1e-6);
    EXPECT_NEAR(ChartToolsScreen::ViewCentre().y, 7000.0, 1e-6);
    // The follow anchor is where the own ship now stands: the middle of the view.
    EXPECT_NEAR(MainFollowState().FollowAnchor.x, kChartToolsViewWidth / 2.0, 1e-6);
    EXPECT_NEAR(MainFollowState().FollowAnchor.y, kChartToolsViewHeight / 2.0, 1e-6);
    const std::vector<CanvasRecord> records = t.Paint(Id::kLockButton);
    // The fill comes before the rest of the button, and its colour word is the same one the ruler
    // button shows when it is on.
    ASSERT_EQ(records.front().op, CanvasOp::Rect);
    EXPECT_EQ(records.front().color.Word(), 0xE89A860Fu);

    // Off again: a drag in progress ends with it.
    MainFollowState().ChartDragging = true;
    t.screen.Tap(Id::kLockButton);
    EXPECT_FALSE(MainFollowState().FollowingOwnShip);
    EXPECT_FALSE(MainFollowState().ChartDragging);
}

// Writes a notice list file with one row per point, in the given order, and returns its path for
// the store to load. Each pair is a world position in centimetres. A second call with the same
// folder would write to the same file name.
std::string WriteChartToolsNotices(const std::string& folder, const std::vector<std::pair<int32_t, int32_t>>& at)
{
    std::vector<Writers::RouteListRow> rows;
    for (size_t i = 0; i < at.size(); ++i) {
        Writers::RouteListRow row;
        row.order = static_cast<int32_t>(i);
        row.name = "notice " + std::to_string(i);
        row.geometry = Writers::PackRouteGeometry({at[i]});
        row.json = "{}";
        row.prim = 1;
        rows.push_back(row);
    }
    const std::string path = folder + "/announce.lst";
    std::string error;
    // EXPECT is needed here because ASSERT macros return without a value and so only compile in
    // functions returning void. The path is therefore returned even after a failed write.
    EXPECT_TRUE(Writers::WriteRouteList(path, rows, &error)) << error;
    return path;
}

TEST(ChartToolsTest, TheNoticeButtonStepsRoundTheNoticesAndAlwaysEndsFollowing)
{
    ChartToolsScreen t;
    // Centimetres: the anchors at (1000 m, 2000 m) and (-3000 m, 500 m).
    TheNoticeStore().Load(WriteChartToolsNotices(t.screen.temp.Path(), {{100000, 200000}, {-300000, 50000}}));
    // Two notices and three taps: the first tap shows notice 0, the second notice 1 and the third
    // wraps round to notice 0, which is why the index checked after the loop is 0.
    const DoublePoint expected[] = {{1000.0, 2000.0}, {-3000.0, 500.0}, {1000.0, 2000.0}};
    for (const DoublePoint& anchor : expected) {
        // Switched on again for each pass because the tap switches it off; set only once, it would
        // prove nothing after the first tap.
        MainFollowState().FollowingOwnShip = true;
        t.screen.Tap(Id::kNoticeButton);
        EXPECT_NEAR(ChartToolsScreen::ViewCentre().x, anchor.x, 1e-6);
        EXPECT_NEAR(ChartToolsScreen::ViewCentre().y, anchor.y, 1e-6);
        EXPECT_FALSE(MainFollowState().FollowingOwnShip);
        EXPECT_EQ(t.Toast(), L"");
    }
    EXPECT_EQ(TheNoticeStore().CurrentIndex(), 0);

    // Hidden: only the toast; the index and the chart stay.
    TheNoticeStore().SetHidden(true);
    // Moves the chart away from the last notice, so that a jump to either notice would show as an
    // x other than 0.
    CenterViewOn(MainChartView(), 0.0, 0.0);
    MainFollowState().FollowingOwnShip = true;
    t.screen.Tap(Id::kNoticeButton);
    EXPECT_EQ(t.Toast(), L"航行通告已隐藏");
    EXPECT_EQ(TheNoticeStore().CurrentIndex(), 0);
    EXPECT_NEAR(ChartToolsScreen::ViewCentre().x, 0.0, 1e-6);
    EXPECT_FALSE(MainFollowState().FollowingOwnShip);

    // None: the index becomes -1 and the toast says so.
    TheNoticeStore().SetHidden(false);
    // With hiding off and the list emptied, the empty list is the only reason left for a toast,
    // which keeps this case apart from the hidden one.
    TheNoticeStore().Clear();
    MainFollowState().FollowingOwnShip = true;
    t.screen.Tap(Id::kNoticeButton);
    EXPECT_EQ(t.Toast(), L"没有航行通告");
    EXPECT_EQ(TheNoticeStore().CurrentIndex(), -1);
    EXPECT_FALSE(MainFollowState().FollowingOwnShip);
}

TEST(ChartToolsTest, TheRulerButtonTurnsTheRulerOnAndOffWithAnEmptyPathAndPaintsItsFill)
{
    ChartToolsScreen t;
    ChartToolsScreen::StartToolEdit();
    t.screen.Tap(Id::kRulerButton);
    ChartToolsScreen::ExpectToolEditEnded();
    EXPECT_TRUE(RulerActive());
    const std::vector<CanvasRecord> on = t.Paint(Id::kRulerButton);
    ASSERT_EQ(on.front().op, CanvasOp::Rect);
    EXPECT_EQ(on.front().color.Word(), 0xE89A860Fu);
    // Both points must be accepted, or the check for an empty path after the second tap would pass
    // without anything having been cleared.
    ASSERT_TRUE(AddRulerPoint(100, 100));
    ASSERT_TRUE(AddRulerPoint(200, 150));

    t.screen.Tap(Id::kRulerButton);
    EXPECT_FALSE(RulerActive());
    EXPECT_TRUE(RulerStore::Instance().Points().empty());
    const std::vector<CanvasRecord> off = t.Paint(Id::kRulerButton);
    // One record in all: when off, the button paints its icon and no fill.
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off.front().op, CanvasOp::Image);
}

TEST(ChartToolsTest, CloseEditorBlocksTakesThePlotCoordinateRouteAndWaypointBlocksInThatOrder)
{
    ChartToolsScreen t;
    uiShelf* shelf = t.screen.ToolShelf();
    ASSERT_NE(shelf, nullptr);
    // The order of adding differs from the expected order of closing, so the result cannot come
    // from simply walking the shelf. Kind 5 is not an editor block and has to survive.
    for (int kind : {13, 5, 12, 14, 11}) {
        // The test never deletes these blocks; the shelf's model takes them over, and their
        // destructors report when they are closed.
        shelf->Model().AddBlock(new ChartToolsOrderBlock(kind));
    }
    shelf->ReloadData();
    // Cleared after the reload, so the log holds only what CloseEditorBlocks destroys.
    ChartToolsOrderBlock::destroyedKinds.clear();
    UI::ToolsForm::CloseEditorBlocks(&t.screen.host->root);
    EXPECT_EQ(ChartToolsOrderBlock::destroyedKinds, (std::vector<int>{11, 14, 12, 13}));
    EXPECT_EQ(MainScreen::Kinds(shelf), (std::vector<int>{5}));
    // Without a tool shelf nothing happens.
    t.screen.host->root.RemoveView(Id::kToolShelf, true);
    // Covers a root without a shelf and then no root at all; both calls pass by returning
    // normally.
    UI::ToolsForm::CloseEditorBlocks(&t.screen.host->root);
    UI::ToolsForm::CloseEditorBlocks(nullptr);
    // Removing the shelf can destroy the surviving block and log its kind, so the static log is
    // emptied before another test uses it.
    ChartToolsOrderBlock::destroyedKinds.clear();
}

TEST(ChartToolsTest, TheOtherToolsIconsSitInsetAndTheBoardingIconFollowsTheBoarding)
{
    ChartToolsScreen t;
    EXPECT_EQ(UI::ToolOthers::ButtonIcon(Id::kRulerButton), 151);
    EXPECT_EQ(UI::ToolOthers::ButtonIcon(Id::kNoticeButton), 144);
    EXPECT_EQ(UI::ToolOthers::ButtonIcon(Id::kBoardingButton), 208);
    bool boarded = true;
    // The hook is shared state that ButtonIcon consults on each call, so changing the local flag
    // alone is enough to change the icon. With no hook set, the icon is the one for not boarded,
    // 208.
    UI::ToolOthers::BoardingActive() = [&boarded] { return boarded; };
    EXPECT_EQ(UI::ToolOthers::ButtonIcon(Id::kBoardingButton), 209);
    boarded = false;
    EXPECT_EQ(UI::ToolOthers::ButtonIcon(Id::kBoardingButton), 208);
    // The lambda refers to a local variable, so it has to be removed before this test returns;
    // left in place, a later icon lookup would read a variable that no longer exists.
    UI::ToolOthers::BoardingActive() = nullptr;

    // The icon box moved in by 1 mm (5 pixels), 0.8 mm (4 pixels) shorter than it: 40 - 10 - 4 = 26 pixels high.
    const RectF f = t.screen.View(Id::kNoticeButton)->frame;
    const std::vector<CanvasRecord> records = t.Paint(Id::kNoticeButton);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].op, CanvasOp::Image);
    // The size is checked before indexing. Entries 1 and 3 are the top and bottom edges, so their
    // difference is the icon's height.
    ASSERT_EQ(records[0].coords.size(), 4u);
    EXPECT_FLOAT_EQ(records[0].coords[1], f.top + 5.0f);
    EXPECT_FLOAT_EQ(records[0].coords[3] - records[0].coords[1], 26.0f);
}

}  // namespace
}  // namespace Velkor

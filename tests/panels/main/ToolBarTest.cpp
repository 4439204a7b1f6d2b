// The tool bar: its buttons' places and paint, and what each button's tap does to the chart tools, the ruler, the
// tool shelf, the playback form beside it and the route stores; the tool shelf's own operations.
#include <mutex>

#include <gtest/gtest.h>

#include "app/ChartEditState.h"
#include "app/RouteSelection.h"
#include "app/ShellState.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/ToolBar.h"
#include "panels/main/ToolShelfOperations.h"
#include "render/CanvasRecorder.h"
#include "tests/panels/main/MainScreenTestSupport.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiEditView.h"
#include "ui/uiRootPack.h"
#include "ui/uiToast.h"

namespace Velkor {
namespace {

using TestSupport::MainScreen;
using TestSupport::StandInBlock;
namespace Id = MainViewId;

// Stands in for either route store. A test sets the active flag by hand and reads back how often a
// zoom was asked for. SetActiveRoute reports failure and leaves the flag alone, so a tap cannot
// make a route active through it.
class FakeRouteStore : public RouteStoreAccess {
public:
    std::mutex& Mutex() override { return mutex_; }
    bool SetActiveRoute(const std::string&) override { return false; }
    void ReverseActiveRoute() override {}
    // The methods ending in Locked take no lock here; the caller is expected to hold Mutex()
    // around them.
    void ClearActiveRouteLocked() override { active = false; }
    bool ActiveRouteReversedLocked() override { return false; }
    bool HasActiveRouteLocked() override { return active; }
    void ZoomToActiveRoute() override { ++zooms; }

    bool active = false;
    int zooms = 0;

private:
    std::mutex mutex_;
};

// The screen with the chart tools and the ruler in use, a bearing-line point, two blocks in the tool shelf and a
// stand-in playback form beside the tool bar.
struct ToolBarScreen {
    // Build runs first because the bar and the shelf are looked up in the screen it makes. The
    // callbacks capture this, so the object has to stay where it was constructed; the mutexes in
    // the two stores already rule out copying and moving it.
    ToolBarScreen()
    {
        screen.Build();
        ChartEditState& edit = CurrentChartEditState();
        edit.Clear();
        edit.bearingLineTool = true;
        edit.rangeMarkerTool = true;
        edit.points = {DoublePoint{1.0, 2.0}};
        SetRulerActive(true);
        bar = dynamic_cast<UI::ToolBar*>(screen.View(Id::kToolBar));
        // The callback only counts and leaves the edit state's points as they are. A test that
        // finds the points gone after a tap therefore knows they were cleared by another path.
        bar->clearToolPoints = [this] { ++clearToolPointsCalls; };
        shelf = screen.ToolShelf();
        // Kinds 13 and 14 differ from the kinds the buttons open (5, 12, 1 and 11), so a block
        // left over from before a tap is easy to tell from a new one.
        shelf->Model().AddBlock(new StandInBlock(13, 40));
        shelf->Model().AddBlock(new StandInBlock(14, 40));
        shelf->ReloadData();
        shelf->OnWillScroll = [this](uiList*, float offset) { scrolls.push_back(offset); };

        auto* playback = new uiView;
        playback->id = Id::kPlaybackForm;
        // The form's left edge follows the tool bar's right edge, which is the place the tests
        // expect before a tool opens and again after it closes.
        playback->SetX(uiDimension::Relative(0, uiAnchor::OfId(1, Id::kToolBar)));
        playback->SetWidth(uiDimension::Fixed(uiLength::Mm(40)));
        playback->SetY(uiDimension::Relative(1, uiAnchor::OfId(1, kRootGroupId)));
        playback->SetHeight(uiDimension::Fixed(uiLength::Mm(20)));
        screen.host->root.AddToRoot(playback);
        // The tests read frames directly, so the new form needs this layout pass before its left
        // edge means anything.
        screen.host->root.Layout();
        // The shared store goes first and the local one second. Both are passed as pointers to
        // members, so they must be taken out again before this object dies.
        InstallRouteStores(&shared, &local);
    }
    // The route stores, the ruler and the edit state outlive a single test, so they are put back
    // here. The body runs before the members are destroyed, so the stores are uninstalled while
    // the fakes still exist.
    ~ToolBarScreen()
    {
        InstallRouteStores(nullptr, nullptr);
        SetRulerActive(false);
        CurrentChartEditState().Clear();
        CurrentChartEditState().bearingLineTool = false;
        CurrentChartEditState().rangeMarkerTool = false;
    }
    float PlaybackLeft() { return screen.View(Id::kPlaybackForm)->frame.left; }
    float RightOf(uiViewId id) { return screen.View(id)->frame.right; }

    MainScreen screen;
    // The bar and the shelf are borrowed from the screen's view tree and are not deleted here.
    UI::ToolBar* bar = nullptr;
    uiShelf* shelf = nullptr;
    int clearToolPointsCalls = 0;
    std::vector<float> scrolls;
    FakeRouteStore shared;
    FakeRouteStore local;
};

// Each lower button sits 65 pixels (a 50 pixel button and a 15 pixel gap) above the one before it:
// the tops are 735, 670, 605 and 540. The settings button alone hangs from the top edge.
TEST(ToolBarTest, TheButtonsStandAtTheTopAndStackedUpFromTheBottomInTheirOrder)
{
    MainScreen screen;
    screen.Build();
    struct Case {
        uiViewId id;
        float top;
    };
    // 5 pixels to the millimetre on an 800 pixel high window: 10 mm buttons, 3 mm gaps.
    const Case cases[] = {
        {Id::kSettingsButton, 0},
        {Id::kRouteButton, 800 - 15 - 50},
        {Id::kShipSearchButton, 800 - 15 - 50 - 15 - 50},
        {Id::kPlotButton, 800 - 2 * (15 + 50) - 15 - 50},
        {Id::kMeetingButton, 800 - 3 * (15 + 50) - 15 - 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(screen.View(c.id)->frame, (RectF{0, c.top, 50, c.top + 50}));
    }
    EXPECT_EQ(screen.View(Id::kToolBar)->frame, (RectF{0, 0, 50, 800}));
    EXPECT_EQ(screen.View(Id::kToolShelf)->frame, (RectF{50, 0, 350, 800}));
    auto* bar = dynamic_cast<UI::ToolBar*>(screen.View(Id::kToolBar));
    ASSERT_NE(bar, nullptr);
    std::vector<uiViewId> ids;
    // The ids are collected in child order without sorting, so the comparison below also pins the
    // order in which the bar holds its buttons.
    for (const uiView* child : bar->children) {
        ids.push_back(child->id);
        EXPECT_TRUE(static_cast<bool>(child->OnDoubleTap));
    }
    EXPECT_EQ(ids, (std::vector<uiViewId>{Id::kSettingsButton, Id::kRouteButton, Id::kShipSearchButton,
                                          Id::kPlotButton, Id::kMeetingButton}));
}

// The button's paint handler is called directly on a recording canvas, so the records hold this
// button's drawing alone. The expected order is label, then fill if the button is hovered or
// pressed, then icon.
TEST(ToolBarTest, AButtonPaintsItsLabelPressedFillAndIconDimmedByDisplayMode)
{
    MainScreen screen;
    screen.Build();
    uiRootPack& root = screen.host->root;
    uiView* button = screen.View(Id::kSettingsButton);
    struct Case {
        int mode;
        uiPressState state;
        uint32_t fill;
        float opacity;
    };
    // A fill of 0 means that no rectangle is expected, which makes two records instead of three.
    const Case cases[] = {
        {0, uiPressState::None, 0, 1.0f},
        {1, uiPressState::Hover, 0x80A0A0A0, 0.5f},
        {2, uiPressState::Pressed, 0x80606060, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SetDisplayModePalette(c.mode);
        // The button learns its press state from the root, which holds one target and one state,
        // so both are set before painting.
        root.pressTarget = c.state == uiPressState::None ? nullptr : button;
        root.pressState = c.state;
        RecordingCanvas rc(TestSupport::kScreenWidth, TestSupport::kScreenHeight);
        button->OnDraw(button, &rc.Canvas());
        const std::vector<CanvasRecord>& records = rc.Log().Records();
        ASSERT_EQ(records.size(), c.fill != 0 ? 3u : 2u);
        EXPECT_EQ(records[0].op, CanvasOp::Text);
        EXPECT_EQ(records[0].text, L"设置");
        EXPECT_FLOAT_EQ(records[0].fontSize, 12.0f);
        // The palette was switched at the top of the loop, so this is the text colour of the
        // case's own mode.
        EXPECT_EQ(records[0].color, ModeColorText());
        if (c.fill != 0) {
            EXPECT_EQ(records[1].op, CanvasOp::Rect);
            EXPECT_EQ(records[1].color.Word(), c.fill);
        }
        // The icon is the last record with or without a fill. Its 30 pixel square is centred in
        // the 50 pixel button, (50 - 30) / 2 = 10, which gives 10 to 40 across and 5 to 35 down.
        const CanvasRecord& icon = records.back();
        ASSERT_EQ(icon.op, CanvasOp::Image);
        // 6 mm high, 1 mm below the top, centred; the stand-in picture is square.
        EXPECT_EQ(icon.coords, (std::vector<float>{10, 5, 40, 35}));
        EXPECT_FLOAT_EQ(icon.opacity, c.opacity);
    }
    // The press state and the palette are reset so that neither carries over into later drawing.
    root.pressTarget = nullptr;
    root.pressState = uiPressState::None;
    SetDisplayModePalette(0);
}

TEST(ToolBarTest, EachButtonEndsItsToolsAndOpensOneFreshBlockInTheToolShelf)
{
    struct Case {
        const char* name;
        void (*open)(uiView*);
        uiViewId button;
        int kind;
        // The chart tool edit goes on ("船舶").
        bool toolsKept;
        bool rulerEnded;
    };
    const Case cases[] = {
        {"settings", &UI::ToolBar::OpenSettings, Id::kSettingsButton, 5, false, false},
        {"routes", &UI::ToolBar::OpenRouteList, Id::kRouteButton, 12, false, true},
        {"ships", &UI::ToolBar::OpenShipSearch, Id::kShipSearchButton, 1, true, false},
        {"plots", &UI::ToolBar::OpenPlotList, Id::kPlotButton, 11, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolBarScreen t;
        // With a local route active, the route button has something to zoom to and takes the path
        // without a toast.
        t.local.active = true;
        EXPECT_EQ(t.PlaybackLeft(), t.RightOf(Id::kToolBar));
        // The counter is static and keeps growing across cases and tests, so only the difference
        // from this value is compared.
        const int destroyedBefore = StandInBlock::destroyed;
        c.open(t.screen.View(c.button));

        EXPECT_EQ(MainScreen::Kinds(t.shelf), (std::vector<int>{c.kind}));
        // Opening a tool destroys the two blocks that were in the shelf, rather than just
        // detaching them.
        EXPECT_EQ(StandInBlock::destroyed, destroyedBefore + 2);
        const ChartEditState& edit = CurrentChartEditState();
        EXPECT_EQ(edit.bearingLineTool, c.toolsKept);
        EXPECT_EQ(edit.rangeMarkerTool, c.toolsKept);
        EXPECT_EQ(edit.points.size(), c.toolsKept ? 1u : 0u);
        EXPECT_EQ(RulerActive(), !c.rulerEnded);
        // Where the ruler ends, the callback runs twice in one tap. Settings empties the points as
        // well, yet without calling it.
        EXPECT_EQ(t.clearToolPointsCalls, c.rulerEnded ? 2 : 0);
        // The shelf shows the new block from its start.
        ASSERT_FALSE(t.scrolls.empty());
        EXPECT_EQ(t.scrolls.back(), 0.0f);
        EXPECT_EQ(t.shelf->offset, 0.0f);
        // The playback form stands beside the tool shelf while the block is open, and beside the bar once it closed.
        EXPECT_EQ(t.PlaybackLeft(), t.RightOf(Id::kToolShelf));
        ASSERT_NE(t.screen.lastToolBlock, nullptr);
        ASSERT_TRUE(static_cast<bool>(t.screen.lastToolBlock->closed));
        // The block's closed callback is run by hand. No layout call follows, so the callback
        // itself has to leave the form's frame up to date for the next check.
        t.screen.lastToolBlock->closed();
        EXPECT_EQ(t.PlaybackLeft(), t.RightOf(Id::kToolBar));
    }
}

TEST(ToolBarTest, ShipSearchStartsEditingItsSearchField)
{
    ToolBarScreen t;
    UI::ToolBar::OpenShipSearch(t.screen.View(Id::kShipSearchButton));
    ASSERT_NE(t.screen.lastToolBlock, nullptr);
    // The field belongs to the block's own pack, so it is searched for there and not in the
    // screen's root.
    auto* field = dynamic_cast<uiEditView*>(t.screen.lastToolBlock->pack.FindView(Id::kSearchField));
    ASSERT_NE(field, nullptr);
    // The field is laid out in the shelf with the block.
    EXPECT_GT(field->frame.Width(), 0.0f);
    EXPECT_TRUE(t.screen.host->root.repaint);
}

// The toast's text after the next timer step, empty without a toast.
std::wstring ToastText(MainScreen& screen)
{
    screen.host->root.OnTimer();
    auto* toast = dynamic_cast<uiToast*>(screen.View(kToastId));
    // A toast that has run out may still be found under its id, so IsGone is asked too and such a
    // toast counts as none.
    return toast != nullptr && !toast->IsGone() ? toast->style.text : std::wstring();
}

TEST(ToolBarTest, TheRouteButtonZoomsToTheLocalActiveRouteElseTheSharedOneElseSaysThereIsNone)
{
    struct Case {
        const char* name;
        bool local;
        bool shared;
        int localZooms;
        int sharedZooms;
        const wchar_t* toast;
    };
    const Case cases[] = {
        {"both active: the local one", true, true, 1, 0, L""},
        {"shared only", false, true, 0, 1, L""},
        {"local only", true, false, 1, 0, L""},
        {"none", false, false, 0, 0, L"还没有选择航线"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolBarScreen t;
        // The stores are already installed, but they are asked for an active route only at the
        // tap, so setting the flags here is early enough.
        t.local.active = c.local;
        t.shared.active = c.shared;
        UI::ToolBar::OpenRouteList(t.screen.View(Id::kRouteButton));
        EXPECT_EQ(t.local.zooms, c.localZooms);
        EXPECT_EQ(t.shared.zooms, c.sharedZooms);
        EXPECT_EQ(ToastText(t.screen), c.toast);
        // The route list shows all the same.
        EXPECT_EQ(MainScreen::Kinds(t.shelf), (std::vector<int>{12}));
    }
}

TEST(ToolBarTest, WithoutAToolShelfOrABlockMakerOnlyTheToolsEnd)
{
    {
        ToolBarScreen t;
        // The maker is taken away after the screen was built, and the hooks are handed over again
        // so that the tap finds none. The old blocks 13 and 14 then stay in the shelf.
        t.screen.hooks.panels.makePlotList = nullptr;
        SetAppCoreHooks(t.screen.hooks);
        UI::ToolBar::OpenPlotList(t.screen.View(Id::kPlotButton));
        EXPECT_FALSE(CurrentChartEditState().bearingLineTool);
        EXPECT_FALSE(RulerActive());
        EXPECT_EQ(MainScreen::Kinds(t.shelf), (std::vector<int>{13, 14}));
    }
    {
        ToolBarScreen t;
        // From here on the test no longer uses the shelf pointer, since its view has been taken
        // out of the root.
        t.screen.host->root.RemoveView(Id::kToolShelf, true);
        UI::ToolBar::OpenRouteList(t.screen.View(Id::kRouteButton));
        EXPECT_FALSE(CurrentChartEditState().rangeMarkerTool);
        EXPECT_EQ(t.clearToolPointsCalls, 2);
        EXPECT_EQ(t.local.zooms, 0);
        // Neither store has an active route, which would bring up the toast if the shelf were
        // there. No toast shows that the tap ends before it looks for a route.
        EXPECT_EQ(ToastText(t.screen), L"");
    }
}

// The shelf starts as 13, 14, 13. Removing the absent kind 99 changes neither blocks nor points;
// removing 13 takes the front one and leaves 14, 13.
TEST(ToolShelfOperationsTest, RemoveShelfBlockTakesOutTheFirstBlockOfTheKindAndClearsTheToolPoints)
{
    ToolBarScreen t;
    t.shelf->Model().AddBlock(new StandInBlock(13, 40));
    t.shelf->ReloadData();
    const int destroyedBefore = StandInBlock::destroyed;
    RemoveShelfBlock(t.shelf, 99);
    EXPECT_EQ(MainScreen::Kinds(t.shelf), (std::vector<int>{13, 14, 13}));
    EXPECT_EQ(CurrentChartEditState().points.size(), 1u);
    RemoveShelfBlock(t.shelf, 13);
    EXPECT_EQ(MainScreen::Kinds(t.shelf), (std::vector<int>{14, 13}));
    EXPECT_TRUE(CurrentChartEditState().points.empty());
    EXPECT_EQ(StandInBlock::destroyed, destroyedBefore + 1);
    ClearToolShelf(t.shelf);
    t.shelf->ReloadData();
    EXPECT_TRUE(MainScreen::Kinds(t.shelf).empty());
    // One block went with the removal and two with the clearing, three in all since the count was
    // taken.
    EXPECT_EQ(StandInBlock::destroyed, destroyedBefore + 3);
    // Both operations accept a null shelf and simply return.
    RemoveShelfBlock(nullptr, 13);
    ClearToolShelf(nullptr);
}

// Covers a root without the form and a null root. The last check shows that anchoring does not
// create the form either.
TEST(ToolBarTest, AnchoringThePlaybackFormWithoutItDoesNothing)
{
    MainScreen screen;
    screen.Build();
    UI::ToolBar::AnchorPlaybackBesideToolBar(&screen.host->root);
    UI::ToolBar::AnchorPlaybackBesideToolBar(nullptr);
    EXPECT_EQ(screen.View(Id::kPlaybackForm), nullptr);
}

}  // namespace
}  // namespace Velkor

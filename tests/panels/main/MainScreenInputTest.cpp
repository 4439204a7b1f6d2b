// The main screen driven by scripted mouse input through the window host: a tap on every button of the tool bar and
// the title bar, a block of the information shelf dragged along it (the stored order follows) and one dragged off
// it (stored hidden).
#include <gtest/gtest.h>

#include "app/ChartEditState.h"
#include "app/ShellState.h"
#include "panels/main/AppTitle.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/PanelLayout.h"
#include "tests/panels/main/MainScreenTestSupport.h"

namespace Velkor {
namespace {

using TestSupport::MainScreen;
namespace Id = MainViewId;

TEST(MainScreenInputTest, ATapOnEveryButtonDoesItsWork)
{
    MainScreen screen;
    int meetings = 0;
    screen.hooks.panels.openMeeting = [&meetings](uiView* button) {
        EXPECT_EQ(button->id, Id::kMeetingButton);
        ++meetings;
    };
    SetAppCoreHooks(screen.hooks);
    screen.Build();
    struct Case {
        uiViewId button;
        // The tool shelf's kinds afterwards.
        std::vector<int> toolKinds;
        int meetings;
        std::vector<std::string> dialogCalls;
    };
    const Case cases[] = {
        {Id::kSettingsButton, {5}, 0, {}},
        {Id::kRouteButton, {12}, 0, {}},
        {Id::kShipSearchButton, {1}, 0, {}},
        {Id::kPlotButton, {11}, 0, {}},
        {Id::kMeetingButton, {11}, 1, {}},
        {Id::kFullScreenButton, {11}, 1, {"windowed"}},
        {Id::kMinimiseButton, {11}, 1, {"windowed", "minimise"}},
        {Id::kQuitButton, {11}, 1, {"windowed", "minimise", "quit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        screen.Tap(c.button);
        EXPECT_EQ(MainScreen::Kinds(screen.ToolShelf()), c.toolKinds);
        EXPECT_EQ(meetings, c.meetings);
        EXPECT_EQ(screen.dialog.calls, c.dialogCalls);
    }
    EXPECT_FALSE(dynamic_cast<UI::AppTitle*>(screen.View(Id::kTitleBar))->fullScreen);

    // The shelf button, twice: gone, then back in its place.
    uiView* shelf = screen.View(Id::kInformationShelf);
    const RectF shown = shelf->frame;
    screen.Tap(Id::kShelfButton);
    EXPECT_EQ(shelf->hiddenState, uiViewState::Gone);
    screen.Tap(Id::kShelfButton);
    EXPECT_EQ(shelf->hiddenState, uiViewState::Shown);
    EXPECT_EQ(shelf->frame, shown);
    CurrentChartEditState().Clear();
}

// Lifts the block under the point with a long press and drags it in steps to (x, y), then drops it.
void DragBlock(MainScreen& screen, float fromX, float fromY, float x, float y)
{
    screen.MoveTo(fromX, fromY);
    screen.Press(fromX, fromY);
    screen.Wait(600);
    const int steps = 20;
    for (int step = 1; step <= steps; ++step) {
        const float t = static_cast<float>(step) / steps;
        screen.MoveTo(fromX + (x - fromX) * t, fromY + (y - fromY) * t);
        screen.Wait(10);
    }
    screen.Release(x, y);
    screen.Wait(20);
}

TEST(MainScreenInputTest, BlocksDraggedAlongTheInformationShelfOrOffItAreStored)
{
    MainScreen screen;
    screen.Build();
    uiShelf* shelf = screen.InformationShelf();
    ASSERT_EQ(MainScreen::Kinds(shelf), (std::vector<int>{0, 1, 2, 3, 4, 6, 7}));
    // Blocks are 18 mm (90 pixels) high from the shelf's top at 40; the shelf spans x 1030..1280.
    const float x = 1155;
    // The first block down past the third.
    DragBlock(screen, x, 40 + 45, x, 40 + 2 * 90 + 60);
    EXPECT_EQ(MainScreen::Kinds(shelf), (std::vector<int>{1, 2, 0, 3, 4, 6, 7}));
    EXPECT_EQ(screen.store.Get(kPanelLayoutKey),
              R"({"panels":[{"panel":1,"visible":true},{"panel":2,"visible":true},{"panel":0,"visible":true},)"
              R"({"panel":3,"visible":true},{"panel":4,"visible":true},{"panel":6,"visible":true},)"
              R"({"panel":7,"visible":true}],"version":"1.4"})");

    // The second block (now kind 2) dragged off to the left, over the chart.
    DragBlock(screen, x, 40 + 90 + 45, 600, 40 + 90 + 45);
    EXPECT_EQ(MainScreen::Kinds(shelf), (std::vector<int>{1, 0, 3, 4, 6, 7}));
    EXPECT_EQ(screen.store.Get(kPanelLayoutKey),
              R"({"panels":[{"panel":1,"visible":true},{"panel":2,"visible":false},{"panel":0,"visible":true},)"
              R"({"panel":3,"visible":true},{"panel":4,"visible":true},{"panel":6,"visible":true},)"
              R"({"panel":7,"visible":true}],"version":"1.4"})");
    screen.Restart();
    EXPECT_EQ(MainScreen::Kinds(screen.InformationShelf()), (std::vector<int>{1, 0, 3, 4, 6, 7}));
}

}  // namespace
}  // namespace Velkor

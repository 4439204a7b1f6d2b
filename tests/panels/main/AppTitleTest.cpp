// The title bar: its place and its buttons' places, the clock text, the paint of a bar whose clock cannot be read,
// the pressed fills, and what each button's tap does.
#include "panels/main/AppTitle.h"

#include <cstdlib>
#include <ctime>
#include <limits>

#include <gtest/gtest.h>

#include "panels/main/MainViewIds.h"
#include "render/CanvasRecorder.h"
#include "tests/panels/main/MainScreenTestSupport.h"
#include "tests/support/ScopedTimeZone.h"
#include "ui/uiRootPack.h"

namespace Velkor {
namespace {

using TestSupport::MainScreen;
using TestSupport::ScopedTimeZone;
namespace Id = MainViewId;

// Runs TitleClockText over fixed instants in two zones. In the POSIX zone notation the sign is
// reversed, so CST-8 is eight hours ahead of UTC: 09:05 becomes 17:05, and the last second of the
// year becomes 07:59 on 01-01. Seconds are cut off, not rounded, as 23:59:59 gives 23:59. The
// largest 64-bit count lies in a year that does not fit the calendar structure, and must give an
// empty text.
TEST(AppTitleTest, TheClockShowsMonthDayHourAndMinuteOfLocalTime)
{
    struct Case {
        const char* zone;
        int64_t seconds;
        const wchar_t* text;
    };
    // 2026-07-03 09:05:00 UTC and 2026-12-31 23:59:59 UTC.
    const Case cases[] = {
        {"UTC0", 1783069500, L"07-03 09:05"},
        {"CST-8", 1783069500, L"07-03 17:05"},
        {"UTC0", 1798761599, L"12-31 23:59"},
        {"CST-8", 1798761599, L"01-01 07:59"},
        {"UTC0", std::numeric_limits<int64_t>::max(), L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone + std::to_string(c.seconds));
        // Set anew for each row, since the expected text depends on the zone as much as on the
        // seconds.
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(TitleClockText(c.seconds), c.text);
    }
}

// The records of the view's own draw (its handler only).
std::vector<CanvasRecord> DrawOf(uiView* view)
{
    // A fresh recorder for each call keeps records of earlier draws out of the result. It has the
    // size of the screen because views draw in window coordinates: the bar's rectangle starts at
    // 1030, not at 0. The view must not be null.
    RecordingCanvas rc(TestSupport::kScreenWidth, TestSupport::kScreenHeight);
    view->OnDraw(view, &rc.Canvas());
    return rc.Log().Records();
}

// Draws the same bar first with a readable time and then with an unreadable one, so a text left
// over from the first draw would show up in the second.
TEST(AppTitleTest, ABarWhoseClockCannotBeReadIsPaintedWithAnEmptyText)
{
    ScopedTimeZone zone("UTC0");
    MainScreen screen;
    screen.Build();
    uiView* bar = screen.View(Id::kTitleBar);
    struct Case {
        int64_t seconds;
        std::wstring text;
    };
    for (const Case& c : {Case{1783069500, L"07-03 09:05"}, Case{std::numeric_limits<int64_t>::max(), L""}}) {
        screen.clock.SetCalendarSeconds(c.seconds);
        const std::vector<CanvasRecord> records = DrawOf(bar);
        // Background and text are both recorded even when the text is empty. This has to be an
        // ASSERT because the lines below index both records.
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].op, CanvasOp::Rect);
        EXPECT_EQ(records[0].coords, (std::vector<float>{1030, 0, 1280, 40}));
        EXPECT_EQ(records[0].color.Word(), 0xD0382030u);
        EXPECT_EQ(records[1].op, CanvasOp::Text);
        EXPECT_EQ(records[1].text, c.text);
        // 0.38 of the bar's 40 pixels, 8.5 mm (42.5 pixels) in from its left edge.
        EXPECT_FLOAT_EQ(records[1].fontSize, 15.2f);
        EXPECT_EQ(records[1].color.Word(), 0xFFFFFFFFu);
        // The text's left position is checked only when there is something to show: 1030 + 42.5 =
        // 1072.5.
        if (!c.text.empty()) {
            EXPECT_NEAR(records[1].coords[0], 1072.5f, 1.0f);
        }
    }
}

// Checks the laid-out frames against pixel values worked out by hand. The buttons are 25 pixels
// square and 7.5 pixels below the top, with 5 pixels between the three on the right; the quit
// button ends 7.5 pixels short of the window's edge (1280 - 7.5 = 1272.5). The shelf fills the
// height between the bar and the chart tools, less a gap of 2.5 pixels, so its bottom is at 633.
TEST(AppTitleTest, TheBarStandsInTheTopRightCornerWithItsButtonsInside)
{
    MainScreen screen;
    screen.Build();
    struct Case {
        uiViewId id;
        RectF frame;
    };
    // 5 pixels to the millimetre on a 1280 × 800 window.
    const Case cases[] = {
        {Id::kTitleBar, {1030, 0, 1280, 40}},
        {Id::kQuitButton, {1247.5f, 7.5f, 1272.5f, 32.5f}},
        {Id::kFullScreenButton, {1217.5f, 7.5f, 1242.5f, 32.5f}},
        {Id::kMinimiseButton, {1187.5f, 7.5f, 1212.5f, 32.5f}},
        {Id::kShelfButton, {1037.5f, 7.5f, 1062.5f, 32.5f}},
        {Id::kInformationShelf, {1030, 40, 1280, 800 - 164.5f - 2.5f}},
        {Id::kChartToolsPanel, {1030, 800 - 164.5f, 1280, 800}},
        {Id::kOtherToolsPanel, {965, 25, 1005, 145}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const uiView* view = screen.View(c.id);
        ASSERT_NE(view, nullptr);
        EXPECT_NEAR(view->frame.left, c.frame.left, 0.01f);
        EXPECT_NEAR(view->frame.top, c.frame.top, 0.01f);
        EXPECT_NEAR(view->frame.right, c.frame.right, 0.01f);
        EXPECT_NEAR(view->frame.bottom, c.frame.bottom, 0.01f);
    }
    // The buttons in their order of creation, each swallowing double taps.
    const auto* bar = dynamic_cast<UI::AppTitle*>(screen.View(Id::kTitleBar));
    ASSERT_NE(bar, nullptr);
    // Comparing the whole list checks the order and also that the bar has no further children. The
    // order runs from the right edge leftwards, with the shelf button last.
    std::vector<uiViewId> ids;
    for (const uiView* child : bar->children) {
        ids.push_back(child->id);
        EXPECT_TRUE(static_cast<bool>(child->OnDoubleTap));
    }
    EXPECT_EQ(ids,
              (std::vector<uiViewId>{Id::kQuitButton, Id::kFullScreenButton, Id::kMinimiseButton, Id::kShelfButton}));
}

// The fill of the button's frame in its draw, 0 when none.
uint32_t PressedFill(uiView* button)
{
    // Only a filled rectangle with exactly the button's frame counts, so outlines and smaller icon
    // parts are passed over. The comparison of floats is exact, which means a fill inset by even a
    // fraction of a pixel reads as 0.
    const RectF& f = button->frame;
    const std::vector<float> frame{f.left, f.top, f.right, f.bottom};
    for (const CanvasRecord& record : DrawOf(button)) {
        if (record.op == CanvasOp::Rect && record.mode == PaintMode::Fill && record.coords == frame) {
            return record.color.Word();
        }
    }
    return 0;
}

// Sets the root's press target and state directly for the table, then uses a real press for the
// full-screen button, whose pressed fill also needs the pointer held on it.
TEST(AppTitleTest, ButtonsShowTheirPressedFillInTheirPressStates)
{
    MainScreen screen;
    screen.Build();
    uiRootPack& root = screen.host->root;
    struct Case {
        uiViewId id;
        uiPressState state;
        uint32_t fill;
    };
    const Case cases[] = {
        {Id::kQuitButton, uiPressState::None, 0},
        {Id::kQuitButton, uiPressState::Hover, 0x800000FF},
        {Id::kQuitButton, uiPressState::Pressed, 0x800000FF},
        {Id::kMinimiseButton, uiPressState::Hover, 0xC8E8A200},
        {Id::kMinimiseButton, uiPressState::Pressed, 0xC8E8A200},
        {Id::kShelfButton, uiPressState::Pressed, 0xC8E8A200},
        {Id::kFullScreenButton, uiPressState::Hover, 0xC8E8A200},
        // Pressed without the pointer held on it.
        {Id::kFullScreenButton, uiPressState::Pressed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " state " + std::to_string(static_cast<int>(c.state)));
        // Both fields are needed: the state belongs to the root, and the target says which view it
        // applies to.
        root.pressTarget = screen.View(c.id);
        root.pressState = c.state;
        EXPECT_EQ(PressedFill(screen.View(c.id)), c.fill);
    }
    // The hand-set state is cleared so that the fill seen below comes from the simulated press
    // alone.
    root.pressTarget = nullptr;
    root.pressState = uiPressState::None;
    // Held down on the full-screen button.
    const uiView* fullScreen = screen.View(Id::kFullScreenButton);
    // Five pixels in from the corner is (1222.5, 12.5), inside the 25-pixel button.
    screen.Press(fullScreen->frame.left + 5, fullScreen->frame.top + 5);
    EXPECT_EQ(PressedFill(screen.View(Id::kFullScreenButton)), 0xC8E8A200u);
    screen.Release(fullScreen->frame.left + 5, fullScreen->frame.top + 5);
}

// The texts of the view's draw.
std::wstring DrawnText(uiView* view)
{
    // Several texts would be joined without a separator, and a view that draws none gives an empty
    // string.
    std::wstring text;
    for (const CanvasRecord& record : DrawOf(view)) {
        if (record.op == CanvasOp::Text) {
            text += record.text;
        }
    }
    return text;
}

// Calls the tap handler directly and follows the shelf's state, its frame and the arrow on the
// button, which points up while the shelf is shown and down while it is not.
TEST(AppTitleTest, TwoTapsOnTheShelfButtonHideTheShelfWithoutItsSpaceAndBringItBackInPlace)
{
    MainScreen screen;
    screen.Build();
    uiView* shelf = screen.View(Id::kInformationShelf);
    uiView* button = screen.View(Id::kShelfButton);
    // A copy, not a reference: the first tap shrinks the live frame to nothing, and the second
    // must restore exactly these values.
    const RectF shown = shelf->frame;
    EXPECT_EQ(DrawnText(button), L"\u25B3");

    UI::AppTitle::TapShelf(button);
    EXPECT_EQ(shelf->hiddenState, uiViewState::Gone);
    EXPECT_EQ(shelf->frame.Width(), 0.0f);
    EXPECT_EQ(shelf->frame.Height(), 0.0f);
    EXPECT_TRUE(screen.host->root.repaint);
    EXPECT_EQ(DrawnText(button), L"\u25BD");

    UI::AppTitle::TapShelf(button);
    EXPECT_EQ(shelf->hiddenState, uiViewState::Shown);
    EXPECT_EQ(shelf->frame, shown);
    EXPECT_EQ(DrawnText(button), L"\u25B3");

    // A shelf hidden another way is shown by the next tap.
    screen.host->root.SetViewState(Id::kInformationShelf, uiViewState::Hidden);
    // Hidden is a different state from the Gone that a tap sets, yet the arrow and the next tap
    // must treat both as not shown.
    EXPECT_EQ(DrawnText(button), L"\u25BD");
    UI::AppTitle::TapShelf(button);
    EXPECT_EQ(shelf->hiddenState, uiViewState::Shown);
}

TEST(AppTitleTest, TheWindowButtonsReachTheMainDialog)
{
    MainScreen screen;
    screen.Build();
    auto* bar = dynamic_cast<UI::AppTitle*>(screen.View(Id::kTitleBar));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->fullScreen);
    UI::AppTitle::TapFullScreen(screen.View(Id::kFullScreenButton));
    EXPECT_FALSE(bar->fullScreen);
    UI::AppTitle::TapFullScreen(screen.View(Id::kFullScreenButton));
    EXPECT_TRUE(bar->fullScreen);
    UI::AppTitle::TapMinimise(screen.View(Id::kMinimiseButton));
    UI::AppTitle::TapQuit(screen.View(Id::kQuitButton));
    // The whole list is compared, so an extra, missing or reordered call fails.
    EXPECT_EQ(screen.dialog.calls, (std::vector<std::string>{"windowed", "full-screen", "minimise", "quit"}));

    // Without a main dialog the member still flips and nothing else happens.
    SetCurrentMainDialog(nullptr);
    // The flag was true after the two taps above, so this third one leaves it false, while the
    // dialog's list stays at four calls.
    UI::AppTitle::TapFullScreen(screen.View(Id::kFullScreenButton));
    UI::AppTitle::TapMinimise(screen.View(Id::kMinimiseButton));
    UI::AppTitle::TapQuit(screen.View(Id::kQuitButton));
    EXPECT_FALSE(bar->fullScreen);
    EXPECT_EQ(screen.dialog.calls.size(), 4u);
}

}  // namespace
}  // namespace Velkor

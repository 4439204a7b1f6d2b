// The display and chart display settings pages in the real program on the X server that xvfb-run started for this
// test, over the Chart 1 charts at 15 inches (0.25 mm per pixel): real clicks open "设置" and "海图设置", and the
// switch "显示海图边框" turned off changes the chart (helmward-xvfb-display-border.png); Back, "显示设置" and
// "屏幕尺寸" open the editor, 12.9 typed with real keys is refused, 27 is taken and the whole interface is drawn at
// its new size (helmward-xvfb-display-before.png, helmward-xvfb-display-after.png). After a restart both values are
// kept and the interface comes up at the new size (helmward-xvfb-display-restarted.png).
#include <string>
#include <vector>

#include "tests/app/xvfb/Chart1Session.h"
#include "tests/app/xvfb/ScreenPlaces.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using namespace XvfbSession;
using namespace ScreenPlaces;

// At 0.25 mm per pixel: the tool bar's "设置" is its top button (10 × 10 mm); the tool shelf, 60 mm wide, stands right
// of the 10 mm tool bar. In the settings block the title row is 8 mm with the back button at its left; rows are 8 mm
// below gaps of 0.2 or 2 mm. Main menu: "显示设置" 44.4 to 52.4 mm, "海图设置" 52.6 to 60.6 mm. Chart page:
// "显示海图边框" 87 to 95 mm. Display page: "屏幕尺寸" 24.4 to 32.4 mm. The input form (67 × 32 mm) is centred at
// half the width and 45 % of the height; its field is 4 mm under the 8 mm title, 6 mm high, from 40 % of the form's
// width to 5.5 mm from its right; "确定" is 4 mm under the field, 13.5 to 2 mm left of "取消", which ends 5.5 mm from
// the right.
constexpr int kBorderRowY = 364;
constexpr int kScreenSizeRowY = 114;
constexpr int kFieldX = kInputLeft + 180;
constexpr int kOkX = kInputLeft + 268 - 22 - 66 - 8 - 23;

class DisplaySettingsSessionTest : public Chart1Session {
protected:
    uint32_t At(const std::vector<uint32_t>& screen, int x, int y) const
    {
        return screen[static_cast<size_t>(y * screenWidth_ + x)];
    }
    // The chart right of the settings block and left of the information shelf, every eighth pixel.
    std::vector<uint32_t> ChartArea(const std::vector<uint32_t>& screen) const
    {
        std::vector<uint32_t> area;
        for (int y = 150; y < 650; y += 8) {
            for (int x = 320; x < 1000; x += 8) {
                area.push_back(At(screen, x, y));
            }
        }
        return area;
    }
    // The tool bar and the tool shelf: the left 300 pixels, every fourth.
    std::vector<uint32_t> PanelStrip(const std::vector<uint32_t>& screen) const
    {
        std::vector<uint32_t> area;
        for (int y = 0; y < 400; y += 4) {
            for (int x = 0; x < 300; x += 4) {
                area.push_back(At(screen, x, y));
            }
        }
        return area;
    }
    void MovePointerAway()
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), 900, 600, CurrentTime);
        XSync(display_, False);
    }
    void TypeNumber(const std::string& text)
    {
        for (char c : text) {
            PressKey(c == '.' ? KeySym{XK_period} : KeySym{static_cast<KeySym>(XK_0 + (c - '0'))});
        }
    }
    // The tool bar and shelf once they stand still.
    std::vector<uint32_t> SettledPanels()
    {
        const std::optional<std::vector<uint32_t>> screen = SettledArea(0, 0, 300, 400);
        EXPECT_TRUE(screen.has_value()) << "the panels kept changing";
        return screen.has_value() ? *screen : CaptureScreen();
    }
    // Clicks until the tool bar and shelf change from the reference (a busy start-up may swallow a click); the
    // screen once they stand still.
    std::vector<uint32_t> ClickUntilPanelsChange(int x, int y, const std::vector<uint32_t>& reference)
    {
        EXPECT_TRUE(ClickUntil(
            x, y, [&](const std::vector<uint32_t>& screen) { return PanelStrip(screen) != PanelStrip(reference); }))
            << "the click at " << x << ", " << y << " changed no panel";
        return SettledPanels();
    }
    // The field's text box of the input form.
    bool FieldChanged(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) const
    {
        return StronglyChanged(a, b, kInputLeft + 100, kInputFieldY - 12, 150, 24) > 0;
    }
};

TEST_F(DisplaySettingsSessionTest, ChartBorderAndScreenSizeChangeTheScreenAndAreKeptAfterARestart)
{
    std::vector<uint32_t> before;
    std::vector<uint32_t> after;
    {
        Program program(executable_, SessionEnvironment());
        ASSERT_TRUE(program.Started());
        ASSERT_NE(StartAndWaitForChart(program), 0u) << "the program ended without showing its window";
        MovePointerAway();
        pace_ = ClickPace{.restX = 900, .restY = 600};
        const std::optional<ChartScreen> shown = CaptureChart(program);
        ASSERT_TRUE(shown.has_value()) << "no chart drawn";
        const std::vector<uint32_t> start = shown->pixels;
        EXPECT_GT(SampledColours(start), 12u);
        const std::vector<uint32_t> menu = ClickUntilPanelsChange(kToolX, kSettingsY, start);

        // The chart page: borders off, the chart drawn again without them.
        const std::vector<uint32_t> chartPage = ClickUntilPanelsChange(kRowTextX, kChartRowY, menu);
        const size_t from = ReportCount(program);
        ClickAt(kRowTextX, kBorderRowY);
        MovePointerAway();
        EXPECT_TRUE(WaitFor(
            [&] {
                const std::optional<ChartScreen> noBorder = CaptureChart(program, from);
                return noBorder.has_value() && ChartArea(noBorder->pixels) != ChartArea(chartPage);
            },
            kReportLimit))
            << "the chart did not change with its borders off";
        EXPECT_TRUE(Screenshot("helmward-xvfb-display-border.png"));
        EXPECT_TRUE(WaitFor([&] { return StoredValue("ShowBorder") == "0"; }, 20s)) << StoredValue("ShowBorder");

        // Back to the menu, the display page and its screen size editor.
        const std::vector<uint32_t> backOnMenu = ClickUntilPanelsChange(kBackX, kTitleRowY, CaptureScreen());
        before = ClickUntilPanelsChange(kRowTextX, kDisplayRowY, backOnMenu);
        EXPECT_TRUE(Screenshot("helmward-xvfb-display-before.png"));
        // The form's mask darkens the panels.
        const std::vector<uint32_t> editorOpen = ClickUntilPanelsChange(kRowTextX, kScreenSizeRowY, before);
        ASSERT_TRUE(SelectFieldAt(kFieldX, kInputFieldY)) << "the screen size field did not take the tap";
        const std::vector<uint32_t> selected = CaptureScreen();
        TypeNumber("12.9");
        std::vector<uint32_t> typed;
        EXPECT_TRUE(WaitFor(
            [&] {
                typed = CaptureScreen();
                return FieldChanged(selected, typed);
            },
            kReportLimit))
            << "the field does not show 12.9";
        // A refused size empties the field; the form stays open over panels of the same size.
        ClickAt(kOkX, kInputOkY);
        MovePointerAway();
        std::vector<uint32_t> refused;
        EXPECT_TRUE(WaitFor(
            [&] {
                refused = CaptureScreen();
                return FieldChanged(typed, refused);
            },
            kReportLimit))
            << "the refused size stayed in the field";
        EXPECT_EQ(StoredValue("ScreenSize"), "15");
        EXPECT_EQ(PanelStrip(refused), PanelStrip(editorOpen)) << "a refused size changed the panels";
        // The refused entry emptied the field: one tap puts the edit window on it again.
        TypeInto(kFieldX, kInputFieldY, "27");
        const size_t resized = ReportCount(program);
        ClickAt(kOkX, kInputOkY);
        MovePointerAway();
        EXPECT_TRUE(WaitFor([&] { return StoredValue("ScreenSize") == "27.000000"; }, 20s));
        // The whole interface at 0.45 mm per pixel: the tool bar and the tool shelf are narrower; the chart drawn
        // again for the new pixel.
        EXPECT_TRUE(WaitFor(
            [&] {
                const std::optional<ChartScreen> redrawn = CaptureChart(program, resized);
                return redrawn.has_value() && PanelStrip(redrawn->pixels) != PanelStrip(before);
            },
            kReportLimit))
            << "the panels kept their size";
        after = SettledPanels();
        EXPECT_TRUE(Screenshot("helmward-xvfb-display-after.png"));
        EXPECT_NE(PanelStrip(after), PanelStrip(before));
        EndProgram(program);
    }
    {
        Program program(executable_, SessionEnvironment());
        ASSERT_TRUE(program.Started());
        ASSERT_NE(StartAndWaitForChart(program), 0u);
        MovePointerAway();
        const std::optional<ChartScreen> shown = CaptureChart(program);
        ASSERT_TRUE(shown.has_value()) << "no chart drawn";
        const std::vector<uint32_t>& restarted = shown->pixels;
        EXPECT_GT(SampledColours(restarted), 12u);
        EXPECT_TRUE(Screenshot("helmward-xvfb-display-restarted.png"));
        EXPECT_EQ(StoredValue("ScreenSize"), "27.000000");
        EXPECT_EQ(StoredValue("ShowBorder"), "0");
        // The tool bar at the new size: at 0.45 mm per pixel it is 22 pixels wide, so x = 30 is chart, where at
        // 0.25 mm it was the bar.
        int differing = 0;
        for (int y = 100; y < 700; y += 10) {
            differing += At(restarted, 30, y) != At(before, 30, y) ? 1 : 0;
        }
        EXPECT_GT(differing, 30);
        EndProgram(program);
    }
}

}  // namespace
}  // namespace Velkor

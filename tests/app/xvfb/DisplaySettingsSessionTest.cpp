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
    std::vector<uint32_t> ClickAndSettle(int x, int y)
    {
        ClickAt(x, y);
        MovePointerAway();
        std::this_thread::sleep_for(600ms);
        return SettledScreen(20s);
    }
    void TypeNumber(const std::string& text)
    {
        for (char c : text) {
            PressKey(c == '.' ? KeySym{XK_period} : KeySym{static_cast<KeySym>(XK_0 + (c - '0'))});
        }
    }
    // Clicks until the screen changes from the reference (a busy start-up may swallow a click).
    std::vector<uint32_t> ClickUntilChanged(int x, int y, const std::vector<uint32_t>& reference)
    {
        std::vector<uint32_t> screen;
        WaitFor(
            [&] {
                screen = ClickAndSettle(x, y);
                return PanelStrip(screen) != PanelStrip(reference);
            },
            60s);
        return screen;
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
        EXPECT_TRUE(WaitFor([&] { return SampledColours(CaptureScreen()) > 12; }, kStartLimit));
        const std::vector<uint32_t> start = SettledScreen(60s, 2s);
        const std::vector<uint32_t> menu = ClickUntilChanged(kToolX, kSettingsY, start);
        ASSERT_NE(PanelStrip(menu), PanelStrip(start));

        // The chart page: borders off.
        const std::vector<uint32_t> chartPage = ClickAndSettle(kRowTextX, kChartRowY);
        EXPECT_NE(PanelStrip(chartPage), PanelStrip(menu));
        ClickAt(kRowTextX, kBorderRowY);
        MovePointerAway();
        std::vector<uint32_t> noBorder;
        EXPECT_TRUE(WaitFor(
            [&] {
                noBorder = SettledScreen(10s, 2s);
                return ChartArea(noBorder) != ChartArea(chartPage);
            },
            60s))
            << "the chart did not change with its borders off";
        EXPECT_TRUE(Screenshot("helmward-xvfb-display-border.png"));
        EXPECT_EQ(StoredValue("ShowBorder"), "0");

        // Back to the menu, the display page and its screen size editor.
        ClickAndSettle(kBackX, kTitleRowY);
        ClickAndSettle(kRowTextX, kDisplayRowY);
        before = SettledScreen(20s);
        EXPECT_TRUE(Screenshot("helmward-xvfb-display-before.png"));
        const std::vector<uint32_t> editorOpen = ClickAndSettle(kRowTextX, kScreenSizeRowY);
        // The form's mask darkens the panels.
        EXPECT_NE(PanelStrip(editorOpen), PanelStrip(before));
        ASSERT_TRUE(SelectFieldAt(kFieldX, kInputFieldY)) << "the screen size field did not take the tap";
        TypeNumber("12.9");
        const std::vector<uint32_t> refused = ClickAndSettle(kOkX, kInputOkY);
        EXPECT_EQ(StoredValue("ScreenSize"), "15");
        // The form stays open over panels of the same size.
        EXPECT_EQ(PanelStrip(refused), PanelStrip(editorOpen)) << "a refused size changed the panels";
        // The refused entry emptied the field: one tap puts the edit window on it again.
        ClickAndSettle(kFieldX, kInputFieldY);
        TypeNumber("27");
        ClickAt(kOkX, kInputOkY);
        MovePointerAway();
        EXPECT_TRUE(WaitFor([&] { return StoredValue("ScreenSize") == "27.000000"; }, 20s));
        std::this_thread::sleep_for(1s);
        after = SettledScreen(20s, 2s);
        EXPECT_TRUE(Screenshot("helmward-xvfb-display-after.png"));
        // The whole interface at 0.45 mm per pixel: the tool bar and the tool shelf are narrower.
        EXPECT_NE(PanelStrip(after), PanelStrip(before));
        EndProgram(program);
    }
    {
        Program program(executable_, SessionEnvironment());
        ASSERT_TRUE(program.Started());
        ASSERT_NE(StartAndWaitForChart(program), 0u);
        MovePointerAway();
        EXPECT_TRUE(WaitFor([&] { return SampledColours(CaptureScreen()) > 12; }, kStartLimit));
        const std::vector<uint32_t> restarted = SettledScreen(60s, 2s);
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

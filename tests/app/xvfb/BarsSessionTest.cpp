// The main screen's bars and shelves over the chart in the real program on the X server that xvfb-run started for
// this test: the title bar in the top-right corner, the tool bar along the left edge, the information shelf's faint
// background under the title bar and the chart tools panel at the bottom right; two real clicks on the title bar's
// shelf button take the information shelf away (the chart shows where it was) and bring it back. The screen goes
// into the build folder as helmward-xvfb-bars.png (and helmward-xvfb-bars-shelf-hidden.png).
#include "tests/app/xvfb/Chart1Session.h"
#include "tests/app/xvfb/ScreenPlaces.h"

namespace Velkor {
namespace {

using namespace XvfbSession;
using namespace ScreenPlaces;

int Red(uint32_t pixel)
{
    return static_cast<int>((pixel >> 16) & 0xFF);
}
int Green(uint32_t pixel)
{
    return static_cast<int>((pixel >> 8) & 0xFF);
}
int Blue(uint32_t pixel)
{
    return static_cast<int>(pixel & 0xFF);
}

class BarsSessionTest : public Chart1Session {
protected:
    uint32_t At(const std::vector<uint32_t>& screen, int x, int y) const
    {
        return screen[static_cast<size_t>(y * screenWidth_ + x)];
    }
    // The information shelf's area (under the title bar, above the chart tools panel), every fourth pixel.
    std::vector<uint32_t> ShelfArea(const std::vector<uint32_t>& screen) const
    {
        std::vector<uint32_t> area;
        for (int y = kTitleBottom + 4; y < kToolsTop - 4; y += 4) {
            for (int x = kTitleLeft + 2; x < screenWidth_ - 2; x += 4) {
                area.push_back(At(screen, x, y));
            }
        }
        return area;
    }
    // Clicks the shelf button and waits until the shelf's area differs from (or, with same, equals) the reference.
    std::vector<uint32_t> ClickShelfButtonUntil(const std::vector<uint32_t>& reference, bool same)
    {
        ClickAt(kShelfButtonX, kTitleButtonY);
        // Away from the button, so it shows no hover look in the pictures.
        XTestFakeMotionEvent(display_, DefaultScreen(display_), screenWidth_ / 2, screenHeight_ / 2, CurrentTime);
        XSync(display_, False);
        // Waited out until the shelf's area stands still, so that a sliding shelf is not taken half way.
        std::vector<uint32_t> screen;
        WaitFor(
            [&] {
                const std::optional<std::vector<uint32_t>> settled =
                    SettledArea(kTitleLeft, kTitleBottom, screenWidth_ - kTitleLeft, kToolsTop - kTitleBottom);
                screen = settled.has_value() ? *settled : CaptureScreen();
                return (ShelfArea(screen) == ShelfArea(reference)) == same;
            },
            kReportLimit);
        return screen;
    }
};

TEST_F(BarsSessionTest, TheBarsStandOverTheChartAndTheShelfButtonHidesAndShowsTheInformationShelf)
{
    Program program(executable_, SessionEnvironment());
    ASSERT_TRUE(program.Started());
    ASSERT_NE(StartAndWaitForChart(program), 0u) << "the program ended without showing its window";
    XTestFakeMotionEvent(display_, DefaultScreen(display_), screenWidth_ / 2, screenHeight_ / 2, CurrentTime);
    XSync(display_, False);
    // The chart drawn, and the shelf standing still.
    EXPECT_TRUE(WaitForChartsAfter(program, 0, 1).has_value()) << "no chart drawn";
    EXPECT_TRUE(WaitFor([&] { return SampledColours(CaptureScreen()) > 20; }, kStartLimit));
    const std::optional<std::vector<uint32_t>> settled =
        SettledArea(kTitleLeft, kTitleBottom, screenWidth_ - kTitleLeft, kToolsTop - kTitleBottom);
    ASSERT_TRUE(settled.has_value()) << "the information shelf kept changing";
    const std::vector<uint32_t> shown = *settled;
    EXPECT_TRUE(Screenshot("helmward-xvfb-bars.png"));

    // The title bar's dark purple (0x302038 at alpha 0xD0) right of the clock, between the buttons' columns.
    const uint32_t title = At(shown, kTitleLeft + 120, 3);
    EXPECT_LT(Red(title), 0x70);
    EXPECT_LT(Green(title), 0x60);
    EXPECT_GT(Blue(title), Green(title));
    // The tool bar's panel colour (0x4B493B at alpha 0xE8) between its top button and the stacked ones.
    const uint32_t toolBar = At(shown, kToolBarRight / 2, 300);
    EXPECT_NEAR(Red(toolBar), 0x4B, 0x20);
    EXPECT_NEAR(Green(toolBar), 0x49, 0x20);
    EXPECT_NEAR(Blue(toolBar), 0x3B, 0x20);
    // The chart tools panel in the same colour, in the gap under its lower row of buttons.
    const uint32_t chartTools = At(shown, kTitleLeft + 100, screenHeight_ - 3);
    EXPECT_NEAR(Red(chartTools), 0x4B, 0x20);
    EXPECT_NEAR(Blue(chartTools), 0x3B, 0x20);

    // First click: the shelf goes and the chart shows where its faint background was.
    const std::vector<uint32_t> hidden = ClickShelfButtonUntil(shown, false);
    EXPECT_TRUE(Screenshot("helmward-xvfb-bars-shelf-hidden.png"));
    EXPECT_NE(ShelfArea(hidden), ShelfArea(shown));
    // The shelf's background darkens the chart: without it the area is brighter.
    long long brightnessShown = 0;
    long long brightnessHidden = 0;
    for (const uint32_t pixel : ShelfArea(shown)) {
        brightnessShown += Red(pixel) + Green(pixel) + Blue(pixel);
    }
    for (const uint32_t pixel : ShelfArea(hidden)) {
        brightnessHidden += Red(pixel) + Green(pixel) + Blue(pixel);
    }
    EXPECT_GT(brightnessHidden, brightnessShown);

    // Second click: the shelf is back as it was.
    const std::vector<uint32_t> again = ClickShelfButtonUntil(shown, true);
    EXPECT_EQ(ShelfArea(again), ShelfArea(shown));

    EndProgram(program);
}

}  // namespace
}  // namespace Velkor

// The chart tools panel in the real program on the X server that xvfb-run started for this test: three real clicks
// on the palette button turn the screens and the chart to dusk, night and back to day (a screenshot of each,
// helmward-xvfb-palette-{day,dusk,night}.png), and a click on the orientation button shows its toast
// (helmward-xvfb-orientation.png).
#include <set>

#include "tests/app/xvfb/Chart1Session.h"
#include "tests/app/xvfb/ScreenPlaces.h"

namespace Velkor {
namespace {

using namespace XvfbSession;
using namespace ScreenPlaces;

class ChartToolsSessionTest : public Chart1Session {
protected:
    // The chart left of the panels, every eighth pixel.
    std::vector<uint32_t> ChartArea(const std::vector<uint32_t>& screen) const
    {
        std::vector<uint32_t> area;
        for (int y = 150; y < 650; y += 8) {
            for (int x = 200; x < 900; x += 8) {
                area.push_back(screen[static_cast<size_t>(y * screenWidth_ + x)]);
            }
        }
        return area;
    }
    // Distinct colours in the chart area.
    size_t ChartColours(const std::vector<uint32_t>& screen) const
    {
        const std::vector<uint32_t> area = ChartArea(screen);
        return std::set<uint32_t>(area.begin(), area.end()).size();
    }
    // The palette button's label band.
    std::vector<uint32_t> PaletteLabel(const std::vector<uint32_t>& screen) const
    {
        std::vector<uint32_t> area;
        for (int y = kUpperToolsY + 14; y < kUpperToolsY + 29; ++y) {
            for (int x = kPaletteX - 30; x < kPaletteX + 30; ++x) {
                area.push_back(screen[static_cast<size_t>(y * screenWidth_ + x)]);
            }
        }
        return area;
    }
    void MovePointerAway()
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), screenWidth_ / 2, screenHeight_ / 2, CurrentTime);
        XSync(display_, False);
    }
    // Clicks at the point and waits until a chart the program finished after the click differs in the chart area
    // from (or, with same, equals) the reference's; that screen.
    std::vector<uint32_t> ClickUntilChart(Program& program, int x, int y, const std::vector<uint32_t>& reference,
                                          bool same)
    {
        const size_t from = ReportCount(program);
        ClickAt(x, y);
        MovePointerAway();
        std::vector<uint32_t> screen;
        WaitFor(
            [&] {
                const std::optional<ChartScreen> shown = CaptureChart(program, from);
                screen = shown.has_value() ? shown->pixels : CaptureScreen();
                return (ChartArea(screen) == ChartArea(reference)) == same;
            },
            kReportLimit);
        return screen;
    }
};

TEST_F(ChartToolsSessionTest, ThePaletteButtonTurnsPanelsAndChartToDuskNightAndDayAndTheOrientationButtonToasts)
{
    Program program(executable_, SessionEnvironment());
    ASSERT_TRUE(program.Started());
    ASSERT_NE(StartAndWaitForChart(program), 0u) << "the program ended without showing its window";
    MovePointerAway();
    // The reference is the finished chart, as the program reports it (the render shows each tile as it is done),
    // with the Chart 1 panels' colours.
    const std::optional<ChartScreen> shown = CaptureChart(program);
    ASSERT_TRUE(shown.has_value()) << "no chart drawn";
    const std::vector<uint32_t> day = shown->pixels;
    EXPECT_GT(ChartColours(day), 12u);
    EXPECT_TRUE(Screenshot("helmward-xvfb-palette-day.png"));

    const std::vector<uint32_t> dusk = ClickUntilChart(program, kPaletteX, kUpperToolsY, day, false);
    EXPECT_TRUE(Screenshot("helmward-xvfb-palette-dusk.png"));
    EXPECT_NE(ChartArea(dusk), ChartArea(day));
    EXPECT_NE(PaletteLabel(dusk), PaletteLabel(day));

    const std::vector<uint32_t> night = ClickUntilChart(program, kPaletteX, kUpperToolsY, dusk, false);
    EXPECT_TRUE(Screenshot("helmward-xvfb-palette-night.png"));
    EXPECT_NE(ChartArea(night), ChartArea(dusk));
    EXPECT_NE(PaletteLabel(night), PaletteLabel(dusk));

    // The third click: day again, the chart and the label as they were.
    const std::vector<uint32_t> again = ClickUntilChart(program, kPaletteX, kUpperToolsY, day, true);
    EXPECT_TRUE(Screenshot("helmward-xvfb-palette-again.png"));
    EXPECT_EQ(ChartArea(again), ChartArea(day));
    EXPECT_EQ(PaletteLabel(again), PaletteLabel(day));

    // The orientation button: the toast and the new label change the screen.
    ClickAt(kOrientationX, kUpperToolsY);
    MovePointerAway();
    std::vector<uint32_t> turned;
    EXPECT_TRUE(WaitFor(
        [&] {
            turned = CaptureScreen();
            return turned != again;
        },
        kReportLimit));
    EXPECT_TRUE(Screenshot("helmward-xvfb-orientation.png"));

    EndProgram(program);
}

}  // namespace
}  // namespace Velkor

// The main screen of the real program by day and by night, on the X server that xvfb-run started for this test, with
// real pointer input only. The working folder holds the Chart 1 cells (the crossing lies outside them, so the chart
// there is open water without data), an own route over the crossing made current and the settings of a run over the
// crossing replay (the agreement taken); the replay tool serves the crossing recording on loopback as the network
// source.
//
// The main screen is taken by day, the palette button is pressed twice (dusk, then night) and the screen is taken
// again; the two are written side by side into helmward-xvfb-night-side-by-side.png, each also on its own
// (helmward-xvfb-night-day.png, helmward-xvfb-night-night.png). The mean luma (0.2126 R + 0.7152 G + 0.0722 B) of the
// chart area and of the information shelf by day and by night is printed and kept as test properties; by night the
// shelf is darkened with the chart, not left near its day brightness. Then, still by night: the settings block, the
// route list, the ship search with "crosser" typed, and her row picked: the chart on her with her popup
// (helmward-xvfb-night-settings.png, -route-list.png, -ship-search.png, -ship-popup.png); one more press of the
// palette button shows the popup by day (helmward-xvfb-night-ship-popup-day.png).
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "tests/program/xvfb/TourFolder.h"

// The X session last: Xlib's macros would clash with names of the headers above.
#include "tests/app/xvfb/Chart1Session.h"
#include "tests/app/xvfb/ScreenPlaces.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using namespace XvfbSession;
using namespace ScreenPlaces;

constexpr const char* kRouteName = "北上航线";
// The gap between the day and the night screen in the side-by-side picture.
constexpr int kSideGap = 16;

class NightScreenSessionTest : public XvfbRunTest {
protected:
    // The mean luma of a rectangle of the screen, every second pixel.
    double MeanLuma(const std::vector<uint32_t>& screen, int left, int top, int width, int height) const
    {
        double sum = 0.0;
        int count = 0;
        for (int y = top; y < top + height; y += 2) {
            for (int x = left; x < left + width; x += 2) {
                const uint32_t pixel = At(screen, x, y);
                sum += 0.2126 * Channel(pixel, 16) + 0.7152 * Channel(pixel, 8) + 0.0722 * Channel(pixel, 0);
                ++count;
            }
        }
        return count == 0 ? 0.0 : sum / count;
    }
    double ChartLuma(const std::vector<uint32_t>& screen) const
    {
        return MeanLuma(screen, kToolBarRight, 0, kInfoLeft - kToolBarRight, kScreenHeight);
    }
    double ShelfLuma(const std::vector<uint32_t>& screen) const
    {
        return MeanLuma(screen, kInfoLeft, kInfoTop, kScreenWidth - kInfoLeft, kInfoBottom - kInfoTop);
    }

    bool WriteSideBySide(const std::vector<uint32_t>& day, const std::vector<uint32_t>& night)
    {
        const int width = 2 * screenWidth_ + kSideGap;
        std::vector<uint32_t> sheet(static_cast<size_t>(width * screenHeight_), 0x202020);
        for (int y = 0; y < screenHeight_; ++y) {
            std::copy_n(day.begin() + y * screenWidth_, screenWidth_, sheet.begin() + y * width);
            std::copy_n(night.begin() + y * screenWidth_, screenWidth_,
                        sheet.begin() + y * width + screenWidth_ + kSideGap);
        }
        return WritePng(sheet, width, screenHeight_, "helmward-xvfb-night-side-by-side.png");
    }

    // Clicks the palette button and lets the chart be rendered again.
    void NextPalette()
    {
        ClickAt(kPaletteX, kUpperToolsY);
        MovePointer(1200, 600);
        std::this_thread::sleep_for(2s);
    }
};

TEST_F(NightScreenSessionTest, TheMainScreenByDayAndByNight)
{
    CopyChart1Cells(work_);
    ASSERT_FALSE(HasFatalFailure());
    const fs::path user = work_ / "Velkor.Pilot" / "userdb";
    fs::create_directories(user);
    ASSERT_TRUE(TourFolder::WriteCrossingRoute((user / "localRoute.lst").string(), kRouteName));

    std::optional<Program> replay;
    const std::optional<std::string> port = StartCrossingReplay(replay);
    ASSERT_TRUE(port.has_value());
    StoreCrossingSettings(*port, kCrosserLongitude, kCrosserLatitude, "40000.000000");
    StoreSettings({{"RouteName", kRouteName}, {"RouteLocation", "1"}, {"RouteReverse", "0"}});
    ASSERT_FALSE(HasFatalFailure());

    Program program(executable_, Environment());
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(MainWindowShown(program));
    MovePointer(1200, 600);
    // The blocks fill and the traffic shows.
    std::this_thread::sleep_for(10s);
    const std::vector<uint32_t> day = SettledScreen(6s, 400ms);
    EXPECT_TRUE(WritePng(day, screenWidth_, screenHeight_, "helmward-xvfb-night-day.png"));

    NextPalette();
    NextPalette();
    const std::vector<uint32_t> night = SettledScreen(6s, 400ms);
    EXPECT_TRUE(WritePng(night, screenWidth_, screenHeight_, "helmward-xvfb-night-night.png"));
    EXPECT_TRUE(WriteSideBySide(day, night));

    const double dayChart = ChartLuma(day);
    const double nightChart = ChartLuma(night);
    const double dayShelf = ShelfLuma(day);
    const double nightShelf = ShelfLuma(night);
    std::printf("mean luma: chart by day %.1f, by night %.1f; information shelf by day %.1f, by night %.1f\n", dayChart,
                nightChart, dayShelf, nightShelf);
    RecordProperty("chart_day", std::to_string(dayChart));
    RecordProperty("chart_night", std::to_string(nightChart));
    RecordProperty("shelf_day", std::to_string(dayShelf));
    RecordProperty("shelf_night", std::to_string(nightShelf));
    EXPECT_LT(nightChart, 0.3 * dayChart) << "the chart did not turn to night";
    // The shelf darkens with the chart: well below its day brightness, and within a few steps of the night chart
    // under it (its panel colour is translucent at night).
    EXPECT_LT(nightShelf, 0.7 * dayShelf);
    EXPECT_LT(nightShelf, nightChart + 30.0);

    // Still by night: the settings block and the route list in the tool shelf.
    {
        EXPECT_TRUE(ClickUntilChanged(kToolX, kSettingsY, kShelfLeft, 0, kShelfWidth, 400, 2.0)) << "no settings";
        EXPECT_TRUE(Screenshot("helmward-xvfb-night-settings.png"));
        ClickAndSettle(kBlockCloseX, kTitleRowY);
        EXPECT_TRUE(ClickUntilChanged(kToolX, kRouteY, kShelfLeft, 0, kShelfWidth, 400, 2.0)) << "no route list";
        EXPECT_TRUE(Screenshot("helmward-xvfb-night-route-list.png"));
        ClickAndSettle(kBlockCloseX, kTitleRowY);
    }

    // Still by night, "船舶": the search finds the crossing target and picking her row puts the chart on her with her
    // popup; then one more press of the palette button shows the same by day.
    {
        EXPECT_TRUE(ClickUntilChanged(kToolX, kShipY, kShelfLeft, 0, kShelfWidth, 200, 2.0)) << "no ship search";
        TypeText("crosser");
        SettledScreen(6s, 400ms);
        EXPECT_TRUE(Screenshot("helmward-xvfb-night-ship-search.png"));
        ClickAt(kRowTextX, 32 + 27 + 16);
        MovePointer(1200, 600);
        EXPECT_TRUE(WaitFor([&] { return StoredValue("SearchHistory").find("413000001") != std::string::npos; }, 10s))
            << "the result was not picked";
        std::this_thread::sleep_for(2s);
        EXPECT_TRUE(Screenshot("helmward-xvfb-night-ship-popup.png"));
        NextPalette();
        EXPECT_TRUE(Screenshot("helmward-xvfb-night-ship-popup-day.png"));
    }

    EndWithReplay(program, replay);
}

}  // namespace
}  // namespace Velkor

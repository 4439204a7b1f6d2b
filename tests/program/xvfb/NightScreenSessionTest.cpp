// The main screen of the real program by day and by night, on the X server that xvfb-run started for this test, with
// real pointer input only. The working folder holds the Chart 1 cells (the crossing lies outside them, so the chart
// there is open water without data), an own route over the crossing made current and the settings of a run over the
// crossing replay (the agreement taken); the replay tool serves the crossing recording on loopback as the network
// source, held until the chart is drawn at the stored view, so that the own ship's first fix centres the chart on
// her.
//
// The main screen is taken by day once the blocks show the live values and the crossing target is drawn, the palette
// button is pressed twice (dusk, then night) and the screen is taken again with a chart drawn by night; the two are
// written side by side into helmward-xvfb-night-side-by-side.png, each also on its own (helmward-xvfb-night-day.png,
// helmward-xvfb-night-night.png). The mean luma (0.2126 R + 0.7152 G + 0.0722 B) of the chart area and of the
// information shelf by day and by night is printed and kept as test properties; by night the shelf is darkened with the
// chart, not left near its day brightness. Then, still by night: the ruler with one leg, its labels' text reading on
// their boxes at the night palette's best (helmward-xvfb-night-ruler.png), the settings block, the route list, the ship
// search with "crosser" typed, and her row picked: the chart on her with her popup (helmward-xvfb-night-settings.png,
// -route-list.png, -ship-search.png, -ship-popup.png); one more press of the palette button shows the popup by day
// (helmward-xvfb-night-ship-popup-day.png).
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/ColorContrast.h"
#include "tests/app/xvfb/Chart1Session.h"
#include "tests/app/xvfb/ScreenPlaces.h"
#include "tests/program/xvfb/TourFolder.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using namespace XvfbSession;
using namespace ScreenPlaces;

constexpr const char* kRouteName = "北上航线";
// The gap between the day and the night screen in the side-by-side picture.
constexpr int kSideGap = 16;
// The ship search's first row under its search box (8 mm rows).
constexpr int kFirstRowY = 32 + 27 + 16;
constexpr int kFirstRowTop = kFirstRowY - 16;
// The tool shelf's upper part, where its blocks stand.
constexpr int kShelfTop = 0;
constexpr int kShelfHeight = 400;
// The palette button's label band.
constexpr int kLabelLeft = kPaletteX - 30;
constexpr int kLabelTop = kUpperToolsY + 14;
constexpr int kLabelWidth = 60;
constexpr int kLabelHeight = 15;
// A ship's map-tips popup: 52.8 × 30 mm.
constexpr int kPopupWidth = 209;
constexpr int kPopupHeight = 119;
// The toast: centred across, its bottom 12 mm above the screen's bottom, about 6 mm high.
constexpr int kToastLeft = kScreenWidth / 2 - 200;
constexpr int kToastTop = kScreenHeight - 48 - 28;
constexpr int kToastWidth = 400;
constexpr int kToastHeight = 28;
// The crossing target's colour by day (her symbol and vector).
constexpr uint32_t kTargetColour = 0xEA5471;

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

    // Pixels of the rectangle lighter than 0xA0 in every channel: text on a panel or popup, by day and by night
    // (the open water of the day chart is darker in red, the night chart darker in all).
    int LightPixels(const std::vector<uint32_t>& screen, int left, int top, int width, int height) const
    {
        return PixelsWhere(screen, left, top, width, height, [](uint32_t pixel) {
            return Channel(pixel, 16) > 0xA0 && Channel(pixel, 8) > 0xA0 && Channel(pixel, 0) > 0xA0;
        });
    }

    // Whether a toast stands over the day chart: its dark grey face (0xD0303030) over the open water.
    bool ToastShownByDay(const std::vector<uint32_t>& screen) const
    {
        const int dark = PixelsWhere(screen, kToastLeft, kToastTop, kToastWidth, kToastHeight, [](uint32_t pixel) {
            return Channel(pixel, 16) < 0x60 && Channel(pixel, 8) < 0x60 && Channel(pixel, 0) < 0x60;
        });
        return dark > 200;
    }

    // Clicks the palette button until its label turns to the next display mode; then the screen with a chart the
    // render began in that mode: the second one the program reports after the label changed.
    std::optional<ChartScreen> NextPalette(Program& program)
    {
        if (!ClickUntilChanged(kPaletteX, kUpperToolsY, kLabelLeft, kLabelTop, kLabelWidth, kLabelHeight, 3.0)) {
            ADD_FAILURE() << "the palette button's label did not change";
            return std::nullopt;
        }
        return CaptureChart(program, ReportCount(program));
    }

    // The screen once the tool shelf stands still after a step opened a block there.
    std::vector<uint32_t> SettledShelf(const std::string& step)
    {
        const std::optional<std::vector<uint32_t>> settled =
            SettledArea(kShelfLeft, kShelfTop, kShelfWidth, kShelfHeight);
        EXPECT_TRUE(settled.has_value()) << step << ": the tool shelf kept changing";
        return settled.has_value() ? *settled : CaptureScreen();
    }
    // The same, written as the screenshot.
    void ShelfShot(const std::string& name)
    {
        EXPECT_TRUE(WritePng(SettledShelf(name), screenWidth_, screenHeight_, name));
    }

    // Clicks the block's close button until the tool shelf has changed.
    bool CloseBlock()
    {
        return ClickUntilChanged(kBlockCloseX, kTitleRowY, kShelfLeft, kShelfTop, kShelfWidth, kShelfHeight, 2.0);
    }

    // The map-tips popup of a ship picked at the screen point: light text over its face.
    bool PopupShown(const std::vector<uint32_t>& screen, int x, int y) const
    {
        return LightPixels(screen, x + kRightOfPick, y - kShipAbove, kPopupWidth, kPopupHeight) > 150;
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
    // Held until the chart is drawn at the stored view (ReleaseReplayOntoChart).
    replay->Signal(SIGSTOP);
    StoreCrossingSettings(*port, kCrosserLongitude, kCrosserLatitude, "40000.000000");
    StoreSettings({{"RouteName", kRouteName}, {"RouteLocation", "1"}, {"RouteReverse", "0"}});
    ASSERT_FALSE(HasFatalFailure());
    const double crosserLongitude = std::atof(kCrosserLongitude);
    const double crosserLatitude = std::atof(kCrosserLatitude);

    Program program(executable_, Environment());
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(MainWindowShown(program));
    MovePointer(pace_.restX, pace_.restY);
    // The screen at the stored view before the own ship's first fix (the run's second chart: the first may be shown
    // before the program has laid the screen out at the window's size): the blocks without live values. Then the
    // replay goes on and her first fix centres the chart on her.
    const std::optional<ChartReport> stored = WaitForChartsAfter(program, 0, 2);
    ASSERT_TRUE(stored.has_value()) << "no chart drawn";
    ASSERT_TRUE(ShowsView(*stored, crosserLongitude, crosserLatitude, 40000.0, 1.0)) << "not the stored view";
    const std::optional<std::vector<uint32_t>> noFix = ScreenShowing(program, *stored);
    ASSERT_TRUE(noFix.has_value()) << "the chart was not shown over the screen";
    const std::optional<ChartReport> centred = ReleaseReplayOntoChart(
        program, *replay, crosserLongitude, crosserLatitude, 40000.0, kCrossingFixLongitude, kCrossingFixLatitude);
    ASSERT_TRUE(centred.has_value());

    // By day: the blocks show the live values (the shelf no longer as it stood without a fix), the crossing target is
    // drawn where the centred chart puts her, and no toast stands over the chart.
    const std::pair<int, int> crosser = CrosserPoint(*centred);
    std::optional<ChartScreen> day;
    const bool dayShown = WaitFor(
        [&] {
            day = CaptureChart(program);
            return day.has_value() &&
                   StronglyChanged(*noFix, day->pixels, kInfoLeft, kInfoTop, kScreenWidth - kInfoLeft,
                                   kInfoBottom - kInfoTop) > 1000 &&
                   ColourNear(day->pixels, crosser.first, crosser.second, kTargetColour, 40, 0x20) &&
                   !ToastShownByDay(day->pixels);
        },
        kReportLimit);
    ASSERT_TRUE(day.has_value()) << "no chart drawn after the first fix";
    EXPECT_TRUE(dayShown) << "the blocks without live values, no crossing target near " << crosser.first << ", "
                          << crosser.second << ", or a toast over the chart";
    EXPECT_TRUE(WritePng(day->pixels, screenWidth_, screenHeight_, "helmward-xvfb-night-day.png"));

    // Dusk, then night.
    ASSERT_TRUE(NextPalette(program).has_value()) << "no chart drawn at dusk";
    const std::optional<ChartScreen> night = NextPalette(program);
    ASSERT_TRUE(night.has_value()) << "no chart drawn at night";
    EXPECT_TRUE(WritePng(night->pixels, screenWidth_, screenHeight_, "helmward-xvfb-night-night.png"));
    EXPECT_TRUE(WriteSideBySide(day->pixels, night->pixels));

    const double dayChart = ChartLuma(day->pixels);
    const double nightChart = ChartLuma(night->pixels);
    const double dayShelf = ShelfLuma(day->pixels);
    const double nightShelf = ShelfLuma(night->pixels);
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

    // Still by night: the ruler with one leg, and a second one to the pointer (helmward-xvfb-night-ruler.png). Its
    // labels (the points' positions, the leg's distance and course) stand on boxes of the commonest colour the ruler
    // laid there, and their text reads on that box in the night palette's best, its dim white on its black at 2:1 by
    // the usual measure of text on a screen, not in the library's red at 1.25:1. The program's labels are small: few
    // pixels of their strokes are wholly covered, so the text is counted from 1.8:1 on (the red's pixels and the
    // markers' translucent white stay below 1.7:1).
    {
        const std::vector<uint32_t> beforeRuler = CaptureScreen();
        EXPECT_TRUE(ClickUntilChanged(kOtherToolsX, kRulerY, kOtherToolsX - 16, kRulerY - 16, 32, 32, 2.0))
            << "the ruler did not turn on";
        for (const auto& [x, y] : {std::pair<int, int>{320, 600}, {480, 560}}) {
            const std::vector<uint32_t> before = CaptureScreen();
            ClickAt(x, y);
            MovePointer(pace_.restX, pace_.restY);
            // The night's marker is dim: a change of a few steps.
            EXPECT_TRUE(WaitFor(
                [&, px = x, py = y] { return StronglyChanged(before, CaptureScreen(), px - 6, py - 6, 12, 12, 8) > 0; },
                kReportLimit))
                << "no ruler point at " << x << ", " << y;
        }
        // The leg's labels right of its middle.
        std::vector<uint32_t> ruler;
        EXPECT_TRUE(WaitFor(
            [&] {
                ruler = CaptureScreen();
                return MeanChange(beforeRuler, ruler, 400, 560, 40, 30) > 1.0;
            },
            kReportLimit))
            << "no ruler labels";
        EXPECT_TRUE(WritePng(ruler, screenWidth_, screenHeight_, "helmward-xvfb-night-ruler.png"));
        // What the ruler changed around its points and labels: the commonest colour is the labels' box; the text is
        // what lies farthest from it.
        std::map<uint32_t, int> changed;
        for (int y = 520; y < 640; ++y) {
            for (int x = 300; x < 600; ++x) {
                if (At(ruler, x, y) != At(beforeRuler, x, y)) {
                    ++changed[At(ruler, x, y)];
                }
            }
        }
        ASSERT_FALSE(changed.empty()) << "the ruler changed nothing";
        const auto colour = [](uint32_t pixel) {
            return Color(static_cast<uint8_t>(Channel(pixel, 16)), static_cast<uint8_t>(Channel(pixel, 8)),
                         static_cast<uint8_t>(Channel(pixel, 0)), 255);
        };
        const uint32_t box = std::max_element(changed.begin(), changed.end(), [](const auto& a, const auto& b) {
                                 return a.second < b.second;
                             })->first;
        int readable = 0;
        for (const auto& [pixel, count] : changed) {
            readable += ScreenContrast(colour(pixel), colour(box)) >= 1.8 ? count : 0;
        }
        RecordProperty("ruler_label_box", std::to_string(box));
        RecordProperty("ruler_label_text_pixels", std::to_string(readable));
        EXPECT_GT(readable, 40) << "no ruler label text reading at 1.8:1 or better on its box " << std::hex << box;
        EXPECT_TRUE(ClickUntilChanged(kOtherToolsX, kRulerY, kOtherToolsX - 16, kRulerY - 16, 32, 32, 2.0))
            << "the ruler did not turn off";
    }

    // Still by night: the settings block and the route list in the tool shelf.
    {
        EXPECT_TRUE(ClickUntilChanged(kToolX, kSettingsY, kShelfLeft, kShelfTop, kShelfWidth, kShelfHeight, 2.0))
            << "no settings";
        ShelfShot("helmward-xvfb-night-settings.png");
        EXPECT_TRUE(CloseBlock()) << "the settings block stayed";
        EXPECT_TRUE(ClickUntilChanged(kToolX, kRouteY, kShelfLeft, kShelfTop, kShelfWidth, kShelfHeight, 2.0))
            << "no route list";
        ShelfShot("helmward-xvfb-night-route-list.png");
        EXPECT_TRUE(CloseBlock()) << "the route list stayed";
    }

    // Still by night, "船舶": the search finds the crossing target and picking her row puts the chart on her with her
    // popup; then one more press of the palette button shows the same by day.
    {
        EXPECT_TRUE(ClickUntilChanged(kToolX, kShipY, kShelfLeft, kShelfTop, kShelfWidth, 200, 2.0))
            << "no ship search";
        const std::vector<uint32_t> empty = SettledShelf("the ship search");
        TypeText("crosser");
        // Her row under the search box.
        EXPECT_TRUE(WaitFor(
            [&] { return StronglyChanged(empty, CaptureScreen(), kShelfLeft, kFirstRowTop, kShelfWidth, 32) > 50; },
            kReportLimit))
            << "no result row";
        ShelfShot("helmward-xvfb-night-ship-search.png");
        const size_t from = ReportCount(program);
        bool picked = false;
        for (int attempt = 0; attempt < pace_.attempts && !picked; ++attempt) {
            ClickAt(kRowTextX, kFirstRowY);
            MovePointer(pace_.restX, pace_.restY);
            picked = WaitFor([&] { return StoredValue("SearchHistory").find("413000001") != std::string::npos; },
                             pace_.changeLimit);
        }
        EXPECT_TRUE(picked) << "the result was not picked: " << StoredValue("SearchHistory");
        // The chart centred on her (the locate runs once a second) and her popup beside her.
        const std::optional<ChartReport> onCrosser = WaitForChart(program, [&](const ChartReport& chart) {
            return chart.line >= from &&
                   MetresBetween(chart.longitude, chart.latitude, crosserLongitude, crosserLatitude) < 400.0;
        });
        ASSERT_TRUE(onCrosser.has_value()) << "the chart was not centred on the picked crossing target";
        const int shipX = screenWidth_ / 2;
        const int shipY = screenHeight_ / 2;
        std::optional<ChartScreen> popup;
        EXPECT_TRUE(WaitFor(
            [&] {
                popup = CaptureChart(program, onCrosser->line + 1);
                return popup.has_value() && PopupShown(popup->pixels, shipX, shipY);
            },
            kReportLimit))
            << "no popup beside the crossing target";
        ASSERT_TRUE(popup.has_value());
        EXPECT_TRUE(WritePng(popup->pixels, screenWidth_, screenHeight_, "helmward-xvfb-night-ship-popup.png"));

        const std::optional<ChartScreen> popupByDay = NextPalette(program);
        ASSERT_TRUE(popupByDay.has_value()) << "no chart drawn by day";
        EXPECT_TRUE(PopupShown(popupByDay->pixels, shipX, shipY)) << "the popup went with the palette";
        EXPECT_GT(ChartLuma(popupByDay->pixels), 2.0 * ChartLuma(popup->pixels)) << "the chart did not turn to day";
        EXPECT_TRUE(
            WritePng(popupByDay->pixels, screenWidth_, screenHeight_, "helmward-xvfb-night-ship-popup-day.png"));
    }

    EndWithReplay(program, replay);
}

}  // namespace
}  // namespace Velkor

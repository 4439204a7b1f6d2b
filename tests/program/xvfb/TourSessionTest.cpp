// The scripted tour of the real program on the X server that xvfb-run started for this test, with real pointer and
// key input only. The working folder holds the compiled Chart 1 cells, a recorded day of the crossing, today's tide,
// an own route over the crossing made current and a plot mark; the replay tool serves the crossing recording on a
// loopback port as the network position source ("PosDev" 1, "WifiHost" 127.0.0.1), a loopback web host in the test
// serves an update manifest of a newer version, and the agreement has not been taken. Every step writes
// helmward-xvfb-tour-<nn>-<name>.png into the build folder and checks a pixel or an area that only its panel puts
// there; at the end one contact sheet of all the steps, helmward-xvfb-tour.png.
//
// The steps are numbered as a pilot meets the panels; the ship popups (10) run before the chart tools (9), since the
// lock and the boarding move the chart off the crossing target and the boarding needs the picked ship.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/xvfb/Chart1Session.h"
#include "tests/app/xvfb/ScreenPlaces.h"
#include "tests/program/xvfb/LoopbackWebHost.h"
#include "tests/program/xvfb/TourFolder.h"

namespace Velkor {
namespace {

using namespace XvfbSession;
using namespace ScreenPlaces;

constexpr const char* kRouteName = "北上航线";

// At 0.25 mm per pixel on the 1280 × 800 screen (the common places in ScreenPlaces.h).
// The title bar's full screen button, second from the right (5 mm buttons, 1 mm apart, 1.5 mm in from the right).
constexpr int kFullScreenFromRight = 6 + 20 + 4 + 10;
// The display page's "屏幕尺寸"; the ship page's "本船设置" and "他船设置".
constexpr int kScreenSizeRowY = 114;
constexpr int kOwnShipRowY = 49;
constexpr int kOtherShipsRowY = 82;
// The input form's "取消" right, 5.5 mm in, and "确定" left of it.
constexpr int kInputCancelX = kInputLeft + 268 - 22 - 33;
constexpr int kInputOkX = kInputLeft + 268 - 22 - 66 - 8 - 23;
// The source forms (60 × 38 mm), same place; "取消" 5.5 mm in from the right under the second field.
constexpr int kSourceLeft = 640 - 120;
constexpr int kSourceTop = 360 - 76;
constexpr int kSourceBottom = kSourceTop + 152;
constexpr int kSourceCancelX = kSourceLeft + 240 - 22 - 33;
constexpr int kSourceButtonY = kSourceTop + 128;
// The panel form (60 × 57 mm) and its title's close button.
constexpr int kPanelFormLeft = 520;
constexpr int kPanelFormTop = 246;
constexpr int kPanelFormCloseX = kPanelFormLeft + 240 - 16;
constexpr int kPanelFormCloseY = kPanelFormTop + 16;
// The playback strip (15 mm) at the bottom from the tool shelf's right edge; the history list and the speed list.
constexpr int kStripTop = 800 - 60;
constexpr int kStripButtonY = kStripTop + 11;
constexpr int kPlayX = kShelfRight + 26;
constexpr int kSpeedX = kShelfRight + 142;
constexpr int kFileX = kShelfRight + 222;
constexpr int kStripCloseX = 1280 - 200 - 3 - 8;
constexpr int kHistoryListLeft = 480;
constexpr int kHistoryListTop = 240;
constexpr int kHistoryFirstRowY = kHistoryListTop + 52;
constexpr int kHistoryOkX = 560;
constexpr int kHistoryOkY = kHistoryListTop + 240 - 12;
constexpr int kSpeedListTop = 272;
constexpr int kSpeed64Y = 374;
constexpr int kSpeedOkX = 580;
constexpr int kSpeedOkY = 435;
// The about form (180 × 200 mm, so the screen's height) centred; "检查版本更新" 5 mm in from its right, 3 mm up.
constexpr int kAboutRight = 640 + 360;
constexpr int kCheckVersionX = kAboutRight - 20 - 40;
constexpr int kAboutButtonY = 800 - 12 - 12;
// The version form (67 × 45 mm) centred at 45 % of the height; "关闭" the right half of its 7 mm bottom row.
constexpr int kVersionLeft = 640 - 134;
constexpr int kVersionTop = 360 - 90;
constexpr int kVersionCloseX = 640 + 67;
constexpr int kVersionCloseY = kVersionTop + 180 - 14;
// The route list's bottom rows: "添加", "删除", "编辑" over "取消航线", "反转航线".
constexpr int kRouteAddX = kShelfLeft + 36;
constexpr int kRouteDeleteX = kShelfLeft + 120;
constexpr int kRouteUpperButtonsY = 800 - 48;
// The plot list's "添加" and the add-plot form (80 mm wide, from 0.3 to 0.75 of the height); its geometry row and
// first style; the coordinate editor half the shelf high.
constexpr int kPlotAddY = 800 - 16;
constexpr int kPlotFormLeft = 640 - 160;
constexpr int kPlotFormWidth = 320;
constexpr int kPlotFormProbeX = kPlotFormLeft + 8;
constexpr int kPlotFormProbeY = 600 - 8;
constexpr int kPlotNameFieldX = 700;
constexpr int kPlotNameFieldY = 240 + 32 + 4 + 12;
constexpr int kPlotGeometryY = 240 + 32 + 4 + 24 + 12 + 24 + 12 + 12;
constexpr int kPlotLineX = 576 + 51 + 25;
constexpr int kPlotStyleY = kPlotGeometryY + 44;
constexpr int kPlotOkX = 703;
constexpr int kPlotOkY = 576;
constexpr int kEditorProbeX = kShelfLeft + 8;
constexpr int kEditorProbeY = 400 - 2;
// The range-ring form (260 × 180) and the boarding and leaving forms with their "确定".
constexpr int kRingFormLeft = 640 - 130;
constexpr int kRingFormTop = 360 - 90;
constexpr int kRingOkX = kRingFormLeft + 163;
constexpr int kRingOkY = kRingFormTop + 156;
constexpr int kBoardingOkX = 540;
constexpr int kBoardingOkY = 468;
constexpr int kLeavingOkX = 570;
constexpr int kLeavingOkY = 468;
// The confirmation (60 × 35 mm) centred at 45 % of the height.
constexpr int kConfirmLeft = 640 - 120;
constexpr int kConfirmTop = 360 - 70;
// A ship's popup: 52.8 × 30 mm, a 5.5 mm title row with collapse, pin and close at its right; a point's 40 × 22 mm.
constexpr int kShipWidth = 211;
constexpr int kShipHeight = 120;
constexpr int kPointWidth = 160;
constexpr int kPointHeight = 88;

// The contact sheet: thumbnails a quarter of the screen, four across, 8 pixels apart.
constexpr int kThumbScale = 4;
constexpr int kSheetColumns = 4;
constexpr int kSheetGap = 8;

// The panels' background (0x4B493B, nearly opaque), the group headers' mid grey, the active source's mark.
constexpr uint32_t kPanelColour = 0x4B493B;
constexpr uint32_t kActiveMark = 0x50C1FB;
// A form's title band and its button row as they show over the chart under the form's mask.
constexpr uint32_t kFormTitleColour = 0x3E3145;
constexpr uint32_t kFormButtonColour = 0x544D78;

// A form's or a block's title band (0x302038 at alpha 0xD0) over what lies behind it, masked or not.
bool IsTitleBand(uint32_t pixel)
{
    return Near(pixel, 0x3A2D3F, 0x14);
}

struct Thumbnail {
    std::string name;
    std::vector<uint32_t> pixels;
};

class TourSessionTest : public XvfbRunTest {
protected:
    TourSessionTest()
    {
        // The pointer rests over the information shelf's lower part, off the panels the tour reads.
        pace_ = ClickPace{.restX = 1200, .restY = 600, .attempts = 3};
    }

    std::vector<std::string> Environment() const override
    {
        std::vector<std::string> environment = XvfbRunTest::Environment();
        std::erase_if(environment, [](const std::string& entry) {
            return entry.rfind("TZ=", 0) == 0 || entry.rfind("HELMWARD_WEB_HOST=", 0) == 0;
        });
        environment.push_back("TZ=UTC");
        if (web_.has_value()) {
            environment.push_back(web_->EnvironmentEntry());
        }
        return environment;
    }

    fs::path HistoryDir() const { return work_ / "Velkor.Pilot" / "hisdb"; }
    fs::path UserDir() const { return work_ / "Velkor.Pilot" / "userdb"; }

    // The mean brightness (sum of the channels) over a rectangle, every fourth pixel.
    double Brightness(const std::vector<uint32_t>& screen, int left, int top, int width, int height) const
    {
        double sum = 0.0;
        int count = 0;
        for (int y = top; y < top + height; y += 4) {
            for (int x = left; x < left + width; x += 4) {
                const uint32_t pixel = At(screen, x, y);
                sum += Channel(pixel, 0) + Channel(pixel, 8) + Channel(pixel, 16);
                ++count;
            }
        }
        return count == 0 ? 0.0 : sum / count;
    }
    // A press held at the point until the screen shows what it opens, then released. The program takes a press
    // for a long press while it is still down, once it has seen it held for half a second: a busy program that
    // reads the press late would see a press held for a fixed time end before then, as a tap.
    bool LongPressUntil(int x, int y, const std::function<bool(const std::vector<uint32_t>&)>& shown)
    {
        MovePointer(x, y);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XSync(display_, False);
        const bool opened = WaitFor([&] { return shown(CaptureScreen()); }, kReportLimit);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
        return opened;
    }

    // The tool shelf's upper part once it has stopped changing.
    std::vector<uint32_t> SettledShelf()
    {
        std::optional<std::vector<uint32_t>> screen = SettledArea(kShelfLeft, 32, kShelfWidth, 400);
        EXPECT_TRUE(screen.has_value()) << "the tool shelf kept changing";
        return screen.has_value() ? std::move(*screen) : CaptureScreen();
    }

    // The step's screen: written as helmward-xvfb-tour-<nn>-<name>.png and kept for the contact sheet.
    std::vector<uint32_t> Step(const std::string& name)
    {
        std::vector<uint32_t> screen = CaptureScreen();
        EXPECT_TRUE(WritePng(screen, screenWidth_, screenHeight_, "helmward-xvfb-tour-" + name + ".png")) << name;
        Thumbnail thumb;
        thumb.name = name;
        const int width = screenWidth_ / kThumbScale;
        const int height = screenHeight_ / kThumbScale;
        thumb.pixels.resize(static_cast<size_t>(width * height));
        // Each thumbnail pixel the mean of its block.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int sums[3] = {0, 0, 0};
                for (int dy = 0; dy < kThumbScale; ++dy) {
                    for (int dx = 0; dx < kThumbScale; ++dx) {
                        const uint32_t pixel = At(screen, x * kThumbScale + dx, y * kThumbScale + dy);
                        sums[0] += Channel(pixel, 16);
                        sums[1] += Channel(pixel, 8);
                        sums[2] += Channel(pixel, 0);
                    }
                }
                const int n = kThumbScale * kThumbScale;
                thumb.pixels[static_cast<size_t>(y * width + x)] =
                    static_cast<uint32_t>(((sums[0] / n) << 16) | ((sums[1] / n) << 8) | (sums[2] / n));
            }
        }
        thumbnails_.push_back(std::move(thumb));
        return screen;
    }

    // The contact sheet: the thumbnails in the order taken, four across on a dark ground.
    bool WriteContactSheet()
    {
        const int width = screenWidth_ / kThumbScale;
        const int height = screenHeight_ / kThumbScale;
        const int count = static_cast<int>(thumbnails_.size());
        const int rows = (count + kSheetColumns - 1) / kSheetColumns;
        const int sheetWidth = kSheetColumns * (width + kSheetGap) + kSheetGap;
        const int sheetHeight = rows * (height + kSheetGap) + kSheetGap;
        std::vector<uint32_t> sheet(static_cast<size_t>(sheetWidth * sheetHeight), 0x202020);
        for (int i = 0; i < count; ++i) {
            const int left = kSheetGap + (i % kSheetColumns) * (width + kSheetGap);
            const int top = kSheetGap + (i / kSheetColumns) * (height + kSheetGap);
            for (int y = 0; y < height; ++y) {
                std::copy_n(thumbnails_[static_cast<size_t>(i)].pixels.begin() + y * width, width,
                            sheet.begin() + (top + y) * sheetWidth + left);
            }
        }
        return WritePng(sheet, sheetWidth, sheetHeight, "helmward-xvfb-tour.png");
    }

    // The main window's place on the screen (its origin and size).
    std::array<int, 4> MainGeometry()
    {
        const Window main = FindWindow(kMainTitle);
        if (main == 0) {
            return {0, 0, 0, 0};
        }
        const XWindowAttributes attributes = Attributes(main);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, main, root_, 0, 0, &x, &y, &child);
        return {x, y, attributes.width, attributes.height};
    }

    // The web host with the newer version's manifest.
    std::optional<LoopbackWebHost> web_;
    std::vector<Thumbnail> thumbnails_;
};

TEST_F(TourSessionTest, EveryPanelOverTheLiveCrossing)
{
    // The working folder: the charts, the recorded day, the route, the mark and the settings; no agreement.
    CopyChart1Cells(work_);
    ASSERT_FALSE(HasFatalFailure());
    fs::create_directories(HistoryDir());
    const int64_t startSeconds = static_cast<int64_t>(std::time(nullptr));
    const int64_t today = startSeconds - startSeconds % 86400;
    {
        TestSupport::ScopedTimeZone zone("UTC0");
        TourFolder::RecordCrossingDay(HistoryDir().string() + "/", today - 86400, HELMWARD_CROSSING_NMEA);
    }
    ASSERT_FALSE(HasFatalFailure());
    fs::create_directories(UserDir());
    ASSERT_TRUE(TourFolder::WriteCrossingRoute((UserDir() / "localRoute.lst").string(), kRouteName));
    ASSERT_TRUE(TourFolder::WriteAnchorMark((UserDir() / "usermark.lst").string()));

    // The web host: the manifest of a newer version with a build for this platform; nothing else is there.
    web_.emplace(
        std::vector<LoopbackWebHost::File>{LoopbackWebHost::UpdateManifest("99.0.0.0", "新版本改进了会遇报警。")});

    std::optional<Program> replay;
    const std::optional<std::string> port = StartCrossingReplay(replay);
    ASSERT_TRUE(port.has_value());
    // Held until the chart is drawn at the stored view (ReleaseReplayOntoChart).
    replay->Signal(SIGSTOP);
    {
        char day[16];
        const auto seconds = static_cast<time_t>(startSeconds);
        struct tm utc = {};
        ASSERT_NE(gmtime_r(&seconds, &utc), nullptr);
        ASSERT_GT(std::strftime(day, sizeof day, "%Y%m%d", &utc), 0u);
        const std::string tide = "[" + XvfbSession::TideStation("北港", today, 240.0, 172.0, 3.3) + "," +
                                 XvfbSession::TideStation("外锚地", today, 120.0, 60.5, 5.1) + "]";
        StoreSettings({
            {"ScreenSize", "15"},
            {"PosDev", "1"},
            {"WifiHost", "127.0.0.1"},
            {"WifiPort", *port},
            {"AisEnabled", "0"},
            {"ChartCenterX", kCrosserLongitude},
            {"ChartCenterY", kCrosserLatitude},
            {"ChartScale", "40000.000000"},
            {"TodayTide", day},
            {"TodayTideData", tide},
            {"RouteName", kRouteName},
            {"RouteLocation", "1"},
            {"RouteReverse", "0"},
        });
    }
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(StoredValue("Agreement"), "(none)");

    Program program(executable_, Environment());
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(MainWindowShown(program));
    MovePointer(1200, 600);

    // 1. The agreement form over the screen: its title band across the top of the middle, not the chart; "同意".
    auto agreementShown = [&] {
        const uint32_t title = ScreenPixel(440, 4);
        return title != 0 && title != ScreenPixel(440, 400) && ScreenPixel(640, 0) != ScreenPixel(640, 400);
    };
    ASSERT_TRUE(WaitFor(agreementShown, kReportLimit)) << "no agreement form at the first start";
    Step("01-agreement");
    ClickAt(kAgreeX, kAgreeY);
    ASSERT_TRUE(WaitFor([&] { return StoredValue("Agreement") == "1"; }, kReportLimit))
        << "同意 did not store the agreement";
    ASSERT_TRUE(WaitFor([&] { return !agreementShown(); }, kReportLimit)) << "the agreement form stayed";

    // 2. The main screen with live blocks: the title bar's purple, the tool bar's and the chart tools' panel colour;
    // the traffic moving on the chart. The replay was held until the chart was drawn at the stored view; the own
    // ship's first fix then centres it on her.
    const std::optional<ChartReport> centred = ReleaseReplayOntoChart(program, *replay, std::atof(kCrosserLongitude),
                                                                      std::atof(kCrosserLatitude), 40000.0,
                                                                      kCrossingFixLongitude, kCrossingFixLatitude);
    ASSERT_TRUE(centred.has_value());
    const std::vector<uint32_t> early = CaptureScreen();
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::vector<uint32_t> now = CaptureScreen();
            return MeanChange(early, now, kTitleLeft, kInfoTop, 200, kInfoBottom - kInfoTop) > 0.05 &&
                   MeanChange(early, now, kShelfRight, 60, kTitleLeft - kShelfRight - 40, 600) > 0.0;
        },
        kReportLimit))
        << "the information blocks or the traffic on the chart stood still";
    const std::vector<uint32_t> main = Step("02-main");
    {
        const uint32_t title = At(main, kTitleLeft + 120, 3);
        EXPECT_LT(Channel(title, 16), 0x70);
        EXPECT_GT(Channel(title, 0), Channel(title, 8)) << "no title bar";
        EXPECT_TRUE(Near(At(main, 20, 300), kPanelColour, 0x20)) << "no tool bar";
        EXPECT_TRUE(Near(At(main, kTitleLeft + 100, 797), kPanelColour, 0x20)) << "no chart tools panel";
    }

    // The information shelf dragged up shows its lower blocks (the own ship's, today's tide of the stored day, the
    // cursor's); dragged down again, its top blocks are back.
    {
        // The tide dial of the stored day: its yellow rings and hand.
        const auto yellowInShelf = [&](const std::vector<uint32_t>& screen) {
            int yellow = 0;
            for (int y = kInfoTop; y < kInfoBottom; y += 2) {
                for (int x = kTitleLeft; x < screenWidth_; x += 2) {
                    const uint32_t pixel = At(screen, x, y);
                    yellow += Channel(pixel, 16) > 0xC0 && Channel(pixel, 8) > 0xC0 && Channel(pixel, 0) < 0x60 ? 1 : 0;
                }
            }
            return yellow;
        };
        DragFromTo(kTitleLeft + 100, kInfoBottom - 40, kTitleLeft + 100, kInfoTop + 60, 12);
        MovePointer(600, 400);
        std::vector<uint32_t> scrolled;
        EXPECT_TRUE(WaitFor(
            [&] {
                scrolled = CaptureScreen();
                return MeanChange(main, scrolled, kTitleLeft, kInfoTop, 200, kInfoBottom - kInfoTop) > 5.0 &&
                       yellowInShelf(scrolled) > 40;
            },
            kReportLimit))
            << "the information shelf did not scroll to the tide dial";
        Step("02-shelf-scrolled");
        DragFromTo(kTitleLeft + 100, kInfoTop + 60, kTitleLeft + 100, kInfoBottom - 40, 12);
        DragFromTo(kTitleLeft + 100, kInfoTop + 60, kTitleLeft + 100, kInfoBottom - 40, 12);
        MovePointer(1200, 600);
        EXPECT_TRUE(WaitFor([&] { return MeanChange(main, CaptureScreen(), kTitleLeft, kInfoTop, 200, 200) < 5.0; },
                            kReportLimit))
            << "the shelf's top blocks are not back";
    }

    // 3. The shelf button: the information shelf gone (the chart brighter there), then back; full screen off and on.
    {
        const double shown = Brightness(main, kTitleLeft + 2, kInfoTop + 4, 196, kInfoBottom - kInfoTop - 8);
        ASSERT_TRUE(ClickUntilChanged(kShelfButtonX, kTitleButtonY, kTitleLeft, kInfoTop, 200, 400))
            << "the shelf button did nothing";
        std::vector<uint32_t> hidden;
        EXPECT_TRUE(WaitFor(
            [&] {
                hidden = CaptureScreen();
                return Brightness(hidden, kTitleLeft + 2, kInfoTop + 4, 196, kInfoBottom - kInfoTop - 8) > shown;
            },
            kReportLimit))
            << "the shelf's darker fill is still there";
        Step("03-shelf-hidden");
        ASSERT_TRUE(ClickUntilChanged(kShelfButtonX, kTitleButtonY, kTitleLeft, kInfoTop, 200, 400))
            << "the shelf button did nothing the second time";
        ASSERT_TRUE(WaitFor(
            [&] {
                return Brightness(CaptureScreen(), kTitleLeft + 2, kInfoTop + 4, 196, kInfoBottom - kInfoTop - 8) <
                       Brightness(hidden, kTitleLeft + 2, kInfoTop + 4, 196, kInfoBottom - kInfoTop - 8);
            },
            kReportLimit))
            << "the shelf did not come back";
        Step("03-shelf-shown");

        // Full screen off. The program gives the window its new size and then moves it to the middle of the
        // screen: a look between the two finds the new size at the old place, where a click misses the window. Its
        // place is therefore read once it has presented a chart of the new size, which it draws after both.
        const std::array<int, 4> full = MainGeometry();
        size_t from = ReportCount(program);
        ClickAt(full[0] + full[2] - kFullScreenFromRight, full[1] + kTitleButtonY);
        MovePointer(600, 400);
        const std::optional<ChartReport> smaller = WaitForChart(program, [&](const ChartReport& chart) {
            return chart.line >= from && (chart.width != full[2] || chart.height != full[3]);
        });
        ASSERT_TRUE(smaller.has_value()) << "full screen off did not change the window (" << full[2] << "x" << full[3]
                                         << ")";
        const std::array<int, 4> windowed = MainGeometry();
        ASSERT_EQ(windowed[2], smaller->width) << "the window is not the size of its chart";
        ASSERT_EQ(windowed[3], smaller->height) << "the window is not the size of its chart";
        EXPECT_EQ(windowed[0], (screenWidth_ - windowed[2]) / 2) << "the window is not in the middle of the screen";
        EXPECT_EQ(windowed[1], (screenHeight_ - windowed[3]) / 2) << "the window is not in the middle of the screen";
        Step("03-windowed");
        // Full screen on: the whole screen back, and a chart of its size.
        from = ReportCount(program);
        ClickAt(windowed[0] + windowed[2] - kFullScreenFromRight, windowed[1] + kTitleButtonY);
        MovePointer(1200, 600);
        ASSERT_TRUE(WaitFor([&] { return MainGeometry() == full; }, kReportLimit))
            << "full screen on did not give the whole screen back (the window stands at " << windowed[0] << ","
            << windowed[1] << " " << windowed[2] << "x" << windowed[3] << ")";
        ASSERT_TRUE(WaitForChart(program,
                                 [&](const ChartReport& chart) {
                                     return chart.line >= from && chart.width == full[2] && chart.height == full[3];
                                 })
                        .has_value())
            << "no chart over the whole screen";
        Step("03-full-screen");
    }

    // 4. "设置": the main menu with the network source's mark.
    {
        ASSERT_TRUE(ClickUntil(kToolX, kSettingsY, [](const std::vector<uint32_t>& s) {
            return Near(PixelAt(s, kMarkX, kWifiRowY), kActiveMark);
        })) << "no settings menu with the network source active";
        const std::vector<uint32_t> menu = SettledShelf();
        Step("04-menu");
        // Each page replaces the one before in the tool shelf, and no two pages look alike there.
        std::vector<std::pair<std::string, std::vector<uint32_t>>> pages{{"04-menu", menu}};
        const auto page = [&](int rowY, const std::string& name) {
            ASSERT_TRUE(ClickUntilChanged(kRowTextX, rowY, kShelfLeft, 32, 240, 400, 2.0)) << name << " did not open";
            const std::vector<uint32_t> after = SettledShelf();
            Step(name);
            for (const auto& [other, screen] : pages) {
                EXPECT_GT(MeanChange(screen, after, kShelfLeft, 32, 240, 400), 2.0) << name << " looks like " << other;
            }
            pages.emplace_back(name, after);
        };
        const auto back = [&] {
            ASSERT_TRUE(ClickUntilChanged(kBackX, kTitleRowY, kShelfLeft, 32, 240, 400, 2.0)) << "no page back";
        };
        // A page or a way back that did not come leaves the next click on another page: the tour stops there.
        ASSERT_NO_FATAL_FAILURE(page(kDisplayRowY, "04-display-page"));
        // The input form over the display page: its background at the form's bottom left.
        ASSERT_TRUE(ClickUntil(kRowTextX, kScreenSizeRowY, [](const std::vector<uint32_t>& s) {
            return Near(PixelAt(s, kInputLeft + 6, kInputBottom - 6), kPanelColour, 0x14);
        })) << "no input form";
        Step("04-input-form");
        ClickAt(kInputCancelX, kInputOkY);
        MovePointer(1200, 600);
        ASSERT_TRUE(WaitFor([&] { return !Near(ScreenPixel(kInputLeft + 6, kInputBottom - 6), kPanelColour, 0x08); },
                            kReportLimit))
            << "the input form stayed";
        ASSERT_NO_FATAL_FAILURE(back());
        ASSERT_NO_FATAL_FAILURE(page(kChartRowY, "04-chart-page"));
        ASSERT_NO_FATAL_FAILURE(back());
        ASSERT_NO_FATAL_FAILURE(page(kShipsRowY, "04-ship-page"));
        ASSERT_NO_FATAL_FAILURE(page(kOwnShipRowY, "04-own-ship-page"));
        ASSERT_NO_FATAL_FAILURE(back());
        ASSERT_NO_FATAL_FAILURE(page(kOtherShipsRowY, "04-other-ships-page"));
        ASSERT_NO_FATAL_FAILURE(back());
        ASSERT_NO_FATAL_FAILURE(page(kSafetyRowY, "04-safety-page"));
        ASSERT_NO_FATAL_FAILURE(back());
        ASSERT_NO_FATAL_FAILURE(back());
        ASSERT_TRUE(WaitFor([&] { return Near(ScreenPixel(kMarkX, kWifiRowY), kActiveMark); }, kReportLimit))
            << "not back on the main menu";
        const std::vector<uint32_t> again = SettledShelf();

        // The source forms, cancelled.
        for (const auto& [rowY, name] : {std::pair<int, const char*>{kWifiRowY, "04-wifi-form"},
                                         std::pair<int, const char*>{kSerialRowY, "04-serial-form"}}) {
            ASSERT_TRUE(ClickUntil(kRowTextX, rowY,
                                   [](const std::vector<uint32_t>& s) {
                                       return Near(PixelAt(s, kSourceLeft + 6, kSourceBottom - 6), kPanelColour, 0x14);
                                   }))
                << name << " did not open";
            Step(name);
            ClickAt(kSourceCancelX, kSourceButtonY);
            MovePointer(1200, 600);
            ASSERT_TRUE(WaitFor(
                [&] {
                    return !Near(ScreenPixel(kSourceLeft + 6, kSourceBottom - 6), kPanelColour, 0x08) &&
                           Near(ScreenPixel(kMarkX, kWifiRowY), kActiveMark);
                },
                kReportLimit))
                << name << " stayed or changed the source";
        }
        EXPECT_EQ(StoredValue("PosDev"), "1");

        // "面板设置".
        ASSERT_TRUE(ClickUntil(kRowTextX, kPanelRowY, [](const std::vector<uint32_t>& s) {
            return IsTitleBand(PixelAt(s, kPanelFormLeft + 10, kPanelFormTop + 16));
        })) << "no panel form title";
        // The whole form: its background down to its bottom row, and its rows over the menu. Not waited for to stand
        // still: the form lets a little of the chart through, where the own ship and the traffic move on.
        std::vector<uint32_t> panelForm;
        EXPECT_TRUE(WaitFor(
            [&] {
                panelForm = CaptureScreen();
                return Near(At(panelForm, kPanelFormLeft + 5, kPanelFormTop + 214), kPanelColour, 0x14) &&
                       MeanChange(again, panelForm, kPanelFormLeft, kPanelFormTop, 240, 228) > 8.0;
            },
            kReportLimit))
            << "no panel form";
        Step("04-panel-form");
        ClickAt(kPanelFormCloseX, kPanelFormCloseY);
        MovePointer(1200, 600);
        ASSERT_TRUE(
            WaitFor([&] { return !IsTitleBand(ScreenPixel(kPanelFormLeft + 10, kPanelFormTop + 16)); }, kReportLimit))
            << "the panel form stayed";
    }

    // "历史回放": the strip, "打开" with the history list, the speed list, 64x, play, close.
    {
        ASSERT_TRUE(ClickUntilChanged(kRowTextX, kPlaybackRowY, kShelfRight, kStripTop, 800, 60))
            << "no playback strip";
        const std::vector<uint32_t> strip = Step("04-playback-strip");
        EXPECT_TRUE(Near(At(strip, 600, kStripTop + 5), kPanelColour, 0x14)) << "no strip background";
        ASSERT_TRUE(ClickUntilChanged(kFileX, kStripButtonY, kHistoryListLeft, kHistoryListTop, 320, 240))
            << "no history list";
        EXPECT_TRUE(ClickUntil(640, kHistoryFirstRowY, [](const std::vector<uint32_t>& s) {
            return Channel(PixelAt(s, kHistoryListLeft + 20, kHistoryFirstRowY), 0) > 150;
        })) << "the recorded day did not highlight";
        Step("04-history-list");
        ASSERT_TRUE(ClickUntilChanged(kHistoryOkX, kHistoryOkY, kHistoryListLeft, kHistoryListTop, 320, 240))
            << "the history list stayed";
        ASSERT_TRUE(ClickUntilChanged(kSpeedX, kStripButtonY, 520, kSpeedListTop, 240, 176)) << "no speed list";
        // Dragged up twice as far as the list can go: its last entry at the bottom, 64x above it; each drag waited
        // out until the list stands still.
        for (int drag = 0; drag < 2; ++drag) {
            DragFromTo(640, kSpeedListTop + 140, 640, kSpeedListTop + 2, 16);
            EXPECT_TRUE(SettledArea(520, kSpeedListTop, 240, 176).has_value()) << "the speed list kept moving";
        }
        EXPECT_TRUE(ClickUntil(640, kSpeed64Y, [](const std::vector<uint32_t>& s) {
            return Channel(PixelAt(s, 540, kSpeed64Y), 0) > 150;
        })) << "64x is not highlighted";
        Step("04-speed-list");
        ASSERT_TRUE(ClickUntilChanged(kSpeedOkX, kSpeedOkY, 520, kSpeedListTop, 240, 176)) << "the speed list stayed";
        const std::vector<uint32_t> stopped = CaptureScreen();
        ClickAt(kPlayX, kStripButtonY);
        MovePointer(1200, 600);
        EXPECT_TRUE(
            WaitFor([&] { return MeanChange(stopped, CaptureScreen(), 880, kStripTop, 180, 20) > 0.5; }, kReportLimit))
            << "the strip's clock stood";
        Step("04-playing");
        ASSERT_TRUE(ClickUntilChanged(kStripCloseX, kStripButtonY, kShelfRight, kStripTop, 800, 60))
            << "the strip stayed";
    }

    // "关于", "检查版本更新" and the version form of the served manifest.
    {
        ASSERT_TRUE(ClickUntil(kToolX, kSettingsY, [](const std::vector<uint32_t>& s) {
            return Near(PixelAt(s, kMarkX, kWifiRowY), kActiveMark);
        })) << "no settings menu";
        ASSERT_TRUE(ClickUntil(kRowTextX, kAboutRowY, [](const std::vector<uint32_t>& s) {
            return IsTitleBand(PixelAt(s, 440, 4)) && Near(PixelAt(s, 300, 400), kPanelColour, 0x14);
        })) << "no about form";
        Step("04-about");
        const size_t before = web_->RequestCount();
        ClickAt(kCheckVersionX, kAboutButtonY);
        MovePointer(1200, 600);
        EXPECT_TRUE(WaitFor([&] { return web_->RequestCount() > before; }, kReportLimit))
            << "no request for the manifest";
        // Its title band and its button row, over the settings block's masked chart.
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::vector<uint32_t> version = CaptureScreen();
                return Near(At(version, kVersionLeft + 14, kVersionTop + 16), kFormTitleColour, 0x14) &&
                       Near(At(version, kVersionLeft + 14, kVersionTop + 170), kFormButtonColour, 0x14);
            },
            kReportLimit))
            << "no version form with its buttons";
        Step("04-version-form");
        ClickAt(kVersionCloseX, kVersionCloseY);
        MovePointer(1200, 600);
        ASSERT_TRUE(
            WaitFor([&] { return !Near(ScreenPixel(kVersionLeft + 14, kVersionTop + 16), kFormTitleColour, 0x08); },
                    kReportLimit))
            << "the version form stayed";
    }

    // 5. "航线": the list with its header, "添加" with the name form, the waypoint editor.
    {
        ASSERT_TRUE(OpenList(kRouteY)) << "no route list";
        Step("05-route-list");
        ASSERT_TRUE(ClickUntil(kRouteAddX, kRouteUpperButtonsY, [](const std::vector<uint32_t>& s) {
            return Near(PixelAt(s, kInputLeft + 6, kInputBottom - 6), kPanelColour, 0x14);
        })) << "no route name form";
        TypeInto(kRouteNameFieldX, kRouteNameFieldY, "tour");
        Step("05-route-name-form");
        ASSERT_TRUE(ClickUntil(kInputOkX, kInputOkY, [](const std::vector<uint32_t>& s) {
            return Near(PixelAt(s, kShelfLeft + 3, 270), kPanelColour, 0x14);
        })) << "no waypoint editor";
        Step("05-waypoint-editor");
        ASSERT_TRUE(ClickUntil(kBlockCloseX, kTitleRowY, [this](const std::vector<uint32_t>& s) {
            return ListHeaderShown(s);
        })) << "the route list did not come back";
        ASSERT_TRUE(ClickUntil(kBlockCloseX, kTitleRowY, [this](const std::vector<uint32_t>& s) {
            return !ListHeaderShown(s);
        })) << "the route list stayed";
    }

    // 6. "船舶": the search with the crossing target found, picked: the chart centred on her.
    {
        ASSERT_TRUE(ClickUntilChanged(kToolX, kShipY, kShelfLeft, 0, 240, 200)) << "no ship search";
        // The result row under the search box, in the block's colour over the shelf's grey. The names of the live
        // ships went with the table when the playback strip was opened and left (4.), and hers comes back with her
        // next static message, which the looped recording sends once a minute: the name is typed anew until the
        // search finds her.
        const auto resultRow = [&] { return Near(ScreenPixel(200, 32 + 27 + 16), kPanelColour, 0x14); };
        const std::string name = "crosser";
        const auto searchLimit = std::chrono::steady_clock::now() + kReportLimit;
        bool found = false;
        for (bool first = true; !found && std::chrono::steady_clock::now() < searchLimit; first = false) {
            for (size_t i = 0; !first && i < name.size(); ++i) {
                PressKey(XStringToKeysym("BackSpace"));
            }
            TypeText(name);
            found = WaitFor(resultRow, std::chrono::seconds(10));
        }
        ASSERT_TRUE(found) << "no result row";
        Step("06-ship-search");
        const size_t from = ReportCount(program);
        ClickAt(kRowTextX, 32 + 27 + 16);
        MovePointer(1200, 600);
        EXPECT_TRUE(
            WaitFor([&] { return StoredValue("SearchHistory").find("413000001") != std::string::npos; }, kReportLimit))
            << "the result was not picked";
        const std::optional<ChartReport> onCrosser = WaitForChart(program, [&](const ChartReport& chart) {
            return chart.line >= from && MetresBetween(chart.longitude, chart.latitude, std::atof(kCrosserLongitude),
                                                       std::atof(kCrosserLatitude)) < 400.0;
        });
        // The ship popups (10) look for her where this view puts her.
        ASSERT_TRUE(onCrosser.has_value()) << "the chart was not centred on the picked crossing target";
        Step("06-ship-picked");
    }

    // 7. "标绘": the list with the mark's group, the add-plot form, a line of three points and its coordinate editor.
    {
        ASSERT_TRUE(OpenList(kPlotY)) << "no plot list";
        Step("07-plot-list");
        ASSERT_TRUE(ClickUntil(kShelfLeft + 36, kPlotAddY, [](const std::vector<uint32_t>& s) {
            return Near(PixelAt(s, kPlotFormProbeX, kPlotFormProbeY), kPanelColour, 0x14);
        })) << "no add-plot form";
        TypeInto(kPlotNameFieldX, kPlotNameFieldY, "edge", 3);
        EXPECT_TRUE(ClickUntilChanged(kPlotLineX, kPlotGeometryY, kPlotFormLeft, kPlotGeometryY + 12, kPlotFormWidth,
                                      kPlotOkY - kPlotGeometryY - 24, 1.0))
            << "the line's styles did not show";
        EXPECT_TRUE(ClickUntilChanged(640, kPlotStyleY, 640 - 30, kPlotStyleY - 20, 60, 40, 1.0))
            << "no style was chosen";
        Step("07-add-plot-form");
        ASSERT_TRUE(ClickUntil(kPlotOkX, kPlotOkY, [](const std::vector<uint32_t>& s) {
            return !Near(PixelAt(s, kPlotFormProbeX, kPlotFormProbeY), kPanelColour, 0x08);
        })) << "the add-plot form stayed";
        // Three clicks on the chart: each point drawn where it was clicked; the coordinate editor lists them.
        for (const auto& [x, y] : {std::pair<int, int>{360, 220}, {420, 300}, {380, 380}}) {
            const std::vector<uint32_t> before = CaptureScreen();
            ClickAt(x, y);
            MovePointer(1200, 600);
            EXPECT_TRUE(WaitFor(
                [&, px = x, py = y] { return StronglyChanged(before, CaptureScreen(), px - 8, py - 8, 16, 16) > 0; },
                kReportLimit))
                << "no point at " << x << ", " << y;
        }
        ASSERT_TRUE(
            WaitFor([&] { return Near(ScreenPixel(kEditorProbeX, kEditorProbeY), kPanelColour, 0x14); }, kReportLimit))
            << "no coordinate editor";
        Step("07-coordinate-editor");
        ASSERT_TRUE(ClickUntil(kBlockCloseX, kTitleRowY, [](const std::vector<uint32_t>& s) {
            return !Near(PixelAt(s, kEditorProbeX, kEditorProbeY), kPanelColour, 0x08);
        })) << "the coordinate editor stayed";
    }

    // 8. "会遇": the meeting block in the tool shelf.
    {
        // The block's own background, and the title band of its meeting list under the controls.
        ASSERT_TRUE(ClickUntil(kToolX, kMeetingY, [](const std::vector<uint32_t>& s) {
            return Near(PixelAt(s, 45, 100), kPanelColour, 0x14) && IsTitleBand(PixelAt(s, 200, 307));
        })) << "no meeting block with its list";
        Step("08-meeting");
        ASSERT_TRUE(ClickUntil(kBlockCloseX, kTitleRowY, [](const std::vector<uint32_t>& s) {
            return !IsTitleBand(PixelAt(s, 200, 307));
        })) << "the meeting block stayed";
    }

    // 10. A click on the crossing target: her popup, its detail page, pinned, collapsed; a long press on the water:
    // the point's popup; the route delete confirmation.
    {
        MovePointer(1200, 600);
        const std::optional<ChartReport> view = Reports().LastChart(program.Pid());
        ASSERT_TRUE(view.has_value());
        const auto [cx, cy] = CrosserPoint(*view);
        const std::optional<std::pair<int, int>> pick = ClickShipNear(cx, cy, kShipWidth, kShipHeight);
        EXPECT_TRUE(pick.has_value()) << "no popup opened beside the crossing target near " << cx << ", " << cy;
        const std::vector<uint32_t> popup = Step("10-ship-popup");
        if (pick.has_value()) {
            const int left = pick->first + kRightOfPick;
            const int top = pick->second - kShipAbove;
            // The popup's background in the margin left of the card's boxes, near its bottom.
            EXPECT_TRUE(Near(At(popup, left + 1, top + kShipHeight - 5), kPanelColour, 0x14)) << "no card";
            // The next-page arrow at the card's right, a sixth down: the detail page.
            EXPECT_TRUE(ClickUntilChanged(left + kShipWidth - 10, top + 22 + 17, left, top + 22, kShipWidth,
                                          kShipHeight - 22, 1.0))
                << "the detail page did not show";
            const std::vector<uint32_t> detail = Step("10-ship-detail");
            // Pinned: the pin button changes; collapsed: the card goes and the chart shows under the title row.
            EXPECT_TRUE(ClickUntilChanged(left + kShipWidth - 33, top + 11, left + kShipWidth - 44, top, 22, 22, 3.0))
                << "the pin did not change";
            Step("10-ship-pinned");
            EXPECT_TRUE(ClickUntil(left + kShipWidth - 55, top + 11, [&](const std::vector<uint32_t>& s) {
                return !Near(At(s, left + 4, top + kShipHeight - 4), kPanelColour, 0x06);
            })) << "the card stayed";
            Step("10-ship-collapsed");
        }
        // A long press on the water south-west of the crossing.
        const int px = 440;
        const int py = 650;
        const std::vector<uint32_t> before = CaptureScreen();
        ASSERT_TRUE(LongPressUntil(px, py, [&](const std::vector<uint32_t>& now) {
            return MeanChange(before, now, px + kRightOfPick + 10, py - kPointAbove + 30, kPointWidth - 20,
                              kPointHeight - 40) > 25.0;
        })) << "no point popup";
        MovePointer(1200, 600);
        Step("10-point-popup");
        // Its close button at the right of its title row: the popup goes (it is only hidden).
        ClickAt(px + kRightOfPick + kPointWidth - 11, py - kPointAbove + 11);
        MovePointer(1200, 600);
        ASSERT_TRUE(WaitFor(
            [&] {
                return MeanChange(before, CaptureScreen(), px + kRightOfPick + 10, py - kPointAbove + 30,
                                  kPointWidth - 20, kPointHeight - 40) < 10.0;
            },
            kReportLimit))
            << "the point popup stayed";

        // The route list, "删除" on the current route: the confirmation, cancelled with its title's close button.
        ASSERT_TRUE(OpenList(kRouteY)) << "no route list";
        ASSERT_TRUE(ClickUntil(kRouteDeleteX, kRouteUpperButtonsY, [](const std::vector<uint32_t>& s) {
            return Near(PixelAt(s, kConfirmLeft + 4, kConfirmTop + 136), kPanelColour, 0x14);
        })) << "no delete confirmation";
        Step("10-route-delete");
        ClickAt(kConfirmLeft + 240 - 16, kConfirmTop + 16);
        MovePointer(1200, 600);
        ASSERT_TRUE(WaitFor([&] { return !Near(ScreenPixel(kConfirmLeft + 4, kConfirmTop + 136), kPanelColour, 0x08); },
                            kReportLimit))
            << "the confirmation stayed";
        EXPECT_TRUE(fs::exists(UserDir() / "localRoute.lst"));
        ASSERT_TRUE(ClickUntil(kBlockCloseX, kTitleRowY, [this](const std::vector<uint32_t>& s) {
            return !ListHeaderShown(s);
        })) << "the route list stayed";
    }

    // 9. The chart tools: dusk, night and day; the orientation toast; the ruler with three points; "EBL" with a line;
    // the range rings with their form; the boarding and leaving forms; the lock.
    {
        MovePointer(1200, 600);
        const std::optional<std::vector<uint32_t>> day = SettledArea(kToolsLeft, kToolsTop, 200, 132);
        ASSERT_TRUE(day.has_value()) << "the chart tools panel kept changing";
        std::vector<uint32_t> previous = *day;
        for (const char* name : {"09-dusk", "09-night", "09-day"}) {
            ASSERT_TRUE(ClickUntilChanged(kPaletteX, kUpperToolsY, kToolsLeft, kToolsTop, 200, 132, 3.0))
                << name << ": the chart tools panel did not change its palette";
            const std::optional<std::vector<uint32_t>> turned = SettledArea(kToolsLeft, kToolsTop, 200, 132);
            ASSERT_TRUE(turned.has_value()) << name;
            Step(name);
            EXPECT_GT(MeanChange(previous, *turned, kToolsLeft, kToolsTop, 200, 132), 3.0) << name;
            previous = *turned;
        }
        EXPECT_LT(MeanChange(*day, previous, kToolsLeft + 10, kToolsTop + 70, 180, 10), 3.0) << "not day again";

        // The orientation button's toast at the bottom of the middle, and its going.
        const std::vector<uint32_t> beforeToast = CaptureScreen();
        ClickAt(kOrientationX, kUpperToolsY);
        MovePointer(1200, 600);
        EXPECT_TRUE(
            WaitFor([&] { return MeanChange(beforeToast, CaptureScreen(), 440, 710, 400, 60) > 1.0; }, kReportLimit))
            << "no orientation toast";
        Step("09-orientation");
        EXPECT_TRUE(
            WaitFor([&] { return MeanChange(beforeToast, CaptureScreen(), 440, 710, 400, 60) < 0.5; }, kReportLimit))
            << "the orientation toast stayed";

        const std::vector<uint32_t> beforeRuler = CaptureScreen();
        ASSERT_TRUE(ClickUntilChanged(kOtherToolsX, kRulerY, kOtherToolsX - 16, kRulerY - 16, 32, 32, 3.0))
            << "the ruler did not turn on";
        for (const auto& [x, y] : {std::pair<int, int>{320, 600}, {480, 560}, {640, 640}}) {
            const std::vector<uint32_t> before = CaptureScreen();
            ClickAt(x, y);
            EXPECT_TRUE(WaitFor(
                [&, px = x, py = y] { return StronglyChanged(before, CaptureScreen(), px - 6, py - 6, 12, 12) > 0; },
                kReportLimit))
                << "no ruler point at " << x << ", " << y;
        }
        MovePointer(800, 560);
        // The middles of the first and the last leg.
        EXPECT_TRUE(WaitFor(
            [&] {
                const std::vector<uint32_t> now = CaptureScreen();
                return MeanChange(beforeRuler, now, 390, 570, 20, 20) > 1.0 &&
                       MeanChange(beforeRuler, now, 710, 590, 20, 20) > 1.0;
            },
            kReportLimit))
            << "no ruler legs";
        Step("09-ruler");
        ASSERT_TRUE(ClickUntilChanged(kOtherToolsX, kRulerY, kOtherToolsX - 16, kRulerY - 16, 32, 32, 3.0))
            << "the ruler did not turn off";

        const std::vector<uint32_t> beforeLine = CaptureScreen();
        // The button does not change its look: the two points on the chart show that the edit began.
        ClickAt(kBearingLineX, kLowerToolsY);
        for (const auto& [x, y] : {std::pair<int, int>{330, 200}, {530, 300}}) {
            const std::vector<uint32_t> before = CaptureScreen();
            ClickAt(x, y);
            MovePointer(1200, 600);
            EXPECT_TRUE(WaitFor(
                [&, px = x, py = y] { return StronglyChanged(before, CaptureScreen(), px - 6, py - 6, 12, 12) > 0; },
                kReportLimit))
                << "no bearing line point at " << x << ", " << y;
        }
        EXPECT_TRUE(
            WaitFor([&] { return MeanChange(beforeLine, CaptureScreen(), 420, 240, 20, 20) > 1.0; }, kReportLimit))
            << "no bearing line";
        Step("09-ebl");

        const std::vector<uint32_t> beforeRings = CaptureScreen();
        ASSERT_TRUE(ClickUntil(kRangeRingX, kLowerToolsY, [](const std::vector<uint32_t>& s) {
            return IsTitleBand(PixelAt(s, kRingFormLeft + 20, kRingFormTop + 15));
        })) << "no range-ring form";
        Step("09-range-ring-form");
        ClickAt(kRingOkX, kRingOkY);
        MovePointer(1200, 600);
        ASSERT_TRUE(
            WaitFor([&] { return !IsTitleBand(ScreenPixel(kRingFormLeft + 20, kRingFormTop + 15)); }, kReportLimit))
            << "the range-ring form stayed";
        EXPECT_TRUE(WaitFor(
            [&] {
                const std::vector<uint32_t> now = CaptureScreen();
                return !IsTitleBand(At(now, kRingFormLeft + 20, kRingFormTop + 15)) &&
                       MeanChange(beforeRings, now, kShelfRight, 40, 760, 640) > 0.3;
            },
            kReportLimit))
            << "no rings";
        Step("09-range-rings");

        ASSERT_TRUE(ClickUntil(kOtherToolsX, kBoardingY, [](const std::vector<uint32_t>& s) {
            return IsTitleBand(PixelAt(s, 460, 256));
        })) << "no boarding form";
        Step("09-boarding-form");
        ClickAt(kBoardingOkX, kBoardingOkY);
        MovePointer(1200, 600);
        EXPECT_TRUE(WaitFor([&] { return StoredValue("Manual") == "1"; }, kReportLimit)) << "not boarded";
        ASSERT_TRUE(WaitFor([&] { return !IsTitleBand(ScreenPixel(460, 256)); }, kReportLimit))
            << "the boarding form stayed";
        ASSERT_TRUE(ClickUntil(kOtherToolsX, kBoardingY, [](const std::vector<uint32_t>& s) {
            return IsTitleBand(PixelAt(s, 520, 336));
        })) << "no leaving form";
        Step("09-leaving-form");
        ClickAt(kLeavingOkX, kLeavingOkY);
        MovePointer(1200, 600);
        EXPECT_TRUE(WaitFor([&] { return StoredValue("Manual") == "0"; }, kReportLimit)) << "still boarded";
        ASSERT_TRUE(WaitFor([&] { return !IsTitleBand(ScreenPixel(520, 336)); }, kReportLimit))
            << "the leaving form stayed";

        // The lock: the chart follows the own ship, centred on her. The chart is dragged off her first, so that the
        // lock has somewhere to move it from wherever the steps before left the view and her.
        const std::optional<ChartReport> beforeDrag = Reports().LastChart(program.Pid());
        ASSERT_TRUE(beforeDrag.has_value());
        DragFromTo(560, 560, 760, 660, 12);
        MovePointer(1200, 600);
        const std::optional<ChartReport> unlocked =
            WaitForChart(program, [&](const ChartReport& chart) { return !SameView(chart, *beforeDrag); });
        ASSERT_TRUE(unlocked.has_value()) << "the drag did not move the chart";
        EXPECT_TRUE(ClickUntilChanged(kLockX, kLowerToolsY, kLockX - 30, kLowerToolsY - 30, 60, 60, 1.0))
            << "the lock did not turn on";
        EXPECT_TRUE(
            WaitForChart(program, [&](const ChartReport& chart) { return !SameView(chart, *unlocked); }).has_value())
            << "the lock did not move the chart";
        Step("09-lock");
    }

    EXPECT_TRUE(WriteContactSheet());
    EndWithReplay(program, replay);
}

}  // namespace
}  // namespace Velkor

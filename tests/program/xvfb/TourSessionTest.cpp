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

#include "tests/program/xvfb/LoopbackWebHost.h"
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
constexpr int kPlotFormProbeX = 640 - 160 + 8;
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
        pace_ = ClickPace{.restX = 1200,
                          .restY = 600,
                          .beforeRest = 300ms,
                          .settleGap = 400ms,
                          .attempts = 3,
                          .changeLimit = 6s,
                          .afterChange = 600ms,
                          .settledBefore = true};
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
    void LongPressAt(int x, int y)
    {
        MovePointer(x, y);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(1500ms);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }

    // The step's screen: written as helmward-xvfb-tour-<nn>-<name>.png and kept for the contact sheet.
    std::vector<uint32_t> Step(const std::string& name)
    {
        std::this_thread::sleep_for(300ms);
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
                thumb.pixels[static_cast<size_t>(y * width + x)] = static_cast<uint32_t>(
                    ((sums[0] / n) << 16) | ((sums[1] / n) << 8) | (sums[2] / n));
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
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const int64_t today = now - now % 86400;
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
    {
        char day[16];
        const auto seconds = static_cast<time_t>(now);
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
        return title != 0 && title != ScreenPixel(440, 400) &&
               ScreenPixel(640, 0) != ScreenPixel(640, 400);
    };
    EXPECT_TRUE(WaitFor(agreementShown, 60s)) << "no agreement form at the first start";
    std::this_thread::sleep_for(2s);
    Step("01-agreement");
    ClickAt(kAgreeX, kAgreeY);
    EXPECT_TRUE(WaitFor([&] { return StoredValue("Agreement") == "1"; }, 20s)) << "同意 did not store the agreement";

    // 2. The main screen with live blocks: the title bar's purple, the tool bar's and the chart tools' panel colour;
    // the traffic moving on the chart.
    std::this_thread::sleep_for(6s);
    const std::vector<uint32_t> early = CaptureScreen();
    std::this_thread::sleep_for(3s);
    const std::vector<uint32_t> main = Step("02-main");
    {
        const uint32_t title = At(main, kTitleLeft + 120, 3);
        EXPECT_LT(Channel(title, 16), 0x70);
        EXPECT_GT(Channel(title, 0), Channel(title, 8)) << "no title bar";
        EXPECT_TRUE(Near(At(main, 20, 300), kPanelColour, 0x20)) << "no tool bar";
        EXPECT_TRUE(Near(At(main, kTitleLeft + 100, 797), kPanelColour, 0x20)) << "no chart tools panel";
        EXPECT_GT(MeanChange(early, main, kTitleLeft, kInfoTop, 200, kInfoBottom - kInfoTop), 0.05)
            << "the information blocks stood still";
        EXPECT_GT(MeanChange(early, main, kShelfRight, 60, kTitleLeft - kShelfRight - 40, 600), 0.0)
            << "no traffic moved on the chart";
    }

    // The information shelf dragged up shows its lower blocks (the own ship's, today's tide of the stored day, the
    // cursor's); dragged down again, its top blocks are back.
    {
        DragFromTo(kTitleLeft + 100, kInfoBottom - 40, kTitleLeft + 100, kInfoTop + 60, 12);
        MovePointer(600, 400);
        std::this_thread::sleep_for(2s);
        const std::vector<uint32_t> scrolled = Step("02-shelf-scrolled");
        EXPECT_GT(MeanChange(main, scrolled, kTitleLeft, kInfoTop, 200, kInfoBottom - kInfoTop), 5.0)
            << "the information shelf did not scroll";
        // The tide dial of the stored day: its yellow rings and hand.
        int yellow = 0;
        for (int y = kInfoTop; y < kInfoBottom; y += 2) {
            for (int x = kTitleLeft; x < screenWidth_; x += 2) {
                const uint32_t pixel = At(scrolled, x, y);
                yellow += Channel(pixel, 16) > 0xC0 && Channel(pixel, 8) > 0xC0 && Channel(pixel, 0) < 0x60 ? 1 : 0;
            }
        }
        EXPECT_GT(yellow, 40) << "no tide dial in the shelf's lower part";
        DragFromTo(kTitleLeft + 100, kInfoTop + 60, kTitleLeft + 100, kInfoBottom - 40, 12);
        DragFromTo(kTitleLeft + 100, kInfoTop + 60, kTitleLeft + 100, kInfoBottom - 40, 12);
        MovePointer(1200, 600);
        std::this_thread::sleep_for(2s);
        const std::vector<uint32_t> top = CaptureScreen();
        EXPECT_LT(MeanChange(main, top, kTitleLeft, kInfoTop, 200, 200), 5.0) << "the shelf's top blocks are not back";
    }

    // 3. The shelf button: the information shelf gone (the chart brighter there), then back; full screen off and on.
    {
        const double shown = Brightness(main, kTitleLeft + 2, kInfoTop + 4, 196, kInfoBottom - kInfoTop - 8);
        EXPECT_TRUE(ClickUntilChanged(kShelfButtonX, kTitleButtonY, kTitleLeft, kInfoTop, 200, 400))
            << "the shelf button did nothing";
        const std::vector<uint32_t> hidden = Step("03-shelf-hidden");
        EXPECT_GT(Brightness(hidden, kTitleLeft + 2, kInfoTop + 4, 196, kInfoBottom - kInfoTop - 8), shown)
            << "the shelf's darker fill is still there";
        EXPECT_TRUE(ClickUntilChanged(kShelfButtonX, kTitleButtonY, kTitleLeft, kInfoTop, 200, 400));
        const std::vector<uint32_t> back = Step("03-shelf-shown");
        EXPECT_LT(Brightness(back, kTitleLeft + 2, kInfoTop + 4, 196, kInfoBottom - kInfoTop - 8),
                  Brightness(hidden, kTitleLeft + 2, kInfoTop + 4, 196, kInfoBottom - kInfoTop - 8))
            << "the shelf did not come back";

        const std::array<int, 4> full = MainGeometry();
        ClickAt(full[0] + full[2] - kFullScreenFromRight, full[1] + kTitleButtonY);
        MovePointer(600, 400);
        std::array<int, 4> windowed = full;
        const bool left = WaitFor(
            [&] {
                windowed = MainGeometry();
                return windowed != full;
            },
            10s);
        std::this_thread::sleep_for(1500ms);
        Step("03-windowed");
        EXPECT_TRUE(left) << "full screen off did not change the window (" << full[2] << "x" << full[3] << ")";
        ClickAt(windowed[0] + windowed[2] - kFullScreenFromRight, windowed[1] + kTitleButtonY);
        MovePointer(1200, 600);
        EXPECT_TRUE(WaitFor([&] { return MainGeometry() == full; }, 10s))
            << "full screen on did not give the whole screen back";
        std::this_thread::sleep_for(1500ms);
        Step("03-full-screen");
    }

    // 4. "设置": the main menu with the network source's mark.
    {
        std::vector<uint32_t> menu;
        EXPECT_TRUE(WaitFor(
            [&] {
                menu = ClickAndSettle(kToolX, kSettingsY);
                return Near(At(menu, kMarkX, kWifiRowY), kActiveMark);
            },
            30s))
            << "no settings menu with the network source active";
        Step("04-menu");
        // Each page replaces the one before in the tool shelf, and no two pages look alike there.
        std::vector<std::pair<std::string, std::vector<uint32_t>>> pages{{"04-menu", menu}};
        const auto page = [&](int rowY, const std::string& name) {
            const std::vector<uint32_t> before = CaptureScreen();
            const std::vector<uint32_t> after = ClickAndSettle(kRowTextX, rowY);
            Step(name);
            EXPECT_GT(MeanChange(before, after, kShelfLeft, 32, 240, 400), 2.0) << name << " did not open";
            for (const auto& [other, screen] : pages) {
                EXPECT_GT(MeanChange(screen, after, kShelfLeft, 32, 240, 400), 2.0) << name << " looks like " << other;
            }
            pages.emplace_back(name, after);
        };
        page(kDisplayRowY, "04-display-page");
        // The input form over the display page: its background at the form's bottom left.
        const std::vector<uint32_t> form = ClickAndSettle(kRowTextX, kScreenSizeRowY);
        Step("04-input-form");
        EXPECT_TRUE(Near(At(form, kInputLeft + 6, kInputBottom - 6), kPanelColour, 0x14)) << "no input form";
        const std::vector<uint32_t> cancelled = ClickAndSettle(kInputCancelX, kInputOkY);
        EXPECT_FALSE(Near(At(cancelled, kInputLeft + 6, kInputBottom - 6), kPanelColour, 0x08))
            << "the input form stayed";
        ClickAndSettle(kBackX, kTitleRowY);
        page(kChartRowY, "04-chart-page");
        ClickAndSettle(kBackX, kTitleRowY);
        page(kShipsRowY, "04-ship-page");
        page(kOwnShipRowY, "04-own-ship-page");
        ClickAndSettle(kBackX, kTitleRowY);
        page(kOtherShipsRowY, "04-other-ships-page");
        ClickAndSettle(kBackX, kTitleRowY);
        page(kSafetyRowY, "04-safety-page");
        ClickAndSettle(kBackX, kTitleRowY);
        const std::vector<uint32_t> again = ClickAndSettle(kBackX, kTitleRowY);
        EXPECT_TRUE(Near(At(again, kMarkX, kWifiRowY), kActiveMark)) << "not back on the main menu";

        // The source forms, cancelled.
        for (const auto& [rowY, name] : {std::pair<int, const char*>{kWifiRowY, "04-wifi-form"},
                                         std::pair<int, const char*>{kSerialRowY, "04-serial-form"}}) {
            const std::vector<uint32_t> source = ClickAndSettle(kRowTextX, rowY);
            Step(name);
            EXPECT_TRUE(Near(At(source, kSourceLeft + 6, kSourceBottom - 6), kPanelColour, 0x14)) << name;
            const std::vector<uint32_t> closed = ClickAndSettle(kSourceCancelX, kSourceButtonY);
            EXPECT_TRUE(Near(At(closed, kMarkX, kWifiRowY), kActiveMark)) << name << " changed the source";
        }
        EXPECT_EQ(StoredValue("PosDev"), "1");

        // "面板设置".
        const std::vector<uint32_t> panels = ClickAndSettle(kRowTextX, kPanelRowY);
        const std::vector<uint32_t> panelForm = Step("04-panel-form");
        EXPECT_TRUE(IsTitleBand(At(panelForm, kPanelFormLeft + 10, kPanelFormTop + 16))) << "no panel form title";
        EXPECT_TRUE(Near(At(panelForm, kPanelFormLeft + 5, kPanelFormTop + 214), kPanelColour, 0x14));
        EXPECT_GT(MeanChange(again, panels, kPanelFormLeft, kPanelFormTop, 240, 228), 8.0) << "no panel form";
        ClickAndSettle(kPanelFormCloseX, kPanelFormCloseY);
    }

    // "历史回放": the strip, "打开" with the history list, the speed list, 64x, play, close.
    {
        EXPECT_TRUE(ClickUntilChanged(kRowTextX, kPlaybackRowY, kShelfRight, kStripTop, 800, 60))
            << "no playback strip";
        const std::vector<uint32_t> strip = Step("04-playback-strip");
        EXPECT_TRUE(Near(At(strip, 600, kStripTop + 5), kPanelColour, 0x14)) << "no strip background";
        EXPECT_TRUE(ClickUntilChanged(kFileX, kStripButtonY, kHistoryListLeft, kHistoryListTop, 320, 240))
            << "no history list";
        EXPECT_TRUE(ClickUntilChanged(640, kHistoryFirstRowY, kHistoryListLeft, kHistoryFirstRowY - 20, 320, 40, 3.0))
            << "the recorded day did not highlight";
        const std::vector<uint32_t> list = Step("04-history-list");
        EXPECT_GT(Channel(At(list, kHistoryListLeft + 20, kHistoryFirstRowY), 0), 150) << "no highlighted day";
        EXPECT_TRUE(ClickUntilChanged(kHistoryOkX, kHistoryOkY, kHistoryListLeft, kHistoryListTop, 320, 240));
        EXPECT_TRUE(ClickUntilChanged(kSpeedX, kStripButtonY, 520, kSpeedListTop, 240, 176)) << "no speed list";
        for (int drag = 0; drag < 2; ++drag) {
            DragFromTo(640, kSpeedListTop + 140, 640, kSpeedListTop + 2, 16);
            std::this_thread::sleep_for(800ms);
        }
        ClickAt(640, kSpeed64Y);
        std::this_thread::sleep_for(800ms);
        const std::vector<uint32_t> speeds = Step("04-speed-list");
        EXPECT_GT(Channel(At(speeds, 540, kSpeed64Y), 0), 150) << "64x is not highlighted";
        ClickAndSettle(kSpeedOkX, kSpeedOkY);
        const std::vector<uint32_t> stopped = CaptureScreen();
        ClickAt(kPlayX, kStripButtonY);
        MovePointer(1200, 600);
        std::this_thread::sleep_for(4s);
        const std::vector<uint32_t> playing = Step("04-playing");
        EXPECT_GT(MeanChange(stopped, playing, 880, kStripTop, 180, 20), 0.5) << "the strip's clock stood";
        EXPECT_TRUE(ClickUntilChanged(kStripCloseX, kStripButtonY, kShelfRight, kStripTop, 800, 60))
            << "the strip stayed";
    }

    // "关于", "检查版本更新" and the version form of the served manifest.
    {
        if (!Near(At(ClickAndSettle(kToolX, kSettingsY), kMarkX, kWifiRowY), kActiveMark)) {
            ClickAndSettle(kToolX, kSettingsY);
        }
        EXPECT_TRUE(ClickUntilChanged(kRowTextX, kAboutRowY, 300, 0, 680, 800)) << "no about form";
        const std::vector<uint32_t> about = Step("04-about");
        EXPECT_TRUE(IsTitleBand(At(about, 440, 4))) << "no about form title";
        EXPECT_TRUE(Near(At(about, 300, 400), kPanelColour, 0x14)) << "no about form";
        const size_t before = web_->RequestCount();
        ClickAt(kCheckVersionX, kAboutButtonY);
        MovePointer(1200, 600);
        EXPECT_TRUE(WaitFor([&] { return web_->RequestCount() > before; }, 20s)) << "no request for the manifest";
        std::this_thread::sleep_for(3s);
        const std::vector<uint32_t> version = Step("04-version-form");
        // Its title band and its button row, over the settings block's masked chart.
        EXPECT_TRUE(Near(At(version, kVersionLeft + 14, kVersionTop + 16), kFormTitleColour, 0x14)) << "no version form";
        EXPECT_TRUE(Near(At(version, kVersionLeft + 14, kVersionTop + 170), kFormButtonColour, 0x14)) << "no buttons";
        ClickAndSettle(kVersionCloseX, kVersionCloseY);
    }

    // 5. "航线": the list with its header, "添加" with the name form, the waypoint editor.
    {
        EXPECT_TRUE(OpenList(kRouteY)) << "no route list";
        Step("05-route-list");
        const std::vector<uint32_t> name = ClickAndSettle(kRouteAddX, kRouteUpperButtonsY);
        EXPECT_TRUE(Near(At(name, kInputLeft + 6, kInputBottom - 6), kPanelColour, 0x14)) << "no route name form";
        TypeInto(kRouteNameFieldX, kRouteNameFieldY, "tour");
        Step("05-route-name-form");
        ClickAndSettle(kInputOkX, kInputOkY);
        EXPECT_TRUE(WaitFor([&] { return Near(ScreenPixel(kShelfLeft + 3, 270), kPanelColour, 0x14); }, 10s))
            << "no waypoint editor";
        Step("05-waypoint-editor");
        ClickAndSettle(kBlockCloseX, kTitleRowY);
    }

    // 6. "船舶": the search with the crossing target found, picked.
    {
        EXPECT_TRUE(ClickUntilChanged(kToolX, kShipY, kShelfLeft, 0, 240, 200)) << "no ship search";
        TypeText("crosser");
        SettledScreen(6s, 400ms);
        const std::vector<uint32_t> found = Step("06-ship-search");
        // The result row under the search box, in the block's colour over the shelf's grey.
        EXPECT_TRUE(Near(At(found, 200, 32 + 27 + 16), kPanelColour, 0x14)) << "no result row";
        ClickAt(kRowTextX, 32 + 27 + 16);
        MovePointer(1200, 600);
        EXPECT_TRUE(WaitFor([&] { return StoredValue("SearchHistory").find("413000001") != std::string::npos; }, 10s))
            << "the result was not picked";
        std::this_thread::sleep_for(2s);
        Step("06-ship-picked");
    }

    // 7. "标绘": the list with the mark's group, the add-plot form, a line of three points and its coordinate editor.
    {
        EXPECT_TRUE(OpenList(kPlotY)) << "no plot list";
        Step("07-plot-list");
        const std::vector<uint32_t> form = ClickAndSettle(kShelfLeft + 36, kPlotAddY);
        EXPECT_TRUE(Near(At(form, kPlotFormProbeX, kPlotFormProbeY), kPanelColour, 0x14)) << "no add-plot form";
        ClickAndSettle(kPlotNameFieldX, kPlotNameFieldY);
        for (int i = 0; i < 3; ++i) {
            PressKey(XStringToKeysym("BackSpace"));
        }
        TypeText("edge");
        ClickAndSettle(kPlotLineX, kPlotGeometryY);
        ClickAndSettle(640, kPlotStyleY);
        Step("07-add-plot-form");
        ClickAndSettle(kPlotOkX, kPlotOkY);
        for (const auto& [x, y] : {std::pair<int, int>{360, 220}, {420, 300}, {380, 380}}) {
            ClickAndSettle(x, y);
        }
        EXPECT_TRUE(WaitFor([&] { return Near(ScreenPixel(kEditorProbeX, kEditorProbeY), kPanelColour, 0x14); }, 10s))
            << "no coordinate editor";
        Step("07-coordinate-editor");
        ClickAndSettle(kBlockCloseX, kTitleRowY);
    }

    // 8. "会遇": the meeting block in the tool shelf.
    {
        EXPECT_TRUE(ClickUntilChanged(kToolX, kMeetingY, kShelfLeft, 0, 240, 200)) << "no meeting block";
        const std::vector<uint32_t> meeting = Step("08-meeting");
        // The block's own background, and the title band of its meeting list under the controls.
        EXPECT_TRUE(Near(At(meeting, 45, 100), kPanelColour, 0x14)) << "no meeting block";
        EXPECT_TRUE(IsTitleBand(At(meeting, 200, 307))) << "no meeting list";
        ClickAndSettle(kBlockCloseX, kTitleRowY);
    }

    // 10. A click on the crossing target: her popup, its detail page, pinned, collapsed; a long press on the water:
    // the point's popup; the route delete confirmation.
    int pickX = -1;
    int pickY = -1;
    {
        MovePointer(1200, 600);
        SettledScreen(6s, 400ms);
        for (int dy : {0, -12, 12, -24, 24}) {
            for (int dx : {0, -12, 12, -24, 24, -36, 36}) {
                const int x = 640 + dx;
                const int y = 400 + dy;
                const std::vector<uint32_t> before = CaptureScreen();
                ClickAt(x, y);
                std::this_thread::sleep_for(1200ms);
                if (MeanChange(before, CaptureScreen(), x + kRightOfPick + 10, y - kShipAbove + 30, kShipWidth - 20,
                               kShipHeight - 40) > 25.0) {
                    pickX = x;
                    pickY = y;
                    break;
                }
            }
            if (pickX >= 0) {
                break;
            }
        }
        EXPECT_GE(pickX, 0) << "no popup opened beside the crossing target";
        const std::vector<uint32_t> popup = Step("10-ship-popup");
        if (pickX >= 0) {
            const int left = pickX + kRightOfPick;
            const int top = pickY - kShipAbove;
            // The popup's background in the margin left of the card's boxes, near its bottom.
            EXPECT_TRUE(Near(At(popup, left + 1, top + kShipHeight - 5), kPanelColour, 0x14)) << "no card";
            // The next-page arrow at the card's right, a sixth down: the detail page.
            const std::vector<uint32_t> detail = ClickAndSettle(left + kShipWidth - 10, top + 22 + 17);
            Step("10-ship-detail");
            EXPECT_GT(MeanChange(popup, detail, left, top + 22, kShipWidth, kShipHeight - 22), 1.0)
                << "the detail page did not show";
            // Pinned: the pin button changes; collapsed: the card goes and the chart shows under the title row.
            const std::vector<uint32_t> pinned = ClickAndSettle(left + kShipWidth - 33, top + 11);
            Step("10-ship-pinned");
            EXPECT_GT(MeanChange(detail, pinned, left + kShipWidth - 44, top, 22, 22), 3.0) << "the pin did not change";
            const std::vector<uint32_t> collapsed = ClickAndSettle(left + kShipWidth - 55, top + 11);
            Step("10-ship-collapsed");
            EXPECT_FALSE(Near(At(collapsed, left + 4, top + kShipHeight - 4), kPanelColour, 0x06))
                << "the card stayed";
        }
        // A long press on the water south-west of the crossing.
        const int px = 440;
        const int py = 650;
        const std::vector<uint32_t> before = CaptureScreen();
        LongPressAt(px, py);
        std::this_thread::sleep_for(1200ms);
        MovePointer(1200, 600);
        const std::vector<uint32_t> point = Step("10-point-popup");
        EXPECT_GT(MeanChange(before, point, px + kRightOfPick + 10, py - kPointAbove + 30, kPointWidth - 20,
                             kPointHeight - 40),
                  25.0)
            << "no point popup";
        // Its close button at the right of its title row: the popup goes (it is only hidden).
        const std::vector<uint32_t> closed =
            ClickAndSettle(px + kRightOfPick + kPointWidth - 11, py - kPointAbove + 11);
        EXPECT_LT(MeanChange(before, closed, px + kRightOfPick + 10, py - kPointAbove + 30, kPointWidth - 20,
                             kPointHeight - 40),
                  10.0)
            << "the point popup stayed";

        // The route list, "删除" on the current route: the confirmation, cancelled with its title's close button.
        EXPECT_TRUE(OpenList(kRouteY)) << "no route list";
        EXPECT_TRUE(ClickUntilChanged(kRouteDeleteX, kRouteUpperButtonsY, kConfirmLeft, kConfirmTop, 240, 140))
            << "no delete confirmation";
        const std::vector<uint32_t> confirm = Step("10-route-delete");
        EXPECT_TRUE(Near(At(confirm, kConfirmLeft + 4, kConfirmTop + 136), kPanelColour, 0x14))
            << "no confirmation form";
        ClickAndSettle(kConfirmLeft + 240 - 16, kConfirmTop + 16);
        EXPECT_TRUE(fs::exists(UserDir() / "localRoute.lst"));
        ClickAndSettle(kBlockCloseX, kTitleRowY);
    }

    // 9. The chart tools: dusk, night and day; the orientation toast; the ruler with three points; "EBL" with a line;
    // the range rings with their form; the boarding and leaving forms; the lock.
    {
        MovePointer(1200, 600);
        const std::vector<uint32_t> day = SettledScreen(6s, 400ms);
        std::vector<uint32_t> previous = day;
        for (const char* name : {"09-dusk", "09-night", "09-day"}) {
            ClickAt(kPaletteX, kUpperToolsY);
            MovePointer(1200, 600);
            std::this_thread::sleep_for(2s);
            const std::vector<uint32_t> turned = Step(name);
            EXPECT_GT(MeanChange(previous, turned, kToolsLeft, kToolsTop, 200, 132), 3.0)
                << name << ": the chart tools panel did not change its palette";
            previous = turned;
        }
        EXPECT_LT(MeanChange(day, previous, kToolsLeft + 10, kToolsTop + 70, 180, 10), 3.0) << "not day again";

        const std::vector<uint32_t> beforeToast = CaptureScreen();
        ClickAt(kOrientationX, kUpperToolsY);
        MovePointer(1200, 600);
        std::this_thread::sleep_for(600ms);
        const std::vector<uint32_t> toast = Step("09-orientation");
        EXPECT_GT(MeanChange(beforeToast, toast, 0, 0, 1280, 800), 0.2) << "no orientation toast";
        std::this_thread::sleep_for(3s);

        const std::vector<uint32_t> beforeRuler = SettledScreen(6s, 400ms);
        ClickAndSettle(kOtherToolsX, kRulerY);
        for (const auto& [x, y] : {std::pair<int, int>{320, 600}, {480, 560}, {640, 640}}) {
            ClickAt(x, y);
            std::this_thread::sleep_for(700ms);
        }
        MovePointer(800, 560);
        std::this_thread::sleep_for(1s);
        const std::vector<uint32_t> ruler = Step("09-ruler");
        // The middles of the first and the last leg.
        EXPECT_GT(MeanChange(beforeRuler, ruler, 390, 570, 20, 20), 1.0) << "no first ruler leg";
        EXPECT_GT(MeanChange(beforeRuler, ruler, 710, 590, 20, 20), 1.0) << "no last ruler leg";
        ClickAndSettle(kOtherToolsX, kRulerY);

        const std::vector<uint32_t> beforeLine = SettledScreen(6s, 400ms);
        ClickAndSettle(kBearingLineX, kLowerToolsY);
        ClickAndSettle(330, 200);
        ClickAndSettle(530, 300);
        const std::vector<uint32_t> line = Step("09-ebl");
        EXPECT_GT(MeanChange(beforeLine, line, 420, 240, 20, 20), 1.0) << "no bearing line";

        const std::vector<uint32_t> beforeRings = SettledScreen(6s, 400ms);
        EXPECT_TRUE(ClickUntilChanged(kRangeRingX, kLowerToolsY, kRingFormLeft, kRingFormTop, 260, 180))
            << "no range-ring form";
        const std::vector<uint32_t> ringForm = Step("09-range-ring-form");
        EXPECT_TRUE(IsTitleBand(At(ringForm, kRingFormLeft + 20, kRingFormTop + 15))) << "no range-ring form title";
        ClickAndSettle(kRingOkX, kRingOkY);
        std::this_thread::sleep_for(1s);
        const std::vector<uint32_t> rings = Step("09-range-rings");
        EXPECT_GT(MeanChange(beforeRings, rings, kShelfRight, 40, 760, 640), 0.3) << "no rings";

        EXPECT_TRUE(ClickUntilChanged(kOtherToolsX, kBoardingY, 440, 240, 400, 240)) << "no boarding form";
        const std::vector<uint32_t> boardingForm = Step("09-boarding-form");
        EXPECT_TRUE(IsTitleBand(At(boardingForm, 460, 256))) << "no boarding form title";
        ClickAt(kBoardingOkX, kBoardingOkY);
        MovePointer(1200, 600);
        EXPECT_TRUE(WaitFor([&] { return StoredValue("Manual") == "1"; }, 10s)) << "not boarded";
        std::this_thread::sleep_for(5s);
        EXPECT_TRUE(ClickUntilChanged(kOtherToolsX, kBoardingY, 500, 320, 280, 160)) << "no leaving form";
        const std::vector<uint32_t> leavingForm = Step("09-leaving-form");
        EXPECT_TRUE(IsTitleBand(At(leavingForm, 520, 336))) << "no leaving form title";
        ClickAt(kLeavingOkX, kLeavingOkY);
        MovePointer(1200, 600);
        EXPECT_TRUE(WaitFor([&] { return StoredValue("Manual") == "0"; }, 10s)) << "still boarded";

        const std::vector<uint32_t> unlocked = SettledScreen(6s, 400ms);
        ClickAndSettle(kLockX, kLowerToolsY);
        std::this_thread::sleep_for(1s);
        const std::vector<uint32_t> locked = Step("09-lock");
        EXPECT_GT(MeanChange(unlocked, locked, kShelfRight, 40, 760, 600), 0.3) << "the lock did not move the chart";
    }

    EXPECT_TRUE(WriteContactSheet());
    EndWithReplay(program, replay);
}

}  // namespace
}  // namespace Velkor

// A pilot's run in the real program on the X server that xvfb-run started for this test, with real pointer and key
// input only. The working folder holds the compiled Chart 1 cells and a settings store with the 15-inch screen, the
// network position source on the loopback port where the replay tool serves the crossing recording ("PosDev" 1,
// "WifiHost" 127.0.0.1), the chart centred where the crossing target runs and the information shelf holding the
// connection, route and cursor blocks; the user agreement has not been taken.
//
// First run: the agreement is accepted with "同意"; "航线", "添加", a route name typed, four clicks on the chart
// ahead of the own ship, the editor closed and the new route tapped in the list (current, the chart zoomed to it)
// fill the route block; a click on the crossing target opens her card, whose range, bearing and CPA readouts run;
// "设置", "船舶设置", "安全设置" and DCPA 1000 typed; "海图设置" and "显示航行通告" switched off; the cursor block
// dragged to the top of the shelf; the palette button pressed twice (night); the title bar's quit.
// Second run on the same folder, the replay held until the restored chart has been read: no agreement, the route
// current and drawn where the chart was left, the chart centred on the own ship at her first fix, DCPA shown as
// before, the notices off, the cursor block first, and the palette day again: the chart tools keep no setting and
// every start sets the day colours.
// Screenshots: helmward-xvfb-pilot-<nn>-<name>.png in the build folder.
#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/SqliteBase.h"
#include "tests/app/xvfb/Chart1Session.h"
#include "tests/app/xvfb/ScreenPlaces.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using namespace XvfbSession;
using namespace ScreenPlaces;

// The chart is centred where the crossing target runs at 1:40,000; at 0.25 mm per pixel a pixel is 10 m, and the own
// ship (northbound from 31°N 122°E) starts about 170 pixels left of the centre and 185 below it.
constexpr int kCentreX = 640;
constexpr int kCentreY = 400;

// The agreement form's title row across the top.
constexpr int kAgreementTitleX = 440;
constexpr int kAgreementTitleY = 4;

// The route list: 8 mm rows under its header; "添加" in its upper button row 8 mm above the lower one at its bottom.
constexpr int kFirstRouteY = 32 + 40 + 16;
constexpr int kRowProbeX = kShelfLeft + 200;
constexpr int kAddX = kShelfLeft + kShelfWidth * 15 / 100;
constexpr int kUpperButtonsY = 800 - 32 - 16;
// Four waypoints north of the own ship, as offsets from the crossing target's mean position on the screen: their box
// is centred on her (so the zoom to the route keeps her at the screen's centre) and lies away from her track.
constexpr std::array<std::array<int, 2>, 4> kWaypointTaps{{{-160, 70}, {-80, -70}, {80, -70}, {160, 70}}};

// The chart page's "显示航行通告" at 101 mm.
constexpr int kNoticeRowY = 404;
constexpr int kNoticeTop = 390;
constexpr int kNoticeBottom = 414;
// The rows are translucent over the chart: their values and switches are compared from here to the shelf's right.
constexpr int kValueLeft = kShelfLeft + 170;
// The input form's field and "确定".
constexpr int kFieldX = kInputLeft + 175;
constexpr int kFormOkX = kInputLeft + 171;

// The information shelf with the connection block, the route block and the cursor block from 316; its blocks'
// title rows.
constexpr int kCursorBottom = 452;
constexpr int kBlockTitleHeight = 24;
// The title bar's quit button: 5 mm wide, 1.5 mm inside the bar's right and top.
constexpr int kQuitX = 1280 - 6 - 10;
constexpr int kQuitY = kTitleButtonY;
// The map-tips popup of a target: 52.8 × 30 mm with a 5.5 mm title; the card's readout rows in its lower part.
constexpr int kShipWidth = 209;
constexpr int kShipHeight = 119;
constexpr int kCardRowsTop = 22 + 38;

constexpr const char* kRouteName = "pilot";
// After the zoom to the route its northern leg runs across the upper chart, about 200 pixels down.
constexpr int kRouteBandLeft = 440;
constexpr int kRouteBandRight = 840;
constexpr int kRouteBandTop = 150;
constexpr int kRouteBandBottom = 260;

// The route's line and waypoint circles in day colours: a strong red.
bool IsRouteRed(uint32_t pixel)
{
    return Channel(pixel, 16) > 170 && Channel(pixel, 8) < 110 && Channel(pixel, 0) < 110;
}

// The current route's row fill 0xE80F539A (red 0x9A, green 0x53, blue 0x0F) over what lies behind it.
bool IsCurrentRouteColour(uint32_t pixel)
{
    return std::abs(Channel(pixel, 16) - 0x9A) < 0x20 && std::abs(Channel(pixel, 8) - 0x53) < 0x20 &&
           Channel(pixel, 0) < 0x30;
}

// The waypoint editor's background 0xE83B494B (red 0x4B, green 0x49, blue 0x3B).
bool IsEditorFace(uint32_t pixel)
{
    return Near(pixel, 0x4B493B, 0x14);
}

struct Rect {
    int left;
    int top;
    int right;
    int bottom;
};

// Where the own ship is drawn once the chart is centred on her: at the centre, or a little north of it as she runs
// on until the screen is read.
constexpr Rect kOwnShipBox{kCentreX - 30, kCentreY - 90, kCentreX + 30, kCentreY + 30};

class PilotRunSessionTest : public XvfbRunTest {
protected:
    PilotRunSessionTest()
    {
        // The pointer rests over the chart, off the shelves the run reads.
        pace_ = ClickPace{.restX = 1000, .restY = 700};
    }

    void SetUp() override
    {
        XvfbRunTest::SetUp();
        if (display_ == nullptr || HasFatalFailure()) {
            return;
        }
        CopyChart1Cells(work_);
    }

    // The first start's settings: no agreement; the screen, the replay's source, the chart and the shelf's blocks.
    void StoreFirstStart(const std::string& port)
    {
        StoreSettings({
            {"ScreenSize", "15"},
            {"PosDev", "1"},
            {"WifiHost", "127.0.0.1"},
            {"WifiPort", port},
            {"AisEnabled", "0"},
            {"ChartCenterX", kCrosserLongitude},
            {"ChartCenterY", kCrosserLatitude},
            {"ChartScale", "40000.000000"},
            {"PannelSetting",
             R"({"panels":[{"panel":0,"visible":true},{"panel":2,"visible":true},{"panel":7,"visible":true}],)"
             R"("version":"1.4"})"},
        });
    }

    // Every `step`-th pixel of the rectangle.
    std::vector<uint32_t> Area(const std::vector<uint32_t>& screen, const Rect& r, int step = 1) const
    {
        std::vector<uint32_t> area;
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, screenHeight_); y += step) {
            for (int x = std::max(r.left, 0); x < std::min(r.right, screenWidth_); x += step) {
                area.push_back(At(screen, x, y));
            }
        }
        return area;
    }
    // How many pixels of two equal-sized areas differ by more than 40 in a channel (the translucent rows let the
    // chart under them shift their colours a little; text and switches differ by far more).
    static size_t StrongDifferences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        if (a.size() != b.size()) {
            return std::max(a.size(), b.size());
        }
        size_t count = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            bool strong = false;
            for (int shift : {0, 8, 16}) {
                strong = strong || std::abs(Channel(a[i], shift) - Channel(b[i], shift)) > 40;
            }
            count += strong ? 1 : 0;
        }
        return count;
    }
    using XvfbRunTest::ClickUntilChanged;
    using XvfbRunTest::MeanChange;
    double MeanChange(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const Rect& r) const
    {
        return MeanChange(a, b, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    bool ClickUntilChanged(int x, int y, const Rect& r, double threshold = 8.0)
    {
        return ClickUntilChanged(x, y, r.left, r.top, r.right - r.left, r.bottom - r.top, threshold);
    }
    // A press held long enough to lift a block, moved in steps to the point and released there.
    void LongPressDrag(int fromX, int fromY, int toX, int toY)
    {
        MovePointer(fromX, fromY);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(1500ms);
        constexpr int kSteps = 20;
        for (int step = 1; step <= kSteps; ++step) {
            MovePointer(fromX + (toX - fromX) * step / kSteps, fromY + (toY - fromY) * step / kSteps);
            std::this_thread::sleep_for(40ms);
        }
        std::this_thread::sleep_for(300ms);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }
    bool Shot(int number, const std::string& name)
    {
        const std::string nn = number < 10 ? "0" + std::to_string(number) : std::to_string(number);
        return Screenshot("helmward-xvfb-pilot-" + nn + "-" + name + ".png");
    }
    // The tool shelf's upper part, where the settings pages stand, once it has stopped changing.
    std::vector<uint32_t> SettledShelf()
    {
        std::optional<std::vector<uint32_t>> screen = SettledArea(kShelfLeft, 32, kShelfWidth, 400);
        EXPECT_TRUE(screen.has_value()) << "the tool shelf kept changing";
        return screen.has_value() ? std::move(*screen) : CaptureScreen();
    }
    // Opens the settings block from the tool bar: the tool shelf shows its main menu.
    bool OpenSettings()
    {
        return ClickUntilChanged(kToolX, kSettingsY, {kShelfLeft, 32, kShelfLeft + kShelfWidth, 400});
    }
    // The safety page: "设置", "船舶设置", "安全设置".
    std::vector<uint32_t> OpenSafetyPage()
    {
        EXPECT_TRUE(OpenSettings()) << "the settings block did not open";
        EXPECT_TRUE(ClickUntilChanged(kRowTextX, kShipsRowY, {kShelfLeft, 32, kShelfLeft + kShelfWidth, 400}))
            << "no ship display page";
        EXPECT_TRUE(ClickUntilChanged(kRowTextX, kSafetyRowY, {kShelfLeft, 32, kShelfLeft + kShelfWidth, 400}))
            << "no safety page";
        return SettledShelf();
    }
    // From the safety page back to the main menu and on to the chart page ("海图设置").
    std::vector<uint32_t> ChartPageFromSafetyPage()
    {
        EXPECT_TRUE(ClickUntilChanged(kBackX, kTitleRowY, {kShelfLeft, 32, kShelfLeft + kShelfWidth, 400}))
            << "no ship display page";
        EXPECT_TRUE(ClickUntilChanged(kBackX, kTitleRowY, {kShelfLeft, 32, kShelfLeft + kShelfWidth, 400}))
            << "no main menu";
        EXPECT_TRUE(ClickUntilChanged(kRowTextX, kChartRowY, {kShelfLeft, 32, kShelfLeft + kShelfWidth, 400}))
            << "no chart display page";
        return SettledShelf();
    }
    // The palette button's label band.
    std::vector<uint32_t> PaletteLabel(const std::vector<uint32_t>& screen) const
    {
        return Area(screen, {kPaletteX - 30, kUpperToolsY + 14, kPaletteX + 30, kUpperToolsY + 29});
    }
    // The route-red pixels of the band along the route's northern leg (away from the crossing target's track).
    std::vector<std::pair<int, int>> RoutePixels(const std::vector<uint32_t>& screen) const
    {
        std::vector<std::pair<int, int>> pixels;
        for (int y = kRouteBandTop; y < kRouteBandBottom; ++y) {
            for (int x = kRouteBandLeft; x < kRouteBandRight; ++x) {
                if (IsRouteRed(At(screen, x, y))) {
                    pixels.emplace_back(x, y);
                }
            }
        }
        return pixels;
    }
    // The share of the route pixels of one screen that another shows within two pixels.
    double RouteKept(const std::vector<std::pair<int, int>>& drawn, const std::vector<uint32_t>& screen) const
    {
        if (drawn.empty()) {
            return 0.0;
        }
        size_t kept = 0;
        for (const auto& [x, y] : drawn) {
            bool found = false;
            for (int dy = -2; dy <= 2 && !found; ++dy) {
                for (int dx = -2; dx <= 2 && !found; ++dx) {
                    found = IsRouteRed(At(screen, x + dx, y + dy));
                }
            }
            kept += found ? 1 : 0;
        }
        return static_cast<double>(kept) / static_cast<double>(drawn.size());
    }
    // The waypoint names of the route's stored document ("tgname" of each element; "(none)" without one).
    std::vector<std::string> StoredWaypointNames(const std::string& name)
    {
        std::vector<std::string> names;
        SqliteBase file;
        if (!file.Open((work_ / "Velkor.Pilot" / "userdb" / "localRoute.lst").string())) {
            return names;
        }
        SqlStatement query;
        if (!query.Prepare(file, "SELECT Json FROM \"Default\" WHERE Name=?") || !query.BindText(1, name) ||
            query.Step() != kSqlRow) {
            return names;
        }
        const nlohmann::json document = nlohmann::json::parse(std::string(query.ColumnText(0)), nullptr, false);
        if (!document.is_array()) {
            return names;
        }
        for (const nlohmann::json& element : document) {
            const auto found = element.find("tgname");
            names.push_back(found != element.end() && found->is_string() ? found->get<std::string>() : "(none)");
        }
        return names;
    }
    // Near-black pixels in a rectangle (the own ship's symbol and heading line in day colours).
    int DarkPixels(const std::vector<uint32_t>& screen, const Rect& r) const
    {
        int count = 0;
        for (const uint32_t pixel : Area(screen, r)) {
            count += Channel(pixel, 16) < 60 && Channel(pixel, 8) < 60 && Channel(pixel, 0) < 60 ? 1 : 0;
        }
        return count;
    }
    // Light text pixels in a rectangle.
    int LightPixels(const std::vector<uint32_t>& screen, const Rect& r) const
    {
        int count = 0;
        for (const uint32_t pixel : Area(screen, r)) {
            count += Channel(pixel, 16) > 180 && Channel(pixel, 8) > 180 && Channel(pixel, 0) > 180 ? 1 : 0;
        }
        return count;
    }
};

TEST_F(PilotRunSessionTest, ARouteAPickedTargetAndChangedSettingsAreFoundAgainAfterARestart)
{
    std::optional<Program> replay;
    const std::optional<std::string> port = StartCrossingReplay(replay);
    ASSERT_TRUE(port.has_value());
    // Held until the chart is drawn at the stored view (ReleaseReplayOntoChart).
    replay->Signal(SIGSTOP);
    StoreFirstStart(*port);
    ASSERT_FALSE(HasFatalFailure());
    const double storedLongitude = std::atof(kCrosserLongitude);
    const double storedLatitude = std::atof(kCrosserLatitude);

    uint32_t agreementTitle = 0;
    std::vector<uint32_t> dayPalette;
    std::vector<std::pair<int, int>> routeDrawn;
    std::vector<uint32_t> dcpaRow;
    std::vector<uint32_t> noticeRow;
    std::vector<uint32_t> shelfTitle;
    {
        Program program(executable_, Environment());
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(MainWindowShown(program));

        // 1. The agreement over the main screen; "同意" takes it away.
        ASSERT_TRUE(WaitFor(
            [&] {
                agreementTitle = ScreenPixel(kAgreementTitleX, kAgreementTitleY);
                return agreementTitle != 0 && agreementTitle != ScreenPixel(kAgreementTitleX, 400) &&
                       agreementTitle == ScreenPixel(kAgreementTitleX + 300, kAgreementTitleY);
            },
            kReportLimit))
            << "no agreement form";
        EXPECT_TRUE(Shot(1, "agreement"));
        ClickAt(kAgreeX, kAgreeY);
        EXPECT_TRUE(WaitFor([&] { return ScreenPixel(kAgreementTitleX, kAgreementTitleY) != agreementTitle; }, 30s))
            << "the agreement stayed";
        EXPECT_TRUE(WaitFor([&] { return StoredValue("Agreement") == "1"; }, 10s));
        // The replay goes on once the chart is drawn at the stored view: the own ship's first fix centres the chart
        // on her, once; the blocks show the live values.
        const std::optional<ChartReport> centred = ReleaseReplayOntoChart(
            program, *replay, storedLongitude, storedLatitude, 40000.0, kCrossingFixLongitude, kCrossingFixLatitude);
        ASSERT_TRUE(centred.has_value());
        const std::optional<ChartScreen> start = CaptureChart(program);
        ASSERT_TRUE(start.has_value());
        dayPalette = PaletteLabel(start->pixels);
        EXPECT_TRUE(WritePng(start->pixels, screenWidth_, screenHeight_, "helmward-xvfb-pilot-02-main.png"));
        const auto [crosserX, crosserY] = CrosserPoint(start->chart);

        // 2. "航线": the route list; "添加", the name typed and taken: the waypoint editor.
        ASSERT_TRUE(OpenList(kRouteY)) << "no route list";
        const std::vector<uint32_t> noRoute = CaptureScreen();
        ASSERT_TRUE(ClickUntil(kAddX, kUpperButtonsY, [](const std::vector<uint32_t>& screen) {
            return Near(PixelAt(screen, kInputLeft + 6, kInputBottom - 6), 0x4B493B, 0x14);
        })) << "no route name form";
        TypeInto(kRouteNameFieldX, kRouteNameFieldY, kRouteName);
        EXPECT_TRUE(Shot(3, "route-name"));
        ASSERT_TRUE(ClickUntil(kRouteNameOkX, kRouteNameOkY, [&](const std::vector<uint32_t>& s) {
            return IsEditorFace(At(s, kShelfLeft + 3, 400 - 130));
        })) << "the waypoint editor did not open";

        // Four clicks ahead of the own ship: four waypoints, each saved at once.
        for (size_t k = 0; k < kWaypointTaps.size(); ++k) {
            const auto& tap = kWaypointTaps[k];
            ClickAt(crosserX + tap[0], crosserY + tap[1]);
            MovePointer(pace_.restX, pace_.restY);
            EXPECT_TRUE(WaitFor([&] { return StoredWaypointNames(kRouteName).size() == k + 1; }, kReportLimit))
                << "waypoint " << k + 1 << " was not saved";
        }
        EXPECT_TRUE(Shot(4, "waypoints"));
        // Closed: the route list again, the new route its first row.
        ASSERT_TRUE(ClickUntil(kBlockCloseX, kTitleRowY, [this](const std::vector<uint32_t>& s) {
            return ListHeaderShown(s);
        })) << "the route list did not come back";
        const std::optional<std::vector<uint32_t>> listed = SettledArea(kShelfLeft, 32, kShelfWidth, 400);
        ASSERT_TRUE(listed.has_value()) << "the route list kept changing";

        const std::optional<ChartScreen> beforeCurrent = CaptureChart(program);
        ASSERT_TRUE(beforeCurrent.has_value());

        // Tapped, the route is current and the chart zooms to it: her box is centred where the crossing target runs.
        ASSERT_TRUE(ClickUntil(kRowProbeX, kFirstRouteY, [&](const std::vector<uint32_t>& s) {
            return IsCurrentRouteColour(At(s, kRowProbeX, kFirstRouteY));
        })) << "the route did not become current";
        EXPECT_TRUE(WaitFor([&] { return StoredValue("RouteName") == kRouteName; }, 10s)) << StoredValue("RouteName");
        EXPECT_EQ(StoredValue("RouteLocation"), "1");
        const std::optional<ChartReport> fitted = WaitForChart(program, [&](const ChartReport& chart) {
            return !SameView(chart, *centred) &&
                   MetresBetween(chart.longitude, chart.latitude, storedLongitude, storedLatitude) < 300.0;
        });
        ASSERT_TRUE(fitted.has_value()) << "the chart did not zoom to the route";
        const std::optional<ChartScreen> current = CaptureChart(program);
        ASSERT_TRUE(current.has_value());
        routeDrawn = RoutePixels(current->pixels);
        EXPECT_LT(RoutePixels(beforeCurrent->pixels).size(), 50u);
        EXPECT_GT(routeDrawn.size(), 300u) << "the route is not drawn where the chart zoomed";
        EXPECT_EQ(StoredWaypointNames(kRouteName), std::vector<std::string>(4, "未命名"));
        EXPECT_TRUE(WritePng(current->pixels, screenWidth_, screenHeight_, "helmward-xvfb-pilot-05-route-current.png"));

        // The route block: its name and next waypoint rows filled, its distance and time readouts running.
        const Rect routeBlock{kInfoLeft, kRouteBlockTop, 1280, kRouteBlockBottom};
        EXPECT_TRUE(WaitFor([&] { return MeanChange(noRoute, CaptureScreen(), routeBlock) > 2.0; }, kReportLimit))
            << "the route block shows no route";
        const std::vector<uint32_t> filled = CaptureScreen();
        EXPECT_TRUE(
            WaitFor([&] { return Area(CaptureScreen(), routeBlock) != Area(filled, routeBlock); }, kReportLimit))
            << "the route block's readouts stood";
        EXPECT_TRUE(Shot(6, "route-block"));

        // 3. A click on the crossing target, where the zoomed chart shows her: her card beside the click.
        const auto [cardX, cardY] = CrosserPoint(current->chart);
        const std::optional<std::pair<int, int>> pick = ClickShipNear(cardX, cardY, kShipWidth, kShipHeight);
        ASSERT_TRUE(pick.has_value()) << "no card opened beside the crossing target near " << cardX << ", " << cardY;
        const auto [pickX, pickY] = *pick;
        MovePointer(1000, 700);
        // Her range, bearing and CPA readouts are numbers: they carry more text than "-.-", and they change as both
        // ships run ("-.-" stands still).
        const Rect rows{pickX + kRightOfPick + 4, pickY - kShipAbove + kCardRowsTop,
                        pickX + kRightOfPick + kShipWidth - 4, pickY - kShipAbove + kShipHeight - 2};
        std::vector<uint32_t> card;
        EXPECT_TRUE(WaitFor(
            [&] {
                card = CaptureScreen();
                return LightPixels(card, rows) > 150;
            },
            kReportLimit))
            << "the card's readouts carry too little text for numbers";
        EXPECT_TRUE(Shot(7, "card"));
        EXPECT_TRUE(WaitFor([&] { return Area(CaptureScreen(), rows) != Area(card, rows); }, kReportLimit))
            << "the card's readouts stood";

        // 4. "设置", "船舶设置", "安全设置": DCPA 1000 typed and taken, shown in miles.
        const std::vector<uint32_t> safety = OpenSafetyPage();
        const Rect dcpa{kValueLeft, kDcpaTop, kShelfLeft + kShelfWidth, kDcpaBottom};
        ASSERT_TRUE(ClickUntil(kRowTextX, kDcpaRowY, [](const std::vector<uint32_t>& screen) {
            return Near(PixelAt(screen, kInputLeft + 6, kInputBottom - 6), 0x4B493B, 0x14);
        })) << "no DCPA form";
        TypeInto(kFieldX, kInputFieldY, "1000");
        ClickAt(kFormOkX, kInputOkY);
        MovePointer(pace_.restX, pace_.restY);
        EXPECT_TRUE(WaitFor([&] { return StoredValue("DCPA") == "1000.000000"; }, kReportLimit)) << StoredValue("DCPA");
        std::vector<uint32_t> committed;
        EXPECT_TRUE(WaitFor(
            [&] {
                committed = CaptureScreen();
                return StrongDifferences(Area(committed, dcpa), Area(safety, dcpa)) > 30u;
            },
            kReportLimit))
            << "the DCPA row kept its old value";
        if (const std::optional<std::vector<uint32_t>> settled = SettledArea(kShelfLeft, 32, kShelfWidth, 400)) {
            committed = *settled;
        }
        dcpaRow = Area(committed, dcpa);
        EXPECT_TRUE(Shot(8, "dcpa"));

        // 5. Back to the menu, "海图设置", "显示航行通告" off.
        const std::vector<uint32_t> chartPage = ChartPageFromSafetyPage();
        const Rect notice{kValueLeft, kNoticeTop, kShelfLeft + kShelfWidth, kNoticeBottom};
        // A switch turns back at a second click: clicked again only when the first took no effect for a long while.
        bool turned = false;
        for (int attempt = 0; attempt < 3 && !turned; ++attempt) {
            ClickAt(kRowTextX, kNoticeRowY);
            MovePointer(pace_.restX, pace_.restY);
            turned = WaitFor([&] { return StoredValue("ShowNotice") == "0"; }, 30s);
        }
        EXPECT_TRUE(turned) << StoredValue("ShowNotice");
        const std::optional<std::vector<uint32_t>> noticesOff = SettledArea(kShelfLeft, 32, kShelfWidth, 400);
        ASSERT_TRUE(noticesOff.has_value()) << "the chart page kept changing";
        noticeRow = Area(*noticesOff, notice);
        EXPECT_GT(StrongDifferences(noticeRow, Area(chartPage, notice)), 30u) << "the notices switch did not turn";
        EXPECT_TRUE(Shot(9, "notices-off"));

        // 6. The cursor block lifted by a long press on its title and dropped at the top of the shelf.
        LongPressDrag(kInfoLeft + 100, kCursorBottom - 12, kInfoLeft + 100, 1);
        MovePointer(1000, 700);
        EXPECT_TRUE(WaitFor(
            [&] { return StoredValue("PannelSetting").rfind(R"({"panels":[{"panel":7,"visible":true})", 0) == 0; },
            10s))
            << StoredValue("PannelSetting");
        const std::optional<std::vector<uint32_t>> moved =
            SettledArea(kInfoLeft, kInfoTop, 1280 - kInfoLeft, kBlockTitleHeight);
        ASSERT_TRUE(moved.has_value()) << "the information shelf kept changing";
        shelfTitle = Area(*moved, {kInfoLeft, kInfoTop, 1280, kInfoTop + kBlockTitleHeight});
        EXPECT_TRUE(Shot(10, "cursor-first"));

        // 7. The palette button twice: night.
        ASSERT_TRUE(ClickUntilChanged(kPaletteX, kUpperToolsY,
                                      {kPaletteX - 30, kUpperToolsY + 14, kPaletteX + 30, kUpperToolsY + 29}, 3.0));
        ASSERT_TRUE(ClickUntilChanged(kPaletteX, kUpperToolsY,
                                      {kPaletteX - 30, kUpperToolsY + 14, kPaletteX + 30, kUpperToolsY + 29}, 3.0));
        const std::optional<std::vector<uint32_t>> night = SettledArea(kPaletteX - 30, kUpperToolsY + 14, 60, 15);
        ASSERT_TRUE(night.has_value());
        EXPECT_NE(PaletteLabel(*night), dayPalette);
        EXPECT_TRUE(Shot(11, "night"));

        // 8. The title bar's quit: the program ends by itself, with status 0.
        ClickAt(kQuitX, kQuitY);
        EXPECT_EQ(program.WaitForExit(kEndLimit), std::optional<int>(0)) << "the first run did not end cleanly";
    }
    EXPECT_EQ(StoredValue("Agreement"), "1");
    const double savedLongitude = std::atof(StoredValue("ChartCenterX").c_str());
    const double savedLatitude = std::atof(StoredValue("ChartCenterY").c_str());
    const double savedScale = std::atof(StoredValue("ChartScale").c_str());
    ASSERT_GT(savedScale, 0.0);

    // The second run on the same folder. The program centres the chart once on the own ship when her first fix
    // arrives after the chart view exists, so the replay is held until the restored chart has been looked at.
    replay->Signal(SIGSTOP);
    {
        Program program(executable_, Environment());
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(MainWindowShown(program));
        // The chart at the view the first run left, drawn: the same chart as after the zoom to the route, but for the
        // moving ships.
        MovePointer(1000, 700);
        ASSERT_TRUE(WaitForView(program, savedLongitude, savedLatitude, savedScale, 0.5).has_value())
            << "no chart at the saved view " << savedLongitude << ", " << savedLatitude << ", 1:" << savedScale;
        const std::optional<ChartScreen> shown = CaptureChart(program);
        ASSERT_TRUE(shown.has_value());
        const std::vector<uint32_t>& restarted = shown->pixels;
        EXPECT_TRUE(WritePng(restarted, screenWidth_, screenHeight_, "helmward-xvfb-pilot-12-restarted.png"));
        // No agreement form over the screen.
        EXPECT_NE(At(restarted, kAgreementTitleX, kAgreementTitleY), agreementTitle) << "the agreement came again";
        // The route current and drawn where the chart was left.
        EXPECT_EQ(StoredValue("RouteName"), kRouteName);
        EXPECT_EQ(StoredValue("RouteLocation"), "1");
        EXPECT_GT(RouteKept(routeDrawn, restarted), 0.9) << "the chart or the route moved";
        EXPECT_EQ(StoredWaypointNames(kRouteName), std::vector<std::string>(4, "未命名"));
        // The cursor block first.
        EXPECT_EQ(Area(restarted, {kInfoLeft, kInfoTop, 1280, kInfoTop + kBlockTitleHeight}), shelfTitle);
        EXPECT_EQ(StoredValue("PannelSetting").rfind(R"({"panels":[{"panel":7,"visible":true})", 0), 0u);
        // The palette is day again: no setting keeps it and every start sets the day colours.
        EXPECT_EQ(PaletteLabel(restarted), dayPalette) << "the palette did not start in day colours";

        // The replay goes on: the own ship's first fix centres the chart on her, once.
        EXPECT_LT(DarkPixels(restarted, kOwnShipBox), 20) << "something dark at the centre before the first fix";
        replay->Signal(SIGCONT);
        const std::optional<ChartReport> onShip =
            WaitForChart(program, [&](const ChartReport& chart) { return !SameView(chart, shown->chart); });
        EXPECT_TRUE(onShip.has_value()) << "the chart was not centred on the own ship at her first fix";
        EXPECT_TRUE(WaitFor([&] { return DarkPixels(CaptureScreen(), kOwnShipBox) > 60; }, kReportLimit))
            << "no own ship at the centre after her first fix";
        MovePointer(1000, 700);
        EXPECT_TRUE(Shot(13, "first-fix"));

        // DCPA shown as it was taken ("0.54nm").
        const std::vector<uint32_t> safety = OpenSafetyPage();
        EXPECT_LT(
            StrongDifferences(Area(safety, {kValueLeft, kDcpaTop, kShelfLeft + kShelfWidth, kDcpaBottom}), dcpaRow), 5u)
            << "the DCPA row differs after the restart";
        EXPECT_EQ(StoredValue("DCPA"), "1000.000000");
        EXPECT_TRUE(Shot(14, "dcpa-restarted"));
        // The notices off.
        const std::vector<uint32_t> chartPage = ChartPageFromSafetyPage();
        EXPECT_LT(StrongDifferences(Area(chartPage, {kValueLeft, kNoticeTop, kShelfLeft + kShelfWidth, kNoticeBottom}),
                                    noticeRow),
                  5u)
            << "the notices switch differs after the restart";
        EXPECT_EQ(StoredValue("ShowNotice"), "0");
        EXPECT_TRUE(Shot(15, "notices-restarted"));

        ClickAt(kQuitX, kQuitY);
        EXPECT_EQ(program.WaitForExit(kEndLimit), std::optional<int>(0)) << "the second run did not end cleanly";
    }
    replay->Signal(SIGTERM);
    replay->WaitForExit(10s);
}

}  // namespace
}  // namespace Velkor

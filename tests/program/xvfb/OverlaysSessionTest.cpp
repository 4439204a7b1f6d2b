// The overlay layers together in the real program on the X server that xvfb-run started for this test, over the
// compiled Chart 1 panels: the replay tool serves the overlays recording (the own ship north along her route, a ship
// meeting her on it, a crossing ship with her dimensions and an AIS aid) on a loopback TCP port; the user folder
// holds a "usermark.lst" with a point, a line, an area and a circle, a "UserTool.lst" with a bearing line and a range
// marker and a "localRoute.lst" whose route is made active; a loopback web host (HELMWARD_WEB_HOST) serves the cloud
// configuration naming a loopback storage server, which holds the space's "announce.lst" (a line notice) and
// "correct.lst" (a line correction); the settings turn on the prediction outlines, the range markers, the meeting
// analysis and the curved vector and set the own ship's dimensions; the program runs with its test keys and test
// reports. The test checks the nineteen layers' classes and order that the first paint writes to standard error,
// waits for the chart at the stored view and for both space lists, lets the replay go on (held until then) so that
// the own ship's first fix centres the chart on her, moves the chart down with two arrow keys, then presses the
// overlays' test keys ('P' CPA request and pick, 'T' the picked target's map tips, 'U' ruler, 'S' two marks selected,
// then 'B' the tools selected and 'E' a line edit), each time waiting for the program's report that the key acted and
// for the charts drawn after it, and checks that each changed the screen where its layer draws, and that each layer's
// colour is where the fixture puts its mark in the view the program reported for that screen. Screenshots:
// helmward-xvfb-overlays.png (after 'S') and helmward-xvfb-overlays-edit.png (after 'E') in the build folder.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/MercatorProjection.h"
#include "net/SpaceManager.h"
#include "tests/app/xvfb/Chart1Session.h"
#include "tests/program/xvfb/LoopbackWebHost.h"
#include "tests/support/RouteShapes.h"
#include "tests/support/net/CloudTestSupport.h"
#include "tests/support/writers/RouteListWriter.h"
#include "tests/support/writers/ToolFileWriter.h"
#include "tests/support/writers/UserListWriter.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using namespace XvfbSession;

// Where the chart is centred: the middle of the Chart 1 panels, which the recording's ships move around.
constexpr double kCentreLongitude = -5.067;
constexpr double kCentreLatitude = 15.075;

const char* const kRasterLayers[] = {
    "Velkor::CORLyr",        "Velkor::ShipLayer",    "Velkor::AtoNLayer", "Velkor::RouteLayer", "Velkor::NoticeLayer",
    "Velkor::UserMarkLayer", "PPU::SelectObjectLyr", "PPU::SnapPointLyr", "Velkor::CPALyr",
};
const char* const kOverlayLayers[] = {
    "PPU::CObjLyr",    "Velkor::OwnShipLayer", "Velkor::PreShipLayer", "Velkor::RulerLayer", "Velkor::EBLLyer",
    "Velkor::FRMLyer", "PPU::SelectEBLLyr",    "PPU::SelectFRMLyr",    "PPU::MapTipsLayer",  "Velkor::MeetingLayer",
};

// World centimetres of a position east and north of the centre, in metres.
Writers::WriterPoint Near(double eastMetres, double northMetres)
{
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(kCentreLongitude, kCentreLatitude, x, y);
    const double stretch = 1.0 / std::cos(kCentreLatitude * M_PI / 180.0);
    return {static_cast<int32_t>((x + eastMetres * stretch) * 100.0),
            static_cast<int32_t>((y + northMetres * stretch) * 100.0)};
}

Writers::UserListRow MarkRow(int64_t order, int32_t prim, const std::vector<Writers::WriterPoint>& points,
                             double radius = 0.0)
{
    Writers::UserListRow row;
    row.orderNumber = order;
    row.name = std::string("实线");
    row.prim = int64_t{prim};
    row.geometry = Writers::PackListGeometry(points);
    row.last = int64_t{1800000000};
    row.json = std::string(R"({"markName":"mark","markType":0,"toDistance":500.0,"active":true})");
    if (prim == 4) {
        row.reserved1 = radius;
    }
    return row;
}

// The cloud space's name in the settings and on the storage server.
constexpr const char* kSpace = "harbour";

Writers::RouteListRow ListRow(int32_t order, int32_t prim, const std::vector<Writers::WriterPoint>& points,
                              std::string name, std::string json)
{
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const Writers::WriterPoint& point : points) {
        pairs.emplace_back(point.x, point.y);
    }
    Writers::RouteListRow row;
    row.order = order;
    row.prim = prim;
    row.name = std::move(name);
    row.geometry = Writers::PackRouteGeometry(pairs);
    row.json = std::move(json);
    return row;
}

std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class OverlaysSessionTest : public Chart1Session {
protected:
    // The program asks the loopback web host for its cloud configuration.
    std::vector<std::string> Environment() const override
    {
        std::vector<std::string> environment = Chart1Session::Environment();
        environment.push_back(webHost_.EnvironmentEntry());
        return environment;
    }

    size_t Downloads(const std::string& name) const { return storage_.Downloads(name); }

    TestSupport::FakeStorageServer storage_{kSpace};
    LoopbackWebHost webHost_{{LoopbackWebHost::CloudConfiguration(storage_.Port())}};

    std::optional<std::string> StartOverlaysReplay(std::optional<Program>& replay)
    {
        return StartRecordingReplay(replay, HELMWARD_OVERLAYS_NMEA);
    }

    // The mean difference of the channels between two captures over a square around a point (every pixel).
    double ChangeAround(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x, int y, int half) const
    {
        double sum = 0.0;
        int count = 0;
        for (int row = std::max(y - half, 0); row < std::min(y + half, screenHeight_); ++row) {
            for (int column = std::max(x - half, 0); column < std::min(x + half, screenWidth_); ++column) {
                const size_t i = static_cast<size_t>(row * screenWidth_ + column);
                for (int shift : {0, 8, 16}) {
                    sum +=
                        std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
                }
                count += 3;
            }
        }
        return count == 0 ? 0.0 : sum / count;
    }

    // Presses the test key and returns the screen before it and the screen after it: once the program has reported
    // that the key acted and has presented two charts finished after that (so that the chart layers show what the
    // key changed; the second began after the key for certain). A key that found nothing to act on (no target yet)
    // is pressed again after the next chart.
    struct Pressed {
        bool acted = false;
        std::vector<uint32_t> before;
        std::vector<uint32_t> after;
    };
    Pressed Press(Program& program, KeySym key, char letter)
    {
        Pressed pressed;
        pressed.before = CaptureScreen();
        for (int attempt = 0; attempt < 5 && !pressed.acted; ++attempt) {
            const size_t from = ReportCount(program);
            PressKey(key);
            const std::string acted = std::string("key ") + letter + " 1";
            const std::string idle = std::string("key ") + letter + " 0";
            std::optional<size_t> answer;
            WaitFor(
                [&] {
                    answer = Reports().Find(program.Pid(), acted, from);
                    return answer.has_value() || Reports().Find(program.Pid(), idle, from).has_value() ||
                           !program.Running();
                },
                kReportLimit);
            if (answer.has_value()) {
                pressed.acted = true;
                EXPECT_TRUE(WaitForChartsAfter(program, *answer).has_value()) << letter << ": no chart after the key";
            } else {
                WaitForChartsAfter(program, ReportCount(program), 1);
            }
        }
        EXPECT_TRUE(pressed.acted) << "the test key " << letter << " did nothing";
        pressed.after = CaptureScreen();
        return pressed;
    }

    // Whether a pixel of the colour lies within `reach` pixels of the segment from (x0, y0) to (x1, y1).
    bool ColourAlong(const std::vector<uint32_t>& screen, int x0, int y0, int x1, int y1, uint32_t colour,
                     int reach = 5, int tolerance = 40) const
    {
        const int steps = std::max(1, std::max(std::abs(x1 - x0), std::abs(y1 - y0)) / 2);
        for (int i = 0; i <= steps; ++i) {
            const int x = x0 + (x1 - x0) * i / steps;
            const int y = y0 + (y1 - y0) * i / steps;
            if (ColourNear(screen, x, y, colour, reach, tolerance)) {
                return true;
            }
        }
        return false;
    }

    // Whether a pixel within `reach` pixels of the segment has the colour (within 40 in every channel) on the
    // second screen and not on the first: what appeared there between the two.
    bool ColourAppearedAlong(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, int x0, int y0,
                             int x1, int y1, uint32_t colour, int reach) const
    {
        const auto near = [colour](uint32_t pixel) { return XvfbSession::Near(pixel, colour, 41); };
        const int steps = std::max(1, std::max(std::abs(x1 - x0), std::abs(y1 - y0)) / 2);
        for (int i = 0; i <= steps; ++i) {
            const int x = x0 + (x1 - x0) * i / steps;
            const int y = y0 + (y1 - y0) * i / steps;
            for (int row = std::max(y - reach, 0); row <= std::min(y + reach, screenHeight_ - 1); ++row) {
                for (int column = std::max(x - reach, 0); column <= std::min(x + reach, screenWidth_ - 1); ++column) {
                    const size_t at = static_cast<size_t>(row * screenWidth_ + column);
                    if (near(after[at]) && !near(before[at])) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    static std::vector<std::string> ListedLayers(const std::string& log, const std::string& kind)
    {
        const std::string head = "Helmward - Corvane: " + kind + " layers:";
        const size_t at = log.find(head);
        std::vector<std::string> names;
        if (at == std::string::npos) {
            return names;
        }
        const size_t end = log.find('\n', at);
        std::istringstream words(log.substr(at + head.size(), end - at - head.size()));
        std::string word;
        while (words >> word) {
            names.push_back(word);
        }
        return names;
    }
};

TEST_F(OverlaysSessionTest, EveryLayerInItsOrderAndTheTestKeysShowTheirLayers)
{
    const fs::path userFolder = work_ / "Velkor.Pilot" / "userdb";
    fs::create_directories(userFolder);
    ASSERT_TRUE(Writers::WriteUserList(
        (userFolder / "usermark.lst").string(),
        {MarkRow(1, 1, {Near(-900, 500)}), MarkRow(2, 2, {Near(-1200, -300), Near(-800, -600), Near(-400, -400)}),
         MarkRow(3, 3, {Near(500, 600), Near(900, 650), Near(850, 900), Near(520, 880)}),
         MarkRow(4, 4, {Near(-300, 900)}, 20000.0)}));
    const Writers::WriterPoint start = Near(-600, 200);
    const Writers::WriterPoint end = Near(300, -700);
    const Writers::WriterPoint centre = Near(800, -300);
    ASSERT_TRUE(
        Writers::WriteToolFile((userFolder / "UserTool.lst").string(),
                               {{1, 1260.0, 135.0, Writers::PackToolPoints({{start.x, start.y}, {end.x, end.y}})}},
                               {{1, 0.1, Writers::PackToolPoints({{centre.x, centre.y}}), int64_t{3}}}));

    // The cloud space's notices and corrections on the storage server: a line notice north-east of the centre and a
    // line correction in the preset style "实线" north-west of it.
    {
        const fs::path lists = work_ / "space-lists";
        fs::create_directories(lists);
        ASSERT_TRUE(Writers::WriteRouteList((lists / "announce.lst").string(),
                                            {ListRow(1, 2, {Near(1000, 1300), Near(1600, 1300)}, "", "Cable laying")}));
        ASSERT_TRUE(Writers::WriteRouteList((lists / "correct.lst").string(),
                                            {ListRow(1, 2, {Near(-2000, 1300), Near(-1400, 1300)}, "实线", "")}));
        storage_.Put("announce.lst", FileBytes(lists / "announce.lst"));
        storage_.Put("correct.lst", FileBytes(lists / "correct.lst"));
    }

    // The active local route along the own ship's way north on the middle's meridian, where the meeting ship comes
    // south and the crossing ship passes.
    const auto route = TestSupport::RouteCentimetres({{15.0588, -5.0670}, {15.0750, -5.0668}, {15.0912, -5.0670}});
    ASSERT_TRUE(Writers::WriteRouteList((userFolder / "localRoute.lst").string(),
                                        {{1, "北行航线", Writers::PackRouteGeometry(route),
                                          Writers::RouteDocumentOfNames({"起点", "转向点", "终点"})}}));

    std::optional<Program> replay;
    const std::optional<std::string> port = StartOverlaysReplay(replay);
    ASSERT_TRUE(port.has_value());
    // The replay is held until the chart view has been made from the stored centre and scale: the own ship's first
    // fix then centres the chart on her, once, and never races the view's set-up.
    replay->Signal(SIGSTOP);
    char longitude[32];
    char latitude[32];
    std::snprintf(longitude, sizeof longitude, "%.6f", kCentreLongitude);
    std::snprintf(latitude, sizeof latitude, "%.6f", kCentreLatitude);
    StoreCrossingSettings(*port, longitude, latitude, "20000.000000");
    // The prediction outlines, range markers, meeting analysis and curved vector on; the own ship's dimensions
    // (decimetres): 150 m by 25 m, the antenna 12.5 m from port and 75 m from the stern.
    StoreSettings({{"ShowPreShip", "1"},
                   {"ShowFRM", "1"},
                   {"MeetingPoint", "1"},
                   {"CurveVector", "1"},
                   {"Length", "1500"},
                   {"Width", "250"},
                   {"Left", "125"},
                   {"Trail", "750"},
                   {"Manual", "1"},
                   {"MeetingRad", "0.5"},
                   {"RouteName", "北行航线"},
                   {"RouteLocation", "1"},
                   {kSpaceNameKey, kSpace}});
    ASSERT_FALSE(HasFatalFailure());
    // The user folder's lists stay beside the screenshots, to be copied into a working folder to see the same by
    // hand.
    {
        const fs::path kept = fs::path(HELMWARD_SCREENSHOT_DIR) / "helmward-xvfb-overlays-userdb";
        fs::create_directories(kept);
        for (const char* name : {"usermark.lst", "UserTool.lst", "localRoute.lst"}) {
            std::error_code error;
            fs::copy_file(userFolder / name, kept / name, fs::copy_options::overwrite_existing, error);
            EXPECT_FALSE(error) << name << ": " << error.message();
        }
    }

    // The program's standard error goes to a file, through a shell that starts it in its place.
    const std::string log = (work_ / "helmward-stderr.txt").string();
    std::vector<std::string> environment = SessionEnvironment();
    Program program(std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", executable_, log}, environment);
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(MainWindowShown(program));
    // The chart drawn at the stored centre and scale, and the space's notice and correction lists loaded.
    ASSERT_TRUE(WaitForView(program, kCentreLongitude, kCentreLatitude, 20000.0).has_value())
        << "no chart at the stored view";
    EXPECT_TRUE(WaitForReport(program, "notices 1").has_value()) << "the space's notices were not loaded";
    EXPECT_TRUE(WaitForReport(program, "corrections 1").has_value()) << "the space's corrections were not loaded";

    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(ListedLayers(text, "raster"),
              std::vector<std::string>(std::begin(kRasterLayers), std::end(kRasterLayers)))
        << text;
    EXPECT_EQ(ListedLayers(text, "overlay"),
              std::vector<std::string>(std::begin(kOverlayLayers), std::end(kOverlayLayers)))
        << text;

    // The replay goes on: the own ship's first fix (1,195 m south of the fixture's centre, on its meridian) centres
    // the chart on her.
    replay->Signal(SIGCONT);
    const std::optional<ChartReport> centred = WaitForChart(program, [](const ChartReport& chart) {
        const double south = MetresBetween(kCentreLongitude, kCentreLatitude, kCentreLongitude, chart.latitude);
        return MetresBetween(kCentreLongitude, chart.latitude, chart.longitude, chart.latitude) < 2.0 &&
               chart.latitude < kCentreLatitude && south > 800.0 && south < 1300.0;
    });
    ASSERT_TRUE(centred.has_value()) << "the chart was not centred on the own ship's first fix";
    // Two presses of the up arrow move the chart 200 pixels down, so that the fixture's marks from 1,200 m south of
    // its centre to 1,500 m north of it are all on the screen.
    const double pixelMm =
        25.4 * 15.0 / std::hypot(static_cast<double>(screenWidth_), static_cast<double>(screenHeight_));
    const double panMetres = 200.0 * pixelMm * centred->scale / 1000.0;
    PressKey(XK_Up);
    PressKey(XK_Up);
    const std::optional<ChartReport> panned = WaitForChart(program, [&](const ChartReport& chart) {
        return std::fabs(MetresBetween(centred->longitude, centred->latitude, chart.longitude, chart.latitude) -
                         panMetres) < 2.0 &&
               chart.latitude > centred->latitude;
    });
    ASSERT_TRUE(panned.has_value()) << "the arrow keys did not move the chart";

    const int w = screenWidth_;
    const int h = screenHeight_;
    // 'P': the CPA and crossing constructions of the nearest target and its pick; 'T' its tips popup, whose card
    // puts the target's request to its own switches (both off); 'P' again turns the constructions on.
    Press(program, XK_p, 'P');
    const Pressed tips = Press(program, XK_t, 'T');
    Press(program, XK_p, 'P');
    // 'U': the ruler's first point at a fifth of the width and 0.8 of the height.
    {
        const Pressed ruler = Press(program, XK_u, 'U');
        EXPECT_GT(ChangeAround(ruler.before, ruler.after, w / 5, h * 8 / 10, 8), 4.0) << "no ruler point";
    }
    // 'S': the first two marks framed (the point mark's frame is 3 mm, 12 pixels, around it).
    Press(program, XK_s, 'S');
    const std::optional<ChartScreen> shot = CaptureChart(program);
    ASSERT_TRUE(shot.has_value()) << "no chart to read the layers from";
    const std::vector<uint32_t>& shown = shot->pixels;
    EXPECT_TRUE(WritePng(shown, w, h, "helmward-xvfb-overlays.png"));
    // 'B' the bearing line and range marker selected, then 'E' the line edit: its placed points' squares.
    Press(program, XK_b, 'B');
    std::vector<uint32_t> edited;
    {
        Pressed edit = Press(program, XK_e, 'E');
        EXPECT_GT(ChangeAround(edit.before, edit.after, w * 6 / 10, h * 25 / 100, 6), 4.0) << "no first edit point";
        EXPECT_GT(ChangeAround(edit.before, edit.after, w * 72 / 100, h * 35 / 100, 6), 4.0) << "no second edit point";
        edited = std::move(edit.after);
    }
    EXPECT_TRUE(WritePng(edited, w, h, "helmward-xvfb-overlays-edit.png"));

    // The space's lists came from the storage server that the web host's configuration named.
    EXPECT_GE(Downloads("announce.lst"), 1u);
    EXPECT_GE(Downloads("correct.lst"), 1u);

    EndWithReplay(program, replay);

    // Each layer's mark on the screen of helmward-xvfb-overlays.png, where the fixture and the view the program
    // reported for that screen put it: the view's centre is the screen's middle, and its scale holds on the ground at
    // the centre (0.25 mm pixels of the 15-inch screen). The view the program saved on exit is the one it showed.
    ASSERT_EQ(shown.size(), static_cast<size_t>(w) * static_cast<size_t>(h));
    const ChartReport& view = shot->chart;
    EXPECT_LT(MetresBetween(std::atof(StoredValue("ChartCenterX").c_str()),
                            std::atof(StoredValue("ChartCenterY").c_str()), view.longitude, view.latitude),
              1.0)
        << "the chart moved after the screen was read";
    EXPECT_NEAR(std::atof(StoredValue("ChartScale").c_str()) / view.scale, 1.0, 1e-4);
    const double pixelsPerMetre = 1000.0 / (pixelMm * view.scale);
    const double metresPerMinute = 1852.0;
    const double savedEast =
        (view.longitude - kCentreLongitude) * 60.0 * metresPerMinute * std::cos(kCentreLatitude * M_PI / 180.0);
    const double savedNorth = (view.latitude - kCentreLatitude) * 60.0 * metresPerMinute;
    const auto screenX = [&](double east) {
        return static_cast<int>(std::lround(w / 2.0 + (east - savedEast) * pixelsPerMetre));
    };
    const auto screenY = [&](double north) {
        return static_cast<int>(std::lround(h / 2.0 - (north - savedNorth) * pixelsPerMetre));
    };
    const double waypointEast =
        (-5.0668 - kCentreLongitude) * 60.0 * metresPerMinute * std::cos(kCentreLatitude * M_PI / 180.0);
    struct LayerMark {
        const char* layer;
        double east;   // metres east of the fixture's centre
        double north;  // metres north of it
        uint32_t colour;
    };
    const LayerMark marks[] = {
        // The route's first waypoint ring.
        {"RouteLayer", 0.0, (15.0588 - kCentreLatitude) * 60.0 * metresPerMinute, 0xD63F24},
        // The line mark's middle point.
        {"UserMarkLayer", -800.0, -600.0, 0xC15CD7},
        // The recording's aid.
        {"AtoNLayer", -400.0, 300.0, 0x3C85FF},
        // The bearing line's start dot.
        {"EBLLyer", -600.0, 200.0, 0x0000FF},
        // The range marker's first ring (0.1 nm) south of its centre.
        {"FRMLyer", 800.0, -300.0 - 0.1 * metresPerMinute, 0x4BA85F},
        // The point mark's selection frame, 3 mm (12 pixels) left of the mark.
        {"SelectObjectLyr", -900.0 - 12.0 / pixelsPerMetre, 500.0, 0x4E5C63},
        // The meeting circle (0.5 nm) west of the route's middle waypoint.
        {"MeetingLayer", waypointEast - 0.5 * metresPerMinute, 0.0, 0xED1311},
        // The line notice a quarter along, in "NINFO", from the space's "announce.lst" (its pin stands at the middle).
        {"NoticeLayer", 1150.0, 1300.0, 0xE08F53},
        // The line correction's middle, from the space's "correct.lst": "CHMGD" as its thinner pen leaves it on the
        // water (0xC388E3).
        {"CORLyr", -1700.0, 1300.0, 0xC388E3},
    };
    for (const LayerMark& mark : marks) {
        const int x = screenX(mark.east);
        const int y = screenY(mark.north);
        EXPECT_TRUE(ColourNear(shown, x, y, mark.colour)) << mark.layer << " at " << x << ", " << y;
    }
    // The ships move along the recording's tracks, which a minute of it takes them over (then it starts again): the
    // own ship black on the meridian from 1,200 m south of the centre, 308 m north; "MEETER"'s hull in the targets'
    // colour on it from 1,500 m north, 247 m south; "CROSSER"'s 500 m south of the centre from 600 m east, 185 m west.
    EXPECT_TRUE(ColourAlong(shown, screenX(0.0), screenY(-1200.0), screenX(0.0), screenY(-892.0), 0x000000))
        << "OwnShipLayer";
    EXPECT_TRUE(ColourAlong(shown, screenX(0.0), screenY(1500.0), screenX(0.0), screenY(1253.0), 0xEA5471))
        << "ShipLayer, the meeting ship";
    EXPECT_TRUE(ColourAlong(shown, screenX(600.0), screenY(-500.0), screenX(415.0), screenY(-500.0), 0xEA5471))
        << "ShipLayer, the crossing ship";
    // The ruler's first point, where 'U' puts it.
    EXPECT_TRUE(ColourNear(shown, w / 5, h * 8 / 10, 0xEA5471)) << "RulerLayer";
    // The CPA construction of the crossing ship ('P', colour word 0xFFFF0000: blue): her leg runs west along her track
    // to a marker, and the own ship's marker stands on the meridian ahead of her.
    EXPECT_TRUE(ColourAlong(shown, screenX(700.0), screenY(-500.0), screenX(-400.0), screenY(-500.0), 0x0000FF))
        << "CPALyr, the target's leg";
    EXPECT_TRUE(ColourAlong(shown, screenX(0.0), screenY(-1200.0), screenX(0.0), screenY(0.0), 0x0000FF))
        << "CPALyr, the own ship's marker";
    // The prediction outlines ahead of the own ship on the meridian: their "SHIPS" fill at alpha 20 tints the water
    // (0xC9EDFF) to 0xB9DAEB, twice where two outlines overlap.
    EXPECT_TRUE(ColourAlong(shown, screenX(0.0), screenY(-1200.0), screenX(0.0), screenY(300.0), 0xB9DAEB, 3, 6) ||
                ColourAlong(shown, screenX(0.0), screenY(-1200.0), screenX(0.0), screenY(300.0), 0xAAC9D9, 3, 6))
        << "PreShipLayer";
    // The tips leader ('T'), black by day, from the crossing ship on her track to her card; wherever the replay's
    // loop has her at that moment (600 m east to 185 m west).
    EXPECT_TRUE(ColourAppearedAlong(tips.before, tips.after, screenX(700.0), screenY(-500.0), screenX(-250.0),
                                    screenY(-500.0), 0x000000, 14))
        << "MapTipsLayer";
    // The snap square of the line edit ('E'), cyan, around the crossing ship on her track.
    EXPECT_TRUE(ColourAlong(edited, screenX(700.0), screenY(-500.0), screenX(-250.0), screenY(-500.0), 0x64F6FF, 6, 30))
        << "SnapPointLyr";
}

}  // namespace
}  // namespace Velkor

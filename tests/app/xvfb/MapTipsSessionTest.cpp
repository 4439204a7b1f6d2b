// The map-tips popups in the real program on the X server that xvfb-run started for this test: the replay tool
// serves the crossing recording on a loopback TCP port, the program's network position source reads it; the chart is
// stored centred where the crossing target runs, and the replay is held until it is drawn there, so that the own
// ship's first fix then centres it on her. A real click on the crossing target, where the reported view puts her,
// opens her popup beside the click; a long press on the water opens the chart point's popup. Screenshots:
// helmward-xvfb-map-tips.png and helmward-xvfb-map-tips-point.png in the build folder.
//
// A second run serves a recording the test writes: the own ship steering 359.97 (an RMC course just west of north)
// and a ship that sends no motion (SOG 1023, COG 3600, heading 511). Her card, with its CPA switch on, and the
// sailing block are in helmward-xvfb-map-tips-no-motion.png, each also alone (-no-motion-card.png,
// -no-motion-sailing.png): her HDG, COG and SOG read "---" and her DCPA, TCPA, BCR and BCT "-.-" with no
// construction drawn for her, while her bearing, range and the own ship's time to go to her are numbers, and the
// sailing block's COG reads "00.0" (north), never "---" or "360.0".
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/xvfb/ScreenPlaces.h"
#include "tests/app/xvfb/SessionRecording.h"
#include "tests/app/xvfb/XvfbSession.h"
#include "tests/support/AisWriter.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using namespace XvfbSession;
using namespace ScreenPlaces;

// The crossing target runs west 10 kn along 31°01'N from one nautical mile east of 122°E.
// At 0.25 mm per pixel a point's popup is 40 × 22 mm (a ship's in ScreenPlaces).
constexpr int kPointWidth = 158;
constexpr int kPointHeight = 87;

class MapTipsSessionTest : public XvfbRunTest {
protected:
    void LongPressAt(int x, int y)
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(1500ms);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }
};

TEST_F(MapTipsSessionTest, AClickOnTheCrossingTargetOpensHerPopupAndALongPressOpensAPointPopup)
{
    std::optional<Program> replay;
    const std::optional<std::string> port = StartCrossingReplay(replay);
    ASSERT_TRUE(port.has_value());
    replay->Signal(SIGSTOP);
    StoreCrossingSettings(*port, kCrosserLongitude, kCrosserLatitude, "40000.000000");

    Program program(executable_, Environment());
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(MainWindowShown(program));
    const std::optional<ChartReport> view = ReleaseReplayOntoChart(program, *replay, std::atof(kCrosserLongitude),
                                                                   std::atof(kCrosserLatitude), 40000.0,
                                                                   kCrossingFixLongitude, kCrossingFixLatitude);
    ASSERT_TRUE(view.has_value());

    // Clicks around her mean position until one lands on her: her popup covers the place beside the click.
    const auto [cx, cy] = CrosserPoint(*view);
    const std::optional<std::pair<int, int>> picked = ClickShipNear(cx, cy, kShipWidth, kShipHeight);
    EXPECT_TRUE(picked.has_value()) << "no popup opened beside the crossing target near " << cx << ", " << cy;
    EXPECT_TRUE(Screenshot("helmward-xvfb-map-tips.png"));

    // A long press on the water south-west of her: the unpinned popup moves there in point mode.
    const int px = cx - 200;
    const int py = cy + 250;
    const std::vector<uint32_t> before = CaptureScreen();
    LongPressAt(px, py);
    EXPECT_TRUE(WaitFor(
        [&] {
            return MeanChange(before, CaptureScreen(), px + kRightOfPick + 10, py - kPointAbove + 30, kPointWidth - 20,
                              kPointHeight - 40) > 25.0;
        },
        10s))
        << "no point popup opened";
    EXPECT_TRUE(Screenshot("helmward-xvfb-map-tips-point.png"));

    EndWithReplay(program, replay);
}

// The recording of the second run, two minutes at a fix a second: the own ship's RMC and GGA steaming north at 10 kn
// on a course of 359.97 from 31°00'N 122°00'E, and every two seconds the position report (type 1) of 413000005
// "SILENT", lying a nautical mile north and half a mile east of the start, that sends AIS's "not available" for
// her speed, course and heading; her name and call sign (type 5, no dimensions) first.
constexpr uint32_t kSilentMmsi = 413000005;
const double kSilentLongitude = 122.0 + 0.5 / 60.0 / std::cos(31.0 * M_PI / 180.0);
constexpr double kSilentLatitude = 31.0 + 1.0 / 60.0;

void WriteNoMotionRecording(const std::string& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    WriteVoyage(out, kSilentMmsi, "SILENT", "BSIL5");
    // The defaults of a raw report are AIS's "not available" for speed, course, heading and rate of turn.
    TestSupport::RawPositionReport silent;
    silent.mmsi = kSilentMmsi;
    silent.status = 0;
    silent.longitude = static_cast<int32_t>(std::lround(kSilentLongitude * 600000.0));
    silent.latitude = static_cast<int32_t>(std::lround(kSilentLatitude * 600000.0));
    for (int second = 0; second < 120; ++second) {
        // 10 kn north: a minute of latitude in 360 s.
        WriteOwnFix(out, second, 31.0 + second / 360.0 / 60.0, 122.0, "359.97");
        if (second % 2 == 0) {
            silent.second = static_cast<uint32_t>(second % 60);
            out << TestSupport::AisSentence(TestSupport::EncodePositionReport(silent)) << "\r\n";
        }
    }
}

TEST_F(MapTipsSessionTest, AShipSendingNoMotionHasNoCpaValuesAndACourseJustWestOfNorthIsNorth)
{
    const std::string recording = (work_ / "no-motion.nmea").string();
    WriteNoMotionRecording(recording);
    std::optional<Program> replay;
    const std::optional<std::string> port = StartRecordingReplay(replay, recording);
    ASSERT_TRUE(port.has_value());
    replay->Signal(SIGSTOP);
    const std::string longitude = std::to_string(kSilentLongitude);
    const std::string latitude = std::to_string(kSilentLatitude);
    StoreCrossingSettings(*port, longitude, latitude, "40000.000000");

    Program program(executable_, Environment());
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(MainWindowShown(program));
    const std::optional<ChartReport> view = ReleaseReplayOntoChart(
        program, *replay, kSilentLongitude, kSilentLatitude, 40000.0, kCrossingFixLongitude, kCrossingFixLatitude);
    ASSERT_TRUE(view.has_value());

    // She lies still, where the reported view puts her.
    const auto [sx, sy] = ScreenPointOf(*view, kSilentLongitude, kSilentLatitude);
    const std::optional<std::pair<int, int>> picked = ClickShipNear(sx, sy, kShipWidth, kShipHeight);
    ASSERT_TRUE(picked.has_value()) << "no popup opened beside the ship near " << sx << ", " << sy;
    const int popupLeft = picked->first + kRightOfPick;
    const int popupTop = picked->second - kShipAbove;

    EXPECT_TRUE(SwitchCardCpaOn(popupLeft, popupTop)) << "the CPA switch did not turn on";

    // Two charts finished after the switch: the CPA layer has had her request, with the switch on, in a render.
    const size_t reports = ReportCount(program);
    ASSERT_TRUE(WaitForChartsAfter(program, reports).has_value());
    const std::optional<ChartScreen> shown = CaptureChart(program, reports);
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(WritePng(shown->pixels, screenWidth_, screenHeight_, "helmward-xvfb-map-tips-no-motion.png"));
    EXPECT_TRUE(WriteScreenPart(shown->pixels, popupLeft, popupTop, kShipWidth, kShipHeight,
                                "helmward-xvfb-map-tips-no-motion-card.png"));
    EXPECT_TRUE(WriteScreenPart(shown->pixels, kInfoLeft, kInfoTop, kScreenWidth - kInfoLeft, 240,
                                "helmward-xvfb-map-tips-no-motion-sailing.png"));

    EndWithReplay(program, replay);
}

}  // namespace
}  // namespace Velkor

// The collision alarm and the target card in the real program on the X server that xvfb-run started for this test,
// over recordings the test writes and the replay tool serves on a loopback TCP port to the program's network position
// source; the alarm settings are the program's own (DCPA 800 m, TCPA 600 s).
//
// The own ship steams north at 10 kn from 31°N 122°E. Three ships (no heading sent), each 150 m off her line so that
// the own vector does not cover them: one 1.5 nm ahead steering 180 at 10 kn (closing), one 1.5 nm astern steering
// 000 at 20 kn (overtaking), one 0.4 nm astern steering 180 at 20 kn (running away). In the first run they send their speed and no course:
// none of them is rated, so none is drawn in the danger colour (taken as steering 000 the one running away would be
// overtaking, a false alarm). In the second run they send their course too: the two closing ones are in the danger
// colour, the one running away (past 800 m after 4 s) is not. Screenshots: helmward-xvfb-alarm-no-course.png and
// helmward-xvfb-alarm-course.png, 30 s into each recording.
//
// A third run: an own GPS that gives a speed and an empty course, and a ship crossing ahead with her speed and course.
// Her card, with its CPA switch on, reads "-.-" for the time to go, DCPA, TCPA, BCR and BCT, and no CPA construction
// is drawn, while her bearing and range show: helmward-xvfb-alarm-own-no-course.png, its card alone
// (-own-no-course-card.png) and the sailing block alone (-own-no-course-sailing.png).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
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

constexpr double kOwnLatitude = 31.0;
constexpr double kOwnLongitude = 122.0;
constexpr double kMetresPerMinute = 1852.0;  // of latitude, near enough for where a ship is drawn
constexpr double kKnot = 1852.0 / 3600.0;
// The blue of the card's CPA construction.
constexpr uint32_t kConstructionBlue = 0x0000FF;
// The day palette's danger colour (DNGHL) of a ship in alarm, as the screen shows it, and how near a pixel must be.
constexpr uint32_t kDangerColour = 0xEA5471;
constexpr int kDangerTolerance = 24;
// Pixels around a ship's reckoned place searched for her colours: her symbol, her drift since the reckoning.
constexpr int kShipReach = 30;
// Seconds of each recording before its screenshot.
constexpr int kShotSecond = 30;

double MetresEast(double metres)
{
    return metres / (kMetresPerMinute * std::cos(kOwnLatitude * M_PI / 180.0)) / 60.0;
}

// A ship of the recordings: where she is at second 0 (metres north and east of the own ship's start), her course
// and speed.
struct Mover {
    uint32_t mmsi;
    const char* name;
    double north;
    double east;
    double course;  // 0 or 180
    double knots;
    bool closing;  // in alarm when she sends her course, at the screenshot

    double Latitude(double second) const
    {
        const double run = knots * kKnot * second * (course == 0.0 ? 1.0 : -1.0);
        return kOwnLatitude + (north + run) / kMetresPerMinute / 60.0;
    }
    double Longitude() const { return kOwnLongitude + MetresEast(east); }
};

const Mover kOwn{0, "", 0.0, 0.0, 0.0, 10.0, false};
const Mover kShips[] = {
    {413000021, "AHEAD", 1.5 * 1852.0, 150.0, 180.0, 10.0, true},
    {413000022, "OVERTAKER", -1.5 * 1852.0, -150.0, 0.0, 20.0, true},
    {413000023, "RUNNER", -0.4 * 1852.0, 150.0, 180.0, 20.0, false},
};

// A ship's position report (no heading): her speed, and her course when she sends one.
void WriteReport(std::ofstream& out, uint32_t mmsi, double latitude, double longitude, double knots, double course,
                 bool sendsCourse, int second)
{
    TestSupport::RawPositionReport report;
    report.mmsi = mmsi;
    report.status = 0;
    report.sog = static_cast<uint32_t>(std::lround(knots * 10.0));
    report.cog = sendsCourse ? static_cast<uint32_t>(std::lround(course * 10.0)) : 3600;
    report.longitude = TestSupport::AisAngle(longitude);
    report.latitude = TestSupport::AisAngle(latitude);
    report.second = static_cast<uint32_t>(second % 60);
    out << TestSupport::AisSentence(TestSupport::EncodePositionReport(report)) << "\r\n";
}

// Two minutes of the own ship on 000 and the three ships, each reporting every two seconds.
void WriteAlarmRecording(const std::string& path, bool sendCourses)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const Mover& ship : kShips) {
        WriteVoyage(out, ship.mmsi, ship.name);
    }
    for (int second = 0; second < 120; ++second) {
        WriteOwnFix(out, second, kOwn.Latitude(second), kOwn.Longitude(), "000.0");
        if (second % 2 == 0) {
            for (const Mover& ship : kShips) {
                WriteReport(out, ship.mmsi, ship.Latitude(second), ship.Longitude(), ship.knots, ship.course,
                            sendCourses, second);
            }
        }
    }
}

// The crossing ship of the third run: a nautical mile north and half a mile east of the own ship's start, steering
// 270 at 10 kn, her course and speed sent.
constexpr uint32_t kCrosserMmsi = 413000024;
const double kCrossingStartLongitude = kOwnLongitude + MetresEast(926.0);
constexpr double kCrossingLatitude = kOwnLatitude + 1.0 / 60.0;

double CrosserLongitude(double second)
{
    return kCrossingStartLongitude - MetresEast(10.0 * kKnot * second);
}

// Two minutes of the own GPS at 10 kn with an empty course field, and the crossing ship.
void WriteOwnNoCourseRecording(const std::string& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    WriteVoyage(out, kCrosserMmsi, "CROSSER");
    for (int second = 0; second < 120; ++second) {
        WriteOwnFix(out, second, kOwn.Latitude(second), kOwn.Longitude(), "");
        if (second % 2 == 0) {
            WriteReport(out, kCrosserMmsi, kCrossingLatitude, CrosserLongitude(second), 10.0, 270.0, true, second);
        }
    }
}

class CollisionAlarmSessionTest : public XvfbRunTest {
protected:
    // A run of the program over a recording: the chart stored 1 nm east of the own ship's start at 1:40,000, the
    // replay held until it is drawn there, then the first fix centres the chart on her. The program, the replay and
    // the centred view; the steady clock when the replay went on (the recording's second 0, near enough).
    struct Run {
        std::optional<Program> program;
        std::optional<Program> replay;
        std::optional<ChartReport> view;
        std::chrono::steady_clock::time_point start;
    };
    void StartRun(Run& run, const std::string& recording)
    {
        const std::optional<std::string> port = StartRecordingReplay(run.replay, recording, {});
        ASSERT_TRUE(port.has_value());
        run.replay->Signal(SIGSTOP);
        const double storedLongitude = kOwnLongitude + MetresEast(1852.0);
        StoreCrossingSettings(*port, std::to_string(storedLongitude), std::to_string(kOwnLatitude), "40000.000000");
        run.program.emplace(executable_, Environment());
        ASSERT_GT(run.program->Pid(), 0);
        ASSERT_TRUE(MainWindowShown(*run.program));
        run.start = std::chrono::steady_clock::now();
        run.view = ReleaseReplayOntoChart(*run.program, *run.replay, storedLongitude, kOwnLatitude, 40000.0,
                                          kOwnLongitude, kOwnLatitude);
        ASSERT_TRUE(run.view.has_value());
    }

    // The screen at the recording's second given or later: the first whole chart rendered from then on.
    std::optional<ChartScreen> ChartAtSecond(Run& run, int second)
    {
        std::this_thread::sleep_until(run.start + std::chrono::seconds(second));
        return CaptureChart(*run.program, ReportCount(*run.program));
    }

    // Seconds of the recording at a steady-clock time.
    static double RecordingSecond(const Run& run, std::chrono::steady_clock::time_point at)
    {
        return std::chrono::duration<double>(at - run.start).count();
    }
};

TEST_F(CollisionAlarmSessionTest, ShipsUnderWayWithoutACourseAreNeverInTheDangerColour)
{
    for (const bool sendCourses : {false, true}) {
        SCOPED_TRACE(sendCourses ? "courses sent" : "no courses");
        const std::string recording = (work_ / (sendCourses ? "course.nmea" : "no-course.nmea")).string();
        WriteAlarmRecording(recording, sendCourses);
        Run run;
        StartRun(run, recording);
        ASSERT_TRUE(run.view.has_value());
        const std::optional<ChartScreen> shown = ChartAtSecond(run, kShotSecond);
        ASSERT_TRUE(shown.has_value());
        const double second = RecordingSecond(run, std::chrono::steady_clock::now());
        EXPECT_TRUE(WritePng(shown->pixels, screenWidth_, screenHeight_,
                             sendCourses ? "helmward-xvfb-alarm-course.png" : "helmward-xvfb-alarm-no-course.png"));
        for (const Mover& ship : kShips) {
            const auto [x, y] = ScreenPointOf(*run.view, ship.Longitude(), ship.Latitude(second));
            const bool danger = ColourNear(shown->pixels, x, y, kDangerColour, kShipReach, kDangerTolerance);
            EXPECT_EQ(danger, sendCourses && ship.closing)
                << ship.name << " near " << x << ", " << y << " at second " << second;
        }
        EndWithReplay(*run.program, run.replay);
    }
}

TEST_F(CollisionAlarmSessionTest, AnOwnGpsWithASpeedAndNoCourseGivesNoCpaValues)
{
    const std::string recording = (work_ / "own-no-course.nmea").string();
    WriteOwnNoCourseRecording(recording);
    Run run;
    StartRun(run, recording);
    ASSERT_TRUE(run.view.has_value());

    // She runs west at 10 kn: clicked where she is now.
    const double second = RecordingSecond(run, std::chrono::steady_clock::now()) + 1.0;
    const auto [sx, sy] = ScreenPointOf(*run.view, CrosserLongitude(second), kCrossingLatitude);
    const std::optional<std::pair<int, int>> picked = ClickShipNear(sx, sy, kShipWidth, kShipHeight);
    ASSERT_TRUE(picked.has_value()) << "no popup opened beside the ship near " << sx << ", " << sy;
    const int popupLeft = picked->first + kRightOfPick;
    const int popupTop = picked->second - kShipAbove;
    EXPECT_TRUE(SwitchCardCpaOn(popupLeft, popupTop)) << "the CPA switch did not turn on";

    // Two charts finished after the switch: the CPA layer has had her request in a render, and drew nothing for her:
    // no blue of the construction on the chart between the two ships, outside the popup.
    const size_t reports = ReportCount(*run.program);
    ASSERT_TRUE(WaitForChartsAfter(*run.program, reports).has_value());
    const std::optional<ChartScreen> shown = CaptureChart(*run.program, reports);
    ASSERT_TRUE(shown.has_value());
    const double now = RecordingSecond(run, std::chrono::steady_clock::now());
    const auto [ownX, ownY] = ScreenPointOf(*run.view, kOwnLongitude, kOwn.Latitude(now));
    int constructionPixels = 0;
    for (int y = std::min(ownY, sy) - 40; y <= std::max(ownY, sy) + 40; ++y) {
        for (int x = std::min(ownX, sx) - 120; x <= std::max(ownX, sx) + 40; ++x) {
            const bool inPopup = x >= popupLeft && x < popupLeft + kShipWidth && y >= popupTop &&
                                 y < popupTop + kShipHeight;
            if (!inPopup && x >= 0 && x < screenWidth_ && y >= 0 && y < screenHeight_ &&
                Near(PixelAt(shown->pixels, x, y), kConstructionBlue, 41)) {
                ++constructionPixels;
            }
        }
    }
    EXPECT_EQ(constructionPixels, 0) << "a CPA construction was drawn";
    EXPECT_TRUE(WritePng(shown->pixels, screenWidth_, screenHeight_, "helmward-xvfb-alarm-own-no-course.png"));
    EXPECT_TRUE(WriteScreenPart(shown->pixels, popupLeft, popupTop, kShipWidth, kShipHeight,
                                "helmward-xvfb-alarm-own-no-course-card.png"));
    EXPECT_TRUE(WriteScreenPart(shown->pixels, kInfoLeft, kInfoTop, kScreenWidth - kInfoLeft, 240,
                                "helmward-xvfb-alarm-own-no-course-sailing.png"));
    EndWithReplay(*run.program, run.replay);
}

}  // namespace
}  // namespace Velkor

// History playback in the real program on the X server that xvfb-run started for this test. Before the start the
// test records a day of the crossing recording into the working folder's history folder, the recording's minute
// spread over twenty minutes just after that day's midnight; the replay tool serves the same recording on a loopback
// port as the live network source. Real clicks on "设置", "历史回放", "打开", the day's row, "确定", the speed (64x)
// and play: the ships of the recorded day move on the chart and the strip's clock runs. Closing the strip brings the
// live source back: the recorder writes today's live day again and the connection block names the network source.
// Screenshots: helmward-xvfb-playback-list.png, helmward-xvfb-playback-speeds.png,
// helmward-xvfb-playback-speed-picked.png, helmward-xvfb-playback.png and helmward-xvfb-playback-closed.png in the
// build folder.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/xvfb/ScreenPlaces.h"
#include "tests/app/xvfb/XvfbSession.h"
#include "tests/program/xvfb/TourFolder.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using namespace XvfbSession;
using namespace ScreenPlaces;

using TourFolder::kDayFirstSecond;
using TourFolder::kDayStretch;

// The chart centred between the own ship's track and the crossing target.
constexpr const char* kCentreLongitude = "122.009";
constexpr const char* kCentreLatitude = "31.009";

// At 0.25 mm per pixel: the tool bar's "设置" is its top button (10 × 10 mm); the settings block's rows in the tool
// shelf right of the tool bar, text from x 160.
constexpr int kPlaybackRowY = 494;
// The history list: 80 × 60 mm centred across, its centre at 45 % of the height; the 8 mm title, the first row
// 10 mm high under it; "确定" the left half of the 6 mm bottom row.
constexpr int kListLeft = 480;
constexpr int kListTop = 240;
constexpr int kListWidth = 320;
constexpr int kListHeight = 240;
constexpr int kFirstRowX = 640;
constexpr int kFirstRowY = kListTop + 32 + 20;
constexpr int kListOkX = 560;
constexpr int kListOkY = kListTop + kListHeight - 12;
// The strip: 15 mm high at the bottom, from the tool shelf's right edge; play and stop 10 × 4 mm 1.5 mm in and
// 0.75 mm down, 1 mm apart; "倍速" and the speed 8 mm each; the file 30 mm; the close cross 4 mm at the right end.
constexpr int kStripLeft = 280;
constexpr int kStripTop = 800 - 60;
constexpr int kButtonY = kStripTop + 3 + 8;
constexpr int kPlayX = kStripLeft + 6 + 20;
constexpr int kSpeedX = kStripLeft + 126 + 16;
constexpr int kFileX = kStripLeft + 162 + 60;
constexpr int kCloseX = 1280 - 200 - 3 - 8;
// The clock at the strip's right, left of the close cross; the chart between the tool shelf and the panels.
constexpr int kClockLeft = 880;
constexpr int kClockWidth = 1280 - 200 - 20 - kClockLeft;
constexpr int kChartLeft = kStripLeft;
// The connection block at the top of the information shelf, under the title bar.
constexpr int kBlockHeight = 66;
constexpr int kChartWidth = 1280 - 200 - kStripLeft;
// The speed list: 60 mm wide, centred, 8 mm rows; "确定" the left half of its bottom row.
constexpr int kSpeedListLeft = 520;
constexpr int kSpeedListTop = 272;
constexpr int kSpeedListWidth = 240;
constexpr int kSpeedListHeight = 176;
constexpr int kSpeed64Y = 374;
constexpr int kSpeedOkX = 580;
constexpr int kSpeedOkY = 435;

class PlaybackSessionTest : public XvfbRunTest {
protected:
    std::vector<std::string> Environment() const override
    {
        std::vector<std::string> environment = XvfbRunTest::Environment();
        std::erase_if(environment, [](const std::string& entry) { return entry.rfind("TZ=", 0) == 0; });
        environment.push_back("TZ=UTC");
        return environment;
    }
    fs::path HistoryDir() const { return work_ / "Velkor.Pilot" / "hisdb"; }
    // How many pixels of a rectangle differ between two captures.
    int ChangedPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int left, int top, int width,
                      int height) const
    {
        int changed = 0;
        for (int y = std::max(top, 0); y < std::min(top + height, screenHeight_); ++y) {
            for (int x = std::max(left, 0); x < std::min(left + width, screenWidth_); ++x) {
                const size_t i = static_cast<size_t>(y * screenWidth_ + x);
                changed += a[i] != b[i] ? 1 : 0;
            }
        }
        return changed;
    }
    // Clicks at the point until the rectangle changed (a click the busy program swallowed is made again, after
    // 20 s).
    bool ClickUntilChanged(int x, int y, int left, int top, int width, int height, double threshold = 10.0)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            // The rectangle before the click, once it stands still.
            const std::optional<std::vector<uint32_t>> settled = SettledArea(left, top, width, height);
            const std::vector<uint32_t> before = settled.has_value() ? *settled : CaptureScreen();
            ClickAt(x, y);
            XTestFakeMotionEvent(display_, DefaultScreen(display_), 900, 300, CurrentTime);
            XSync(display_, False);
            if (WaitFor([&] { return MeanChange(before, CaptureScreen(), left, top, width, height) > threshold; },
                        20s)) {
                return true;
            }
        }
        return false;
    }
    // The total size of today's live day files (the day file and its companions).
    uintmax_t LiveDaySize(const std::string& today) const
    {
        uintmax_t size = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(HistoryDir(), error)) {
            if (entry.path().filename().string().rfind(today, 0) == 0) {
                size += entry.file_size(error);
            }
        }
        return size;
    }
};

TEST_F(PlaybackSessionTest, ARecordedCrossingDayPlaysAtSixtyFourTimesAndClosingBringsTheLiveSourceBack)
{
    fs::create_directories(HistoryDir());
    // Yesterday: listed before today's live day, which the program records while it runs.
    const int64_t midnight = (static_cast<int64_t>(std::time(nullptr)) / 86400 - 1) * 86400;
    std::string dayName;
    {
        TestSupport::ScopedTimeZone zone("UTC0");
        dayName = TestSupport::DayOf(midnight);
        TourFolder::RecordCrossingDay(HistoryDir().string() + "/", midnight, HELMWARD_CROSSING_NMEA);
    }
    ASSERT_FALSE(HasFatalFailure());
    {
        TestSupport::ScopedTimeZone zone("UTC0");
        SetHistoryFolder(HistoryDir().string() + "/");
        const std::vector<std::string> own = TestSupport::OwnTimes(dayName);
        const size_t targets = TestSupport::TargetRows(dayName).size();
        SetHistoryFolder("");
        ASSERT_GE(own.size(), 50u);
        EXPECT_GE(targets, 30u);
        // The day's fixes span the stretched minute after midnight.
        EXPECT_EQ(std::stoll(own.front()), midnight + kDayFirstSecond);
        EXPECT_GE(std::stoll(own.back()), midnight + kDayFirstSecond + 50 * kDayStretch);
    }

    std::optional<Program> replay;
    const std::optional<std::string> port = StartCrossingReplay(replay);
    ASSERT_TRUE(port.has_value());
    replay->Signal(SIGSTOP);
    StoreCrossingSettings(*port, kCentreLongitude, kCentreLatitude, "20000.000000");

    Program program(executable_, Environment());
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(MainWindowShown(program));
    // The live source's first fix has centred the chart on the own ship: the connection block names it.
    ASSERT_TRUE(ReleaseReplayOntoChart(program, *replay, std::atof(kCentreLongitude), std::atof(kCentreLatitude),
                                       20000.0, kCrossingFixLongitude, kCrossingFixLatitude)
                    .has_value());
    const std::vector<uint32_t> live = CaptureScreen();

    // "设置", then "历史回放": the strip at the bottom.
    ASSERT_TRUE(ClickUntilChanged(kToolX, kSettingsY, 40, 32, 240, 300)) << "no settings block";
    ASSERT_TRUE(ClickUntilChanged(kRowTextX, kPlaybackRowY, 40, kStripTop, 1000, 60)) << "no playback strip";

    // "打开": the history list; the recorded day is its first row; "确定" chooses it.
    ASSERT_TRUE(ClickUntilChanged(kFileX, kButtonY, kListLeft, kListTop, kListWidth, kListHeight)) << "no list";
    ASSERT_TRUE(ClickUntilChanged(kFirstRowX, kFirstRowY, kListLeft, kFirstRowY - 20, kListWidth, 40, 3.0))
        << "the row did not highlight";
    EXPECT_TRUE(Screenshot("helmward-xvfb-playback-list.png"));
    ASSERT_TRUE(ClickUntilChanged(kListOkX, kListOkY, kListLeft, kListTop, kListWidth, kListHeight)) << "list open";

    // The speed: its list shows five of the eight entries; dragged up, 64x comes into view; "确定" takes it.
    ASSERT_TRUE(ClickUntilChanged(kSpeedX, kButtonY, kSpeedListLeft, kSpeedListTop, kSpeedListWidth, kSpeedListHeight))
        << "no speed list";
    // Dragged up twice as far as the list can go: its last entry (128x) at the bottom, 64x above it.
    for (int drag = 0; drag < 2; ++drag) {
        DragFromTo(640, kSpeedListTop + 140, 640, kSpeedListTop + 2, 16);
        EXPECT_TRUE(SettledArea(kSpeedListLeft, kSpeedListTop, kSpeedListWidth, kSpeedListHeight).has_value())
            << "the speed list kept moving";
    }
    EXPECT_TRUE(Screenshot("helmward-xvfb-playback-speeds.png"));
    auto highlighted = [&](int y) {
        const uint32_t pixel = ScreenPixel(kSpeedListLeft + 20, y);
        return (pixel & 0xFF) > 150 && ((pixel >> 16) & 0xFF) < 100;
    };
    ClickAt(640, kSpeed64Y);
    EXPECT_TRUE(WaitFor([&] { return highlighted(kSpeed64Y); }, 10s)) << "64x was not highlighted";
    EXPECT_FALSE(highlighted(kSpeed64Y - 32));
    EXPECT_FALSE(highlighted(kSpeed64Y + 32));
    EXPECT_TRUE(Screenshot("helmward-xvfb-playback-speed-picked.png"));
    const std::vector<uint32_t> beforeSpeed = CaptureScreen();
    ClickAt(kSpeedOkX, kSpeedOkY);
    EXPECT_TRUE(
        WaitFor([&] { return ChangedPixels(beforeSpeed, CaptureScreen(), kSpeedX - 16, kStripTop + 3, 32, 16) > 10; },
                kReportLimit))
        << "the speed button did not change";

    // Play: the recorded ships move and the clock runs; the live day is not written meanwhile.
    const std::string today = [] {
        TestSupport::ScopedTimeZone zone("UTC0");
        return TestSupport::DayOf(std::time(nullptr));
    }();
    const std::vector<uint32_t> stopped = CaptureScreen();
    ClickAt(kPlayX, kButtonY);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), 900, 300, CurrentTime);
    XSync(display_, False);
    // The recorded ships drawn, the clock shown, and the connection block naming the playback instead of the
    // network source.
    std::vector<uint32_t> early;
    EXPECT_TRUE(WaitFor(
        [&] {
            early = CaptureScreen();
            return ChangedPixels(stopped, early, kChartLeft, 0, kChartWidth, kStripTop) > 200 &&
                   ChangedPixels(stopped, early, kClockLeft, kStripTop, kClockWidth, 20) > 20 &&
                   ChangedPixels(live, early, kInfoLeft, kInfoTop, 1280 - kInfoLeft, kBlockHeight) > 50;
        },
        kReportLimit))
        << "no recorded ship, no clock, or no playback in the connection block";
    const uintmax_t playingSize = LiveDaySize(today);
    // The ships move, the clock runs and the slider goes on.
    std::vector<uint32_t> later;
    EXPECT_TRUE(WaitFor(
        [&] {
            later = CaptureScreen();
            return ChangedPixels(early, later, kChartLeft, 0, kChartWidth, kStripTop) > 50 &&
                   ChangedPixels(early, later, kClockLeft, kStripTop, kClockWidth, 20) > 20 &&
                   ChangedPixels(early, later, kStripLeft, kStripTop + 20, kChartWidth, 40) > 10;
        },
        kReportLimit))
        << "the ships, the clock or the slider stood";
    EXPECT_TRUE(Screenshot("helmward-xvfb-playback.png"));
    EXPECT_EQ(LiveDaySize(today), playingSize) << "the live day was written during playback";

    // The close cross: the strip goes and the live source comes back, the recorder writing the live day again, and
    // the connection block names the network source again instead of the playback.
    ASSERT_TRUE(ClickUntilChanged(kCloseX, kButtonY, kStripLeft, kStripTop, 800, 60)) << "the strip stayed";
    EXPECT_TRUE(WaitFor([&] { return LiveDaySize(today) > playingSize; }, kReportLimit))
        << "the live day was not written after the strip closed";
    EXPECT_TRUE(WaitFor(
        [&] { return ChangedPixels(later, CaptureScreen(), kInfoLeft, kInfoTop, 1280 - kInfoLeft, kBlockHeight) > 50; },
        kReportLimit))
        << "the connection block still names the playback";
    EXPECT_TRUE(Screenshot("helmward-xvfb-playback-closed.png"));

    EndWithReplay(program, replay);
}

}  // namespace
}  // namespace Velkor

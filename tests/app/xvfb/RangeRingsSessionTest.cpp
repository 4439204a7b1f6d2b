// The chart tools over the replayed crossing (the own ship northbound from 31 N 122 E at 10 knots) in the real
// program on the X server that xvfb-run started for this test, with real pointer and key input: the lock puts the
// chart on the own ship (helmward-xvfb-lock.png); "距标圈" opens the range-ring form, 3 rings 0.5 nautical miles
// apart are confirmed and drawn around her (helmward-xvfb-range-rings.png); the outer ring dragged outwards with the
// pointer widens them (helmward-xvfb-range-rings-dragged.png); "EBL" and two clicks on the chart place a bearing
// line (helmward-xvfb-ebl.png); the ruler on and three clicks on the chart draw its legs and labels
// (helmward-xvfb-ruler.png). Screenshots in the build folder.
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/xvfb/ScreenPlaces.h"
#include "tests/app/xvfb/XvfbSession.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using namespace XvfbSession;
using namespace ScreenPlaces;

// The range-ring form: 260 × 180 pixels centred across the screen, its middle at 0.45 of the height (360); the
// spacing field from 52 pixels right of its left edge to 40 left of its right edge, 96 to 120 below its top; "确定"
// 140 to 186 pixels right of its left edge, 144 to 168 below its top.
constexpr int kFormLeft = 640 - 130;
constexpr int kFormTop = 360 - 90;
constexpr int kSpacingFieldX = kFormLeft + 140;
constexpr int kSpacingFieldY = kFormTop + 108;
constexpr int kOkX = kFormLeft + 163;
constexpr int kOkY = kFormTop + 156;
// The row through the middle of the chart view, where the locked chart keeps the own ship.
constexpr int kMiddleRow = 400;
constexpr int kChartRight = 1060;

class RangeRingsSessionTest : public XvfbRunTest {
protected:
    // The runs of pixels of the middle row (left of the shelf) that differ between the two screens, left to right,
    // each as its first and last x.
    std::vector<std::pair<int, int>> ChangedRuns(const std::vector<uint32_t>& before,
                                                 const std::vector<uint32_t>& after) const
    {
        std::vector<std::pair<int, int>> runs;
        for (int x = 100; x <= kChartRight; ++x) {
            const size_t at = static_cast<size_t>(kMiddleRow * screenWidth_ + x);
            if (before[at] == after[at]) {
                continue;
            }
            if (!runs.empty() && runs.back().second == x - 1) {
                runs.back().second = x;
            } else {
                runs.emplace_back(x, x);
            }
        }
        return runs;
    }
    // Where the outer ring crosses the middle row on the right (or, with left, on the left), -1 for nowhere: the
    // outermost changed run, or the one just inside it when that is the selection frame a few pixels outside the
    // ring.
    int OuterRing(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, bool left) const
    {
        std::vector<std::pair<int, int>> runs = ChangedRuns(before, after);
        if (runs.empty()) {
            return -1;
        }
        if (left) {
            for (auto& run : runs) {
                run = {-run.second, -run.first};
            }
            std::reverse(runs.begin(), runs.end());
        }
        std::pair<int, int> outer = runs.back();
        if (runs.size() >= 2 && outer.first - runs[runs.size() - 2].second <= 15) {
            outer = runs[runs.size() - 2];
        }
        const int middle = (outer.first + outer.second) / 2;
        return left ? -middle : middle;
    }
    // Pixels that differ inside the box.
    size_t ChangedIn(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, int left, int top,
                     int right, int bottom) const
    {
        size_t changed = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                const size_t at = static_cast<size_t>(y * screenWidth_ + x);
                changed += before[at] != after[at] ? 1u : 0u;
            }
        }
        return changed;
    }
    void PointerTo(int x, int y)
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        XSync(display_, False);
    }
    // A click, then the pointer out of the chart's way (over the shelf). Clicks on the chart stand far more than
    // the double tap's 6 mm apart.
    void ClickAway(int x, int y)
    {
        ClickAt(x, y);
        PointerTo(1200, 600);
    }
    // A click on the chart that puts something there (an edit point, a ruler point): clicked, then waited for until
    // the screen shows it around the point.
    bool ClickShows(int x, int y)
    {
        const std::vector<uint32_t> before = CaptureScreen();
        ClickAway(x, y);
        const bool shown =
            WaitFor([&] { return ChangedIn(before, CaptureScreen(), x - 6, y - 6, x + 6, y + 6) > 0; }, kReportLimit);
        EXPECT_TRUE(shown) << "nothing shows at " << x << ", " << y;
        return shown;
    }
};

TEST_F(RangeRingsSessionTest, RangeRingsBearingLineAndRulerOverTheCrossing)
{
    std::optional<Program> replay;
    const std::optional<std::string> port = StartCrossingReplay(replay);
    ASSERT_TRUE(port.has_value());
    replay->Signal(SIGSTOP);
    StoreCrossingSettings(*port, "122.010000", "31.010000", "40000.000000");

    Program program(executable_, Environment());
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(MainWindowShown(program));
    // The own ship's first fix centres the chart on her (the replay held until the chart is drawn).
    const std::optional<ChartReport> centred =
        ReleaseReplayOntoChart(program, *replay, 122.01, 31.01, 40000.0, kCrossingFixLongitude, kCrossingFixLatitude);
    ASSERT_TRUE(centred.has_value());

    // The right arrow moves the chart off her; the lock moves it back onto the own ship and follows her.
    size_t from = ReportCount(program);
    PressKey(XK_Right);
    const std::optional<ChartReport> moved = WaitForChart(program, [&](const ChartReport& chart) {
        return chart.line >= from &&
               MetresBetween(chart.longitude, chart.latitude, centred->longitude, centred->latitude) > 500.0;
    });
    ASSERT_TRUE(moved.has_value()) << "the arrow key did not move the chart";
    const std::optional<ChartScreen> unlocked = CaptureChart(program);
    ASSERT_TRUE(unlocked.has_value());
    from = ReportCount(program);
    ClickAway(kLockX, kLowerToolsY);
    EXPECT_TRUE(WaitForChart(program,
                             [&](const ChartReport& chart) {
                                 return chart.line >= from &&
                                        MetresBetween(chart.longitude, chart.latitude, kCrossingFixLongitude,
                                                      kCrossingFixLatitude) < 500.0;
                             })
                    .has_value())
        << "the lock did not move the chart onto the own ship";
    const std::optional<ChartScreen> locked = CaptureChart(program, from);
    ASSERT_TRUE(locked.has_value());
    EXPECT_GT(ChangedIn(unlocked->pixels, locked->pixels, 100, 100, kChartRight, 700), 0u)
        << "the lock did not move the chart";
    EXPECT_TRUE(WritePng(locked->pixels, screenWidth_, screenHeight_, "helmward-xvfb-lock.png"));

    // "距标圈": the form; 3 rings (its default), 0.5 nautical miles apart, "确定".
    const std::vector<uint32_t> plain = CaptureScreen();
    ASSERT_TRUE(ClickUntil(kRangeRingX, kLowerToolsY, [&](const std::vector<uint32_t>& screen) {
        return ChangedIn(plain, screen, kFormLeft, kFormTop, kFormLeft + 260, kFormTop + 180) > 20000u;
    })) << "no range-ring form";
    EXPECT_TRUE(SettledArea(kFormLeft, kFormTop, 260, 180).has_value()) << "the form kept changing";
    EXPECT_TRUE(Screenshot("helmward-xvfb-range-ring-form.png"));
    TypeInto(kSpacingFieldX, kSpacingFieldY, "0.5", 0, 140);
    ClickAway(kOkX, kOkY);
    // The form is gone; the outer ring crosses the middle row right of the own ship.
    std::vector<uint32_t> rings;
    EXPECT_TRUE(WaitFor(
        [&] {
            rings = CaptureScreen();
            return ChangedIn(plain, rings, kFormLeft + 20, kFormTop + 40, kFormLeft + 240, kFormTop + 60) < 2000u &&
                   OuterRing(plain, rings, false) > 640 + 100 && OuterRing(plain, rings, true) < 640 - 100;
        },
        kReportLimit))
        << "no rings about the own ship, or the form is still open";
    EXPECT_TRUE(Screenshot("helmward-xvfb-range-rings.png"));
    const int outer = OuterRing(plain, rings, false);
    const int outerLeft = OuterRing(plain, rings, true);
    ASSERT_GT(outer, 640 + 100) << "no ring right of the own ship";
    ASSERT_LT(outerLeft, 640 - 100) << "no ring left of the own ship";

    // The outer ring dragged 40 pixels outwards with the real pointer: the rings grow on both sides about the own
    // ship (a pan of the chart would have moved both crossings right).
    DragFromTo(outer, kMiddleRow, outer + 40, kMiddleRow);
    PointerTo(1200, 600);
    std::vector<uint32_t> dragged;
    EXPECT_TRUE(WaitFor(
        [&] {
            dragged = CaptureScreen();
            return OuterRing(plain, dragged, false) > outer + 25 && OuterRing(plain, dragged, true) < outerLeft - 25;
        },
        kReportLimit))
        << "the rings did not follow the pointer";
    EXPECT_TRUE(Screenshot("helmward-xvfb-range-rings-dragged.png"));
    const int widened = OuterRing(plain, dragged, false);
    const int widenedLeft = OuterRing(plain, dragged, true);
    EXPECT_GT(widened, outer + 25) << "the ring did not follow the pointer";
    EXPECT_LT(widened, outer + 55);
    EXPECT_LT(widenedLeft, outerLeft - 25) << "the rings did not grow";

    // "EBL" and two clicks: a line from the upper left to the lower right of the chart's left half.
    const std::vector<uint32_t> beforeLine = CaptureScreen();
    ClickAway(kBearingLineX, kLowerToolsY);
    ClickShows(250, 200);
    ClickShows(450, 300);
    // The line's middle.
    EXPECT_TRUE(WaitFor([&] { return ChangedIn(beforeLine, CaptureScreen(), 340, 240, 360, 260) > 0; }, kReportLimit))
        << "no bearing line";
    EXPECT_TRUE(Screenshot("helmward-xvfb-ebl.png"));

    // The ruler and three clicks along the bottom of the chart; the last leg follows the pointer.
    const std::vector<uint32_t> beforeRuler = CaptureScreen();
    ClickAway(kOtherToolsX, kRulerY);
    ClickShows(200, 600);
    ClickShows(400, 560);
    ClickShows(600, 640);
    PointerTo(800, 560);
    EXPECT_TRUE(WaitFor([&] { return ChangedIn(beforeRuler, CaptureScreen(), 290, 570, 310, 590) > 0; }, kReportLimit))
        << "no ruler leg";
    EXPECT_TRUE(Screenshot("helmward-xvfb-ruler.png"));

    EndWithReplay(program, replay);
}

}  // namespace
}  // namespace Velkor

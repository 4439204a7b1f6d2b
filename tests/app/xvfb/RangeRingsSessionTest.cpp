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
                changed += before[at] != after[at] ? 1 : 0;
            }
        }
        return changed;
    }
    void PointerTo(int x, int y)
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        XSync(display_, False);
    }
    // A click, then the pointer out of the chart's way (over the shelf) and the double-tap window let pass.
    void ClickAndWait(int x, int y)
    {
        ClickAt(x, y);
        std::this_thread::sleep_for(700ms);
        PointerTo(1200, 600);
        std::this_thread::sleep_for(300ms);
    }
};

TEST_F(RangeRingsSessionTest, RangeRingsBearingLineAndRulerOverTheCrossing)
{
    std::optional<Program> replay;
    const std::optional<std::string> port = StartCrossingReplay(replay);
    ASSERT_TRUE(port.has_value());
    StoreCrossingSettings(*port, "122.010000", "31.010000", "40000.000000");

    Program program(executable_, Environment());
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(MainWindowShown(program));
    // A few fixes first.
    std::this_thread::sleep_for(8s);

    // The lock: the chart moves onto the own ship.
    const std::vector<uint32_t> unlocked = CaptureScreen();
    ClickAndWait(kLockX, kLowerToolsY);
    std::this_thread::sleep_for(1s);
    const std::vector<uint32_t> locked = CaptureScreen();
    EXPECT_GT(ChangedIn(unlocked, locked, 100, 100, kChartRight, 700), 0u) << "the lock did not move the chart";
    EXPECT_TRUE(Screenshot("helmward-xvfb-lock.png"));

    // "距标圈": the form; 3 rings (its default), 0.5 nautical miles apart, "确定".
    const std::vector<uint32_t> plain = CaptureScreen();
    ClickAndWait(kRangeRingX, kLowerToolsY);
    const std::vector<uint32_t> form = CaptureScreen();
    EXPECT_TRUE(Screenshot("helmward-xvfb-range-ring-form.png"));
    EXPECT_GT(ChangedIn(plain, form, kFormLeft, kFormTop, kFormLeft + 260, kFormTop + 180), 20000u)
        << "no range-ring form";
    ClickAndWait(kSpacingFieldX, kSpacingFieldY);
    for (KeySym key : {KeySym{XK_0}, KeySym{XK_period}, KeySym{XK_5}}) {
        PressKey(key);
        std::this_thread::sleep_for(100ms);
    }
    ClickAndWait(kOkX, kOkY);
    std::this_thread::sleep_for(1500ms);
    const std::vector<uint32_t> rings = CaptureScreen();
    EXPECT_TRUE(Screenshot("helmward-xvfb-range-rings.png"));
    // The form is gone; the outer ring crosses the middle row right of the own ship.
    EXPECT_LT(ChangedIn(plain, rings, kFormLeft + 20, kFormTop + 40, kFormLeft + 240, kFormTop + 60), 2000u)
        << "the form is still open";
    const int outer = OuterRing(plain, rings, false);
    const int outerLeft = OuterRing(plain, rings, true);
    ASSERT_GT(outer, 640 + 100) << "no ring right of the own ship";
    ASSERT_LT(outerLeft, 640 - 100) << "no ring left of the own ship";

    // The outer ring dragged 40 pixels outwards with the real pointer.
    DragFromTo(outer, kMiddleRow, outer + 40, kMiddleRow);
    std::this_thread::sleep_for(300ms);
    PointerTo(1200, 600);
    std::this_thread::sleep_for(1500ms);
    const std::vector<uint32_t> dragged = CaptureScreen();
    EXPECT_TRUE(Screenshot("helmward-xvfb-range-rings-dragged.png"));
    // The rings grew on both sides about the own ship (a pan of the chart would have moved both crossings right).
    const int widened = OuterRing(plain, dragged, false);
    const int widenedLeft = OuterRing(plain, dragged, true);
    EXPECT_GT(widened, outer + 25) << "the ring did not follow the pointer";
    EXPECT_LT(widened, outer + 55);
    EXPECT_LT(widenedLeft, outerLeft - 25) << "the rings did not grow";

    // "EBL" and two clicks: a line from the upper left to the lower right of the chart's left half.
    const std::vector<uint32_t> beforeLine = CaptureScreen();
    ClickAndWait(kBearingLineX, kLowerToolsY);
    ClickAndWait(250, 200);
    ClickAndWait(450, 300);
    std::this_thread::sleep_for(1s);
    const std::vector<uint32_t> line = CaptureScreen();
    EXPECT_TRUE(Screenshot("helmward-xvfb-ebl.png"));
    // The line's middle.
    EXPECT_GT(ChangedIn(beforeLine, line, 340, 240, 360, 260), 0u) << "no bearing line";

    // The ruler and three clicks along the bottom of the chart.
    const std::vector<uint32_t> beforeRuler = CaptureScreen();
    ClickAndWait(kOtherToolsX, kRulerY);
    ClickAndWait(200, 600);
    ClickAndWait(400, 560);
    ClickAndWait(600, 640);
    // The last leg follows the pointer.
    PointerTo(800, 560);
    std::this_thread::sleep_for(1s);
    const std::vector<uint32_t> ruler = CaptureScreen();
    EXPECT_TRUE(Screenshot("helmward-xvfb-ruler.png"));
    EXPECT_GT(ChangedIn(beforeRuler, ruler, 290, 570, 310, 590), 0u) << "no ruler leg";

    EndWithReplay(program, replay);
}

}  // namespace
}  // namespace Velkor

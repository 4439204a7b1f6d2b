// The tide block in the real program on the X server that xvfb-run started for this test: the settings store holds
// today's tide of two stations ("TodayTide", "TodayTideData"), so the start-up tide task answers from it without a
// request (no tide service address is set), and the stored panel layout puts the tide panel first in the information
// shelf. The dial shows the current half day with its area and labels; a real click on the station strip steps to
// the second station, which changes the strip and the dial. Screenshots: helmward-xvfb-tide.png and
// helmward-xvfb-tide-second.png in the build folder.
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/xvfb/ScreenPlaces.h"
#include "tests/app/xvfb/TideDay.h"
#include "tests/app/xvfb/XvfbSession.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using namespace XvfbSession;
using namespace ScreenPlaces;

// At 0.25 mm per pixel the shelf stands under the 8 mm title bar, 50 mm wide at the right; the tide block (64 mm)
// is first: its title from y 32, the station strip (6 mm) from 56 and the dial from 80 to 288.
constexpr int kStripTop = 56;
constexpr int kDialTop = 80;
constexpr int kDialBottom = 288;

class TideSessionTest : public XvfbRunTest {
protected:
    std::vector<uint32_t> Area(const std::vector<uint32_t>& screen, int top, int bottom) const
    {
        std::vector<uint32_t> area;
        for (int y = top; y < bottom; ++y) {
            for (int x = kInfoLeft; x < screenWidth_; ++x) {
                area.push_back(screen[static_cast<size_t>(y * screenWidth_ + x)]);
            }
        }
        return area;
    }
    static size_t Distinct(std::vector<uint32_t> pixels)
    {
        std::sort(pixels.begin(), pixels.end());
        return static_cast<size_t>(std::unique(pixels.begin(), pixels.end()) - pixels.begin());
    }
};

TEST_F(TideSessionTest, TheDialShowsTheCachedDayAndAClickOnTheStripStepsToTheSecondStation)
{
    // The program runs with TZ=UTC: its day is the UTC day.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const int64_t midnight = now - now % 86400;
    const auto seconds = static_cast<time_t>(now);
    struct tm utc = {};
    ASSERT_NE(gmtime_r(&seconds, &utc), nullptr);
    char day[16];
    ASSERT_GT(std::strftime(day, sizeof day, "%Y%m%d", &utc), 0u);
    const std::string tide = "[" + TideStation("吴淞", midnight, 240.0, 172.0, 3.3) + "," +
                             TideStation("洋山", midnight, 120.0, 60.5, 5.1) + "]";

    fs::create_directories(work_ / "Velkor.Pilot");
    {
        KeyValueTable store;
        ASSERT_TRUE(store.OpenFile(StorePath(), "config"));
        const std::pair<const char*, std::string> settings[] = {
            {"ScreenSize", "15"},
            {"Agreement", "1"},
            {"AisEnabled", "0"},
            {"PannelSetting",
             R"({"panels":[{"panel":6,"visible":true},{"panel":0,"visible":true},{"panel":1,"visible":true},)"
             R"({"panel":3,"visible":true}],"version":"1.4"})"},
            {"TodayTide", day},
            {"TodayTideData", tide},
        };
        for (const auto& [key, value] : settings) {
            ASSERT_TRUE(store.Set(key, value));
        }
    }

    Program program(executable_, Environment());
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(MainWindowShown(program));
    XTestFakeMotionEvent(display_, DefaultScreen(display_), screenWidth_ / 2, screenHeight_ / 2, CurrentTime);
    XSync(display_, False);

    // The station's name in the strip and the tide in the dial: both areas hold more than their plain backgrounds.
    std::vector<uint32_t> first;
    EXPECT_TRUE(WaitFor(
        [&] {
            std::this_thread::sleep_for(500ms);
            first = CaptureScreen();
            return Distinct(Area(first, kStripTop + 2, kDialTop - 2)) > 4 &&
                   Distinct(Area(first, kDialTop, kDialBottom)) > 12;
        },
        60s))
        << "the tide block did not show the cached day";
    std::this_thread::sleep_for(1s);
    first = CaptureScreen();
    EXPECT_TRUE(Screenshot("helmward-xvfb-tide.png"));

    // A click on the strip scrolls to the second station in half a second: its name and its tide replace the first.
    ClickAt(kInfoLeft + 100, (kStripTop + kDialTop) / 2);
    std::vector<uint32_t> second;
    EXPECT_TRUE(WaitFor(
        [&] {
            std::this_thread::sleep_for(1500ms);
            second = CaptureScreen();
            return Area(second, kStripTop + 2, kDialTop - 2) != Area(first, kStripTop + 2, kDialTop - 2) &&
                   Area(second, kDialTop, kDialBottom) != Area(first, kDialTop, kDialBottom);
        },
        30s))
        << "the click on the station strip did not step to the second station";
    EXPECT_TRUE(Screenshot("helmward-xvfb-tide-second.png"));

    EndProgram(program);
}

}  // namespace
}  // namespace Velkor

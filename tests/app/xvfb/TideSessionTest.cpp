// The tide block in the real program on the X server that xvfb-run started for this test: the settings store holds
// today's tide of two stations ("TodayTide", "TodayTideData"), so the start-up tide task answers from it without a
// request (no tide service address is set), and the stored panel layout puts the tide panel first in the information
// shelf. The dial shows the current half day with its area and labels; a real click on the station strip steps to
// the second station, which changes the strip and the dial. Screenshots: helmward-xvfb-tide.png and
// helmward-xvfb-tide-second.png in the build folder.
#include <ctime>
#include <optional>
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

class TideSessionTest : public XvfbRunTest {
protected:
    std::vector<uint32_t> Band(const std::vector<uint32_t>& screen, int top, int bottom) const
    {
        return ScreenBand(screen, screenWidth_, kInfoLeft, top, bottom);
    }
    // The screen once the tide block (strip and dial) has stopped changing; the latest capture when it kept changing.
    std::vector<uint32_t> TideBlockSettled()
    {
        std::optional<std::vector<uint32_t>> screen =
            SettledArea(kInfoLeft, kTideStripTop, screenWidth_ - kInfoLeft, kTideDialBottom - kTideStripTop, 10s);
        return screen.has_value() ? std::move(*screen) : CaptureScreen();
    }
};

TEST_F(TideSessionTest, TheDialShowsTheCachedDayAndAClickOnTheStripStepsToTheSecondStation)
{
    // The program runs with TZ=UTC: its day is the UTC day.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const std::string day = UtcDayText(now);
    ASSERT_FALSE(day.empty());
    const std::string tide = TwoStationTide(now - now % 86400);

    fs::create_directories(work_ / "Velkor.Pilot");
    {
        KeyValueTable store;
        ASSERT_TRUE(store.OpenFile(StorePath(), "config"));
        const std::pair<const char*, std::string> settings[] = {
            {"ScreenSize", "15"}, {"Agreement", "1"},
            {"AisEnabled", "0"},  {"PannelSetting", kTideFirstPanelLayout},
            {"TodayTide", day},   {"TodayTideData", tide},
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
            first = CaptureScreen();
            return DistinctColours(Band(first, kTideStripTop + 2, kTideDialTop - 2)) > 4 &&
                   DistinctColours(Band(first, kTideDialTop, kTideDialBottom)) > 12;
        },
        60s))
        << "the tide block did not show the cached day";
    first = TideBlockSettled();
    EXPECT_TRUE(Screenshot("helmward-xvfb-tide.png"));

    // A click on the strip scrolls to the second station in half a second: its name and its tide replace the first.
    ClickAt(kInfoLeft + 100, (kTideStripTop + kTideDialTop) / 2);
    std::vector<uint32_t> second;
    EXPECT_TRUE(WaitFor(
        [&] {
            // Compared once the strip's scroll has come to rest, so that a frame half way is not taken for the end.
            second = TideBlockSettled();
            return Band(second, kTideStripTop + 2, kTideDialTop - 2) !=
                       Band(first, kTideStripTop + 2, kTideDialTop - 2) &&
                   Band(second, kTideDialTop, kTideDialBottom) != Band(first, kTideDialTop, kTideDialBottom);
        },
        30s))
        << "the click on the station strip did not step to the second station";
    EXPECT_TRUE(Screenshot("helmward-xvfb-tide-second.png"));

    EndProgram(program);
}

}  // namespace
}  // namespace Velkor

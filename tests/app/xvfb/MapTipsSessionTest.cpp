// The map-tips popups in the real program on the X server that xvfb-run started for this test: the replay tool
// serves the crossing recording on a loopback TCP port, the program's network position source reads it, and the
// chart is centred where the crossing target runs. A real click on her opens her popup beside the click; a long press
// on the water opens the chart point's popup. Screenshots: helmward-xvfb-map-tips.png and
// helmward-xvfb-map-tips-point.png in the build folder.
#include <algorithm>
#include <cmath>
#include <cstdlib>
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

// The chart is centred on the crossing target's mean position (she runs west 10 kn along 31°01'N from one nautical
// mile east of 122°E).
// At 0.25 mm per pixel the popups are 52.8 × 30 mm (a point's 40 × 22).
constexpr int kShipWidth = 209;
constexpr int kShipHeight = 119;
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
    StoreCrossingSettings(*port, kCrosserLongitude, kCrosserLatitude, "40000.000000");

    Program program(executable_, Environment());
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(MainWindowShown(program));
    // Let the targets arrive and the screen settle.
    std::this_thread::sleep_for(6s);
    SettledScreen(20s);

    // Clicks around the screen's centre until one lands on her: her popup covers the place beside the click.
    const int cx = screenWidth_ / 2;
    const int cy = screenHeight_ / 2;
    bool opened = false;
    for (int dy : {0, -12, 12}) {
        for (int dx : {0, -12, 12, -24, 24, -36, 36}) {
            const int x = cx + dx;
            const int y = cy + dy;
            const std::vector<uint32_t> before = CaptureScreen();
            ClickAt(x, y);
            std::this_thread::sleep_for(1200ms);
            const std::vector<uint32_t> after = CaptureScreen();
            if (MeanChange(before, after, x + kRightOfPick + 10, y - kShipAbove + 30, kShipWidth - 20,
                           kShipHeight - 40) > 25.0) {
                opened = true;
                break;
            }
        }
        if (opened) {
            break;
        }
    }
    EXPECT_TRUE(opened) << "no popup opened beside the crossing target";
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(Screenshot("helmward-xvfb-map-tips.png"));

    // A long press on the water south of her: the unpinned popup moves there in point mode.
    const int px = cx - 200;
    const int py = cy + 250;
    const std::vector<uint32_t> before = CaptureScreen();
    LongPressAt(px, py);
    std::this_thread::sleep_for(1200ms);
    const std::vector<uint32_t> after = CaptureScreen();
    EXPECT_GT(
        MeanChange(before, after, px + kRightOfPick + 10, py - kPointAbove + 30, kPointWidth - 20, kPointHeight - 40),
        25.0)
        << "no point popup opened";
    EXPECT_TRUE(Screenshot("helmward-xvfb-map-tips-point.png"));

    EndWithReplay(program, replay);
}

}  // namespace
}  // namespace Velkor

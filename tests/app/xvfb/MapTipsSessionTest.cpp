// The map-tips popups in the real program on the X server that xvfb-run started for this test: the replay tool
// serves the crossing recording on a loopback TCP port, the program's network position source reads it; the chart is
// stored centred where the crossing target runs, and the replay is held until it is drawn there, so that the own
// ship's first fix then centres it on her. A real click on the crossing target, where the reported view puts her,
// opens her popup beside the click; a long press on the water opens the chart point's popup. Screenshots: helmward-xvfb-map-tips.png and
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

// The crossing target runs west 10 kn along 31°01'N from one nautical mile east of 122°E.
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

}  // namespace
}  // namespace Velkor

// The information blocks in the real program on the X server that xvfb-run started for this test: the replay tool
// serves the crossing recording on a loopback TCP port, the program's network position source reads it ("PosDev" 1,
// 127.0.0.1), and the information shelf under the title bar shows the connection, sailing, speed, own-ship and cursor
// blocks with live values: the blocks' area keeps changing while the fixes arrive, and a real pointer move over the
// chart changes the cursor block. Screenshots: helmward-xvfb-blocks.png and helmward-xvfb-blocks-pointer.png in the
// build folder.
#include <string>
#include <vector>

#include "tests/app/xvfb/ScreenPlaces.h"
#include "tests/app/xvfb/XvfbSession.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using namespace XvfbSession;
using namespace ScreenPlaces;

// At 0.25 mm per pixel on the 1280 × 800 screen the shelf stands under the 8 mm title bar, 50 mm wide at the right:
// the connection block (16.5 mm) from y 32, the sailing block (36.5 mm) from 98, the speed block (45.8 mm) from 244,
// the own-ship block (41 mm) from 427 and the cursor block from 591, whose title and first rows show above the chart
// tools panel at 668.
constexpr int kCursorTop = 591;

class BlocksSessionTest : public XvfbRunTest {
protected:
    // Every second pixel of the rectangle.
    std::vector<uint32_t> Area(const std::vector<uint32_t>& screen, int top, int bottom) const
    {
        std::vector<uint32_t> area;
        for (int y = top; y < bottom; y += 2) {
            for (int x = kInfoLeft; x < screenWidth_; x += 2) {
                area.push_back(screen[static_cast<size_t>(y * screenWidth_ + x)]);
            }
        }
        return area;
    }
    void MovePointer(int x, int y)
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        XSync(display_, False);
    }
};

TEST_F(BlocksSessionTest, TheBlocksShowLiveValuesAndTheCursorBlockFollowsThePointer)
{
    // The replay on a free loopback port.
    std::optional<Program> replay;
    const std::optional<std::string> port = StartCrossingReplay(replay);
    ASSERT_TRUE(port.has_value());
    StoreCrossingSettings(*port, "122.000000", "31.000000", "40000.000000");
    {
        // The five blocks this test reads, without the route and tide panels between them.
        KeyValueTable store;
        ASSERT_TRUE(store.OpenFile(StorePath(), "config"));
        ASSERT_TRUE(store.Set("PannelSetting",
                              R"({"panels":[{"panel":0,"visible":true},{"panel":1,"visible":true},)"
                              R"({"panel":3,"visible":true},{"panel":4,"visible":true},{"panel":7,"visible":true}],)"
                              R"("version":"1.4"})"));
    }

    Program program(executable_, Environment());
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(MainWindowShown(program));
    MovePointer(screenWidth_ / 2, screenHeight_ / 2);

    // Live values: once the chart is drawn, the blocks' area changes as the fixes arrive while the pointer rests.
    EXPECT_TRUE(WaitForChartsAfter(program, 0, 1).has_value()) << "no chart drawn";
    std::vector<uint32_t> first = CaptureScreen();
    std::vector<uint32_t> later;
    EXPECT_TRUE(WaitFor(
        [&] {
            later = CaptureScreen();
            return Area(later, kInfoTop, kCursorTop) != Area(first, kInfoTop, kCursorTop);
        },
        kReportLimit))
        << "the blocks did not change while the traffic arrived";
    const std::vector<uint32_t> resting = CaptureScreen();
    EXPECT_TRUE(Screenshot("helmward-xvfb-blocks.png"));

    // A real pointer move over the chart changes the cursor block (its bearing and distance rows).
    MovePointer(screenWidth_ / 2 - 300, screenHeight_ / 2 - 200);
    std::vector<uint32_t> moved;
    EXPECT_TRUE(WaitFor(
        [&] {
            moved = CaptureScreen();
            return Area(moved, kCursorTop, kInfoBottom) != Area(resting, kCursorTop, kInfoBottom);
        },
        kReportLimit))
        << "the cursor block did not follow the pointer";
    EXPECT_TRUE(Screenshot("helmward-xvfb-blocks-pointer.png"));

    EndWithReplay(program, replay);
}

}  // namespace
}  // namespace Velkor

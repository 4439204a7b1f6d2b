// The ship search in the real program on the X server that xvfb-run started for this test: the replay tool serves
// the crossing recording on a loopback TCP port and the program's network position source reads it, with the
// target "CROSSER" among its AIS targets. A real click on the tool bar's "船舶" opens the search block with the field
// focused, the name is typed with real key events, a click on the first result picks the ship: the chart centres on
// her (and her map-tips popup opens where the popup host is installed), and the pick is stored in the search
// history, which the block lists again after a restart. Screenshots: helmward-xvfb-ship-search.png and
// helmward-xvfb-ship-search-history.png in the build folder.
#include <unistd.h>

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

// At 0.25 mm per pixel on the 1280 × 800 screen: the tool bar is 40 pixels wide with 10 mm buttons and 3 mm gaps
// from the bottom up ("航线", then "船舶"); the tool shelf (60 mm) beside it holds the block: the 8 mm title row,
// the 6.8 mm search box, then rows of 8 mm.
constexpr int kFirstRowY = 32 + 27 + 16;
constexpr const char* kTypedName = "crosser";
constexpr const char* kStoredPick = R"({"mmsi":413000001,"name":"CROSSER"})";

class ShipSearchSessionTest : public XvfbRunTest {
protected:
    // Every second pixel of the rectangle.
    std::vector<uint32_t> Area(const std::vector<uint32_t>& screen, int left, int top, int right, int bottom) const
    {
        std::vector<uint32_t> area;
        for (int y = top; y < bottom; y += 2) {
            for (int x = left; x < right; x += 2) {
                area.push_back(screen[static_cast<size_t>(y * screenWidth_ + x)]);
            }
        }
        return area;
    }
    void TypeText(const std::string& text)
    {
        for (const char c : text) {
            PressKey(XStringToKeysym(std::string(1, c).c_str()));
            std::this_thread::sleep_for(50ms);
        }
    }
    // Clicks "船舶" until the tool shelf shows a block (its area changes).
    bool OpenShipSearch()
    {
        const std::vector<uint32_t> before = CaptureScreen();
        for (int attempt = 0; attempt < 3; ++attempt) {
            ClickAt(kToolX, kShipY);
            const bool opened = WaitFor(
                [&] {
                    return Area(CaptureScreen(), kShelfLeft, 0, kShelfRight, 200) !=
                           Area(before, kShelfLeft, 0, kShelfRight, 200);
                },
                5s);
            if (opened) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(ShipSearchSessionTest, APickFromTheTypedNameCentresOnTheShipAndStaysInTheHistory)
{
    std::optional<Program> replay;
    const std::optional<std::string> port = StartCrossingReplay(replay);
    ASSERT_TRUE(port.has_value());
    StoreCrossingSettings(*port, "122.000000", "31.000000", "40000.000000");

    {
        Program program(executable_, Environment());
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(MainWindowShown(program));
        // Let the static data of the targets arrive.
        std::this_thread::sleep_for(5s);

        ASSERT_TRUE(OpenShipSearch()) << "the ship search block did not open";
        std::this_thread::sleep_for(500ms);
        TypeText(kTypedName);
        // The result row appears under the search box.
        SettledScreen(10s);
        std::this_thread::sleep_for(500ms);
        const std::vector<uint32_t> beforePick = CaptureScreen();
        ClickAt((kShelfLeft + kShelfRight) / 2, kFirstRowY);
        EXPECT_TRUE(WaitFor([&] { return StoredValue("SearchHistory").find(kStoredPick) != std::string::npos; }, 10s))
            << StoredValue("SearchHistory");
        // The chart moves to the ship (the locate runs once a second).
        EXPECT_TRUE(WaitFor(
            [&] {
                return Area(CaptureScreen(), kShelfRight, 100, screenWidth_ - 200, 600) !=
                       Area(beforePick, kShelfRight, 100, screenWidth_ - 200, 600);
            },
            10s))
            << "the chart did not move";
        std::this_thread::sleep_for(2s);
        EXPECT_TRUE(Screenshot("helmward-xvfb-ship-search.png"));
        EndProgram(program);
    }

    // After a restart the block lists the ship from the stored history.
    {
        Program program(executable_, Environment());
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(MainWindowShown(program));
        std::this_thread::sleep_for(2s);
        ASSERT_TRUE(OpenShipSearch()) << "the ship search block did not open after the restart";
        std::this_thread::sleep_for(1s);
        EXPECT_NE(StoredValue("SearchHistory").find(kStoredPick), std::string::npos);
        EXPECT_TRUE(Screenshot("helmward-xvfb-ship-search-history.png"));
        EndProgram(program);
    }
    replay->Signal(SIGTERM);
    replay->WaitForExit(10s);
}

}  // namespace
}  // namespace Velkor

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
    // The first row under the search box in the block's colour over the shelf's grey: a result or a history entry.
    static bool FirstRowShown(const std::vector<uint32_t>& screen)
    {
        return Near(PixelAt(screen, 200, kFirstRowY), 0x4B493B, 0x14);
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
                20s);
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
    replay->Signal(SIGSTOP);
    StoreCrossingSettings(*port, "122.000000", "31.000000", "40000.000000");

    {
        Program program(executable_, Environment());
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(MainWindowShown(program));
        // The targets' static data come before the own ship's first fix in the recording: once her fix has centred
        // the chart, the crossing target's name is known.
        ASSERT_TRUE(
            ReleaseReplayOntoChart(program, *replay, 122.0, 31.0, 40000.0, kCrossingFixLongitude, kCrossingFixLatitude)
                .has_value());

        ASSERT_TRUE(OpenShipSearch()) << "the ship search block did not open";
        TypeText(kTypedName);
        // The result row appears under the search box.
        EXPECT_TRUE(WaitFor([&] { return FirstRowShown(CaptureScreen()); }, kReportLimit)) << "no result row";
        const size_t from = ReportCount(program);
        ClickAt((kShelfLeft + kShelfRight) / 2, kFirstRowY);
        EXPECT_TRUE(
            WaitFor([&] { return StoredValue("SearchHistory").find(kStoredPick) != std::string::npos; }, kReportLimit))
            << StoredValue("SearchHistory");
        // The chart moves to the ship (the locate runs once a second): drawn centred near her.
        EXPECT_TRUE(WaitForChart(program,
                                 [&](const ChartReport& chart) {
                                     return chart.line >= from &&
                                            MetresBetween(chart.longitude, chart.latitude, std::atof(kCrosserLongitude),
                                                          std::atof(kCrosserLatitude)) < 400.0;
                                 })
                        .has_value())
            << "the chart did not move to the ship";
        EXPECT_TRUE(Screenshot("helmward-xvfb-ship-search.png"));
        EndProgram(program);
    }

    // After a restart the block lists the ship from the stored history.
    {
        Program program(executable_, Environment());
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(MainWindowShown(program));
        EXPECT_TRUE(WaitForChartsAfter(program, 0, 1).has_value()) << "no chart drawn";
        ASSERT_TRUE(OpenShipSearch()) << "the ship search block did not open after the restart";
        EXPECT_TRUE(WaitFor([&] { return FirstRowShown(CaptureScreen()); }, kReportLimit)) << "no history row";
        EXPECT_NE(StoredValue("SearchHistory").find(kStoredPick), std::string::npos);
        EXPECT_TRUE(Screenshot("helmward-xvfb-ship-search-history.png"));
        EndProgram(program);
    }
    replay->Signal(SIGTERM);
    replay->WaitForExit(10s);
}

}  // namespace
}  // namespace Velkor

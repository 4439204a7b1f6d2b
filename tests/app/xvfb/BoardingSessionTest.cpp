// Virtual boarding in the real program on the X server that xvfb-run started for this test: the replay tool serves
// the crossing recording on a loopback TCP port, the program's network position source reads it, and the chart is
// centred where the crossing target runs. A real click on her picks her; a click on the other-tools panel's boarding
// button opens the boarding form, "确定" boards her with her own dimensions (stored, with "Manual" "1") and the own
// ship follows her reports; the button again and "确定" on the leaving form end the boarding ("Manual" "0").
// Screenshots: helmward-xvfb-boarding-form.png, helmward-xvfb-boarding.png and helmward-xvfb-boarding-left.png in the
// build folder.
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

// The chart is centred on the crossing target's mean position (kCrosserLongitude, kCrosserLatitude).
// At 0.25 mm per pixel on the 1280 × 800 screen: her popup 52.8 × 30 mm.
constexpr int kShipWidth = 209;
constexpr int kShipHeight = 119;
// The boarding form: 100 × 60 mm (400 × 240 pixels) centred across, its centre at 0.45 of the height (360); "确定"
// is the left half of its 6 mm (24 pixel) bottom row.
constexpr int kBoardingFormLeft = 440;
constexpr int kBoardingFormTop = 240;
constexpr int kBoardingFormWidth = 400;
constexpr int kBoardingFormHeight = 240;
constexpr int kBoardingOkX = 540;
constexpr int kBoardingOkY = 468;
// The leaving form: 70 × 40 mm (280 × 160 pixels) centred; "确定" the left half of its bottom row.
constexpr int kLeavingFormLeft = 500;
constexpr int kLeavingFormTop = 320;
constexpr int kLeavingFormWidth = 280;
constexpr int kLeavingFormHeight = 160;
constexpr int kLeavingOkX = 570;
constexpr int kLeavingOkY = 468;

class BoardingSessionTest : public XvfbRunTest {
protected:
    // Clicks at the point and waits until the rectangle changed.
    bool ClickUntilChanged(int x, int y, int left, int top, int width, int height)
    {
        const std::vector<uint32_t> before = CaptureScreen();
        ClickAt(x, y);
        return WaitFor([&] { return MeanChange(before, CaptureScreen(), left, top, width, height) > 10.0; }, 10s);
    }
};

TEST_F(BoardingSessionTest, TheCrossingTargetIsBoardedWithHerDimensionsAndLeftAgain)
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

    // Clicks around the screen's centre until one lands on her: her popup opens beside the click and she is picked.
    const int cx = screenWidth_ / 2;
    const int cy = screenHeight_ / 2;
    bool picked = false;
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
                picked = true;
                break;
            }
        }
        if (picked) {
            break;
        }
    }
    ASSERT_TRUE(picked) << "the crossing target was not hit";
    SettledScreen(10s);

    // "虚拟登船": the boarding form, prefilled with her dimensions.
    ASSERT_TRUE(ClickUntilChanged(kOtherToolsX, kBoardingY, kBoardingFormLeft, kBoardingFormTop, kBoardingFormWidth,
                                  kBoardingFormHeight))
        << "no boarding form";
    std::this_thread::sleep_for(800ms);
    EXPECT_TRUE(Screenshot("helmward-xvfb-boarding-form.png"));
    EXPECT_EQ(StoredValue("Manual"), "(none)");

    // "确定": boarded; her dimensions stored with "Manual" on, the toast "虚拟登船成功" showing.
    ClickAt(kBoardingOkX, kBoardingOkY);
    EXPECT_TRUE(WaitFor([&] { return StoredValue("Manual") == "1"; }, 10s));
    EXPECT_NE(StoredValue("Length"), "(none)");
    EXPECT_NE(StoredValue("Length"), "0");
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(Screenshot("helmward-xvfb-boarding.png"));
    // The toast ends; the own ship stays on her.
    std::this_thread::sleep_for(4s);

    // "虚拟登船" again: the leaving form; "确定" with the switch off ends the boarding with "Manual" off.
    ASSERT_TRUE(ClickUntilChanged(kOtherToolsX, kBoardingY, kLeavingFormLeft, kLeavingFormTop, kLeavingFormWidth,
                                  kLeavingFormHeight))
        << "no leaving form";
    std::this_thread::sleep_for(800ms);
    ClickAt(kLeavingOkX, kLeavingOkY);
    EXPECT_TRUE(WaitFor([&] { return StoredValue("Manual") == "0"; }, 10s));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(Screenshot("helmward-xvfb-boarding-left.png"));

    EndWithReplay(program, replay);
}

}  // namespace
}  // namespace Velkor

// Virtual boarding in the real program on the X server that xvfb-run started for this test: the replay tool serves
// the crossing recording on a loopback TCP port, the program's network position source reads it; the replay is held
// until the chart is drawn at the stored view, so that the own ship's first fix then centres it on her. A real click
// on the crossing target, where the reported view puts her, picks her; a click on the other-tools panel's boarding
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

// The boarding form: 100 × 60 mm (400 × 240 pixels) centred across, its centre at 0.45 of the height (360); "确定"
// is the left half of its 6 mm (24 pixel) bottom row.
constexpr int kBoardingFormLeft = 440;
constexpr int kBoardingFormTop = 240;
constexpr int kBoardingOkX = 540;
constexpr int kBoardingOkY = 468;
// The leaving form: 70 × 40 mm (280 × 160 pixels) centred; "确定" the left half of its bottom row.
constexpr int kLeavingFormLeft = 500;
constexpr int kLeavingFormTop = 320;
constexpr int kLeavingOkX = 570;
constexpr int kLeavingOkY = 468;

// A form's title band (0x302038 at alpha 0xD0) over the chart.
bool BoardingTitleBand(uint32_t pixel)
{
    return Near(pixel, 0x3A2D3F, 0x14);
}

class BoardingSessionTest : public XvfbRunTest {
protected:
    // Clicks the boarding button until the form's title band shows at the point. The first click after a pick may
    // only close the target's popup (`popup`: its picture beside the pick): once the screen shows that, the button is
    // clicked again at once.
    bool OpenBoardingForm(int titleX, int titleY, std::optional<std::vector<uint32_t>> popup = std::nullopt,
                          int popupLeft = 0, int popupTop = 0)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            ClickAt(kOtherToolsX, kBoardingY);
            MovePointer(1200, 600);
            bool formShown = false;
            bool popupClosed = false;
            WaitFor(
                [&] {
                    const std::vector<uint32_t> screen = CaptureScreen();
                    formShown = BoardingTitleBand(At(screen, titleX, titleY));
                    popupClosed = popup.has_value() &&
                                  MeanChange(*popup, screen, popupLeft, popupTop, kShipWidth, kShipHeight) > 25.0;
                    return formShown || popupClosed;
                },
                20s);
            if (formShown) {
                return true;
            }
            if (popupClosed) {
                popup.reset();
            }
        }
        return false;
    }
};

TEST_F(BoardingSessionTest, TheCrossingTargetIsBoardedWithHerDimensionsAndLeftAgain)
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

    // Clicks around her mean position until one lands on her: her popup opens beside the click and she is picked.
    const auto [cx, cy] = CrosserPoint(*view);
    const std::optional<std::pair<int, int>> pick = ClickShipNear(cx, cy, kShipWidth, kShipHeight);
    ASSERT_TRUE(pick.has_value()) << "the crossing target was not hit";
    const int popupLeft = pick->first + kRightOfPick;
    const int popupTop = pick->second - kShipAbove;
    const std::vector<uint32_t> withPopup = CaptureScreen();

    // "虚拟登船": the boarding form, prefilled with her dimensions.
    ASSERT_TRUE(OpenBoardingForm(kBoardingFormLeft + 20, kBoardingFormTop + 16, withPopup, popupLeft, popupTop))
        << "no boarding form";
    EXPECT_TRUE(Screenshot("helmward-xvfb-boarding-form.png"));
    EXPECT_EQ(StoredValue("Manual"), "(none)");

    // "确定": boarded; her dimensions stored with "Manual" on, the toast "虚拟登船成功" showing.
    ClickAt(kBoardingOkX, kBoardingOkY);
    EXPECT_TRUE(WaitFor([&] { return StoredValue("Manual") == "1"; }, 10s));
    EXPECT_NE(StoredValue("Length"), "(none)");
    EXPECT_NE(StoredValue("Length"), "0");
    EXPECT_TRUE(
        WaitFor([&] { return !BoardingTitleBand(ScreenPixel(kBoardingFormLeft + 20, kBoardingFormTop + 16)); }, 10s))
        << "the boarding form stayed";
    EXPECT_TRUE(Screenshot("helmward-xvfb-boarding.png"));

    // "虚拟登船" again: the leaving form; "确定" with the switch off ends the boarding with "Manual" off.
    ASSERT_TRUE(OpenBoardingForm(kLeavingFormLeft + 20, kLeavingFormTop + 16)) << "no leaving form";
    ClickAt(kLeavingOkX, kLeavingOkY);
    EXPECT_TRUE(WaitFor([&] { return StoredValue("Manual") == "0"; }, 10s));
    EXPECT_TRUE(
        WaitFor([&] { return !BoardingTitleBand(ScreenPixel(kLeavingFormLeft + 20, kLeavingFormTop + 16)); }, 10s))
        << "the leaving form stayed";
    EXPECT_TRUE(Screenshot("helmward-xvfb-boarding-left.png"));

    EndWithReplay(program, replay);
}

}  // namespace
}  // namespace Velkor

// Draws the virtual boarding forms three times side by side, each on a window of its own over the stand-in chart:
// the boarding form with the own-GPS switch, the boarding form without it (no position device) with its "确定"
// button pressed by the mouse, and the leaving form with its switch on; in the day, dusk and night display modes
// (see CMakeLists.txt).
//
//   boarding-forms-picture <output folder>
#include <cstdio>
#include <string>

#include "panels/main/BoardSetting.h"
#include "panels/main/ExitBoard.h"
#include "render/Canvas.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "ui/uiSwitch.h"
#include "ui/uiWindowHost.h"

using namespace Velkor;

namespace {

constexpr float kPixelsPerMm = 5.0f;
constexpr int kScreenWidth = 600;
constexpr int kScreenHeight = 400;
constexpr int kMargin = 20;
constexpr int kWidth = 3 * kScreenWidth + 4 * kMargin;
constexpr int kHeight = kScreenHeight + 2 * kMargin;

// A window of its own showing one form over the mask.
struct FormScreen {
    explicit FormScreen(uiView* form)
    {
        host.root.displayScale = 1.0f / kPixelsPerMm;
        host.Resize(kScreenWidth, kScreenHeight);
        if (host.root.ShowForm(form, 0x50000000u, false) == nullptr) {
            delete form;
        }
        host.root.Layout();
    }
    uiWindowHost host;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: boarding-forms-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    UI::BoardingDimensions ship;
    ship.length = 1895;
    ship.beam = 322;
    ship.portDistance = 160;
    ship.sternDistance = 1402;
    ship.draught = 1120;

    FormScreen withSwitch(new UI::BoardSetting(ship, true));
    auto* plain = new UI::BoardSetting(ship, false);
    FormScreen withoutSwitch(plain);
    // The mouse presses "确定": the tap gesture runs on it.
    uiView* ok = plain->pack.FindView(UI::BoardSetting::kOkId);
    withoutSwitch.host.root.tapRecognizer.target = ok;
    auto* leave = new UI::ExitBoard(static_cast<float>(kScreenWidth), 1.0f / kPixelsPerMm);
    leave->keepDimensions->on = true;
    FormScreen leaving(leave);

    const int failures =
        TestSupport::WriteModePictures(folder, "boarding-forms", kWidth, kHeight, [&](Canvas& canvas) {
            const float w = static_cast<float>(kScreenWidth);
            const float h = static_cast<float>(kScreenHeight);
            TestSupport::DrawPackOverStandInChart(canvas, withSwitch.host.root, kMargin, kMargin, w, h);
            TestSupport::DrawPackOverStandInChart(canvas, withoutSwitch.host.root, 2 * kMargin + w, kMargin, w, h);
            TestSupport::DrawPackOverStandInChart(canvas, leaving.host.root, 3 * kMargin + 2 * w, kMargin, w, h);
        });
    withoutSwitch.host.root.tapRecognizer.target = nullptr;
    return failures == 0 ? 0 : 1;
}

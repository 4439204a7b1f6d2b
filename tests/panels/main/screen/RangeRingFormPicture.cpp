// Draws the range-ring form at true size (0.2 mm per pixel) over its mask and a plain stand-in for the chart, twice
// side by side: as it opens (3 rings, 1 nautical mile), and after "确定" refused a spacing of 3 (the spacing field and
// its hint in the attention colour, the count field left as it was); in the day, dusk and night display modes, into
// range-ring-form-{day,dusk,night}.png (see CMakeLists.txt).
//
//   range-ring-form-picture <output folder>
#include <cstdio>
#include <memory>
#include <string>

#include "base/Clock.h"
#include "panels/main/CircleForm.h"
#include "render/Canvas.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "ui/uiEditView.h"
#include "ui/uiToast.h"
#include "ui/uiWindowHost.h"

using namespace Velkor;

namespace {

constexpr int kCellWidth = 440;
constexpr int kCellHeight = 320;
constexpr float kCellGap = 20.0f;

// A window host of one cell with the form shown over its mask.
std::unique_ptr<uiWindowHost> FormCell(UI::CircleForm*& form)
{
    auto host = std::make_unique<uiWindowHost>();
    host->Resize(kCellWidth, kCellHeight);
    host->root.displayScale = 0.2f;
    form = new UI::CircleForm;
    form->onApply = [](int32_t count, float spacing) {
        if (count < 1 || count > 10) {
            return 1;
        }
        return spacing >= 0.1f && spacing <= 2.0f ? 3 : 2;
    };
    host->root.ShowForm(form, 0x50000000, false);
    host->root.Layout();
    return host;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: range-ring-form-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    FakeClock clock;
    ScopedClock scopedClock(clock);
    UI::CircleForm::CountVisited() = true;
    UI::CircleForm::SpacingVisited() = true;

    UI::CircleForm* fresh = nullptr;
    auto freshHost = FormCell(fresh);
    UI::CircleForm* refused = nullptr;
    auto refusedHost = FormCell(refused);
    refused->countEdit->SetText(L"5");
    refused->spacingEdit->SetText(L"3");
    refused->OnOk();
    // The toast of the refusal is not part of the form.
    refusedHost->root.OnTimer();
    HideToast(&refusedHost->root);
    refusedHost->root.OnTimer();

    const int width = 2 * kCellWidth + 3 * static_cast<int>(kCellGap);
    const int height = kCellHeight + 2 * static_cast<int>(kCellGap);
    const int failures = TestSupport::WriteModePictures(folder, "range-ring-form", width, height, [&](Canvas& canvas) {
        // The refused form first: its draw sets the marks' colours, which the fresh form must not see.
        UI::CircleForm::SpacingVisited() = false;
        TestSupport::DrawPackOverStandInChart(canvas, refusedHost->root, 2 * kCellGap + kCellWidth, kCellGap,
                                              kCellWidth, kCellHeight);
        UI::CircleForm::SpacingVisited() = true;
        TestSupport::DrawPackOverStandInChart(canvas, freshHost->root, kCellGap, kCellGap, kCellWidth, kCellHeight);
    });
    return failures == 0 ? 0 : 1;
}

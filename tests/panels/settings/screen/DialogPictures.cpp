// Draws the panel form, the user agreement, the about form and the version form with a long note (with and without
// "更新") in the day, dusk and night display modes (see CMakeLists.txt).
//
//   dialog-pictures <output folder>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "app/SettingsRecord.h"
#include "panels/settings/AboutForm.h"
#include "panels/settings/PanelForm.h"
#include "panels/settings/VersionForm.h"
#include "render/Canvas.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "ui/uiShelf.h"
#include "ui/uiViewList.h"
#include "ui/uiSwitch.h"
#include "ui/uiWindowHost.h"

using namespace Velkor;

namespace {

constexpr int kMargin = 20;
constexpr int kSmallWidth = 400;
constexpr int kPanelHeight = 340;
constexpr int kVersionHeight = 300;
constexpr int kAboutWidth = 760;
constexpr int kAboutHeight = 800;
constexpr int kWidth = 2 * kAboutWidth + 3 * kMargin;
constexpr int kHeight = kPanelHeight + kAboutHeight + 3 * kMargin;

// A form shown alone over a root pack of its own.
struct FormPanel {
    FormPanel(int width, int height) { host.Resize(width, height); }

    void Show(uiView* form)
    {
        host.root.ShowForm(form, 0x50000000, false);
        // The lists place their items at the second layout.
        host.root.Layout();
        host.root.Layout();
    }

    uiWindowHost host;
};

std::string LongNote()
{
    std::string note = "本次更新：";
    for (int i = 1; i <= 12; ++i) {
        note += std::to_string(i) + ". 修正了航线显示和潮汐图刷新的问题，改进了会遇报警的提示。";
    }
    return note;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: dialog-pictures <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    SetDisplayModePalette(0);
    CurrentSettings() = SettingsRecord{};

    FormPanel panels(kSmallWidth, kPanelHeight);
    auto* panelForm = new UI::FunctionForm(&panels.host.root);
    panels.Show(panelForm);
    // The tide switched off, to show both switch states.
    for (UI::BkFunctionItem* row : panelForm->Rows()) {
        if (row->panel == 6) {
            row->Switch->on = false;
        }
    }

    FormPanel agreement(kAboutWidth, kAboutHeight);
    agreement.Show(new UI::AboutForm(false));
    FormPanel about(kAboutWidth, kAboutHeight);
    auto* aboutForm = new UI::AboutForm(true);
    about.Show(aboutForm);

    const nlohmann::json manifest = {{"version", "9.0.0.1"}, {"note", LongNote()}};
    FormPanel update(kSmallWidth, kVersionHeight);
    update.Show(new UI::VersionForm(manifest, true));
    FormPanel closeOnly(kSmallWidth, kVersionHeight);
    closeOnly.Show(new UI::VersionForm(manifest, false));

    const int failures = TestSupport::WriteModePictures(folder, "dialogs", kWidth, kHeight, [&](Canvas& canvas) {
        float left = kMargin;
        TestSupport::DrawPackOverStandInChart(canvas, panels.host.root, left, kMargin, kSmallWidth, kPanelHeight);
        left += kSmallWidth + kMargin;
        TestSupport::DrawPackOverStandInChart(canvas, update.host.root, left, kMargin, kSmallWidth, kVersionHeight);
        left += kSmallWidth + kMargin;
        TestSupport::DrawPackOverStandInChart(canvas, closeOnly.host.root, left, kMargin, kSmallWidth, kVersionHeight);
        const float second = 2 * kMargin + kPanelHeight;
        TestSupport::DrawPackOverStandInChart(canvas, agreement.host.root, kMargin, second, kAboutWidth, kAboutHeight);
        TestSupport::DrawPackOverStandInChart(canvas, about.host.root, 2 * kMargin + kAboutWidth, second, kAboutWidth,
                                              kAboutHeight);
    });
    return failures == 0 ? 0 : 1;
}

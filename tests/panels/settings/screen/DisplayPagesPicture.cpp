// Draws the display, chart display and ship display pages of the settings block, each with a fresh settings record
// and after changes, and the ship display page with its vector length chooser and the display page with its screen
// size editor after a refused entry, in the day, dusk and night display modes (see CMakeLists.txt).
//
//   display-pages-picture <output folder>
#include <cstdio>
#include <string>
#include <vector>

#include "app/AppCore.h"
#include "app/SettingsRecord.h"
#include "panels/main/InputForm.h"
#include "panels/settings/BkSettings.h"
#include "panels/settings/DisplayPages.h"
#include "panels/settings/SettingsRows.h"
#include "render/Canvas.h"
#include "render/ChartEngine.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiEditView.h"
#include "ui/uiShelf.h"
#include "ui/uiSwitch.h"
#include "ui/uiWindowHost.h"

using namespace Velkor;

namespace {

constexpr int kMargin = 20;
constexpr int kBlockWidth = 300;
constexpr int kBlockHeight = 640;
constexpr int kColumns = 8;
constexpr int kWidth = kColumns * kBlockWidth + (kColumns + 1) * kMargin;
constexpr int kHeight = kBlockHeight + 2 * kMargin;

// Nothing reaches the chart engine or the ship layers from the pictures.
class QuietApply : public UI::DisplayPagesApply {
public:
    void SetSymbolScale(float) override {}
    void SetFontScale(float) override {}
    void SetPixelPitch(float) override {}
    void SetDepthContours(bool, float, float, float, float) override {}
    void SetSymbolStyles(bool, bool) override {}
    void SetImportantTextShown(bool) override {}
    void SetOtherTextShown(bool) override {}
    void SetLightDescriptions(bool) override {}
    void SetShowBorder(bool) override {}
    void SetNoticesHidden(bool) override {}
    void PublishOwnShip(const ShipDisplayValues&) override {}
    void PublishOtherShips(const ShipDisplayValues&) override {}
    void PublishVectorMarks(uint8_t) override {}
    bool MainViewEnabled() override { return false; }
    void RequestRedraw() override {}
};

// The settings block in a tool shelf filling a root pack of its own, on the page built from the record as it is.
struct PagePanel {
    PagePanel(int page, const wchar_t* title)
    {
        host.Resize(kBlockWidth, kBlockHeight);
        auto* shelf = new UI::TransShelf;
        shelf->id = 119;
        uiView::FillPack(shelf);
        host.root.AddToRoot(shelf);
        block = new UI::BkSettings;
        shelf->Model().AddBlock(block);
        shelf->ReloadData();
        Relayout();
        block->pageRoot->PushPage(page, title);
        Relayout();
    }
    void Relayout()
    {
        host.root.Layout();
        if (uiShelf* page = block->pageRoot->CurrentPage()) {
            page->ReloadData();
        }
        host.root.Layout();
    }
    UI::BkStItem* Row(int index)
    {
        uiShelf* page = block->pageRoot->CurrentPage();
        return dynamic_cast<UI::BkStItem*>(page->Model().blocks[static_cast<size_t>(index)]);
    }
    void Tap(int index)
    {
        UI::BkStItem* row = Row(index);
        row->pack.rootGroup.OnTap(&row->pack.rootGroup, 0, 0);
        host.root.Layout();
    }
    uiWindowHost host;
    UI::BkSettings* block = nullptr;
};

void TakeModeSwitchColours(UI::BkSettings* block)
{
    uiShelf* page = block->pageRoot->CurrentPage();
    if (page == nullptr) {
        return;
    }
    for (uiBlock* row : page->Model().blocks) {
        if (auto* toggle = dynamic_cast<UI::BkStSwitchItem*>(row)) {
            toggle->SwitchOnColor = ModeColorSwitchOn();
            toggle->SwitchOnColorDisabled = ModeColorSwitchTrack();
        }
    }
}

// Confirms the open input form with the text.
void EnterText(uiWindowHost& host, const wchar_t* text)
{
    if (auto* form = dynamic_cast<UI::InputForm*>(host.root.FindView(UI::InputForm::kFormId))) {
        form->editView->SetText(text);
        form->Confirm();
        host.root.Layout();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: display-pages-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    SetDisplayModePalette(0);
    AppCore::SetScreenPixels(1920, 1080);
    QuietApply quiet;
    UI::SetDisplayPagesApply(&quiet);
    UI::SettingsPageMaker() = nullptr;
    UI::ChainDisplayPages();
    CurrentSettings() = SettingsRecord{};

    PagePanel displayFresh(UI::SettingsPage::kDisplay, L"显示设置");
    PagePanel chartFresh(UI::SettingsPage::kChartDisplay, L"海图设置");
    PagePanel shipFresh(UI::SettingsPage::kShipDisplay, L"船舶设置");

    // The same pages after changes made through their rows.
    PagePanel displayChanged(UI::SettingsPage::kDisplay, L"显示设置");
    displayChanged.Tap(UI::DisplayRow::kSymbolScale);
    EnterText(displayChanged.host, L"1.254");
    displayChanged.Tap(UI::DisplayRow::kScreenSize);
    EnterText(displayChanged.host, L"27");
    SetPixelSizeMm(displayChanged.host.root.displayScale);
    displayChanged.Relayout();
    SetPixelSizeMm(0.2f);

    PagePanel chartChanged(UI::SettingsPage::kChartDisplay, L"海图设置");
    for (int row : {UI::ChartRow::kTwoShades, UI::ChartRow::kShowBorder, UI::ChartRow::kOtherText}) {
        chartChanged.Tap(row);
    }
    chartChanged.Tap(UI::ChartRow::kDeep);
    EnterText(chartChanged.host, L"12.34");

    PagePanel shipChanged(UI::SettingsPage::kShipDisplay, L"船舶设置");
    shipChanged.Tap(UI::ShipDisplayRow::kVectorLine);
    CurrentSettings().OwnVECPER = 180;
    CurrentSettings().VECMRK = 2;
    CurrentSettings().ShowTrackline = 1;
    shipChanged.block->pageRoot->Back();
    shipChanged.block->pageRoot->PushPage(UI::SettingsPage::kShipDisplay, L"船舶设置");
    shipChanged.Relayout();

    // The chooser and a refused screen size.
    PagePanel chooser(UI::SettingsPage::kShipDisplay, L"船舶设置");
    chooser.Tap(UI::ShipDisplayRow::kVectorLength);
    PagePanel refused(UI::SettingsPage::kDisplay, L"显示设置");
    refused.Tap(UI::DisplayRow::kScreenSize);
    EnterText(refused.host, L"12.9");

    std::vector<PagePanel*> panels = {&displayFresh, &displayChanged, &chartFresh, &chartChanged,
                                      &shipFresh,    &shipChanged,    &chooser,    &refused};
    const int failures = TestSupport::WriteModePictures(folder, "display-pages", kWidth, kHeight, [&](Canvas& canvas) {
        float left = kMargin;
        for (PagePanel* panel : panels) {
            TakeModeSwitchColours(panel->block);
            // The panel whose screen size was changed is drawn at the pitch it set (the chart engine's, which the
            // rows size themselves by); the others at 0.2 mm.
            SetPixelSizeMm(panel->host.root.displayScale);
            TestSupport::DrawPackOverStandInChart(canvas, panel->host.root, left, kMargin, kBlockWidth, kBlockHeight);
            SetPixelSizeMm(0.2f);
            left += kBlockWidth + kMargin;
        }
    });
    UI::SettingsPageMaker() = nullptr;
    UI::SetDisplayPagesApply(nullptr);
    return failures == 0 ? 0 : 1;
}

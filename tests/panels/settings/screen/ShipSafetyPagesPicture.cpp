// Draws the own ship, other ships and safety pages of the settings block with fresh settings, the own ship page with
// manual mode on and dimensions set, and the length and DCPA editors after a refused entry, in the day, dusk and
// night display modes (see CMakeLists.txt).
//
//   ship-safety-pages-picture <output folder>
#include <cstdio>
#include <string>

#include "app/SettingsRecord.h"
#include "panels/main/InputForm.h"
#include "panels/settings/BkSettings.h"
#include "panels/settings/SettingsRows.h"
#include "panels/settings/ShipSafetyPages.h"
#include "render/Canvas.h"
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
constexpr int kBlockHeight = 860;
constexpr int kEditorWidth = 400;
constexpr int kEditorHeight = 400;
constexpr int kWidth = 4 * kBlockWidth + kEditorWidth + 6 * kMargin;
constexpr int kHeight = kBlockHeight + 2 * kMargin;

// The rows copy the switch colours of the display mode they are built in: the pages are shown as if built in the
// mode drawn.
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

// The settings block alone in a tool shelf filling a root pack of its own, on the page given, built from its own
// record (which is the settings record again while the panel is drawn: the own ship page follows it at every draw).
struct PagePanel {
    PagePanel(const SettingsRecord& settings, int page, const wchar_t* title, int width, int height) : record(settings)
    {
        CurrentSettings() = record;
        host.Resize(width, height);
        auto* shelf = new UI::TransShelf;
        shelf->id = 119;
        uiView::FillPack(shelf);
        host.root.AddToRoot(shelf);
        block = new UI::BkSettings;
        shelf->Model().AddBlock(block);
        shelf->ReloadData();
        host.root.Layout();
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

    uiBlock* Row(int index) const
    {
        uiShelf* page = block->pageRoot->CurrentPage();
        if (page == nullptr || index < 0 || static_cast<size_t>(index) >= page->Model().blocks.size()) {
            return nullptr;
        }
        return page->Model().blocks[static_cast<size_t>(index)];
    }

    // Taps the row, types the text into the editor it opens and presses OK; the refused form stays open.
    void EnterRefused(int row, const wchar_t* text)
    {
        uiBlock* item = Row(row);
        if (item == nullptr || !item->pack.rootGroup.OnTap) {
            return;
        }
        item->pack.rootGroup.OnTap(&item->pack.rootGroup, 0, 0);
        host.root.Layout();
        if (auto* form = dynamic_cast<UI::InputForm*>(host.root.FindView(UI::InputForm::kFormId))) {
            form->editView->SetText(text);
            form->Confirm();
        }
        host.root.Layout();
    }

    void Draw(Canvas& canvas, float left, float top, float width, float height)
    {
        CurrentSettings() = record;
        TakeModeSwitchColours(block);
        TestSupport::DrawPackOverStandInChart(canvas, host.root, left, top, width, height);
    }

    SettingsRecord record;
    uiWindowHost host;
    UI::BkSettings* block = nullptr;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ship-safety-pages-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    SetDisplayModePalette(0);
    UI::SettingsPageMaker() = &UI::MakeShipSafetyPages;

    const SettingsRecord fresh;
    SettingsRecord manual;
    manual.Manual = true;
    manual.Length = 1805;
    manual.Width = 322;
    manual.Left = 161;
    manual.Trail = 90;
    manual.Draught = 8500;
    manual.OwnSoundingAlert = true;
    manual.OwnSoundingDepth = -20.5f;
    manual.OwnSoundingRange = 500.0f;
    manual.ShowPreShip = true;
    manual.PreShipTime = 60;
    manual.PreShipCount = 6;
    PagePanel ownFresh(fresh, UI::SettingsPage::kOwnShip, L"本船设置", kBlockWidth, kBlockHeight);
    PagePanel ownManual(manual, UI::SettingsPage::kOwnShip, L"本船设置", kBlockWidth, kBlockHeight);
    PagePanel othersFresh(fresh, UI::SettingsPage::kOtherShips, L"他船设置", kBlockWidth, kBlockHeight);
    PagePanel safetyFresh(fresh, UI::SettingsPage::kSafety, L"安全设置", kBlockWidth, kBlockHeight);
    PagePanel lengthRefused(manual, UI::SettingsPage::kOwnShip, L"本船设置", kEditorWidth, kEditorHeight);
    lengthRefused.EnterRefused(UI::OwnShipRow::kLength, L"2000");
    PagePanel dcpaRefused(fresh, UI::SettingsPage::kSafety, L"安全设置", kEditorWidth, kEditorHeight);
    dcpaRefused.EnterRefused(UI::SafetyRow::kDcpa, L"20000");

    const int failures = TestSupport::WriteModePictures(folder, "ship-safety-pages", kWidth, kHeight, [&](Canvas& canvas) {
        float left = kMargin;
        for (PagePanel* panel : {&ownFresh, &ownManual, &othersFresh, &safetyFresh}) {
            panel->Draw(canvas, left, kMargin, kBlockWidth, kBlockHeight);
            left += kBlockWidth + kMargin;
        }
        lengthRefused.Draw(canvas, left, kMargin, kEditorWidth, kEditorHeight);
        dcpaRefused.Draw(canvas, left, 2 * kMargin + kEditorHeight, kEditorWidth, kEditorHeight);
    });
    UI::SettingsPageMaker() = nullptr;
    return failures == 0 ? 0 : 1;
}

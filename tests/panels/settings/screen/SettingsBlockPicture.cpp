// Draws the settings block on its main menu with each position source active in turn, the block with a pushed page,
// and the two source forms fresh and with a refused field, in the day, dusk and night display modes (see
// CMakeLists.txt).
//
//   settings-block-picture <output folder>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/SettingsRecord.h"
#include "panels/main/InfoBlock.h"
#include "panels/settings/BkSettings.h"
#include "panels/settings/MainMenuPage.h"
#include "panels/settings/SettingsRows.h"
#include "panels/settings/SourceForms.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "ui/uiEditView.h"
#include "ui/uiShelf.h"
#include "ui/uiSwitch.h"
#include "ui/uiWindowHost.h"

using namespace Velkor;

namespace {

constexpr int kMargin = 20;
constexpr int kBlockWidth = 300;
constexpr int kBlockHeight = 640;
constexpr int kFormWidth = 400;
constexpr int kFormHeight = 220;
constexpr int kWidth = 4 * kBlockWidth + 2 * kFormWidth + 7 * kMargin;
constexpr int kHeight = kBlockHeight + 2 * kMargin;

// A page of three rows standing in for a sub-page: a value row, a switch row and a row with a long label.
uiShelf* PictureSubPage(int page)
{
    UI::TransShelf* shelf = UI::NewSettingsPage(page);
    auto* value = new UI::BkStNormalItem;
    UI::ApplyRowLook(*value);
    value->Label = L"符号比例";
    value->ValueText = L"1.0";
    value->ShowArrow = true;
    shelf->Model().AddBlock(value);
    auto* toggle = new UI::BkStSwitchItem;
    UI::ApplyRowLook(*toggle);
    toggle->Label = L"显示海图边框";
    toggle->SetTopGap(Units(0.2f));
    toggle->Switch->on = true;
    shelf->Model().AddBlock(toggle);
    auto* disabled = new UI::BkStSwitchItem;
    UI::ApplyRowLook(*disabled);
    disabled->Label = L"使用手动设置";
    disabled->SetTopGap(Units(2.0f));
    disabled->Switch->on = true;
    disabled->Disabled = true;
    shelf->Model().AddBlock(disabled);
    return shelf;
}

// The settings block alone in a tool shelf filling a root pack of its own.
struct BlockPanel {
    explicit BlockPanel(int32_t posDev)
    {
        CurrentSettings().PosDev = posDev;
        host.Resize(kBlockWidth, kBlockHeight);
        auto* shelf = new UI::TransShelf;
        shelf->id = 119;
        uiView::FillPack(shelf);
        host.root.AddToRoot(shelf);
        block = new UI::BkSettings;
        shelf->Model().AddBlock(block);
        shelf->ReloadData();
        host.root.Layout();
        if (uiShelf* page = block->pageRoot->CurrentPage()) {
            page->ReloadData();
        }
        host.root.Layout();
    }
    uiWindowHost host;
    UI::BkSettings* block = nullptr;
};

// A source form shown alone in a root pack of its own.
template <typename Form>
struct FormPanel {
    explicit FormPanel(Form* shown) : form(shown)
    {
        host.Resize(kFormWidth, kFormHeight);
        host.root.ShowForm(form, 0x50000000, false);
        host.root.Layout();
    }
    uiWindowHost host;
    Form* form = nullptr;
};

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

void DrawPanel(Canvas& canvas, uiWindowHost& host, float left, float top, float width, float height)
{
    TestSupport::DrawPackOverStandInChart(canvas, host.root, left, top, width, height);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: settings-block-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    SetDisplayModePalette(0);
    CurrentSettings() = SettingsRecord{};
    CurrentSettings().ROTSetting = 2;
    CurrentSettings().WifiHost = "127.0.0.1";
    UI::SettingsPageMaker() = [](int page) { return PictureSubPage(page); };
    BlockPanel none(0);
    BlockPanel network(1);
    BlockPanel serial(2);
    BlockPanel pushed(0);
    pushed.block->pageRoot->PushPage(UI::SettingsPage::kDisplay, L"显示设置");
    pushed.host.root.Layout();
    if (uiShelf* page = pushed.block->pageRoot->CurrentPage()) {
        page->ReloadData();
    }
    pushed.host.root.Layout();

    // A pressed row on the serial block.
    uiShelf* serialPage = serial.block->pageRoot->CurrentPage();
    if (serialPage != nullptr && serialPage->Model().blocks.size() > 9) {
        serial.host.root.pressTarget = &serialPage->Model().blocks[9]->pack.rootGroup;
        serial.host.root.pressState = uiPressState::Pressed;
    }

    FormPanel<UI::COMSettingForm> comFresh(new UI::COMSettingForm);
    FormPanel<UI::COMSettingForm> comRefused(new UI::COMSettingForm);
    comRefused.form->secondField->SetText(L"8192");
    comRefused.form->Save();
    FormPanel<UI::ServerForm> serverFresh(new UI::ServerForm(nullptr));
    FormPanel<UI::ServerForm> serverRefused(new UI::ServerForm(nullptr));
    serverRefused.form->firstField->SetText(L"a b");
    serverRefused.form->Save();

    const int failures = TestSupport::WriteModePictures(folder, "settings-block", kWidth, kHeight, [&](Canvas& canvas) {
        float left = kMargin;
        for (BlockPanel* panel : {&none, &network, &serial, &pushed}) {
            TakeModeSwitchColours(panel->block);
            DrawPanel(canvas, panel->host, left, kMargin, kBlockWidth, kBlockHeight);
            left += kBlockWidth + kMargin;
        }
        const float second = left + kFormWidth + kMargin;
        DrawPanel(canvas, comFresh.host, left, kMargin, kFormWidth, kFormHeight);
        DrawPanel(canvas, comRefused.host, left, 2 * kMargin + kFormHeight, kFormWidth, kFormHeight);
        DrawPanel(canvas, serverFresh.host, second, kMargin, kFormWidth, kFormHeight);
        DrawPanel(canvas, serverRefused.host, second, 2 * kMargin + kFormHeight, kFormWidth, kFormHeight);
    });
    serial.host.root.pressTarget = nullptr;
    serial.host.root.pressState = uiPressState::None;
    UI::SettingsPageMaker() = nullptr;
    return failures == 0 ? 0 : 1;
}

#include "panels/main/MainPanelServices.h"

#include "app/AppCoreHooks.h"
#include "app/MainWindow.h"
#include "panels/main/AppTitle.h"
#include "panels/main/BkAIS.h"
#include "panels/main/BkConnect.h"
#include "panels/main/BkCursor.h"
#include "panels/main/BkMeeting.h"
#include "panels/main/BkOwnShipInfo.h"
#include "panels/main/BkRunInfo.h"
#include "panels/main/BkSail.h"
#include "panels/main/ChartToolEdits.h"
#include "panels/main/MainShelves.h"
#include "panels/main/MapTipsHost.h"
#include "panels/main/ToolBar.h"
#include "panels/main/ToolOthers.h"
#include "panels/main/ToolsForm.h"
#include "panels/main/VirtualBoarding.h"
#include "overlays/ViewLayers.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

// Adds the panel to the root group and builds its views; a panel the group refuses is destroyed.
template <typename Panel>
void AddPanel(uiRootPack& root, void (*build)(Panel*))
{
    auto* panel = new Panel;
    if (!root.AddToRoot(panel)) {
        delete panel;
        return;
    }
    build(panel);
}

}  // namespace

void AddMainPanelHooks(AppCoreHooks& hooks)
{
    hooks.panels.buildMainScreen = &BuildMainScreen;
    AddInformationBlockMakers(hooks.panels);
    // The map-tips popups' host (the meeting layer's pick shows its ship through the main window's ShowMapTips).
    hooks.panels.showMapTips = &UI::ShowMainMapTips;
    hooks.panels.showPointTips = &UI::ShowMainPointTips;
    hooks.panels.hideMapTips = &UI::HideMainMapTips;
    hooks.panels.closeShipTips = &UI::CloseMainShipTips;
    hooks.panels.closeShipTipsOf = &UI::CloseMainShipTipsOf;
    hooks.panels.makeShipSearch = [](std::function<void()> closed) -> uiBlock* {
        auto* block = new UI::BkAIS;
        block->closeHandler = std::move(closed);
        return block;
    };
    // Virtual boarding behind the other-tools panel's boarding button (its icon and its action).
    UI::ToolOthers::BoardingActive() = &UI::VirtualBoardingActive;
    UI::ToolOthers::OnVirtualBoarding() = &UI::OpenVirtualBoarding;
    // The bearing-line and range-marker edits on the chart.
    AddChartToolEditHooks(hooks.chartEdits);
    // The tool bar's "会遇": the meeting block, opened in the tool shelf.
    hooks.panels.openMeeting = &UI::BkMeeting::OpenFromButton;
}

void AddInformationBlockMakers(PanelHooks& panels)
{
    panels.infoBlockMakers[0] = []() -> uiBlock* { return new UI::BkConnect; };
    panels.infoBlockMakers[1] = []() -> uiBlock* { return new UI::BkSail; };
    panels.infoBlockMakers[3] = []() -> uiBlock* {
        auto* block = new UI::BkRunInfo;
        UI::BkRunInfo::BuildViews(block);
        return block;
    };
    panels.infoBlockMakers[4] = []() -> uiBlock* {
        auto* block = new UI::BkOwnShipInfo;
        UI::BkOwnShipInfo::BuildViews(block);
        return block;
    };
    panels.infoBlockMakers[7] = []() -> uiBlock* { return new UI::BkCursor; };
}

void BuildMainScreen(uiRootPack& root, KeyValueTable* store)
{
    AddPanel<UI::AppTitle>(root, &UI::AppTitle::BuildViews);
    AddPanel<UI::ToolBar>(root, &UI::ToolBar::BuildButtons);
    AddPanel<UI::ToolOthers>(root, &UI::ToolOthers::BuildButtons);
    AddPanel<UI::ToolsForm>(root, &UI::ToolsForm::BuildChartTools);
    BuildInformationShelf(root, store);
    BuildToolShelf(root);
}

}  // namespace Velkor

#include "panels/settings/SettingsPanelServices.h"

#include <utility>

#include "app/AppCoreHooks.h"
#include "panels/settings/BkSettings.h"
#include "panels/settings/DisplayPages.h"

namespace Velkor {

void AddSettingsPanelHooks(AppCoreHooks& hooks)
{
    static_cast<void>(hooks);
    // The tool bar's "设置": the settings block on its main menu.
    hooks.panels.makeSettingsBlock = [](std::function<void()> closed) -> uiBlock* {
        auto* block = new UI::BkSettings;
        block->OnClose = std::move(closed);
        return block;
    };
    // The display, chart display and ship display pages, in front of the pages already made.
    UI::ChainDisplayPages();
}

}  // namespace Velkor

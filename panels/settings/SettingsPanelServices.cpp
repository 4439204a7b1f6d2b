#include "panels/settings/SettingsPanelServices.h"

#include <utility>

#include "app/AppCoreHooks.h"
#include "panels/settings/BkSettings.h"
#include "panels/settings/DialogServices.h"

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
    // The panel and about forms, the agreement at start-up and the version form.
    InstallDialogServices(hooks);
}

}  // namespace Velkor

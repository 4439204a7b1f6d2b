#include "panels/settings/SettingsPanelServices.h"

#include <utility>

#include "app/AppCoreHooks.h"
#include "panels/settings/BkSettings.h"
#include "panels/settings/DialogServices.h"
#include "panels/settings/DisplayPages.h"
#include "panels/settings/ShipSafetyPages.h"

namespace Velkor {

void AddSettingsPanelHooks(AppCoreHooks& hooks)
{
    // The tool bar's "设置": the settings block on its main menu.
    hooks.panels.makeSettingsBlock = [](std::function<void()> closed) -> uiBlock* {
        auto* block = new UI::BkSettings;
        block->OnClose = std::move(closed);
        return block;
    };
    // The display, chart display and ship display pages, in front of the pages already made.
    UI::ChainDisplayPages();
    // The own ship, other ships and safety pages, before the pages made so far.
    {
        auto previous = UI::SettingsPageMaker();
        UI::SettingsPageMaker() = [previous](int page) -> uiShelf* {
            if (auto* made = UI::MakeShipSafetyPages(page)) {
                return made;
            }
            return previous ? previous(page) : nullptr;
        };
    }
    // The panel and about forms, the agreement at start-up and the version form.
    InstallDialogServices(hooks);
}

}  // namespace Velkor

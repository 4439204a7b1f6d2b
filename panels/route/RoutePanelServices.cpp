#include "panels/route/RoutePanelServices.h"

#include "app/AppCoreHooks.h"
#include "panels/route/BkNewRoute.h"
#include "panels/route/BkObjectList.h"
#include "panels/route/BkRoute.h"
#include "panels/route/BkTide.h"
#include "panels/route/RouteList.h"
#include "panels/route/TideFeed.h"

namespace Velkor {

void AddRoutePanelHooks(AppCoreHooks& hooks)
{
    hooks.panels.makeRouteList = [](std::function<void()> closed) -> uiBlock* {
        auto* block = new UI::BkNewRoute;
        block->OnClose = std::move(closed);
        block->list->BuildSections();
        return block;
    };
    hooks.panels.infoBlockMakers[2] = []() -> uiBlock* { return new UI::BkRoute; };
    // A tide block built again (a panel toggle) asks for the day's tide at once.
    hooks.panels.infoBlockMakers[6] = []() -> uiBlock* { return new UI::BkTide(&ProgramTaskManager()); };
    // The plot list reloads its marks from the user-mark store as it is made.
    hooks.panels.makePlotList = [](std::function<void()> closed) -> uiBlock* {
        auto* block = new UI::BkObjectList;
        block->OnClose = std::move(closed);
        return block;
    };
}

}  // namespace Velkor

#include "panels/route/RoutePanelServices.h"

#include "app/AppCoreHooks.h"
#include "panels/route/BkNewRoute.h"
#include "panels/route/RouteList.h"

namespace Velkor {

void AddRoutePanelHooks(AppCoreHooks& hooks)
{
    hooks.panels.makeRouteList = [](std::function<void()> closed) -> uiBlock* {
        auto* block = new UI::BkNewRoute;
        block->OnClose = std::move(closed);
        block->list->BuildSections();
        return block;
    };
}

}  // namespace Velkor

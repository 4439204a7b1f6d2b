#include "panels/route/RoutePanelServices.h"

#include "app/AppCoreHooks.h"
#include "panels/route/BkRoute.h"

namespace Velkor {

void AddRoutePanelHooks(AppCoreHooks& hooks)
{
    hooks.panels.infoBlockMakers[2] = []() -> uiBlock* { return new UI::BkRoute; };
}

}  // namespace Velkor

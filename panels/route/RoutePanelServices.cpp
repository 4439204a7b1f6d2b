#include "panels/route/RoutePanelServices.h"

#include "app/AppCoreHooks.h"

namespace Velkor {

void AddRoutePanelHooks(AppCoreHooks& /*hooks*/) {}

}  // namespace Velkor

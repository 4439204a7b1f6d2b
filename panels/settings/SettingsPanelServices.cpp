#include "panels/settings/SettingsPanelServices.h"

#include "app/AppCoreHooks.h"

namespace Velkor {

void AddSettingsPanelHooks(AppCoreHooks& hooks)
{
    static_cast<void>(hooks);
}

}  // namespace Velkor

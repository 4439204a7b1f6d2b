// The settings panels as the program puts them together: AddSettingsPanelHooks sets the makers of this folder's
// blocks in the panels' group of the application core's hooks (app/AppCoreHooks.h). The program's install function
// calls it after the route panels' own (AddRoutePanelHooks); the makers set by other folders stay.
//
// UI thread only.
#pragma once

namespace Velkor {

struct AppCoreHooks;

void AddSettingsPanelHooks(AppCoreHooks& hooks);

}  // namespace Velkor

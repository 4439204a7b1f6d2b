// The route panels as the program puts them together: AddRoutePanelHooks sets the makers of this folder's blocks in
// the panels' group of the application core's hooks (app/AppCoreHooks.h). The program's install function calls it
// after the main view panels' own (AddMainPanelHooks); the makers set by other folders stay.
//
// UI thread only.
#pragma once

namespace Velkor {

struct AppCoreHooks;

void AddRoutePanelHooks(AppCoreHooks& hooks);

}  // namespace Velkor

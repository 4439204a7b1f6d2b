// The main view panels as the program puts them together: AddMainPanelHooks fills the panels' group of the
// application core's hooks (app/AppCoreHooks.h) with the screen build of this folder. The program's install
// function calls it by name; tests that need the real screen call it too.
//
// UI thread only.
#pragma once

namespace Velkor {

class KeyValueTable;
class uiRootPack;
struct AppCoreHooks;

// Sets the panels' screen build (BuildMainScreen); the block makers set by other folders stay.
void AddMainPanelHooks(AppCoreHooks& hooks);

// The panels of the main screen added to the root group, in this order: the title bar, the tool bar, the
// other-tools panel and the chart tools panel, each with its buttons; the information shelf with the stored panel
// layout; the tool shelf. The store may be null or closed and must outlive the screen.
void BuildMainScreen(uiRootPack& root, KeyValueTable* store);

}  // namespace Velkor

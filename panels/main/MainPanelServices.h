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
struct PanelHooks;

// Sets the panels' screen build (BuildMainScreen), the makers of this folder's information blocks
// (AddInformationBlockMakers) and the ship search block's maker; the block makers set by other folders stay.
void AddMainPanelHooks(AppCoreHooks& hooks);
// The makers of the information blocks of panels 0 (connection), 1 (sailing), 3 (speed), 4 (own ship) and
// 7 (cursor); the other slots stay as they are.
void AddInformationBlockMakers(PanelHooks& panels);

// The panels of the main screen added to the root group, in this order: the title bar, the tool bar, the
// other-tools panel and the chart tools panel, each with its buttons; the information shelf with the stored panel
// layout; the tool shelf. The store may be null or closed and must outlive the screen.
void BuildMainScreen(uiRootPack& root, KeyValueTable* store);

}  // namespace Velkor

// The dialogs reached from the settings block's main menu and from the start-up: the panel form, the about form, the
// user agreement shown at start-up until it is accepted, the update check of the about form and the version form
// with the download of a new build.
#pragma once

namespace Velkor {

struct AppCoreHooks;
class KeyValueTable;
class uiRootPack;

// Fills the main menu's openers of the panel and about forms, the about form's update check, the version form's
// download, and follows the screen build with the agreement when the store asks for it.
void InstallDialogServices(AppCoreHooks& hooks);
// Shows the agreement over the root pack when the store (null counts as closed) does not hold "Agreement" "1"; true
// when it was shown.
bool ShowAgreementAtStart(uiRootPack& root, KeyValueTable* store);

}  // namespace Velkor

/*
 * Keeps one unowned pointer to the current dialog, null until set, without any locking.
 */
#include "app/MainDialogControl.h"

namespace Velkor {

namespace {

MainDialogControl* currentDialog = nullptr;

}  // namespace

MainDialogControl* CurrentMainDialog()
{
    return currentDialog;
}

void SetCurrentMainDialog(MainDialogControl* dialog)
{
    currentDialog = dialog;
}

}  // namespace Velkor

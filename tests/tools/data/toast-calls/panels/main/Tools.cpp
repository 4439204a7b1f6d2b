/*
 * NoNotices gives one text to three toast functions, then calls two whose names only contain
 * ShowToast.
 */
#include "app/ShellState.h"
void NoNotices(Velkor::uiRootPack* root)
{
    ShowShellToast("没有航行通告");
    Velkor::ShowToast (root, "没有航行通告");
    ShowReplyToast(root, "没有航行通告");
    MyShowToast(root);
    ShowToastLater(root);
}

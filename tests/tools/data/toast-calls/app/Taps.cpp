#include "app/ShellState.h"
// ShowToast(root, text) would pass the queue; the replies go through ShowReplyToast.
void Tapped(Velkor::uiRootPack* root) { ShowReplyToast(root, "保存失败"); }
void Refused(Velkor::uiRootPack* root) { ShowToast(root, "保存失败"); }  // a breach

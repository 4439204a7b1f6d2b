/*
 * PostToast passes its root and text straight on to ShowToast.
 */
#include "ui/uiToast.h"
void PostToast(Velkor::uiRootPack* root, std::string_view text) { Velkor::ShowToast(root, text); }

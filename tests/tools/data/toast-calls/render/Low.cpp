// Before ui: the layering check keeps it from the toolkit; this check does not read it.
void ShowToast(int) {}

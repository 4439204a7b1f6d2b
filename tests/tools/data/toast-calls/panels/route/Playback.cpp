// Both variables hold a pointer to ShowToast; neither line calls it.
auto post = &Velkor::ShowToast;
auto show = ShowToast;

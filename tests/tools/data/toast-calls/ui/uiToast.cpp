// ShowToast has an empty body, so calling Again shows nothing either.
void ShowToast(uiRootPack* rootPack, std::string_view text) {}
void Again(uiRootPack* rootPack) { ShowToast(rootPack, "x"); }

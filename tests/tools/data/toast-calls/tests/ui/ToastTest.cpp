// Calls ShowToast once and makes no assertion about the result.
TEST(Toast, Shows) { ShowToast(&root, "航线已保存"); }

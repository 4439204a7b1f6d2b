// The program makes one toast call and then returns zero implicitly.
int main() { ShowToast(&root, "x"); }

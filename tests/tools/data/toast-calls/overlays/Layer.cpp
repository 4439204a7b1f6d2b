// Only ShowShellToast("...") and a word in a comment: ShowToast.
#define MANY(what) \
    ShowShellToast(what)
int counts[] = {
    1, 2};
auto each = [
    ](int n) { return n; };
void Many() { ShowShellToast("超过"); }
void Cut() { ShowToast(nullptr, "超过"); }

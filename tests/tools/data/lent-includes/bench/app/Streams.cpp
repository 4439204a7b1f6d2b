#include <string>
// std::ostringstream in a comment is no use, nor "std::ostringstream" in a text.
const char* kText = "std::ostringstream";
bool Exists(const std::string& path) { return std::filesystem::exists(path); }
std::string Read(const std::string& path) { std::ifstream in(path); return {}; }
void Pause() { std::this_thread::yield(); }

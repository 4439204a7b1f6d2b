// The running program's own file and starting another program: what the relaunch after an update needs.
#pragma once

#include <string>

namespace Velkor {

// The absolute path of the running executable; empty when it cannot be read.
std::string RunningExecutablePath();
// Starts the program at the path with no arguments, in the same environment and folder, without waiting for it;
// false when it could not be started.
bool StartProgram(const std::string& path);

}  // namespace Velkor

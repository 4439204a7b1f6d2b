/*
 * Finds the running executable through the kernel's link to it, and spawns a program whose only
 * argument is its own path.
 */
#include "platform/Process.h"

#include <unistd.h>

#include <climits>
#include <vector>

#include <spawn.h>

extern char** environ;

namespace Velkor {

std::string RunningExecutablePath()
{
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    // readlink writes no ending zero, so the string is built from the length it returns.
    if (length <= 0) {
        return {};
    }
    return std::string(buffer.data(), static_cast<size_t>(length));
}

bool StartProgram(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    // The argument array takes writable characters, hence the copy.
    std::vector<char> program(path.begin(), path.end());
    program.push_back('\0');
    char* arguments[] = {program.data(), nullptr};
    pid_t child = 0;
    return ::posix_spawn(&child, program.data(), nullptr, nullptr, arguments, environ) == 0;
}

}  // namespace Velkor

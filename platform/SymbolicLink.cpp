/*
 * Looks at one path with lstat and then readlink, neither of which follows the link itself, and
 * gives nothing when either fails.
 */
#include "platform/SymbolicLink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace Velkor {

std::optional<SymbolicLinkFacts> SymbolicLinkAt(const std::string& path)
{
    std::string link = path;
    while (link.size() > 1 && link.back() == '/') {
        link.pop_back();
    }
    struct stat info {};
    if (link.empty() || ::lstat(link.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return std::nullopt;
    }
    char text[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), text, sizeof text);
    // readlink cuts a long text without an error, so a completely filled buffer counts as a
    // failure.
    if (length < 0 || static_cast<size_t>(length) >= sizeof text) {
        return std::nullopt;
    }
    return SymbolicLinkFacts{std::string(text, static_cast<size_t>(length)), info.st_uid};
}

}  // namespace Velkor

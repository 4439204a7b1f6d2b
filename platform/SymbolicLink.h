// What a symbolic link is, read from the link itself: where it leads (its text, as the system keeps it) and whose it
// is. Nothing it leads to is looked at or opened. Any thread.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace Velkor {

struct SymbolicLinkFacts {
    // The link's text: the path it leads to, as the link names it (relative paths are relative to its folder).
    std::string target;
    // Who owns the link (who made it, or whom it was given to).
    uid_t owner = 0;
};

// The facts of the symbolic link at the path (the last name of the path is the link; trailing separators are left
// out, so that the link itself is meant); nothing where no link stands there or it cannot be read.
std::optional<SymbolicLinkFacts> SymbolicLinkAt(const std::string& path);

}  // namespace Velkor

// A socket file at a path, as another program leaves one: bound and closed, so that the file stays and nothing
// listens on it.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace Velkor::TestSupport {

// Makes a socket at the path (bound, left when the process ends); false when it cannot, or when the path is longer
// than a socket address holds.
inline bool MakeSocketFile(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof(address.sun_path)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

}  // namespace Velkor::TestSupport

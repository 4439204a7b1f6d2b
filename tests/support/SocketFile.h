// Sockets of a test at a path in the file system, whatever the path's length: a socket address holds a path of 107
// bytes at most, so a longer one (a long TMPDIR) is reached as the program reaches it, through a descriptor of its
// folder ("/proc/self/fd/<n>/<name>"). Nothing is ever written past an address.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace Velkor::TestSupport {

// The address of a socket file at a path: the path itself where it fits an address, else the folder's descriptor
// (kept open while the place lives) and the socket's name. Not usable where the name alone does not fit either, or
// the folder cannot be opened.
class SocketPlace {
public:
    explicit SocketPlace(const std::string& path)
    {
        address_.sun_family = AF_UNIX;
        if (Fill(path)) {
            return;
        }
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) {
            return;
        }
        folderFd_ = ::open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folderFd_ >= 0) {
            throughFolder_ = Fill("/proc/self/fd/" + std::to_string(folderFd_) + path.substr(slash));
        }
    }
    ~SocketPlace()
    {
        if (folderFd_ >= 0) {
            ::close(folderFd_);
        }
    }
    SocketPlace(const SocketPlace&) = delete;
    SocketPlace& operator=(const SocketPlace&) = delete;

    bool Usable() const { return usable_; }
    // Whether the place is reached through its folder's descriptor (its path is too long for an address).
    bool ThroughFolder() const { return throughFolder_; }
    // The path the socket is bound or reached at: the path itself, or the one through the folder's descriptor.
    std::string AddressPath() const { return usable_ ? std::string(address_.sun_path) : std::string(); }

    // Leaves the folder's descriptor open when the place ends (for the rest of the process).
    void KeepFolderOpen() { folderFd_ = -1; }

    // bind(2) and connect(2) of the descriptor at the place; false (errno set) where it cannot be.
    bool Bind(int fd) const
    {
        return Usable() && ::bind(fd, reinterpret_cast<const sockaddr*>(&address_), sizeof(address_)) == 0;
    }
    bool Connect(int fd) const
    {
        if (!Usable()) {
            errno = ENAMETOOLONG;
            return false;
        }
        return ::connect(fd, reinterpret_cast<const sockaddr*>(&address_), sizeof(address_)) == 0;
    }

private:
    bool Fill(const std::string& path)
    {
        if (path.empty() || path.size() >= sizeof(address_.sun_path)) {
            return false;
        }
        std::memcpy(address_.sun_path, path.data(), path.size());
        usable_ = true;
        return true;
    }

    sockaddr_un address_{};
    int folderFd_ = -1;
    bool usable_ = false;
    bool throughFolder_ = false;
};

// A stream socket bound at the path, listening where asked: its descriptor, or -1 where it cannot be made. Bound
// through its folder's descriptor, it keeps that descriptor open for the rest of the process, as a copy of the program
// keeps it: /proc/net/unix names the socket by it ("/proc/self/fd/<n>/<name>"), and a process that looks for the
// socket's holder reads that descriptor.
inline int BindSocketAt(const std::string& path, bool listening, int backlog = 4)
{
    SocketPlace place(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && place.Bind(fd) && (!listening || ::listen(fd, backlog) == 0)) {
        place.KeepFolderOpen();
        return fd;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return -1;
}

// Connects the descriptor to the socket at the path; false (errno set) where it cannot.
inline bool ConnectTo(int fd, const std::string& path)
{
    return SocketPlace(path).Connect(fd);
}

// A socket file at a path, as another program leaves one: bound and closed, so that the file stays and nothing
// listens on it; false when it cannot be made.
inline bool MakeSocketFile(const std::string& path)
{
    const int fd = BindSocketAt(path, false);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace Velkor::TestSupport

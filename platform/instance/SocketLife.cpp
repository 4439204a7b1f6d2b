// The socket beside the held lock: whether one already at its name is a live copy's (from the kernel's socket
// diagnostics, or /proc/net/unix), removed only where it is left by a copy that ended, and meeting the copy behind it.
#include "platform/instance/SocketLife.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/instance/Common.h"
#include "platform/instance/FileInstanceLock.h"

namespace Velkor {

using namespace InstanceLockDetail;

namespace {

// How long the system's list of local sockets is waited for, in all, and how much of it is read at most (a machine
// with more bound sockets than that cannot tell whether a socket file is left).
constexpr int kSocketListWaitMs = 1000;

constexpr size_t kMaxSocketListBytes = size_t{64} << 20;

constexpr int kMaxSocketListLines = 1000000;

}  // namespace

FileInstanceLock::SocketMade FileInstanceLock::MakeSocket()
{
    const int folderFd = SocketFolder();
    struct stat info;
    if (::fstatat(folderFd, socketName_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        // Nothing of another user's is removed, also by root; nor anything of this user's but a socket.
        if (info.st_uid != ::geteuid()) {
            Note(socketPath_, InstanceLockProblem::Kind::OtherUsersFile, OtherUserText(info.st_uid));
            return SocketMade::Failed;
        }
        if (!S_ISSOCK(info.st_mode)) {
            Note(socketPath_, InstanceLockProblem::Kind::NotASocket, "is not a socket");
            return SocketMade::Failed;
        }
        // Only the lock holder gets here, but the lock file it holds may be a new one: a copy still running here
        // whose lock file was removed (an aged temporary folder cleaned) holds the old one, and its socket is still
        // bound. The socket is removed only as one left by a copy that ended, as the system's list of local sockets
        // tells without reaching it: a running copy takes any connection as a request to show itself.
        std::string why;
        switch (LifeOfSocketFile(info.st_dev, info.st_ino, socketPath_, SocketList::Any, &why)) {
        case SocketFileLife::Bound: return SocketMade::CopyBehind;
        case SocketFileLife::Unknown:
            Note(socketPath_, InstanceLockProblem::Kind::CannotUse,
                 "cannot be made: a socket stands at its name, and whether a running copy has it cannot be told (" +
                     why + "); it is left as it is");
            return SocketMade::Failed;
        case SocketFileLife::Left: (void)::unlinkat(folderFd, socketName_.c_str(), 0); break;
        }
    }
    sockaddr_un address;
    if (!SocketAddress(socketPath_, folderFd, socketName_, address)) {
        Note(socketPath_, InstanceLockProblem::Kind::CannotUse, "cannot be made: its path is too long");
        return SocketMade::Failed;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        Note(socketPath_, InstanceLockProblem::Kind::CannotUse, std::string("cannot be made: ") + std::strerror(errno));
        return SocketMade::Failed;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;
        ::close(fd);
        Note(socketPath_, InstanceLockProblem::Kind::CannotUse, std::string("cannot be made: ") + std::strerror(error));
        return SocketMade::Failed;
    }
    socketFd_ = fd;
    return SocketMade::Made;
}

void FileInstanceLock::MeetCopyBehindSocket()
{
    // TryLock cleared the per-user lock file it had just taken (a new one) and nothing was recorded in either lock;
    // the folder's descriptor is kept to reach the socket.
    if (held_) {
        CloseDescriptor(lockFd_);
        held_ = false;
    }
    LetGoOfWorking();
    meetingWorking_ = false;
    meetingSocket_ = true;
}

bool FileInstanceLock::CopyStillBehindSocket() const
{
    struct stat info;
    if (::fstatat(SocketFolder(), socketName_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(info.st_mode) ||
        info.st_uid != ::geteuid()) {
        return false;
    }
    return LifeOfSocketFile(info.st_dev, info.st_ino, socketPath_) != SocketFileLife::Left;
}

namespace {

// The kernel's device number in its socket diagnostics (its major number above 20 bits of minor) against the one stat
// gives.
bool SameKernelDevice(uint32_t kernelDevice, uint64_t device)
{
    return (kernelDevice >> 20) == major(device) && (kernelDevice & 0xFFFFFu) == minor(device);
}

// A netlink attribute's length rounded up to its alignment (NLA_ALIGN, kept in unsigned arithmetic), and the
// attribute header's aligned size (NLA_HDRLEN).
constexpr size_t AlignedAttribute(size_t length)
{
    constexpr size_t kAlignment = 4;
    return (length + kAlignment - 1) & ~(kAlignment - 1);
}

constexpr size_t kAttributeHeader = AlignedAttribute(sizeof(nlattr));

// Whether the socket diagnostics' entry (its unix_diag_msg and the attributes after it) is of a socket bound to the
// file. The diagnostics give only the low 32 bits of the file number.
bool DiagnosticsEntryBoundTo(const char* entry, size_t size, uint64_t device, uint64_t inode)
{
    size_t offset = NLMSG_ALIGN(sizeof(unix_diag_msg));
    while (offset + sizeof(nlattr) <= size) {
        nlattr attribute;
        std::memcpy(&attribute, entry + offset, sizeof(attribute));
        if (attribute.nla_len < sizeof(nlattr) || attribute.nla_len > size - offset) {
            return false;
        }
        if (attribute.nla_type == UNIX_DIAG_VFS && attribute.nla_len >= kAttributeHeader + sizeof(unix_diag_vfs)) {
            unix_diag_vfs file;
            std::memcpy(&file, entry + offset + kAttributeHeader, sizeof(file));
            return file.udiag_vfs_ino == static_cast<uint32_t>(inode) && SameKernelDevice(file.udiag_vfs_dev, device);
        }
        offset += AlignedAttribute(attribute.nla_len);
    }
    return false;
}

// The socket diagnostics' answer: every local socket of this network namespace, with the file of each bound one.
SocketFileLife FromSocketDiagnostics(uint64_t device, uint64_t inode, std::string& why)
{
    int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_SOCK_DIAG);
    if (fd < 0) {
        why = SystemWords("the socket diagnostics cannot be asked", errno);
        return SocketFileLife::Unknown;
    }
    constexpr uint32_t kSequence = 1;
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    static_assert(sizeof(ask) == NLMSG_LENGTH(sizeof(unix_diag_req)));
    ask.header.nlmsg_len = sizeof(ask);
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.header.nlmsg_seq = kSequence;
    ask.request.sdiag_family = AF_UNIX;
    // Every state: a socket that listens, and one bound that does not listen yet (a copy that is starting).
    ask.request.udiag_states = ~0u;
    ask.request.udiag_show = UDIAG_SHOW_VFS;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &ask, sizeof(ask), 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof(kernel)) !=
        static_cast<ssize_t>(sizeof(ask))) {
        why = SystemWords("the socket diagnostics cannot be asked", errno);
        CloseDescriptor(fd);
        return SocketFileLife::Unknown;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSocketListWaitMs);
    std::vector<char> buffer(size_t{64} << 10);
    size_t total = 0;
    std::optional<SocketFileLife> life;
    while (!life) {
        pollfd entry{fd, POLLIN, 0};
        const int left = MillisecondsLeft(deadline);
        const int ready = ::poll(&entry, 1, left);
        if (ready < 0 && errno == EINTR && left > 0) {
            continue;
        }
        if (ready <= 0) {
            why = ready == 0
                      ? "the socket diagnostics did not answer within " + std::to_string(kSocketListWaitMs) + " ms"
                      : SystemWords("the socket diagnostics cannot be read", errno);
            break;
        }
        sockaddr_nl from{};
        socklen_t fromSize = sizeof(from);
        const ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                                       reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got < 0 || static_cast<size_t>(got) > buffer.size()) {
            why = got < 0 ? SystemWords("the socket diagnostics cannot be read", errno)
                          : std::string("the socket diagnostics sent a message longer than can be read");
            break;
        }
        // Only the kernel's answer counts.
        if (from.nl_pid != 0) {
            continue;
        }
        total += static_cast<size_t>(got);
        if (total > kMaxSocketListBytes) {
            why = "the socket diagnostics list more than " + std::to_string(kMaxSocketListBytes >> 20) + " MiB";
            break;
        }
        const size_t size = static_cast<size_t>(got);
        for (size_t offset = 0; !life && offset + sizeof(nlmsghdr) <= size;) {
            nlmsghdr header;
            std::memcpy(&header, buffer.data() + offset, sizeof(header));
            if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > size - offset) {
                why = "the socket diagnostics sent a message that cannot be read";
                life = SocketFileLife::Unknown;
                break;
            }
            const char* payload = buffer.data() + offset + NLMSG_HDRLEN;
            const size_t payloadSize = header.nlmsg_len - NLMSG_HDRLEN;
            if (header.nlmsg_seq != kSequence) {
                // Not an answer to this request.
            } else if (header.nlmsg_type == NLMSG_DONE) {
                // The whole list, and the file bound by none of its sockets.
                life = SocketFileLife::Left;
            } else if (header.nlmsg_type == NLMSG_ERROR) {
                nlmsgerr error{};
                std::memcpy(&error, payload, std::min(payloadSize, sizeof(error)));
                why = SystemWords("the socket diagnostics cannot be had", error.error < 0 ? -error.error : EPROTO);
                life = SocketFileLife::Unknown;
            } else if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY &&
                       DiagnosticsEntryBoundTo(payload, payloadSize, device, inode)) {
                life = SocketFileLife::Bound;
            }
            offset += NLMSG_ALIGN(header.nlmsg_len);
        }
    }
    CloseDescriptor(fd);
    return life.value_or(SocketFileLife::Unknown);
}

// A socket that /proc/net/unix names by "/proc/self/fd/<descriptor>/<name>": bound through a descriptor of its folder
// (a folder too long for an address) by a process this one does not know; told once a process that holds it names,
// through that descriptor, the file or another one.
struct BoundThroughDescriptor {
    unsigned long socketNumber = 0;
    std::string descriptor;
    bool told = false;
};

// The numbers of the sockets among the process's descriptors (its /proc/<pid>/fd) that are among these; none where
// they cannot be read (another user's process).
std::vector<unsigned long> SocketsHeld(const std::string& descriptors, const std::vector<BoundThroughDescriptor>& among)
{
    std::vector<unsigned long> held;
    DIR* folder = ::opendir(descriptors.c_str());
    if (folder == nullptr) {
        return held;
    }
    while (const dirent* entry = ::readdir(folder)) {
        char target[64];
        const ssize_t length = ::readlinkat(::dirfd(folder), entry->d_name, target, sizeof(target) - 1);
        unsigned long number = 0;
        if (length <= 0) {
            continue;
        }
        target[length] = '\0';
        char end = 0;
        if (std::sscanf(target, "socket:[%lu%c", &number, &end) == 2 && end == ']' &&
            std::any_of(among.begin(), among.end(),
                        [number](const BoundThroughDescriptor& socket) { return socket.socketNumber == number; })) {
            held.push_back(number);
        }
    }
    ::closedir(folder);
    return held;
}

// Whether one of these sockets is bound to the file, looked for among the processes that hold them: a socket is the
// file's where its holder's descriptor of that number is, as that process names it, the file's folder
// ("/proc/<pid>/fd/<descriptor>/<name>" is the file), and another file's where it names another. Left where every one
// is told and none is the file's; Unknown where one cannot be told (its holder another user's process, or its
// descriptor closed since).
SocketFileLife LifeThroughDescriptors(std::vector<BoundThroughDescriptor>& sockets, const std::string& name,
                                      uint64_t device, uint64_t inode)
{
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) {
        return SocketFileLife::Unknown;
    }
    bool bound = false;
    while (!bound) {
        const dirent* entry = ::readdir(processes);
        if (entry == nullptr) {
            break;
        }
        const std::string_view pid(entry->d_name);
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string_view::npos) {
            continue;
        }
        const std::string descriptors = "/proc/" + std::string(pid) + "/fd/";
        for (const unsigned long number : SocketsHeld(descriptors, sockets)) {
            for (BoundThroughDescriptor& socket : sockets) {
                struct stat info;
                if (socket.socketNumber != number ||
                    ::stat((descriptors + socket.descriptor + "/" + name).c_str(), &info) != 0) {
                    continue;
                }
                bound = bound || (info.st_dev == device && info.st_ino == inode);
                socket.told = true;
            }
        }
    }
    ::closedir(processes);
    if (bound) {
        return SocketFileLife::Bound;
    }
    const bool allTold =
        std::all_of(sockets.begin(), sockets.end(), [](const BoundThroughDescriptor& socket) { return socket.told; });
    return allTold ? SocketFileLife::Left : SocketFileLife::Unknown;
}

// /proc/net/unix: a line for each local socket of this network namespace, "<kernel address>: <references>
// <protocol> <flags> <type> <state> <socket number>", and for a bound one a blank and the path it was bound at, as
// given to bind (blanks kept; "@" first for a name in the abstract namespace, which is no file). A socket bound
// through a descriptor of its folder ("/proc/self/fd/<n>/<name>") is looked for among this user's processes.
SocketFileLife FromProcSocketList(uint64_t device, uint64_t inode, const std::string& path, std::string& why)
{
    FILE* list = std::fopen("/proc/net/unix", "re");
    if (list == nullptr) {
        why = SystemWords("/proc/net/unix cannot be read", errno);
        return SocketFileLife::Unknown;
    }
    const size_t slash = path.find_last_of('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    bool bound = false;
    bool whole = false;
    int error = 0;
    std::string unresolved;
    std::vector<BoundThroughDescriptor> throughDescriptors;
    constexpr size_t kMaxThroughDescriptors = 64;
    const std::string_view throughDescriptor = "/proc/self/fd/";
    // A line holds at most a path of a socket address (108 bytes) after its columns; a path with a line end in it is
    // read as two lines, neither of which names this file.
    char line[512];
    for (int count = 0; !bound; ++count) {
        errno = 0;
        if (std::fgets(line, sizeof(line), list) == nullptr) {
            whole = std::ferror(list) == 0;
            error = errno != 0 ? errno : EIO;
            break;
        }
        if (count > kMaxSocketListLines) {
            break;
        }
        // The first line names the columns.
        int consumed = -1;
        unsigned long socketNumber = 0;
        if (count == 0 || std::sscanf(line, "%*s %*x %*x %*x %*x %*x %lu%n", &socketNumber, &consumed) != 1 ||
            consumed < 0 || line[consumed] != ' ') {
            continue;
        }
        std::string_view at(line + consumed + 1);
        if (!at.empty() && at.back() == '\n') {
            at.remove_suffix(1);
        }
        if (at.empty() || at.front() == '@') {
            continue;
        }
        if (at == path) {
            bound = true;
        } else if (at.size() > name.size() && at.substr(at.size() - name.size()) == name &&
                   at[at.size() - name.size() - 1] == '/') {
            // Another path of the same name: the same file where it names one. Bound through a descriptor's folder
            // (another process's "/proc/self/fd/<n>"), it is looked for once the list is read; relative to another
            // process's folder, it cannot be told.
            struct stat info;
            const std::string_view folder = at.substr(0, at.size() - name.size() - 1);
            if (at.substr(0, throughDescriptor.size()) == throughDescriptor &&
                folder.size() > throughDescriptor.size() &&
                folder.find_first_not_of("0123456789", throughDescriptor.size()) == std::string_view::npos) {
                // Looked for among the processes once the list is read (so many at most).
                if (throughDescriptors.size() < kMaxThroughDescriptors) {
                    throughDescriptors.push_back(
                        {socketNumber, std::string(folder.substr(throughDescriptor.size())), false});
                } else {
                    unresolved = std::string(at);
                }
            } else if (at.front() != '/' || at.substr(0, 6) == "/proc/") {
                unresolved = std::string(at);
            } else if (::stat(std::string(at).c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode) {
                bound = true;
            }
        }
    }
    std::fclose(list);
    if (bound) {
        return SocketFileLife::Bound;
    }
    if (whole && !throughDescriptors.empty() &&
        LifeThroughDescriptors(throughDescriptors, name, device, inode) == SocketFileLife::Bound) {
        return SocketFileLife::Bound;
    }
    for (const BoundThroughDescriptor& socket : throughDescriptors) {
        if (!socket.told && unresolved.empty()) {
            unresolved = std::string(throughDescriptor) + socket.descriptor + "/" + name;
        }
    }
    if (!whole) {
        why = error != 0 ? SystemWords("/proc/net/unix cannot be read", error)
                         : "/proc/net/unix lists more than " + std::to_string(kMaxSocketListLines) + " sockets";
        return SocketFileLife::Unknown;
    }
    if (!unresolved.empty()) {
        why = "/proc/net/unix names a socket " + unresolved + " that may be bound to it";
        return SocketFileLife::Unknown;
    }
    return SocketFileLife::Left;
}

}  // namespace

SocketFileLife LifeOfSocketFile(uint64_t device, uint64_t inode, const std::string& path, SocketList list,
                                std::string* why)
{
    std::string diagnostics;
    std::string procFile;
    SocketFileLife life = SocketFileLife::Unknown;
    if (list != SocketList::ProcFile) {
        life = FromSocketDiagnostics(device, inode, diagnostics);
    }
    if (life == SocketFileLife::Unknown && list != SocketList::Diagnostics) {
        life = FromProcSocketList(device, inode, path, procFile);
    }
    if (why != nullptr) {
        why->clear();
        if (life == SocketFileLife::Unknown) {
            *why = diagnostics.empty() || procFile.empty() ? diagnostics + procFile : diagnostics + "; " + procFile;
        }
    }
    return life;
}

}  // namespace Velkor

// What the instance lock's sources share: socket addresses, descriptors, paths, files and names.
#include "platform/instance/Common.h"

#include <fcntl.h>
#include <poll.h>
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

#include "platform/SystemNames.h"

namespace Velkor {

using namespace InstanceLockDetail;

namespace InstanceLockDetail {

// Helpers that turn paths, descriptors and ids into the forms the lock's sources compare, bind to
// or print. They keep no state between calls, and a failure comes back as false, -1, an empty
// string or a fallback text rather than an exception of their own. Socket addresses are built here
// first: the path must leave room for its closing zero, which the cleared structure supplies, so a
// path exactly as long as sun_path is refused, as is an empty one.
bool FillSocketAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

bool SocketAddress(const std::string& path, int folderFd, const std::string& name, sockaddr_un& address)
{
    // The second attempt clears the address again, so nothing of the first remains. With
    // descriptor 7 and the name "a.sock" it gives "/proc/self/fd/7/a.sock", which resolves only
    // while this process keeps that descriptor open.
    return FillSocketAddress(path, address) ||
           (folderFd >= 0 && FillSocketAddress("/proc/self/fd/" + std::to_string(folderFd) + "/" + name, address));
}

std::string OtherUserText(uid_t uid)
{
    return "belongs to another user (uid " + std::to_string(uid) + ")";
}

std::string SystemWords(const char* what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

InstanceLockProblem FolderNotOpened(const std::string& path, int error)
{
    if (error == ENOENT) {
        return {path, InstanceLockProblem::Kind::FolderMissing,
                "is not there (" + std::string(std::strerror(error)) + ")"};
    }
    return {path, InstanceLockProblem::Kind::CannotUse, SystemWords("cannot be opened", error)};
}

std::string WithoutTrailingSeparators(std::string path)
{
    // "/tmp//" becomes "/tmp" and "//" becomes "/"; the size check keeps the root and lets an
    // empty path through.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string InFolder(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder == "/" ? "/" + name : folder + "/" + name;
}

void CloseDescriptor(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        // Makes a second call do nothing; the old number could by then belong to another open
        // file.
        fd = -1;
    }
}

int Closed(int fd)
{
    // Only this copy of the number is reset, so the caller's variable must take the returned -1.
    CloseDescriptor(fd);
    return -1;
}

bool ProcessExists(int32_t pid)
{
    // Signal 0 delivers nothing and only checks. Zero and negative ids are refused first, since
    // kill would take them for process groups.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

std::string UserName(uid_t uid)
{
    std::string name = KnownUserName(uid);
    return name.empty() ? "uid " + std::to_string(uid) : name;
}

bool SameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

bool NamesFile(int folderFd, const std::string& name, int fd)
{
    struct stat named;
    struct stat open;
    // False also when either file cannot be examined, so it does not prove that the name is gone.
    return ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
           SameFile(named, open);
}

std::string HostName()
{
    char name[256] = {};
    // One byte is held back so that a name cut short still ends in a zero.
    if (::gethostname(name, sizeof(name) - 1) != 0) {
        name[0] = '\0';
    }
    std::string text(name);
    for (char& c : text) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '-' || c == '_';
        if (!kept) {
            c = '_';
        }
    }
    // Both dot names pass the filter above but stand for folders.
    if (text.empty() || text == "." || text == "..") {
        text = "localhost";
    }
    return text;
}

std::string MachineIdentity()
{
    // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" and a line end.
    char boot[64] = {};
    FILE* file = std::fopen("/proc/sys/kernel/random/boot_id", "re");
    const bool read = file != nullptr && std::fgets(boot, sizeof(boot), file) != nullptr;
    if (file != nullptr) {
        std::fclose(file);
    }
    std::string id = read ? std::string(boot) : std::string();
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) {
        id.pop_back();
    }
    // The empty case needs its own check, since all_of is true for an empty range.
    const bool plain = !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
    });
    struct stat names;
    if (!plain || ::stat("/proc/self/ns/pid", &names) != 0) {
        return {};
    }
    return id + " " + std::to_string(static_cast<unsigned long long>(names.st_ino));
}

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    // With 0.2 ms left this gives 1, where truncation would give 0 and end a wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace InstanceLockDetail

}  // namespace Velkor

// Which folders may hold the per-user lock, and whether one can: opened without following a link, judged by its
// descriptor, and made where missing only below a folder of this user's own or the shared temporary folder.
#include "platform/instance/Places.h"

#include <fcntl.h>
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

#include "platform/RootFolderCheck.h"
#include "platform/instance/Common.h"

namespace Velkor {

using namespace InstanceLockDetail;

namespace {

// "0777", "1777": the permission bits in octal.
std::string ModeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Judges what the descriptor (opened without following a link) reaches: a real folder of this user's own, and where
// it is the folder the lock is taken in, one that no other user may write (another user could remove the held lock
// file or put a file where the socket goes). False with the problem.
bool JudgeFolder(int fd, const std::string& path, bool lockFolder, InstanceLockProblem& problem)
{
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        problem = {path, InstanceLockProblem::Kind::CannotUse, SystemWords("cannot be examined", errno)};
    } else if (info.st_uid != ::geteuid()) {
        // Whatever it is (a folder, a file, a link, a socket): another user put it there, or a run as another user.
        problem = {path, InstanceLockProblem::Kind::OtherUsersFile, OtherUserText(info.st_uid)};
    } else if (S_ISLNK(info.st_mode)) {
        problem = {path, InstanceLockProblem::Kind::Link, "is a symbolic link"};
    } else if (!S_ISDIR(info.st_mode)) {
        problem = {path, InstanceLockProblem::Kind::NotAFolder, "is not a folder"};
    } else if (lockFolder && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        problem = {path, InstanceLockProblem::Kind::OpenToOthers,
                   "can be written by other users (mode " + ModeText(info.st_mode) + ")"};
    } else {
        return true;
    }
    return false;
}

// Whatever the process's mask of permissions: only this user may pass or write. Set through the folder's descriptor,
// so that nothing swapped in at its name since it was made is changed.
void MakePrivate(int folderFd)
{
    int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fchmod(fd, 0700);
        CloseDescriptor(fd);
    }
}

// The folder above the folders a place may make ("." where a relative path has no more), and their names, the
// outermost first.
struct MadeFolders {
    std::string base;
    std::vector<std::string> names;
};

MadeFolders SplitMadeFolders(const std::string& path, int levels)
{
    MadeFolders split;
    std::string rest = path;
    for (int level = 0; level < levels && !rest.empty() && rest != "/"; ++level) {
        const size_t slash = rest.find_last_of('/');
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        split.names.insert(split.names.begin(), rest.substr(start));
        rest.resize(slash == std::string::npos ? 0 : std::max<size_t>(slash, 1));
    }
    split.base = rest.empty() ? std::string(".") : rest;
    return split;
}

}  // namespace

namespace InstanceLockDetail {

int OpenPlace(const std::string& path, int levels, bool makeMissing, InstanceLockProblem& problem)
{
    constexpr int kFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    if (levels <= 0) {
        const int fd = ::open(path.c_str(), kFlags);
        if (fd < 0) {
            problem = FolderNotOpened(path, errno);
            return -1;
        }
        return JudgeFolder(fd, path, true, problem) ? fd : Closed(fd);
    }
    const MadeFolders split = SplitMadeFolders(path, levels);
    // The base as the environment or the user database names it (a link to it followed): its owner decides.
    int fd = ::open(split.base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        problem = error == ENOTDIR
                      ? InstanceLockProblem{split.base, InstanceLockProblem::Kind::NotAFolder, "is not a folder"}
                      : FolderNotOpened(split.base, error);
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        problem = {split.base, InstanceLockProblem::Kind::CannotUse, SystemWords("cannot be examined", errno)};
        return Closed(fd);
    }
    if (info.st_uid != ::geteuid() && !(info.st_uid == 0 && (info.st_mode & S_ISVTX) != 0)) {
        problem = {split.base, InstanceLockProblem::Kind::OtherUsersFile, OtherUserText(info.st_uid)};
        return Closed(fd);
    }
    // The path of the folder reached ("" for a base of ".").
    std::string at = split.base == "." ? std::string() : split.base;
    for (const std::string& name : split.names) {
        at = InFolder(at, name);
        int parent = fd;
        fd = ::openat(parent, name.c_str(), kFlags);
        bool made = false;
        if (fd < 0 && errno == ENOENT && makeMissing) {
            if (::mkdirat(parent, name.c_str(), 0700) == 0) {
                made = true;
            } else if (errno != EEXIST) {
                problem = {at, InstanceLockProblem::Kind::CannotUse, SystemWords("cannot be made", errno)};
                return Closed(parent);
            }
            fd = ::openat(parent, name.c_str(), kFlags);
        }
        const int error = errno;
        CloseDescriptor(parent);
        if (fd < 0) {
            problem = FolderNotOpened(at, error);
            return -1;
        }
        if (!JudgeFolder(fd, at, false, problem)) {
            return Closed(fd);
        }
        if (made) {
            MakePrivate(fd);
        }
    }
    // The folder the lock is taken in (the base where no folder lies below it), judged as such: one made is private by
    // now.
    return JudgeFolder(fd, at.empty() ? split.base : at, true, problem) ? fd : Closed(fd);
}

}  // namespace InstanceLockDetail

namespace {

// $TMPDIR when set to an absolute path, else /tmp; without a trailing separator.
std::string TemporaryFolder()
{
    const char* named = std::getenv("TMPDIR");
    return WithoutTrailingSeparators(named != nullptr && named[0] == '/' ? named : "/tmp");
}

// $HOME when set to an absolute path, without a trailing separator; else empty.
std::string HomeFromEnvironment()
{
    const char* named = std::getenv("HOME");
    return named != nullptr && named[0] == '/' ? WithoutTrailingSeparators(named) : std::string();
}

// Whether the path names a folder (a link to one followed) of this user's own.
bool IsOwnFolder(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// The user database's home folder of this user, when it is an absolute path; else empty.
std::string DatabaseHome()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return WithoutTrailingSeparators(found->pw_dir);
    }
    return {};
}

}  // namespace

std::vector<InstanceFolder> InstanceFolders()
{
    std::vector<InstanceFolder> folders;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        folders.emplace_back(runtime);
    }
    // Named after the user as the system outside a user namespace of this process's own knows him ("unshare -r"
    // makes the user 0 there): his starts in it and outside it meet there.
    folders.emplace_back(InFolder(TemporaryFolder(), "helmward-" + std::to_string(ThisProcessOutsideUser())), 1);
    const std::string inHome = ".cache/helmward-" + HostName();
    const std::string home = HomeFromEnvironment();
    if (!home.empty()) {
        folders.emplace_back(InFolder(home, inHome), 2);
    }
    if (home.empty() || !IsOwnFolder(home)) {
        const std::string database = DatabaseHome();
        if (!database.empty() && database != home) {
            folders.emplace_back(InFolder(database, inHome), 2);
        }
    }
    return folders;
}

}  // namespace Velkor

/*
 * Keeps the working folder in two spellings, as named and as resolved, and uses them to reach
 * paths inside it without following links below it. InsideWorkingFolder splits a path into the
 * names under that folder; the functions that open, rewrite or inspect paths then rebuild or walk
 * those names from the resolved folder. Paths it does not accept take a simpler route that looks
 * at the last name or leaves the path to the system. SetWorkingFolderOnDisk must run first for the
 * inside route to apply.
 */
#include "base/WorkingFolderLinks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/FileSystem.h"

namespace Velkor {

namespace {

// The mutex guards both strings together, so a reader gets a pair from the same call of
// SetWorkingFolderOnDisk.
struct WorkingFolderOnDisk {
    std::mutex mutex;
    std::string named;     // with a trailing separator; empty: none
    std::string resolved;  // with a trailing separator; empty: none, or it could not be resolved
};

WorkingFolderOnDisk& TheWorkingFolder()
{
    // Allocated once and not destroyed, so threads still running during program exit can use it.
    static auto* folder = new WorkingFolderOnDisk;
    return *folder;
}

std::string WithTrailingSeparator(std::string folder)
{
    // The separator makes prefix tests stop at a whole name: "/data/ship/" does not match
    // "/data/shipyard/". Empty stays empty, since turning it into "/" would name the root.
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string WithoutTrailingSeparators(std::string path)
{
    // The size test keeps "/" itself from becoming empty.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The path resolved by the system (every link followed); empty where it cannot be.
std::string Resolved(const std::string& path)
{
    // With a null buffer realpath allocates the result, which must be released with free.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    std::string text(resolved);
    std::free(resolved);
    return text;
}

// A path inside the working folder: the resolved working folder and the names below it, in order.
struct Inside {
    // Both folders end in a separator, so the first name is appended without one and later names
    // with one.
    std::string named;
    std::string resolved;
    std::vector<std::string> names;
};

// The native path as a path inside the working folder (named as it was set, or as it was resolved); nothing for a
// path outside it, for one that climbs out of it ("..") and while none is resolved.
std::optional<Inside> InsideWorkingFolder(const std::string& native)
{
    Inside inside;
    {
        WorkingFolderOnDisk& folder = TheWorkingFolder();
        std::lock_guard lock(folder.mutex);
        inside.named = folder.named;
        inside.resolved = folder.resolved;
    }
    // This also covers an empty named folder, whose empty prefix would match any path: resolved is
    // empty whenever named is.
    if (inside.resolved.empty()) {
        return std::nullopt;
    }
    // The added separator lets the working folder itself match, with no names left over.
    const std::string path = WithTrailingSeparator(native);
    std::string rest;
    if (path.compare(0, inside.named.size(), inside.named) == 0) {
        rest = path.substr(inside.named.size());
    } else if (path.compare(0, inside.resolved.size(), inside.resolved) == 0) {
        rest = path.substr(inside.resolved.size());
    } else {
        return std::nullopt;
    }
    size_t start = 0;
    while (start < rest.size()) {
        const size_t end = rest.find('/', start);
        const std::string name = rest.substr(start, end - start);
        // Refused even where it would come back inside, as in "a/../b". Empty names and "." are
        // dropped below, so "a//./b/" gives a and b.
        if (name == "..") {
            return std::nullopt;
        }
        if (!name.empty() && name != ".") {
            inside.names.push_back(name);
        }
        start = end == std::string::npos ? rest.size() : end + 1;
    }
    return inside;
}

// The native path's folder ("." for a bare name, "/" for the root) and last name (empty for the root).
std::pair<std::string, std::string> FolderAndName(const std::string& native)
{
    // "/data/list/" gives "/data" and "list", "/list" gives "/" and "list", and an empty path
    // gives "." and an empty name.
    const std::string trimmed = WithoutTrailingSeparators(native);
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) {
        return {".", trimmed};
    }
    return {slash == 0 ? std::string("/") : trimmed.substr(0, slash), trimmed.substr(slash + 1)};
}

bool IsLinkAt(int folder, const std::string& name)
{
    struct stat info {};
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

void CloseKeepingErrno(int descriptor)
{
    // close may overwrite errno, which callers still need from the earlier failure.
    const int error = errno;
    ::close(descriptor);
    errno = error;
}

}  // namespace

void SetWorkingFolderOnDisk(const std::string& folder)
{
    const std::string named = folder.empty() ? std::string() : WithTrailingSeparator(ToNativePath(folder));
    // Resolved before the lock is taken, so readers do not wait for the disk.
    const std::string resolved = named.empty() ? std::string() : WithTrailingSeparator(Resolved(named));
    WorkingFolderOnDisk& held = TheWorkingFolder();
    std::lock_guard lock(held.mutex);
    held.named = named;
    held.resolved = resolved;
}

std::string WorkingFolderNamed()
{
    WorkingFolderOnDisk& held = TheWorkingFolder();
    std::lock_guard lock(held.mutex);
    return held.named;
}

std::string WorkingFolderResolved()
{
    WorkingFolderOnDisk& held = TheWorkingFolder();
    std::lock_guard lock(held.mutex);
    return held.resolved;
}

std::string PathRefusingLinks(const std::string& path)
{
    const std::string native = ToNativePath(path);
    if (const std::optional<Inside> inside = InsideWorkingFolder(native)) {
        // With the folder named "/home/work/" and resolved to "/disk/work/", "/home/work/days/a"
        // becomes "/disk/work/days/a". Links below are not looked for here; that is left to the
        // open that receives the path.
        std::string onDisk = inside->resolved;
        for (size_t i = 0; i < inside->names.size(); ++i) {
            onDisk += (i == 0 ? "" : "/") + inside->names[i];
        }
        return WithoutTrailingSeparators(onDisk);
    }
    const auto [folder, name] = FolderAndName(native);
    // These names do not identify an entry within the folder, so the path is returned unresolved.
    if (name.empty() || name == "." || name == "..") {
        return native;
    }
    const std::string resolved = Resolved(folder);
    return resolved.empty() ? native : WithTrailingSeparator(resolved) + name;
}

// Each name is opened relative to the descriptor of the folder above it, so renaming a folder
// during the walk does not divert it. The caller owns the returned descriptor and must close it.
int OpenFolderRefusingLinks(const std::string& folder)
{
    const std::string native = ToNativePath(folder);
    const std::optional<Inside> inside = InsideWorkingFolder(native);
    if (!inside) {
        return ::open(native.empty() ? "." : native.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    int current = ::open(inside->resolved.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : inside->names) {
        if (current < 0) {
            return -1;
        }
        const int next = ::openat(current, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // With O_DIRECTORY and O_NOFOLLOW a link fails as "not a directory", so the entry is
            // examined to report ELOOP instead.
            const bool link = IsLinkAt(current, name);
            CloseKeepingErrno(current);
            if (link) {
                errno = ELOOP;
            }
            return -1;
        }
        ::close(current);
        current = next;
    }
    return current;
}

int OpenFileRefusingLinks(const std::string& path, int flags)
{
    const auto [folder, name] = FolderAndName(ToNativePath(path));
    if (name.empty() || name == "." || name == "..") {
        errno = EISDIR;
        return -1;
    }
    const int folderFd = OpenFolderRefusingLinks(folder);
    if (folderFd < 0) {
        return -1;
    }
    // O_CREAT is removed because openat would then need a mode argument, and a missing file must
    // fail.
    const int descriptor = ::openat(folderFd, name.c_str(), (flags & ~O_CREAT) | O_NOFOLLOW | O_CLOEXEC);
    CloseKeepingErrno(folderFd);
    return descriptor;
}

std::string LinkOnTheWay(const std::string& path)
{
    const std::string native = ToNativePath(path);
    if (const std::optional<Inside> inside = InsideWorkingFolder(native)) {
        std::string onDisk = inside->resolved;
        // Two spellings grow side by side: lstat checks the resolved one, and the caller gets the
        // one built on the named folder.
        std::string named = inside->named;
        for (size_t i = 0; i < inside->names.size(); ++i) {
            onDisk += (i == 0 ? "" : "/") + inside->names[i];
            named += (i == 0 ? "" : "/") + inside->names[i];
            struct stat info {};
            // Nothing can lie beyond an entry that is missing or cannot be examined, so the search
            // ends without a link.
            if (::lstat(onDisk.c_str(), &info) != 0) {
                return {};
            }
            if (S_ISLNK(info.st_mode)) {
                return named;
            }
        }
        return {};
    }
    // Trailing separators must go, because lstat on "link/" would follow the link.
    const std::string itself = WithoutTrailingSeparators(native);
    struct stat info {};
    return !itself.empty() && ::lstat(itself.c_str(), &info) == 0 && S_ISLNK(info.st_mode) ? itself : std::string();
}

bool InLinkedFolder(const std::string& path)
{
    const std::string link = LinkOnTheWay(path);
    // LinkOnTheWay stops at the first link, so a result equal to the path means that the link is
    // at its own name. Outside the working folder a found link is the path itself, which gives
    // false.
    return !link.empty() && link != WithoutTrailingSeparators(ToNativePath(path));
}

}  // namespace Velkor

#include "base/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "base/Text.h"
#include "base/WorkingFolderLinks.h"
#include "platform/FolderAccess.h"

namespace Velkor {

namespace {

std::string programFolder;
std::string historyFolder;

std::string NativeFromWide(std::wstring_view path)
{
    return ToNativePath(WideToUtf8(path));
}

bool IsWideSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

wchar_t LowerAscii(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c;
}

bool GlobMatch(std::wstring_view name, std::wstring_view pattern)
{
    // Iterative '*' matching with one backtrack point.
    size_t n = 0;
    size_t p = 0;
    size_t starPattern = std::wstring_view::npos;
    size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            starPattern = p++;
            starName = n;
        } else if (starPattern != std::wstring_view::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') {
        ++p;
    }
    return p == pattern.size();
}

// The names inside a folder, without "." and "..", in name order; empty when it cannot be read.
std::vector<std::string> ReadFolder(const std::string& nativeFolder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(nativeFolder.empty() ? "." : nativeFolder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (dirent* entry = readdir(dir)) {
        std::string name(entry->d_name);
        if (name != "." && name != "..") {
            names.push_back(std::move(name));
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool LimitReached(const std::vector<std::wstring>& out, uint64_t limit)
{
    return limit != 0 && out.size() >= limit;
}

// The folder part of a native path without its trailing separator: "." for a bare name, "/" for the root.
std::string NativeFolderOf(const std::string& native)
{
    const size_t slash = native.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : native.substr(0, slash);
}

// Flushes a file's data, or a folder's list of names, to disk.
bool SyncNative(const std::string& native, bool folder)
{
    const int descriptor = open(native.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (descriptor < 0) {
        return false;
    }
    // A file system that cannot sync a folder says so with EINVAL: there is nothing more to be done there.
    const bool synced = fsync(descriptor) == 0 || (folder && errno == EINVAL);
    close(descriptor);
    return synced;
}

struct PublishObserver {
    std::mutex mutex;
    PublishStepObserver observer;
};

PublishObserver& ThePublishObserver()
{
    static PublishObserver observer;
    return observer;
}

void NotifyPublishStep(PublishStep step, const std::string& path)
{
    PublishStepObserver observer;
    {
        PublishObserver& watch = ThePublishObserver();
        std::lock_guard lock(watch.mutex);
        observer = watch.observer;
    }
    if (observer) {
        observer(step, path);
    }
}

// Renames only when nothing stands at the destination (an empty file there is replaced by the caller's rename).
bool RenameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the no-replace rename: a hard link is refused as well when the name is taken.
    if (link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    unlink(from.c_str());
    return true;
}

enum class FileLock : uint8_t {
    Locked,         // this descriptor holds the lock now
    HeldByAnother,  // another open file holds it
    Unsupported,    // the file system keeps no such locks
};

// Takes the exclusive lock on the open file without waiting.
FileLock TryLockFile(int descriptor)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            return FileLock::Locked;
        }
        if (errno != EINTR) {
            return errno == EWOULDBLOCK ? FileLock::HeldByAnother : FileLock::Unsupported;
        }
    }
    return FileLock::Unsupported;
}

// The lock KeepContent publishers take on the folder of the path they publish at, for the look at what stands there
// and the rename. A folder that cannot be opened or locked is published into without it.
class FolderLock {
public:
    explicit FolderLock(const std::string& nativePath)
    {
        const int descriptor = open(NativeFolderOf(nativePath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) {
            return;
        }
        constexpr int64_t kPauseMs = 1;
        for (int64_t waitedMs = 0;; waitedMs += kPauseMs) {
            const FileLock lock = TryLockFile(descriptor);
            if (lock == FileLock::Locked) {
                descriptor_ = descriptor;
                return;
            }
            if (lock == FileLock::Unsupported) {
                break;
            }
            if (waitedMs >= kPublishLockWaitMs) {
                timedOut_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
        }
        close(descriptor);
    }
    ~FolderLock()
    {
        if (descriptor_ >= 0) {
            close(descriptor_);  // lets go of the lock
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Another publisher held the lock for the whole wait.
    bool TimedOut() const { return timedOut_; }

private:
    int descriptor_ = -1;
    bool timedOut_ = false;
};

// The name refers to the regular file open at the descriptor (not to a link, nor to another file since put there).
bool NameRefersTo(const std::string& native, int descriptor)
{
    struct stat named {};
    struct stat opened {};
    return lstat(native.c_str(), &named) == 0 && fstat(descriptor, &opened) == 0 && S_ISREG(named.st_mode) &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// count random letters and digits; empty when the system gives no random bytes.
std::string RandomLettersAndDigits(size_t count)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr unsigned kAlphabetSize = sizeof kAlphabet - 1;
    // Bytes from 248 up are dropped, so that every letter is as likely as every other.
    constexpr unsigned kUnbiasedBelow = 256 / kAlphabetSize * kAlphabetSize;
    std::string letters;
    unsigned char bytes[64];
    for (int round = 0; round < 8 && letters.size() < count; ++round) {
        const ssize_t got = getrandom(bytes, sizeof bytes, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        for (ssize_t i = 0; i < got && letters.size() < count; ++i) {
            if (bytes[i] < kUnbiasedBelow) {
                letters.push_back(kAlphabet[bytes[i] % kAlphabetSize]);
            }
        }
    }
    return letters.size() == count ? letters : std::string();
}

// How often BuildingFile::Make tries a new name.
constexpr int kBuildingNameAttempts = 8;

// The part of a name after the path + suffix that a building file has: nothing (the fixed name of earlier
// versions), or "-" and the random letters and digits.
bool IsBuildingNameTail(std::string_view tail)
{
    if (tail.empty()) {
        return true;
    }
    if (tail.size() != 1 + kBuildingNameRandomLength || tail[0] != '-') {
        return false;
    }
    return std::all_of(tail.begin() + 1, tail.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

// Removes the building file when no maker holds it locked; true when it was removed.
bool RemoveIfNoMakerHolds(const std::string& native)
{
    // Never through a link, and never waiting on an entry that is no regular file.
    const int descriptor = open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    // Opening and closing the file lets go of the fcntl locks this process holds on it; only a building file's own
    // connection takes such locks, and no other connection ever opens a building file.
    const bool removed = TryLockFile(descriptor) == FileLock::Locked && NameRefersTo(native, descriptor) &&
                         unlink(native.c_str()) == 0;
    close(descriptor);
    return removed;
}

// A native path split into its folder ("." for a bare name, "/" for the root) and its last name, trailing separators
// left out; the name is empty for the root itself or an empty path.
std::pair<std::string, std::string> FolderAndName(const std::string& native)
{
    std::string trimmed = native;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) {
        return {".", trimmed};
    }
    return {slash == 0 ? std::string("/") : trimmed.substr(0, slash), trimmed.substr(slash + 1)};
}

// The folder that holds the path, opened to make entries in it, never through a symbolic link below the working
// folder (base/WorkingFolderLinks.h); -1 with errno set.
int OpenFolderOf(const std::string& folder)
{
    return OpenFolderRefusingLinks(folder);
}

void CloseKeepingErrno(int descriptor)
{
    const int error = errno;
    close(descriptor);
    errno = error;
}

}  // namespace

bool MakeNewFolder(const std::string& path)
{
    const std::string native = ToNativePath(path);
    const auto [folder, name] = FolderAndName(native);
    if (name.empty()) {
        errno = native.empty() ? ENOENT : EEXIST;
        return false;
    }
    const int folderFd = OpenFolderOf(folder);
    if (folderFd < 0) {
        return false;
    }
    if (mkdirat(folderFd, name.c_str(), kNewFolderCreationMode) != 0) {
        CloseKeepingErrno(folderFd);
        return false;
    }
    // Given the folder's access; where something else stands at its name already, or a step fails, it keeps the
    // owner's access alone, and the folder's owner or group left out of it is told of.
    const int made = openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (made >= 0) {
        (void)GiveNewEntryAccessTellingLeftOut(folderFd, made, native);
        close(made);
    }
    close(folderFd);
    return true;
}

bool MakeMissingFolders(const std::string& path)
{
    const std::string native = ToNativePath(path);
    if (native.empty()) {
        errno = ENOENT;
        return false;
    }
    // Each folder of the path in turn, from the first one below the root (or the current folder).
    size_t next = native.find_first_not_of('/');
    while (next != std::string::npos) {
        const size_t end = native.find('/', next);
        const std::string prefix = native.substr(0, end);
        struct stat info {};
        if (stat(prefix.c_str(), &info) != 0) {
            if (errno != ENOENT || (!MakeNewFolder(prefix) && errno != EEXIST)) {
                return false;
            }
        }
        next = end == std::string::npos ? end : native.find_first_not_of('/', end);
    }
    struct stat info {};
    if (stat(native.c_str(), &info) != 0) {
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

namespace {

// MakeNewFile for a file that is to be put at the path `published` once written (a temporary or building file beside
// it): a line that tells of the folder's owner or group left out of it names that path, which the file will have.
int MakeNewFileToPublish(const std::string& path, int flags, const std::string& published)
{
    const std::string native = ToNativePath(path);
    const auto [folder, name] = FolderAndName(native);
    if (name.empty() || native.back() == '/') {
        errno = native.empty() ? ENOENT : EISDIR;
        return -1;
    }
    const int folderFd = OpenFolderOf(folder);
    if (folderFd < 0) {
        return -1;
    }
    const int descriptor =
        openat(folderFd, name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileCreationMode);
    if (descriptor < 0) {
        CloseKeepingErrno(folderFd);
        return -1;
    }
    // Where a step fails the file keeps the owner's access alone, never more than the rule gives, and the folder's
    // owner or group left out of it is told of.
    (void)GiveNewEntryAccessTellingLeftOut(folderFd, descriptor, ToNativePath(published));
    close(folderFd);
    return descriptor;
}

}  // namespace

int MakeNewFile(const std::string& path, int flags)
{
    return MakeNewFileToPublish(path, flags, path);
}

std::string ToNativePath(std::string_view path)
{
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

void SetProgramFolder(std::string_view folder)
{
    programFolder = JoinPath(folder);
}

const std::string& ProgramFolder()
{
    return programFolder;
}

void SetHistoryFolder(std::string_view folder)
{
    historyFolder = JoinPath(folder);
}

const std::string& HistoryFolder()
{
    return historyFolder;
}

bool FileExists(std::string_view path)
{
    if (Utf8ToWide(path).empty()) {
        return false;
    }
    struct stat info;
    return stat(ToNativePath(path).c_str(), &info) == 0;
}

PathKind GetPathKind(std::wstring_view path, bool* isEmpty)
{
    if (isEmpty != nullptr) {
        *isEmpty = true;
    }
    if (path.empty()) {
        return PathKind::Missing;
    }
    std::string native = NativeFromWide(path);
    struct stat info;
    if (stat(native.c_str(), &info) != 0) {
        return PathKind::Missing;
    }
    if (!S_ISDIR(info.st_mode)) {
        return PathKind::File;
    }
    if (isEmpty != nullptr) {
        *isEmpty = ReadFolder(native).empty();
    }
    return PathKind::Directory;
}

bool MatchesNamePattern(std::wstring_view name, std::wstring_view pattern)
{
    if (pattern == L"*" || pattern == L"*.*") {
        return true;
    }
    if (GlobMatch(name, pattern)) {
        return true;
    }
    // "name.*" also matches "name" without an extension.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == L".*") {
        return GlobMatch(name, pattern.substr(0, pattern.size() - 2));
    }
    return false;
}

void ListDirectoryRecursive(std::wstring_view directory, std::wstring_view pattern, std::vector<std::wstring>& out,
                            ListKind kind, bool recursive, uint64_t limit)
{
    if (kind != ListKind::Everything && kind != ListKind::Files && kind != ListKind::Directories) {
        return;
    }
    if (pattern.empty() || pattern == L"." || pattern == L"..") {
        return;
    }
    std::wstring base(directory);
    if (!base.empty() && !IsWideSeparator(base.back())) {
        base.push_back(L'/');
    }
    std::string nativeBase = NativeFromWide(base);
    std::vector<std::wstring> subfolders;
    for (const std::string& nameUtf8 : ReadFolder(nativeBase)) {
        std::wstring name = Utf8ToWide(nameUtf8);
        struct stat info;
        bool isDirectory = lstat((nativeBase + nameUtf8).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        if (isDirectory) {
            subfolders.push_back(base + name);
        }
        if (!LimitReached(out, limit) && MatchesNamePattern(name, pattern)) {
            bool wanted = kind == ListKind::Everything || (kind == ListKind::Files) != isDirectory;
            if (wanted) {
                out.push_back(base + name);
            }
        }
    }
    if (!recursive) {
        return;
    }
    for (const std::wstring& subfolder : subfolders) {
        if (LimitReached(out, limit)) {
            return;
        }
        ListDirectoryRecursive(subfolder, pattern, out, kind, recursive, limit);
    }
}

void ListDirectoryLimited(std::string_view pattern, std::vector<std::string>& out)
{
    std::vector<std::wstring> paths;
    ListDirectoryRecursive(Utf8ToWide(HistoryFolder()), Utf8ToWide(pattern), paths, ListKind::Files, false,
                           kHistoryListLimit);
    for (const std::wstring& path : paths) {
        out.push_back(WideToUtf8(path));
    }
}

void DeleteDirectoryContents(std::wstring_view directory)
{
    std::string native = NativeFromWide(directory);
    while (native.size() > 1 && native.back() == '/') {
        native.pop_back();
    }
    if (!LinkOnTheWay(native).empty()) {
        return;  // the folder itself, or one on its way, is a link
    }
    std::vector<std::wstring> files;
    ListDirectoryRecursive(directory, L"*.*", files, ListKind::Files, false, kDeleteLevelLimit);
    for (const std::wstring& file : files) {
        unlink(NativeFromWide(file).c_str());
    }
}

void DeletePath(std::wstring_view path)
{
    if (path.empty()) {
        return;
    }
    std::string native = NativeFromWide(path);
    // A trailing separator would make lstat resolve a symbolic link to its target folder.
    while (native.size() > 1 && native.back() == '/') {
        native.pop_back();
    }
    struct stat info;
    if (lstat(native.c_str(), &info) != 0 || InLinkedFolder(native)) {
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        // Files and symbolic links (to folders too) go themselves; a link's target is never touched.
        unlink(native.c_str());
        return;
    }
    std::vector<std::wstring> entries;
    ListDirectoryRecursive(Utf8ToWide(native), L"*.*", entries, ListKind::Everything, false, kDeleteLevelLimit);
    for (const std::wstring& entry : entries) {
        DeletePath(entry);
    }
    rmdir(native.c_str());
}

bool FindFileInDirectory(std::string_view name, std::string& folder)
{
    std::string prefix = JoinPath(ProgramFolder());
    for (int up = 0; up <= 4; ++up) {
        if (FileExists(prefix + std::string(name))) {
            folder = prefix;
            return true;
        }
        prefix += "../";
    }
    return false;
}

std::wstring GetModuleDirectory(std::wstring_view module)
{
    if (!module.empty()) {
        return {};
    }
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) {
        return {};
    }
    return DirectoryOfPath(Utf8ToWide(std::string_view(buffer, static_cast<size_t>(length))));
}

std::wstring DirectoryOfPath(std::wstring_view path)
{
    if (path.empty()) {
        return {};
    }
    size_t prefix = 0;
    if (path.size() >= 2 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
        path[1] == L':') {
        prefix = 2;
    }
    if (prefix < path.size() && IsWideSeparator(path[prefix])) {
        ++prefix;
    }
    size_t last = std::wstring_view::npos;
    for (size_t i = prefix; i < path.size(); ++i) {
        if (IsWideSeparator(path[i])) {
            last = i;
        }
    }
    std::wstring folder(path.substr(0, last == std::wstring_view::npos ? prefix : last));
    if (!folder.empty() && !IsWideSeparator(folder.back())) {
        folder.push_back(L'/');
    }
    return folder;
}

std::wstring ConcatWide(std::wstring_view a, std::wstring_view b)
{
    std::wstring out(a);
    out.append(b);
    return out;
}

bool PublishFile(const std::string& temporary, const std::string& path, PublishMode mode,
                 const std::function<void()>& beforeRename)
{
    const std::string from = ToNativePath(temporary);
    const std::string to = ToNativePath(path);
    if (from.empty() || to.empty() || from == to) {
        return false;
    }
    if (!SyncNative(from, false)) {
        return false;
    }
    NotifyPublishStep(PublishStep::FileSynced, temporary);
    bool renamed = false;
    if (mode == PublishMode::Replace) {
        if (beforeRename) {
            beforeRename();
        }
        renamed = rename(from.c_str(), to.c_str()) == 0;
    } else {
        // Two publishers that both found an empty file would otherwise both replace it, the second one the first
        // one's file.
        const FolderLock lock(to);
        if (lock.TimedOut()) {
            return false;
        }
        struct stat info {};
        const bool standing = lstat(to.c_str(), &info) == 0;
        // Only an empty regular file may go; a link, a folder or a file with content stays.
        const bool mayTake = standing ? S_ISREG(info.st_mode) && info.st_size == 0 : errno == ENOENT;
        if (mayTake && beforeRename) {
            beforeRename();
        }
        if (mayTake) {
            renamed = standing ? rename(from.c_str(), to.c_str()) == 0 : RenameWithoutReplacing(from, to);
        }
    }
    if (!renamed) {
        return false;
    }
    NotifyPublishStep(PublishStep::Renamed, path);
    const std::string folder = NativeFolderOf(to);
    if (!SyncNative(folder, true)) {
        return false;
    }
    NotifyPublishStep(PublishStep::FolderSynced, folder);
    return true;
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes)
{
    if (path.empty()) {
        return false;
    }
    const std::string temporary = ToNativePath(path) + ".tmp";
    // Nothing is removed or written in a folder reached through a link below the working folder.
    if (InLinkedFolder(temporary)) {
        errno = ELOOP;
        return false;
    }
    // What stands at the temporary's name is a leftover of a writer that died: it goes (a link itself, never what it
    // leads to), and the temporary is made anew, never written through a link.
    if (unlink(temporary.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    const int descriptor = MakeNewFileToPublish(temporary, O_WRONLY, path);
    if (descriptor < 0) {
        return false;
    }
    bool written = true;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            written = false;
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    written = close(descriptor) == 0 && written;
    if (!written || !PublishFile(temporary, path, PublishMode::Replace)) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool SyncFolderOf(const std::string& path)
{
    return !path.empty() && SyncNative(NativeFolderOf(ToNativePath(path)), true);
}

int64_t RegularFileSize(const std::string& path)
{
    struct stat info {};
    if (path.empty() || stat(ToNativePath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    return static_cast<int64_t>(info.st_size);
}

bool PathHoldsNothing(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    struct stat info {};
    if (lstat(ToNativePath(path).c_str(), &info) != 0) {
        return errno == ENOENT;
    }
    return S_ISREG(info.st_mode) && info.st_size == 0;
}

namespace {

// The native path without its trailing separators.
std::string NativeWithoutSeparators(const std::string& path)
{
    std::string native = ToNativePath(path);
    while (native.size() > 1 && native.back() == '/') {
        native.pop_back();
    }
    return native;
}

// The names a path is set aside under, the first free one taken: the path + "." + label + "-" + the local calendar
// time as yyyymmddhhmmss, then "-2" ... "-100" appended to it.
std::string AsideName(const std::string& native, std::string_view label, int64_t calendarSeconds, int attempt)
{
    const auto seconds = static_cast<time_t>(calendarSeconds);
    std::tm local{};
    char stamp[32] = "00000000000000";
    if (localtime_r(&seconds, &local) != nullptr) {
        std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    }
    const std::string base = native + "." + std::string(label) + "-" + stamp;
    return attempt == 1 ? base : base + "-" + std::to_string(attempt);
}

constexpr int kAsideNameAttempts = 100;

}  // namespace

std::string SetPathAside(const std::string& path, std::string_view label, int64_t calendarSeconds)
{
    const std::string native = NativeWithoutSeparators(path);
    struct stat info {};
    if (native.empty() || lstat(native.c_str(), &info) != 0) {
        return {};
    }
    for (int attempt = 1; attempt <= kAsideNameAttempts; ++attempt) {
        const std::string aside = AsideName(native, label, calendarSeconds, attempt);
        // The name must be free: what stands aside already is never overwritten.
        if (renameat2(AT_FDCWD, native.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            SyncNative(NativeFolderOf(native), true);
            return aside;
        }
        if (errno == EEXIST) {
            continue;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return {};
        }
        // A file system without the no-replace rename: the name is checked first.
        if (lstat(aside.c_str(), &info) == 0) {
            continue;
        }
        if (rename(native.c_str(), aside.c_str()) == 0) {
            SyncNative(NativeFolderOf(native), true);
            return aside;
        }
        return {};
    }
    return {};
}

std::string SetFileAside(const std::string& path, std::string_view label, int64_t calendarSeconds)
{
    const std::string native = NativeWithoutSeparators(path);
    struct stat info {};
    if (native.empty() || lstat(native.c_str(), &info) != 0) {
        return {};
    }
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return {};
    }
    for (int attempt = 1; attempt <= kAsideNameAttempts; ++attempt) {
        const std::string aside = AsideName(native, label, calendarSeconds, attempt);
        // A second name for what stands at the path: a folder never gets one, and a link is named itself.
        if (linkat(AT_FDCWD, native.c_str(), AT_FDCWD, aside.c_str(), 0) == 0) {
            // Then its first name goes, which never removes a folder made there meanwhile.
            if (unlink(native.c_str()) == 0) {
                SyncNative(NativeFolderOf(native), true);
                return aside;
            }
            // Another process moved it aside first (it has its own name there) or has made the folder since: this
            // name goes again, and nothing was moved.
            const int error = errno;
            (void)unlink(aside.c_str());
            errno = error == EISDIR || error == EPERM ? EISDIR : error;
            return {};
        }
        if (errno == EEXIST) {
            continue;
        }
        if (lstat(native.c_str(), &info) != 0) {
            return {};
        }
        if (S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            return {};
        }
        break;
    }
    // No second name can be had (a file system without them, or a file of another user's that the system does not
    // let this one link): moved by its name, and where that turns out to have moved a folder made at the path
    // meanwhile, that folder is put back.
    const std::string aside = SetPathAside(path, label, calendarSeconds);
    if (aside.empty() || lstat(aside.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return aside;
    }
    (void)renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, native.c_str(), RENAME_NOREPLACE);
    errno = EISDIR;
    return {};
}

void SetNewEntryAccessReport(NewEntryAccessReport report)
{
    SetLeftOutReport(std::move(report));
}

void SetPublishStepObserver(PublishStepObserver observer)
{
    PublishObserver& watch = ThePublishObserver();
    std::lock_guard lock(watch.mutex);
    watch.observer = std::move(observer);
}

BuildingFile::~BuildingFile()
{
    Finish();
}

bool BuildingFile::Make(const std::string& path, std::string_view suffix)
{
    Finish();
    if (path.empty()) {
        return false;
    }
    const std::string prefix = ToNativePath(path) + std::string(suffix) + "-";
    for (int attempt = 0; attempt < kBuildingNameAttempts; ++attempt) {
        const std::string letters = RandomLettersAndDigits(kBuildingNameRandomLength);
        if (letters.empty()) {
            return false;
        }
        const std::string candidate = prefix + letters;
        const int descriptor = MakeNewFileToPublish(candidate, O_RDWR, path);
        if (descriptor < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        // Between its making and its locking, another maker cleaning up may take the file for a dead maker's and
        // remove it (it holds the lock then, or the name is gone): then another name is made.
        const FileLock lock = TryLockFile(descriptor);
        if (lock != FileLock::HeldByAnother && NameRefersTo(candidate, descriptor)) {
            path_ = candidate;
            descriptor_ = descriptor;
            return true;
        }
        close(descriptor);
    }
    return false;
}

bool BuildingFile::StillHere() const
{
    return descriptor_ >= 0 && NameRefersTo(path_, descriptor_);
}

void BuildingFile::Finish()
{
    if (descriptor_ >= 0) {
        if (NameRefersTo(path_, descriptor_)) {
            unlink(path_.c_str());
        }
        close(descriptor_);
    }
    descriptor_ = -1;
    path_.clear();
}

void RemoveDeadBuildingFiles(const std::string& path, std::string_view suffix,
                             const std::vector<std::string_view>& companionSuffixes)
{
    const std::string native = ToNativePath(path);
    const size_t slash = native.rfind('/');
    const std::string stem = (slash == std::string::npos ? native : native.substr(slash + 1)) + std::string(suffix);
    if (stem.size() == suffix.size()) {
        return;  // the path names no file
    }
    const std::string folder = slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
    // Nothing is removed in a folder reached through a symbolic link below the working folder: the files there are
    // not the program's.
    const int folderFd = OpenFolderRefusingLinks(folder.empty() ? std::string(".") : folder);
    if (folderFd < 0) {
        return;
    }
    close(folderFd);
    std::vector<std::string> buildingNames;
    std::vector<std::pair<std::string, std::string>> companions;  // a companion and its building file
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return;
    }
    uint64_t looked = 0;
    while (looked < kDeleteLevelLimit) {
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            break;
        }
        ++looked;
        const std::string_view name(entry->d_name);
        if (name.substr(0, stem.size()) != stem) {
            continue;
        }
        const std::string_view tail = name.substr(stem.size());
        if (IsBuildingNameTail(tail)) {
            buildingNames.emplace_back(folder + std::string(name));
            continue;
        }
        for (const std::string_view companion : companionSuffixes) {
            if (!companion.empty() && tail.size() >= companion.size() &&
                tail.substr(tail.size() - companion.size()) == companion &&
                IsBuildingNameTail(tail.substr(0, tail.size() - companion.size()))) {
                companions.emplace_back(folder + std::string(name),
                                        folder + std::string(name.substr(0, name.size() - companion.size())));
                break;
            }
        }
    }
    closedir(dir);
    for (const std::string& building : buildingNames) {
        if (RemoveIfNoMakerHolds(building)) {
            for (const std::string_view companion : companionSuffixes) {
                unlink((building + std::string(companion)).c_str());
            }
        }
    }
    // A companion whose building file is gone goes too (an earlier version's maker that died, or one that removed
    // its file and died before its companion).
    for (const auto& [companion, building] : companions) {
        struct stat info {};
        if (lstat(building.c_str(), &info) != 0 && errno == ENOENT) {
            unlink(companion.c_str());
        }
    }
}

}  // namespace Velkor

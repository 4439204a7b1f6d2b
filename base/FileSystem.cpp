#include "base/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "base/Text.h"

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
    PublishObserver& watch = ThePublishObserver();
    std::lock_guard lock(watch.mutex);
    if (watch.observer) {
        watch.observer(step, path);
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

}  // namespace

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
    if (lstat(native.c_str(), &info) != 0) {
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

bool PublishFile(const std::string& temporary, const std::string& path, PublishMode mode)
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
        renamed = rename(from.c_str(), to.c_str()) == 0;
    } else {
        struct stat info {};
        if (lstat(to.c_str(), &info) == 0) {
            // Only an empty regular file may go; a link, a folder or a file with content stays.
            renamed = S_ISREG(info.st_mode) && info.st_size == 0 && rename(from.c_str(), to.c_str()) == 0;
        } else if (errno == ENOENT) {
            renamed = RenameWithoutReplacing(from, to);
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
    const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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

std::string SetPathAside(const std::string& path, std::string_view label, int64_t calendarSeconds)
{
    std::string native = ToNativePath(path);
    while (native.size() > 1 && native.back() == '/') {
        native.pop_back();
    }
    struct stat info {};
    if (native.empty() || lstat(native.c_str(), &info) != 0) {
        return {};
    }
    const auto seconds = static_cast<time_t>(calendarSeconds);
    std::tm local{};
    char stamp[32] = "00000000000000";
    if (localtime_r(&seconds, &local) != nullptr) {
        std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    }
    const std::string base = native + "." + std::string(label) + "-" + stamp;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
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

void SetPublishStepObserver(PublishStepObserver observer)
{
    PublishObserver& watch = ThePublishObserver();
    std::lock_guard lock(watch.mutex);
    watch.observer = std::move(observer);
}

}  // namespace Velkor

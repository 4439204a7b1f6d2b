#include "base/FolderAccessVfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <optional>
#include <string>

#include <sqlite3.h>

#include "base/SqliteFileForwarding.h"
#include "platform/FolderAccess.h"

namespace Velkor {

namespace {

constexpr const char* kName = "velkor-folder-access";

// The files SQLite keeps beside a database under a name of their own: opened through xOpen with one of these flags.
constexpr int kBesideDatabase = SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL;
// The name of a write-ahead log's shared-memory index: its database's name and this.
constexpr const char* kIndexSuffix = "-shm";

sqlite3_vfs& Layer();

// SQLite's default layer now (a test may put its own in the place of the system's), never this one.
sqlite3_vfs* Below()
{
    sqlite3_vfs* below = sqlite3_vfs_find(nullptr);
    return below == &Layer() ? sqlite3_vfs_find("unix") : below;
}

// The folder of the absolute path, opened to make and give entries in it, and the entry's name in it; -1 where it
// cannot be opened or the path names no entry in a folder.
int OpenFolderOf(const std::string& path, std::string& name)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) {
        return -1;
    }
    name = path.substr(slash + 1);
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// What a file the layer made looked like once given its access.
struct Made {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
};

// Makes the file at the path where nothing stands there (never through a link), with the creation mode and then the
// access of its folder; nothing where something stands there or it cannot be made (SQLite's own open then says why).
std::optional<Made> MakeBeside(const std::string& path)
{
    std::string name;
    const int folderFd = OpenFolderOf(path, name);
    if (folderFd < 0) {
        return std::nullopt;
    }
    const int fd =
        ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileCreationMode);
    std::optional<Made> made;
    if (fd >= 0) {
        // Where a step fails it keeps the creation mode: never more than the rule gives.
        (void)GiveNewEntryAccess(folderFd, fd);
        struct stat info {};
        if (::fstat(fd, &info) == 0) {
            made = Made{info.st_dev, info.st_ino, info.st_mode};
        }
        ::close(fd);
    }
    ::close(folderFd);
    return made;
}

// Gives the file at the path the access of its folder where it is a plain file of this user's (a link is never
// followed) and is not as the layer made it (made: what it made there, if it did): SQLite changed its mode, or it stood
// there before.
void GiveAccessBeside(const std::string& path, const std::optional<Made>& made)
{
    std::string name;
    const int folderFd = OpenFolderOf(path, name);
    if (folderFd < 0) {
        return;
    }
    const int fd = ::openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        !(made && made->device == info.st_dev && made->inode == info.st_ino && made->mode == info.st_mode)) {
        (void)GiveNewEntryAccess(folderFd, fd);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    ::close(folderFd);
}

// Removes the empty file the layer made at the path where SQLite did not open it after all.
void RemoveMade(const std::string& path, const Made& made)
{
    std::string name;
    const int folderFd = OpenFolderOf(path, name);
    if (folderFd < 0) {
        return;
    }
    struct stat info {};
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == made.device &&
        info.st_ino == made.inode && info.st_size == 0) {
        (void)::unlinkat(folderFd, name.c_str(), 0);
    }
    ::close(folderFd);
}

// A file open through the layer: SQLite's own file of the layer below, and the methods that forward to it (those the
// file below has, so that SQLite sees what it can do: a write-ahead log only where it has shared memory).
struct File {
    sqlite3_file base;  // pMethods: &methods, or null where nothing is open
    sqlite3_file* below = nullptr;
    sqlite3_io_methods methods{};
    // A main database's name (SQLite keeps it until the file is closed), for its shared-memory index; else null.
    const char* database = nullptr;
    // The index was made and given its access.
    bool indexGiven = false;
};

File& Of(sqlite3_file* file)
{
    return *reinterpret_cast<File*>(file);
}

sqlite3_file* BelowOf(sqlite3_file* file)
{
    return Of(file).below;
}

using Forward = ForwardedFileMethods<&BelowOf>;

int Close(sqlite3_file* file)
{
    File& opened = Of(file);
    const int result = opened.below->pMethods->xClose(opened.below);
    sqlite3_free(opened.below);
    opened.below = nullptr;
    opened.base.pMethods = nullptr;
    return result;
}
// The index is made by the layer below as a connection first maps it: made here first, and given its access after.
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** mapped)
{
    File& opened = Of(file);
    const bool first = !opened.indexGiven && opened.database != nullptr;
    std::optional<Made> made;
    const std::string index = first ? std::string(opened.database) + kIndexSuffix : std::string();
    if (first) {
        made = MakeBeside(index);
    }
    const int result = opened.below->pMethods->xShmMap(opened.below, region, size, extend, mapped);
    if (first && result == SQLITE_OK) {
        GiveAccessBeside(index, made);
        opened.indexGiven = true;
    }
    return result;
}

// The forwarders of the methods the file below has, of its version.
sqlite3_io_methods MethodsLike(const sqlite3_io_methods& below)
{
    sqlite3_io_methods methods{};
    methods.iVersion = below.iVersion;
    methods.xClose = Close;
    methods.xRead = Forward::Read;
    methods.xWrite = Forward::Write;
    methods.xTruncate = Forward::Truncate;
    methods.xSync = Forward::Sync;
    methods.xFileSize = Forward::FileSize;
    methods.xLock = Forward::Lock;
    methods.xUnlock = Forward::Unlock;
    methods.xCheckReservedLock = Forward::CheckReservedLock;
    methods.xFileControl = Forward::FileControl;
    methods.xSectorSize = Forward::SectorSize;
    methods.xDeviceCharacteristics = Forward::DeviceCharacteristics;
    if (below.iVersion >= 2) {
        methods.xShmMap = below.xShmMap != nullptr ? ShmMap : nullptr;
        methods.xShmLock = below.xShmLock != nullptr ? Forward::ShmLock : nullptr;
        methods.xShmBarrier = below.xShmBarrier != nullptr ? Forward::ShmBarrier : nullptr;
        methods.xShmUnmap = below.xShmUnmap != nullptr ? Forward::ShmUnmap : nullptr;
    }
    if (below.iVersion >= 3) {
        methods.xFetch = below.xFetch != nullptr ? Forward::Fetch : nullptr;
        methods.xUnfetch = below.xUnfetch != nullptr ? Forward::Unfetch : nullptr;
    }
    return methods;
}

int Open(sqlite3_vfs* /*layer*/, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    // SQLite hands over raw memory of the layer's file size.
    File& opened = *new (file) File{};
    sqlite3_vfs* below = Below();
    if (below == nullptr) {
        return SQLITE_CANTOPEN;
    }
    opened.below = static_cast<sqlite3_file*>(sqlite3_malloc(below->szOsFile));
    if (opened.below == nullptr) {
        return SQLITE_NOMEM;
    }
    std::memset(opened.below, 0, static_cast<size_t>(below->szOsFile));

    const bool beside = name != nullptr && (flags & kBesideDatabase) != 0;
    // A super-journal is opened to be made anew (exclusive) under a name SQLite found free: SQLite makes it itself.
    std::optional<Made> made;
    if (beside && (flags & SQLITE_OPEN_CREATE) != 0 && (flags & SQLITE_OPEN_EXCLUSIVE) == 0) {
        made = MakeBeside(name);
    }
    int opens = 0;
    const int result = below->xOpen(below, name, opened.below, flags, &opens);
    if (outFlags != nullptr) {
        *outFlags = opens;
    }
    if (result != SQLITE_OK && made) {
        RemoveMade(name, *made);
    }
    if (opened.below->pMethods == nullptr) {
        sqlite3_free(opened.below);
        opened.below = nullptr;
        return result;
    }
    opened.methods = MethodsLike(*opened.below->pMethods);
    opened.base.pMethods = &opened.methods;
    if (result == SQLITE_OK) {
        if (name != nullptr && (flags & SQLITE_OPEN_MAIN_DB) != 0) {
            opened.database = name;
        }
        if (beside && (opens & SQLITE_OPEN_READWRITE) != 0) {
            GiveAccessBeside(name, made);
        }
    }
    return result;
}

int Delete(sqlite3_vfs*, const char* name, int syncFolder)
{
    return Below()->xDelete(Below(), name, syncFolder);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return Below()->xAccess(Below(), name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return Below()->xFullPathname(Below(), name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name)
{
    return Below()->xDlOpen(Below(), name);
}
void DlError(sqlite3_vfs*, int size, char* out)
{
    Below()->xDlError(Below(), size, out);
}
void (*DlSym(sqlite3_vfs*, void* library, const char* symbol))()
{
    return Below()->xDlSym(Below(), library, symbol);
}
void DlClose(sqlite3_vfs*, void* library)
{
    Below()->xDlClose(Below(), library);
}
int Randomness(sqlite3_vfs*, int size, char* out)
{
    return Below()->xRandomness(Below(), size, out);
}
int Sleep(sqlite3_vfs*, int microseconds)
{
    return Below()->xSleep(Below(), microseconds);
}
int CurrentTime(sqlite3_vfs*, double* now)
{
    return Below()->xCurrentTime(Below(), now);
}
int GetLastError(sqlite3_vfs*, int size, char* out)
{
    return Below()->xGetLastError(Below(), size, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    sqlite3_vfs* below = Below();
    if (below->iVersion >= 2 && below->xCurrentTimeInt64 != nullptr) {
        return below->xCurrentTimeInt64(below, now);
    }
    // Julian day in milliseconds, from the day as a fraction.
    double day = 0;
    const int result = below->xCurrentTime(below, &day);
    *now = static_cast<sqlite3_int64>(day * 86400000.0);
    return result;
}

sqlite3_vfs& Layer()
{
    static sqlite3_vfs layer{};
    return layer;
}

// Registers the layer once; false where SQLite has no default layer.
bool Register()
{
    sqlite3_vfs* below = sqlite3_vfs_find(nullptr);
    if (below == nullptr) {
        return false;
    }
    sqlite3_vfs& layer = Layer();
    layer.iVersion = 2;
    layer.szOsFile = static_cast<int>(sizeof(File));
    layer.mxPathname = below->mxPathname;
    layer.zName = kName;
    layer.xOpen = Open;
    layer.xDelete = Delete;
    layer.xAccess = Access;
    layer.xFullPathname = FullPathname;
    layer.xDlOpen = DlOpen;
    layer.xDlError = DlError;
    layer.xDlSym = DlSym;
    layer.xDlClose = DlClose;
    layer.xRandomness = Randomness;
    layer.xSleep = Sleep;
    layer.xCurrentTime = CurrentTime;
    layer.xGetLastError = GetLastError;
    layer.xCurrentTimeInt64 = CurrentTimeInt64;
    return sqlite3_vfs_register(&layer, 0) == SQLITE_OK;
}

}  // namespace

const char* FolderAccessVfsName()
{
    static const bool registered = Register();
    return registered ? kName : nullptr;
}

}  // namespace Velkor

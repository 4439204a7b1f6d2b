/*
 * Registers an SQLite file system that stands before the default one and asks a hook ahead of each
 * write, truncation, sync and deletion. An opened file is a small wrapper followed in memory by
 * the default file system's own file object, to which the calls are forwarded. The wrapped file
 * system, the hook and the registration are shared by the whole process, so one hook is in force
 * at a time, and the guard classes are not meant to overlap. Once the hook is removed, connections
 * still open keep working through the wrapper and their changes pass.
 */
#include "tests/support/FaultingFileSystem.h"

#include <atomic>

#include <sqlite3.h>

#include "base/SqliteFileForwarding.h"

namespace Velkor::TestSupport {

namespace {

// Kept after removal too, since connections opened through the wrapper still forward to it.
sqlite3_vfs* real = nullptr;
FileChangeHook changeHook = nullptr;

int Change(FileChange change)
{
    return changeHook != nullptr ? changeHook(change) : SQLITE_OK;
}

// SQLite sees only the base, so it must stay the first member: the casts between the two pointer
// types depend on that.
struct File {
    sqlite3_file base;  // pMethods: the methods below
    sqlite3_file* inner;
};

sqlite3_file* Inner(sqlite3_file* file)
{
    return reinterpret_cast<File*>(file)->inner;
}

using Forward = ForwardedFileMethods<&Inner>;

int Close(sqlite3_file* file)
{
    return Inner(file)->pMethods->xClose(Inner(file));
}
int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    const int result = Change(FileChange::Write);
    return result != SQLITE_OK ? result : Forward::Write(file, data, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size)
{
    const int result = Change(FileChange::Truncate);
    return result != SQLITE_OK ? result : Forward::Truncate(file, size);
}
int Sync(sqlite3_file* file, int flags)
{
    const int result = Change(FileChange::Sync);
    return result != SQLITE_OK ? result : Forward::Sync(file, flags);
}

// Version 1: no shared memory (so no write-ahead log) and no memory-mapped pages.
sqlite3_io_methods MakeMethods()
{
    sqlite3_io_methods methods{};
    methods.iVersion = 1;
    methods.xClose = Close;
    methods.xRead = Forward::Read;
    methods.xWrite = Write;
    methods.xTruncate = Truncate;
    methods.xSync = Sync;
    methods.xFileSize = Forward::FileSize;
    methods.xLock = Forward::Lock;
    methods.xUnlock = Forward::Unlock;
    methods.xCheckReservedLock = Forward::CheckReservedLock;
    methods.xFileControl = Forward::FileControl;
    methods.xSectorSize = Forward::SectorSize;
    methods.xDeviceCharacteristics = Forward::DeviceCharacteristics;
    return methods;
}
const sqlite3_io_methods kMethods = MakeMethods();

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* wrapped = reinterpret_cast<File*>(file);
    // The default file system's file object starts right behind the wrapper, in the same block
    // that SQLite allocates from szOsFile.
    wrapped->inner = reinterpret_cast<sqlite3_file*>(wrapped + 1);
    const int result = real->xOpen(real, name, wrapped->inner, flags, outFlags);
    // SQLite closes a file whose methods are set even when opening it failed, so the wrapper sets
    // its own exactly when the inner file has some to forward to.
    wrapped->base.pMethods = wrapped->inner->pMethods != nullptr ? &kMethods : nullptr;
    return result;
}
// Deletion goes by name and not through an open file, so it is caught here and not in kMethods. In
// SQLite's default journal mode, deleting the journal is what commits a transaction.
int Delete(sqlite3_vfs*, const char* name, int syncFolder)
{
    const int result = Change(FileChange::Delete);
    return result != SQLITE_OK ? result : real->xDelete(real, name, syncFolder);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return real->xAccess(real, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return real->xFullPathname(real, name, size, out);
}
int Randomness(sqlite3_vfs*, int size, char* out)
{
    return real->xRandomness(real, size, out);
}
int Sleep(sqlite3_vfs*, int microseconds)
{
    return real->xSleep(real, microseconds);
}
int CurrentTime(sqlite3_vfs*, double* now)
{
    return real->xCurrentTime(real, now);
}
int GetLastError(sqlite3_vfs*, int size, char* out)
{
    return real->xGetLastError(real, size, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return real->xCurrentTimeInt64(real, now);
}

// Static because SQLite keeps the pointer it is given at registration and makes no copy.
sqlite3_vfs faulting{};

int FullDiskWrites(FileChange change)
{
    return change == FileChange::Write ? SQLITE_FULL : SQLITE_OK;
}

// One flag for the process, because a hook is a plain function pointer and cannot carry an object.
std::atomic<bool> fillableDiskFull{false};

int FillableDiskWrites(FileChange change)
{
    return change == FileChange::Write && fillableDiskFull.load() ? SQLITE_FULL : SQLITE_OK;
}

}  // namespace

bool InstallFaultingFileSystem(FileChangeHook hook)
{
    // Looked up the first time only: while the wrapper is the default, a new look-up would find
    // the wrapper, which would then forward to itself without end.
    if (real == nullptr) {
        real = sqlite3_vfs_find(nullptr);
    }
    // Version 2 brought xCurrentTimeInt64, which the wrapper forwards.
    if (real == nullptr || real->iVersion < 2) {
        return false;
    }
    changeHook = hook;
    faulting.iVersion = 2;
    // Room for the wrapper and the inner file object together; Open relies on this sum.
    faulting.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    faulting.mxPathname = real->mxPathname;
    faulting.zName = "faulting";
    faulting.xOpen = Open;
    faulting.xDelete = Delete;
    faulting.xAccess = Access;
    faulting.xFullPathname = FullPathname;
    faulting.xRandomness = Randomness;
    faulting.xSleep = Sleep;
    faulting.xCurrentTime = CurrentTime;
    faulting.xGetLastError = GetLastError;
    faulting.xCurrentTimeInt64 = CurrentTimeInt64;
    return sqlite3_vfs_register(&faulting, 1) == SQLITE_OK;
}

void RemoveFaultingFileSystem()
{
    // The wrapper goes first, then registering the real one again with 1 makes it the default
    // whatever SQLite chose in between.
    sqlite3_vfs_unregister(&faulting);
    if (real != nullptr) {
        sqlite3_vfs_register(real, 1);
    }
    changeHook = nullptr;
}

FullDisk::FullDisk() : installed_(InstallFaultingFileSystem(&FullDiskWrites)) {}

FullDisk::~FullDisk()
{
    if (installed_) {
        RemoveFaultingFileSystem();
    }
}

FillableDisk::FillableDisk() : installed_(InstallFaultingFileSystem(&FillableDiskWrites)) {}

FillableDisk::~FillableDisk()
{
    if (installed_) {
        RemoveFaultingFileSystem();
    }
    // Emptied for the next object, which would otherwise start with a full disk.
    fillableDiskFull.store(false);
}

void FillableDisk::SetFull(bool full)
{
    fillableDiskFull.store(full);
}

}  // namespace Velkor::TestSupport

/*
 * SQLite's file calls are routed through a second file system that forwards to the former default
 * one, asking a hook before the calls that change files. Installation saves the former default and
 * the hook in two globals, which the wrappers then read without a lock, so installing and removing
 * must not overlap other SQLite use. An open file is a pair: SQLite sees the outer object, whose
 * methods find the real file behind it and forward to that.
 */
#include "tests/support/SqliteFileHook.h"

#include <utility>

#include <sqlite3.h>

namespace Velkor::TestSupport {

namespace {

sqlite3_vfs* g_real = nullptr;
SqliteFileHook g_hook;

// With an empty hook each step answers SQLITE_OK, so the operations go through as if unhooked.
int RunHook(SqliteFileStep step)
{
    return g_hook ? g_hook(step) : SQLITE_OK;
}

// SQLite holds a pointer to base and the wrappers cast it back to File, so base must stay the
// first member.
struct File {
    sqlite3_file base;  // pMethods: the methods below
    sqlite3_file* inner;
};

sqlite3_file* Inner(sqlite3_file* file)
{
    return reinterpret_cast<File*>(file)->inner;
}

int Close(sqlite3_file* file)
{
    return Inner(file)->pMethods->xClose(Inner(file));
}
int Read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset)
{
    return Inner(file)->pMethods->xRead(Inner(file), data, amount, offset);
}
// A refused write returns before the inner file is touched: none of its bytes are stored, not even
// a part.
int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    const int said = RunHook(SqliteFileStep::Write);
    return said != SQLITE_OK ? said : Inner(file)->pMethods->xWrite(Inner(file), data, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size)
{
    const int said = RunHook(SqliteFileStep::Truncate);
    return said != SQLITE_OK ? said : Inner(file)->pMethods->xTruncate(Inner(file), size);
}
int Sync(sqlite3_file* file, int flags)
{
    const int said = RunHook(SqliteFileStep::Sync);
    return said != SQLITE_OK ? said : Inner(file)->pMethods->xSync(Inner(file), flags);
}
int FileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return Inner(file)->pMethods->xFileSize(Inner(file), size);
}
int Lock(sqlite3_file* file, int level)
{
    return Inner(file)->pMethods->xLock(Inner(file), level);
}
int Unlock(sqlite3_file* file, int level)
{
    return Inner(file)->pMethods->xUnlock(Inner(file), level);
}
int CheckReservedLock(sqlite3_file* file, int* out)
{
    return Inner(file)->pMethods->xCheckReservedLock(Inner(file), out);
}
int FileControl(sqlite3_file* file, int op, void* argument)
{
    return Inner(file)->pMethods->xFileControl(Inner(file), op, argument);
}
int SectorSize(sqlite3_file* file)
{
    return Inner(file)->pMethods->xSectorSize(Inner(file));
}
int DeviceCharacteristics(sqlite3_file* file)
{
    return Inner(file)->pMethods->xDeviceCharacteristics(Inner(file));
}

// Version 1: no shared memory (so no write-ahead log) and no memory-mapped pages.
sqlite3_io_methods MakeMethods()
{
    sqlite3_io_methods methods{};
    methods.iVersion = 1;
    methods.xClose = Close;
    methods.xRead = Read;
    methods.xWrite = Write;
    methods.xTruncate = Truncate;
    methods.xSync = Sync;
    methods.xFileSize = FileSize;
    methods.xLock = Lock;
    methods.xUnlock = Unlock;
    methods.xCheckReservedLock = CheckReservedLock;
    methods.xFileControl = FileControl;
    methods.xSectorSize = SectorSize;
    methods.xDeviceCharacteristics = DeviceCharacteristics;
    return methods;
}
const sqlite3_io_methods kMethods = MakeMethods();

// SQLite allocates szOsFile bytes for each file, so the real file's object needs no allocation of
// its own: it starts right after File in the same block.
int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* wrapped = reinterpret_cast<File*>(file);
    wrapped->inner = reinterpret_cast<sqlite3_file*>(wrapped + 1);
    const int result = g_real->xOpen(g_real, name, wrapped->inner, flags, outFlags);
    // SQLite calls xClose whenever pMethods is set, even after a failed open. Copying whether the
    // inner pointer is null gets the inner file closed exactly when it asks for that.
    wrapped->base.pMethods = wrapped->inner->pMethods != nullptr ? &kMethods : nullptr;
    return result;
}
int Delete(sqlite3_vfs*, const char* name, int syncFolder)
{
    const int said = RunHook(SqliteFileStep::Delete);
    return said != SQLITE_OK ? said : g_real->xDelete(g_real, name, syncFolder);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_real->xAccess(g_real, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_real->xFullPathname(g_real, name, size, out);
}
int Randomness(sqlite3_vfs*, int size, char* out)
{
    return g_real->xRandomness(g_real, size, out);
}
int Sleep(sqlite3_vfs*, int microseconds)
{
    return g_real->xSleep(g_real, microseconds);
}
int CurrentTime(sqlite3_vfs*, double* now)
{
    return g_real->xCurrentTime(g_real, now);
}
int GetLastError(sqlite3_vfs*, int size, char* out)
{
    return g_real->xGetLastError(g_real, size, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return g_real->xCurrentTimeInt64(g_real, now);
}

sqlite3_vfs g_hooked{};

}  // namespace

bool InstallSqliteFileHook(SqliteFileHook hook)
{
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    // Version 2 is the first with xCurrentTimeInt64, which is forwarded without a null check.
    // Refusing here, before the globals change, leaves a hook installed earlier working.
    if (real == nullptr || real == &g_hooked || real->iVersion < 2) {
        return false;
    }
    g_real = real;
    g_hook = std::move(hook);
    g_hooked.iVersion = 2;
    // Room for both objects: with a File of 16 bytes and a real file object of 120, SQLite
    // allocates 136 and the inner one starts at byte 16.
    g_hooked.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    g_hooked.mxPathname = real->mxPathname;
    g_hooked.zName = "hooked";
    g_hooked.xOpen = Open;
    g_hooked.xDelete = Delete;
    g_hooked.xAccess = Access;
    g_hooked.xFullPathname = FullPathname;
    g_hooked.xRandomness = Randomness;
    g_hooked.xSleep = Sleep;
    g_hooked.xCurrentTime = CurrentTime;
    g_hooked.xGetLastError = GetLastError;
    g_hooked.xCurrentTimeInt64 = CurrentTimeInt64;
    return sqlite3_vfs_register(&g_hooked, 1) == SQLITE_OK;
}

void RemoveSqliteFileHook()
{
    sqlite3_vfs_unregister(&g_hooked);
    // It is still null when nothing was ever installed. Registering again puts the former default
    // first, even if another file system was added since.
    if (g_real != nullptr) {
        sqlite3_vfs_register(g_real, 1);
    }
    g_hook = nullptr;
}

}  // namespace Velkor::TestSupport

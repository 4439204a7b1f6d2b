#pragma once

// The methods of an SQLite file that pass each call on unchanged to the file below it, for a file-system layer over
// SQLite's own that changes only some of them: the layer fills its method table with these where it changes nothing.

#include <sqlite3.h>

namespace Velkor {

// Below gives the file below a file of the layer.
template <sqlite3_file* (*Below)(sqlite3_file*)>
struct ForwardedFileMethods {
    static int Read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset)
    {
        return Below(file)->pMethods->xRead(Below(file), data, amount, offset);
    }
    static int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
    {
        return Below(file)->pMethods->xWrite(Below(file), data, amount, offset);
    }
    static int Truncate(sqlite3_file* file, sqlite3_int64 size)
    {
        return Below(file)->pMethods->xTruncate(Below(file), size);
    }
    static int Sync(sqlite3_file* file, int flags) { return Below(file)->pMethods->xSync(Below(file), flags); }
    static int FileSize(sqlite3_file* file, sqlite3_int64* size)
    {
        return Below(file)->pMethods->xFileSize(Below(file), size);
    }
    static int Lock(sqlite3_file* file, int level) { return Below(file)->pMethods->xLock(Below(file), level); }
    static int Unlock(sqlite3_file* file, int level) { return Below(file)->pMethods->xUnlock(Below(file), level); }
    static int CheckReservedLock(sqlite3_file* file, int* out)
    {
        return Below(file)->pMethods->xCheckReservedLock(Below(file), out);
    }
    static int FileControl(sqlite3_file* file, int operation, void* argument)
    {
        return Below(file)->pMethods->xFileControl(Below(file), operation, argument);
    }
    static int SectorSize(sqlite3_file* file) { return Below(file)->pMethods->xSectorSize(Below(file)); }
    static int DeviceCharacteristics(sqlite3_file* file)
    {
        return Below(file)->pMethods->xDeviceCharacteristics(Below(file));
    }
    static int ShmLock(sqlite3_file* file, int offset, int count, int flags)
    {
        return Below(file)->pMethods->xShmLock(Below(file), offset, count, flags);
    }
    static void ShmBarrier(sqlite3_file* file) { Below(file)->pMethods->xShmBarrier(Below(file)); }
    static int ShmUnmap(sqlite3_file* file, int deleteIndex)
    {
        return Below(file)->pMethods->xShmUnmap(Below(file), deleteIndex);
    }
    static int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages)
    {
        return Below(file)->pMethods->xFetch(Below(file), offset, amount, pages);
    }
    static int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* pages)
    {
        return Below(file)->pMethods->xUnfetch(Below(file), offset, pages);
    }
};

}  // namespace Velkor

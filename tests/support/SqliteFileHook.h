// SQLite's file operations passed to the default file system unchanged, except that a hook runs before each write,
// truncation, sync and deletion: an answer other than SQLITE_OK is returned in place of the operation (SQLITE_FULL,
// as the default file system answers a write that finds the disk full), or the hook ends the process where a kill
// would land. Installed as SQLite's default file system; connections opened while it is installed use it, and are
// closed before it is removed.
#pragma once

#include <cstdint>
#include <functional>

namespace Velkor::TestSupport {

enum class SqliteFileStep : uint8_t { Write, Truncate, Sync, Delete };

// Called on the thread of the SQLite call; it may be called from several threads at once.
using SqliteFileHook = std::function<int(SqliteFileStep step)>;

// Makes the hooked file system the default one; false when it cannot be (a hook is installed already, or the default
// file system is too old to be wrapped).
bool InstallSqliteFileHook(SqliteFileHook hook);
// Makes the file system that was the default before the default again, and forgets the hook.
void RemoveSqliteFileHook();

// Installs the hook for the lifetime of the guard; Installed() tells whether it could be.
class ScopedSqliteFileHook {
public:
    explicit ScopedSqliteFileHook(SqliteFileHook hook) : installed_(InstallSqliteFileHook(std::move(hook))) {}
    ~ScopedSqliteFileHook()
    {
        if (installed_) {
            RemoveSqliteFileHook();
        }
    }
    ScopedSqliteFileHook(const ScopedSqliteFileHook&) = delete;
    ScopedSqliteFileHook& operator=(const ScopedSqliteFileHook&) = delete;
    bool Installed() const { return installed_; }

private:
    bool installed_;
};

}  // namespace Velkor::TestSupport

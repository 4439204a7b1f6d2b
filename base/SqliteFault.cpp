#include "base/SqliteFault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <sqlite3.h>

#include "base/FileSystem.h"
#include "base/FolderAccessVfs.h"
#include "base/Text.h"
#include "base/WorkingFolderLinks.h"

namespace Velkor {

namespace {

// As every connection of the program waits for another's lock (base/SqliteBase.cpp).
constexpr int kCheckBusyTimeoutMilliseconds = 1000;

// The connection of one check, closed on every path.
class CheckConnection {
public:
    ~CheckConnection() { sqlite3_close_v2(connection_); }
    sqlite3*& Handle() { return connection_; }
    sqlite3* Get() const { return connection_; }

private:
    sqlite3* connection_ = nullptr;
};

// Steps the first statement of the text once; the fault of a failure to prepare or to step, else None with the
// first column of the first row (empty without a row) in firstColumn and its integer in number.
SqliteFault RunOnce(sqlite3* connection, const char* text, std::string* firstColumn = nullptr,
                    int64_t* number = nullptr)
{
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(connection, text, -1, &statement, nullptr);
    if (result != SQLITE_OK || statement == nullptr) {
        const int code = result != SQLITE_OK ? sqlite3_extended_errcode(connection) : SQLITE_ERROR;
        sqlite3_finalize(statement);
        return SqliteFaultOfResult(code, sqlite3_system_errno(connection));
    }
    result = sqlite3_step(statement);
    if (result == SQLITE_ROW) {
        if (firstColumn != nullptr) {
            const unsigned char* column = sqlite3_column_text(statement, 0);
            const int size = sqlite3_column_bytes(statement, 0);
            firstColumn->assign(column != nullptr ? reinterpret_cast<const char*>(column) : "",
                                column != nullptr && size > 0 ? static_cast<size_t>(size) : 0);
        }
        if (number != nullptr) {
            *number = sqlite3_column_int64(statement, 0);
        }
    }
    const int systemError = sqlite3_system_errno(connection);
    sqlite3_finalize(statement);
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        return SqliteFaultOfResult(result, systemError);
    }
    return SqliteFault::None;
}

}  // namespace

bool IsSqliteDamage(SqliteFault fault)
{
    return fault == SqliteFault::Damaged || fault == SqliteFault::NotADatabase;
}

std::string_view SqliteFaultText(SqliteFault fault)
{
    switch (fault) {
    case SqliteFault::None: return "can be used";
    case SqliteFault::Damaged: return "is damaged";
    case SqliteFault::NotADatabase: return "is not a database";
    case SqliteFault::Busy: return "is locked by another program";
    case SqliteFault::NoPermission: return "cannot be read or written for want of permission";
    case SqliteFault::IoError: return "cannot be read or written (input/output error)";
    case SqliteFault::DiskFull: return "cannot be written: the disk is full";
    case SqliteFault::NoMemory: return "cannot be read: out of memory";
    case SqliteFault::CannotOpen: return "cannot be opened";
    case SqliteFault::ReadOnly: return "can only be read (a newer file format, or a read-only file system)";
    case SqliteFault::Refused: return "does not hold what is asked of it";
    case SqliteFault::Moved: return "was removed or replaced while the program ran";
    }
    return "cannot be used";
}

SqliteFault SqliteFaultOfResult(int result, int systemError)
{
    if (result == SQLITE_READONLY_DBMOVED) {
        return SqliteFault::Moved;
    }
    switch (result & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return SqliteFault::None;
    case SQLITE_CORRUPT: return SqliteFault::Damaged;
    case SQLITE_NOTADB: return SqliteFault::NotADatabase;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return SqliteFault::Busy;
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_READONLY: return SqliteFault::NoPermission;
    case SQLITE_IOERR:
        // SQLite calls only a write that found no room SQLITE_FULL; a sync, or a write beyond a quota, is an
        // input/output error for it.
        return systemError == ENOSPC || systemError == EDQUOT ? SqliteFault::DiskFull : SqliteFault::IoError;
    case SQLITE_FULL: return SqliteFault::DiskFull;
    case SQLITE_NOMEM: return SqliteFault::NoMemory;
    case SQLITE_ERROR: return SqliteFault::Refused;
    case SQLITE_CANTOPEN: return SqliteFaultOfSystemError(systemError);
    default: return SqliteFault::CannotOpen;
    }
}

SqliteFault LastSqliteFault(sqlite3* connection)
{
    if (connection == nullptr) {
        return SqliteFault::CannotOpen;
    }
    return SqliteFaultOfResult(sqlite3_extended_errcode(connection), sqlite3_system_errno(connection));
}

bool SqliteFileHasMoved(sqlite3* connection)
{
    int moved = 0;
    return connection != nullptr &&
           sqlite3_file_control(connection, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

SqliteFault SqliteFaultOfSystemError(int systemError)
{
    switch (systemError) {
    case ENOSPC:
    case EDQUOT: return SqliteFault::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return SqliteFault::NoPermission;
    case EIO: return SqliteFault::IoError;
    case ENOMEM: return SqliteFault::NoMemory;
    default: return SqliteFault::CannotOpen;
    }
}

SqliteFault CheckSqliteFile(const std::string& path, bool forWriting, bool wholeCheck)
{
    if (path.empty() || path.find('\0') != std::string::npos) {
        return SqliteFault::CannotOpen;
    }
    // SQLite reads a name that begins with "file:" as a URI; a relative file of such a name is meant literally.
    std::string native = ToNativePath(path);
    if (native.compare(0, 5, "file:") == 0) {
        native.insert(0, "./");
    }
    CheckConnection connection;
    // Read-write falls back to read-only for a file that cannot be written; never creating, so a file that went
    // away is not made here.
    // Never through a symbolic link (base/WorkingFolderLinks.h): a hot journal's rollback would write what it leads to.
    const int opened = sqlite3_open_v2(PathRefusingLinks(native).c_str(), &connection.Handle(),
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, FolderAccessVfsName());
    if (opened != SQLITE_OK || connection.Get() == nullptr) {
        const int code = connection.Get() != nullptr ? sqlite3_extended_errcode(connection.Get()) : opened;
        const int systemError = connection.Get() != nullptr ? sqlite3_system_errno(connection.Get()) : 0;
        return SqliteFaultOfResult(code != SQLITE_OK ? code : opened, systemError);
    }
    sqlite3_busy_timeout(connection.Get(), kCheckBusyTimeoutMilliseconds);

    // Reading the schema takes the file's lock, rolls a hot journal back and tells a file of other bytes.
    SqliteFault fault = RunOnce(connection.Get(), "SELECT count(*) FROM sqlite_master");
    if (fault != SqliteFault::None) {
        return fault;
    }
    if (forWriting && sqlite3_db_readonly(connection.Get(), "main") != 0) {
        // Its permissions, or SQLite itself (a file format newer than it writes, a read-only file system). Asked with
        // the process's effective rights, as SQLite opened it, not the real user's.
        const bool mayWrite = faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) == 0;
        return !mayWrite && (errno == EACCES || errno == EPERM) ? SqliteFault::NoPermission : SqliteFault::ReadOnly;
    }
    if (wholeCheck) {
        std::string answer;
        fault = RunOnce(connection.Get(), "PRAGMA quick_check(1)", &answer);
        if (fault != SqliteFault::None) {
            return fault;
        }
        if (answer != "ok") {
            return SqliteFault::Damaged;
        }
    }
    // A file cut short inside pages that hold no rows passes the checks, so its length is compared with the page
    // count. A database in write-ahead mode keeps recent pages in its log instead.
    std::string mode;
    fault = RunOnce(connection.Get(), "PRAGMA journal_mode", &mode);
    if (fault != SqliteFault::None) {
        return fault;
    }
    if (EqualsIgnoreAsciiCase(mode, "wal")) {
        return SqliteFault::None;
    }
    int64_t expected = 0;
    fault = RunOnce(connection.Get(), "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()",
                    nullptr, &expected);
    if (fault != SqliteFault::None) {
        return fault;
    }
    struct stat info {};
    if (stat(native.c_str(), &info) != 0) {
        return errno == EACCES ? SqliteFault::NoPermission : SqliteFault::IoError;
    }
    return static_cast<int64_t>(info.st_size) < expected ? SqliteFault::Damaged : SqliteFault::None;
}

}  // namespace Velkor

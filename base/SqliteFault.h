// What the failures of an SQLite database file say of the file: damage, which waiting will not mend (its bytes are no
// sound database), or a failure of the moment or of the system (another program holds a lock on it, no permission,
// an I/O error, a full disk, no memory), after which the same file may well be sound. A store moves a damaged file
// aside; any other failure leaves the file where it is. A file removed or replaced under an open connection is none
// of these: the connection still reads the file it opened, but SQLite writes nothing more into it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;

namespace Velkor {

enum class SqliteFault : uint8_t {
    None = 0,
    Damaged = 1,       // SQLite reports it corrupt, its structural check answers anything but "ok", or it is cut short
    NotADatabase = 2,  // its bytes are not an SQLite database
    Busy = 3,          // another connection held a lock on it for longer than the busy time-out (busy or locked)
    NoPermission = 4,  // it cannot be opened, read or written for want of permission (also a file that can only be
                       // read, where writing is asked for)
    IoError = 5,       // the system failed to read or write it
    DiskFull = 6,      // the disk holding it is full
    NoMemory = 7,      // SQLite ran out of memory
    CannotOpen = 8,    // any other failure to open or read it
    ReadOnly = 9,      // writing is asked for, and SQLite can only read it though its permissions allow writing: its
                       // header names a newer file format, or it lies on a read-only file system
    Refused = 10,      // SQLite refused the statement (its generic error), as when the file's schema lacks a table or
                       // a column the statement names
    Moved = 11,        // the file was removed, or another put at its path, while a connection had it open: SQLite
                       // writes no more into it (its read-only code of a moved database), though nobody's
                       // permission changed
};

// Damaged and NotADatabase: the file will never open as a sound database.
bool IsSqliteDamage(SqliteFault fault);

// A short English phrase for messages, such as "is damaged" or "is locked by another program" ("was removed or
// replaced while the program ran" for Moved).
std::string_view SqliteFaultText(SqliteFault fault);

// The fault an SQLite result code tells of (primary or extended code; SQLITE_OK, SQLITE_ROW and SQLITE_DONE are
// None). systemError is the errno SQLite met, which tells a failed open for want of permission from others, and a
// failed open or input/output on a full disk (or beyond a disk quota) as DiskFull. Only the extended code tells Moved
// (its primary code is the read-only one).
SqliteFault SqliteFaultOfResult(int result, int systemError = 0);
// The fault of the connection's most recent statement, by its extended result code and errno (None when it
// succeeded; CannotOpen without a connection). Meaningful on the thread that ran the statement, before another runs.
SqliteFault LastSqliteFault(sqlite3* connection);
// The file of the connection's main database is no longer at its path: removed, or another file put there (also a
// folder). False without a connection.
bool SqliteFileHasMoved(sqlite3* connection);
// The fault of an errno the system gave for a file of a database: a full disk or quota (ENOSPC, EDQUOT), a want of
// permission (EACCES, EPERM, EROFS), an input/output error (EIO), no memory (ENOMEM); CannotOpen for any other.
SqliteFault SqliteFaultOfSystemError(int systemError);

// Checks the SQLite database file at the path without making one: opens it (read-write when forWriting, else
// read-only; never creating), waits for another connection's lock as every connection of the program does (1 s),
// reads its schema and compares the file's length with the pages its header counts (a file cut short); with
// wholeCheck also runs SQLite's structural check over every page ("PRAGMA quick_check"), which reads the whole file.
// A hot journal left beside the file is rolled back by the read, as any connection would. None when the file is a
// sound database that can be opened as asked.
SqliteFault CheckSqliteFile(const std::string& path, bool forWriting, bool wholeCheck);

}  // namespace Velkor

// The fork-and-kill harness of the crash tests: a child process writes (a store, a layer, day files) and reports
// each completed step through a pipe as a fixed-size record; it is killed with SIGKILL a random time after its
// first report, so that the kill lands among writes however slowly the machine runs. The test then checks what the
// files hold against the last step reported. And a child that ends itself inside a write, leaving a hot journal.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace Velkor::TestSupport {

struct KilledWriterRun {
    bool started = false;         // the pipe and the child were made
    bool reportedInTime = false;  // a first whole record arrived within the first-report wait
    bool killed = false;          // SIGKILL was sent to the child
    bool reaped = false;          // waitpid returned the child
    int status = 0;               // the child's wait status (WIFSIGNALED for a kill)
    std::string reports;          // the whole records that arrived, in order (a torn last record is left out)

    // The reports as records of type T (trivially copyable, of the size the run was given).
    template <typename T>
    std::vector<T> Records() const
    {
        std::vector<T> records(reports.size() / sizeof(T));
        if (!records.empty()) {
            std::memcpy(records.data(), reports.data(), records.size() * sizeof(T));
        }
        return records;
    }
};

// Forks a child that runs writer(reportFd) (writer must not return; if it does, the child ends with status 90),
// waits up to firstReportWait for its first record of recordSize bytes, then a further delay (kept to the
// microsecond, so that kills can be spread over a step shorter than a millisecond) while reading the records, kills
// the child with SIGKILL, reaps it and reads what it wrote before it died (until its end of the pipe
// closes).
KilledWriterRun RunWriterUntilKilled(const std::function<void(int reportFd)>& writer, size_t recordSize,
                                     std::chrono::microseconds delay,
                                     std::chrono::seconds firstReportWait = std::chrono::seconds(20));

// The status of a child that DieInsideAWrite ends where a statement of the write failed.
inline constexpr int kWriteNotMade = 60;

// Ends the process inside a write transaction on the connection, as a crash, an out-of-memory kill or a power cut
// would: the rows of the table (a quoted name where it needs quotes) deleted and more pages of new rows written than
// the page cache holds, so that SQLite has synced its journal beside the database and written pages into the database
// file (the journal is hot: the next connection must roll it back before it reads the file). Status 0, or
// kWriteNotMade where a statement failed. For a forked child.
[[noreturn]] void DieInsideAWrite(sqlite3* connection, const std::string& table);

// The file at the path begins as a journal SQLite has synced: a hot journal where no connection holds its database.
bool IsHotJournal(const std::string& path);

// A write to the database at the path cut short (DieInsideAWrite, in a forked child) on a connection of SQLite's own
// file-system layer, as a copy without the program's layer (an earlier version) writes: the hot journal it leaves is
// then given to the owner (and his own group) with the mode, no entry of an access list, as SQLite makes it for a
// user who is not root. True where it was left so. Only root gives files away.
bool LeaveJournalWithoutAccess(const std::string& path, const std::string& table, uid_t owner, mode_t mode);

}  // namespace Velkor::TestSupport

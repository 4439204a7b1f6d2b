/*
 * Produces what a process leaves behind when it dies while writing. One part runs a writer in a
 * forked child, collects the fixed-size records it reports through a pipe, and kills it a given
 * delay after the first one. The other ends a child inside an open SQLite transaction, so that its
 * rollback journal stays on disk, then checks the journal and changes its owner and mode.
 */
#include "tests/support/KilledWriter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include <sqlite3.h>

namespace Velkor::TestSupport {

namespace {

// Reads what has arrived into reports; with untilEnd, waits for the writer's end of the pipe to close.
void ReadReports(int fd, std::string& reports, bool untilEnd)
{
    char chunk[4096];
    for (;;) {
        if (untilEnd) {
            pollfd wait{fd, POLLIN, 0};
            poll(&wait, 1, 1000);
        }
        const ssize_t got = read(fd, chunk, sizeof chunk);
        // Zero is the end of the pipe; a negative result on this non-blocking descriptor mostly
        // means that nothing more has arrived yet.
        if (got <= 0) {
            break;
        }
        reports.append(chunk, static_cast<size_t>(got));
    }
}

}  // namespace

KilledWriterRun RunWriterUntilKilled(const std::function<void(int reportFd)>& writer, size_t recordSize,
                                     std::chrono::microseconds delay, std::chrono::seconds firstReportWait)
{
    KilledWriterRun run;
    int fds[2];
    if (pipe(fds) != 0) {
        return run;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return run;
    }
    if (child == 0) {
        close(fds[0]);
        writer(fds[1]);
        // Reached when the writer returns by itself before the kill; the status then shows a
        // normal exit with 90.
        _exit(90);
    }
    run.started = true;
    // The parent's copy of the write end must go, or the pipe would not reach its end after the
    // child's death.
    close(fds[1]);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);

    // Waits in steps of at most a millisecond, and no longer than the time left, so that a delay shorter than a
    // millisecond ends when it is due.
    auto waitUntil = [&](std::chrono::steady_clock::time_point deadline, bool stopAtFirstReport) {
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline || (stopAtFirstReport && run.reports.size() >= recordSize)) {
                return;
            }
            // With 300 microseconds left the step is 300 microseconds, with 5 milliseconds left it
            // is 1; ppoll is used because poll counts whole milliseconds.
            const auto step = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(1)));
            const timespec timeout{0, static_cast<long>(step.count())};
            pollfd wait{fds[0], POLLIN, 0};
            ppoll(&wait, 1, &timeout, nullptr);
            ReadReports(fds[0], run.reports, false);
        }
    };
    waitUntil(std::chrono::steady_clock::now() + firstReportWait, true);
    run.reportedInTime = run.reports.size() >= recordSize;
    // The delay runs from the first full record, or from the end of the wait for it when none
    // came.
    waitUntil(std::chrono::steady_clock::now() + delay, false);
    // The signal also succeeds for a child that has ended but is not yet reaped, so the status
    // tells whether the kill ended it.
    run.killed = kill(child, SIGKILL) == 0;
    run.reaped = run.killed && waitpid(child, &run.status, 0) == child;
    // What the writer reported just before it died is still in the pipe and is read now.
    if (run.reaped) {
        ReadReports(fds[0], run.reports, true);
    }
    close(fds[0]);
    // Drops a record cut off in the middle: with records of 16 bytes, 40 received bytes become 32.
    // The record size must not be zero.
    run.reports.resize(run.reports.size() - run.reports.size() % recordSize);
    return run;
}

void DieInsideAWrite(sqlite3* connection, const std::string& table)
{
    // About 300 KB of rows against a cache of two pages forces SQLite to write changed pages to
    // the database before any commit, and it syncs the journal before doing so. The table name
    // goes into the statement as it is.
    const std::string write = "PRAGMA cache_size=2; BEGIN; DELETE FROM " + table +
                              "; CREATE TABLE filler(x); INSERT INTO filler SELECT randomblob(3000) FROM (WITH "
                              "RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) SELECT i FROM "
                              "n);";
    // Leaves without commit or close, since closing the connection would roll back and remove the
    // journal.
    _exit(sqlite3_exec(connection, write.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : kWriteNotMade);
}

bool IsHotJournal(const std::string& path)
{
    // The journal's magic number, which SQLite writes into its header once it has synced the journal.
    constexpr std::array<unsigned char, 8> kSyncedJournal = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::array<unsigned char, 8> first{};
    // A file that cannot be opened or holds fewer than 8 bytes counts as not hot.
    const bool read = fd >= 0 && ::read(fd, first.data(), first.size()) == static_cast<ssize_t>(first.size());
    if (fd >= 0) {
        close(fd);
    }
    return read && first == kSyncedJournal;
}

bool LeaveJournalWithoutAccess(const std::string& path, const std::string& table, uid_t owner, mode_t mode)
{
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        sqlite3* connection = nullptr;
        if (sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            _exit(1);
        }
        DieInsideAWrite(connection, table);
    }
    int status = 0;
    const std::string journal = path + "-journal";
    // The order matters: the child must have ended before the journal is examined, and the journal
    // is read before its new owner and mode can forbid that. The owner's number serves as the
    // group's too.
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           IsHotJournal(journal) && chown(journal.c_str(), owner, static_cast<gid_t>(owner)) == 0 &&
           chmod(journal.c_str(), mode) == 0;
}

}  // namespace Velkor::TestSupport

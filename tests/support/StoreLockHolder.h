// A second process that holds an SQLite database file locked, as a backup or an SQLite shell in a transaction
// does: a forked child opens the file, begins an exclusive transaction ("BEGIN EXCLUSIVE": no other connection may
// read or write) and keeps it until it is told to let go (or, started idle with a hold time, until that has passed),
// then commits and ends. The child opens its own connection after the fork, so the test process must have no
// connection to the file open while it starts one; started idle, the child waits to be told to take the lock, so the
// test process may open its connections between the start and then.
//
// Also the file's permissions, for tests of a store that may not be read: a forked child that runs without the
// capabilities that let root read and search any file (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), so that a file of
// mode 000 is as unreadable to it as to anyone else.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace Velkor::TestSupport {

class StoreLockHolder {
public:
    // How a child started idle holds the lock once it takes it.
    struct StartIdle {
        // It lets go by itself this many milliseconds after it took the lock; 0: only when told (Release).
        int holdMs = 0;
    };

    // Starts the child and waits (at most two minutes) until it holds the lock or has failed.
    explicit StoreLockHolder(const std::string& path);
    // Starts the child without a connection to the file: it takes the lock when told (Take). Meanwhile the test
    // process may open connections of its own to the file, as the child made none before it was forked.
    StoreLockHolder(const std::string& path, StartIdle idle);
    // Lets go when still held, and waits for the child.
    ~StoreLockHolder();
    StoreLockHolder(const StoreLockHolder&) = delete;
    StoreLockHolder& operator=(const StoreLockHolder&) = delete;

    // Tells a child started idle to take the lock, and waits (at most two minutes) until it holds it or has failed;
    // true when it holds it. A child not started idle has taken it already: its answer again.
    bool Take();
    // The child holds the exclusive lock (it said so).
    bool Held() const { return held_; }
    // The child's process number (-1 where it could not be started).
    pid_t Pid() const { return child_; }
    // Tells the child to commit and end; returns once it has ended (at most two minutes), true when it committed
    // (also when it had let go by itself, or never took the lock). Safe to call again (then true when the first
    // release succeeded).
    bool Release();

private:
    StoreLockHolder(const std::string& path, bool idle, int holdMs);

    bool idle_ = false;
    pid_t child_ = -1;
    int releaseFd_ = -1;
    int reportFd_ = -1;
    bool held_ = false;
    bool released_ = false;
    bool committed_ = false;
};

// The child's exit code when it could not run without the capabilities that let root read any file.
constexpr int kNoReadOverrideUnavailable = 77;

// Runs body in a forked child without the capabilities that let root read and search any file (the child's
// capability sets lose CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH; without root they are not there anyway) and
// returns its exit code: body's result, kNoReadOverrideUnavailable when they could not be dropped, or -1 when the
// child did not end normally. The child ends with _exit, so body must leave nothing to clean up.
int RunWithoutReadOverride(const std::function<int()>& body);

}  // namespace Velkor::TestSupport

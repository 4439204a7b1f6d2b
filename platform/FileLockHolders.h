// Who holds a lock on a file that keeps an SQLite connection out, as the system's list of file locks (/proc/locks)
// names them, shared or exclusive, on the file's device and inode. So a store or a day file that cannot be written
// because another process holds it (a reader's transaction of another account, a backup, an SQLite shell) is told with
// that process. By the kind of lock:
//
//   POSIX   fcntl's record locks, SQLite's own: the process named by its number, with the user it runs as and its
//           name. Such a lock ends with its process (and with any close of the file by it), so the number the list
//           gives is the holder's.
//   OFDLCK  the lock of an open file description, which keeps SQLite's locks out as well: held by whichever processes
//           keep that description open, which the list does not tell; a holder the program cannot name.
//   others  flock's locks and leases keep no SQLite connection out (it neither takes nor waits for one): no holder.
//           For a flock lock the list keeps the number of the process that took it after that process ended while
//           another keeps its descriptor, and a process that took that number since would be named in its place.
//
// The list is the system's word at the moment it is read: a holder that let go a moment before is not in it.
// Any thread; the list is read within a bound of lines.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Velkor {

// The list the system keeps.
inline constexpr const char* kSystemLockList = "/proc/locks";

struct FileLockHolder {
    // The process's number in this process's namespace; 0 where the list names none (a process of another process
    // namespace, or the holders of an open file description's lock, openFileDescription).
    int32_t pid = 0;
    // It is this process (another connection of its own to the file).
    bool thisProcess = false;
    // The user it runs as (its effective user), where /proc tells it.
    std::optional<uid_t> uid;
    // That user's name in the user database; empty where it has none.
    std::string user;
    // The process's name (/proc/<pid>/comm); empty where it cannot be read.
    std::string name;
    // The lock is an open file description's (pid 0): its holder is a process the program cannot name.
    bool openFileDescription = false;

    bool operator==(const FileLockHolder&) const = default;
};

// What the list told of a file.
struct FileLockHolders {
    // The file could be examined and the list read.
    bool told = false;
    // Where not told: what could not be read (the file's path, or the list's) and why (errno).
    std::string unread;
    int error = 0;
    // The holders in the order the list gives them, each process once (and each kind of holder the list does not
    // name once), at most kMostHolders.
    std::vector<FileLockHolder> holders;
    // More holders were named than are kept.
    bool more = false;
};

inline constexpr size_t kMostLockHolders = 8;

// One line of the list that tells of a lock held: "1: POSIX  ADVISORY  READ 1234 fe:00:10953842 1073741826 EOF".
struct LockListLine {
    // "POSIX", "FLOCK", "OFDLCK", "LEASE", ...
    std::string kind;
    // "READ" (shared) or "WRITE" (exclusive), ...
    std::string mode;
    // The holder's number in the list's process namespace: -1 for the lock of an open file description, 0 for a holder
    // of another process namespace.
    long pid = 0;
    unsigned deviceMajor = 0;
    unsigned deviceMinor = 0;
    unsigned long inode = 0;

    // Whether the lock is on the file (its device and inode).
    bool IsOn(const struct stat& file) const;
};

// The line read; nothing for a line of a process waiting for a lock (it holds none: "->" before the kind) or one that
// is not of that form.
std::optional<LockListLine> ParseLockListLine(const char* line);

// The holders of the locks on the file at the path (a link followed) that keep SQLite out, as the list at lockList
// names them (a waiter for a lock is none; so is a flock lock or a lease).
FileLockHolders LockHoldersOfFile(const std::string& path, const std::string& lockList = kSystemLockList);

}  // namespace Velkor

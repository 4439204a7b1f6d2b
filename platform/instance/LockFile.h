// The lock files and their records: how a lock file is opened and judged, what its holder writes into it ("<pid>
// <state>", and the working folder's longer record), how a record is read, and who holds a lock file as the system
// tells it. For platform/instance/ only.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/instance/InstanceLock.h"

namespace Velkor {

// For the lock's own sources.
namespace InstanceLockDetail {

// The words that begin the lines of the working folder's record after its first.
constexpr std::string_view kUserWord = "user";
constexpr std::string_view kHostWord = "host";
constexpr std::string_view kMachineWord = "machine";
constexpr std::string_view kLockWord = "lock";
constexpr std::string_view kSocketWord = "socket";
constexpr std::string_view kReasonWord = "reason";
constexpr std::string_view kEndWord = "end";

// Opens the lock file in the folder without following a link (made, mode 0600, when `create`), used only when it is
// a plain file of this user's own with one name: not one another user put there, nor a pipe or a device, nor a hard
// link to a file elsewhere. Its descriptor, or -1 with the problem.
int OpenLockFile(int folderFd, const std::string& name, const std::string& path, bool create,
                 InstanceLockProblem& problem);

// The reason on one line, at most kMaxReasonBytes, cut between characters; never empty.
std::string ReasonLine(const std::string& reason);

// What the holder of the working folder's lock recorded: the per-user record's first line, then a line of a word and
// a value for each of its user ("user <uid> <name>"), its machine ("host <name>", then "machine <boot id> <pid
// namespace>" where that can be read, which a new host name leaves as it was), its per-user lock file where it
// holds one ("lock <path>"), its socket ("socket <path>"; "socket" alone where it has none, no such line while it is
// not yet made) and a failed start's reason ("reason <line>"), and "end". Lines of other words are passed over.
struct WorkingRecord {
    int32_t pid = 0;
    InstanceState state = InstanceState::Unknown;
    uid_t uid = 0;
    std::string user;
    std::string host;
    // Empty where the holder recorded none (an earlier copy of the program, or one that could not read it).
    std::string machine;
    std::optional<std::string> socket;
    std::string reason;
};

std::optional<WorkingRecord> ReadWorkingRecord(int fd);

// The process that holds the file's lock, as the system's list of file locks names it (whatever the file says) and
// where that process still has the file open (ProcessHoldsFile); 0 where it names none.
int32_t LockHolderOf(int fd);

// Whether a process the system's list of file locks names as a holder still has the file open. The list keeps the id
// of the process that took the lock, which stays with the descriptor wherever it goes (a child that inherited it) after
// that process has closed it or ended; a process that took that id again since is no holder. Told by the process's
// descriptors, each followed to its file (device and file number), where this user may look at them (its own, or any
// as root); CannotTell where it may not (another user's process, or one outside this process's user namespace, whose
// descriptors may be listed and not followed), where the process has gone, or where it has more than can be looked
// at. A descriptor held by a thread with a table of its own, a file kept only by a mapping of it, or one in flight on a
// socket, are not seen: such a holder is taken for one that does not hold the file.
enum class HoldsFile { Holds, DoesNot, CannotTell };
HoldsFile ProcessHoldsFile(int32_t pid, int fd);

// Every process that holds the file's lock, exclusive or shared, as the system's list of file locks names them, 0 for
// a holder it does not name (one of another process namespace, or, where the list is of a namespace other than the
// first, one that has gone); empty where it names none; nothing where the file cannot be examined, the list cannot be
// read or it names more than 256.
std::optional<std::vector<int32_t>> LockHoldersOf(int fd);

// The text a lock file with more than one name is passed over with.
constexpr std::string_view kHardLinkedText = "has more than one link";

// What the holder of the lock file recorded of itself (Unknown where nothing usable is there).
InstanceHolder ReadRecord(int fd);

// What a look at another folder's lock file finds: nobody holding it, a holder, or a file nobody can lock.
enum class OtherLock { Free, Held, Unlockable };

// Looks whether another process holds the lock file, taking it shared and letting go at once. A holder that has
// recorded nothing, whose lock file comes after this process's (`mayLetGo`), may be a start that took the lock there
// this moment and, looking for holders as this process does, lets go as soon as it finds this one's: it is waited
// for until it lets go or records itself, at most kSettleWait and until `givenUp` answers true.
OtherLock LookAtOtherLock(int fd, bool mayLetGo, const std::function<bool()>& givenUp);

// "<pid> <state>", blanks, a line end: kRecordSize bytes, the first line of either lock's record.
std::string RecordHead(InstanceState state);

// One write of the whole record; then anything longer that was there is cut off. A record that cannot be written
// leaves this copy unknown to the others (who ask it as an earlier copy, or name it as the system does).
void WriteRecord(int fd, const std::string& record);

}  // namespace InstanceLockDetail

}  // namespace Velkor

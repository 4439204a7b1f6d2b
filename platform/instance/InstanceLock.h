// What keeps the program to one running copy per user and per working folder, as its start-up sees it: the lock's
// interface (a fake stands for it in tests), what taking it gives, what its holder recorded of itself and how a
// request to show that copy ended. How the lock is made and decided: docs/architecture.md, "The instance lock".
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Velkor {

// How long a second copy waits for the running one to answer its activation request, milliseconds.
constexpr int kActivationAnswerMs = 2000;

enum class InstanceLockResult : int32_t {
    // This process holds the lock now: the per-user one, the working folder's, or both.
    Owned = 0,
    // Another process holds one of them; Wait may take it over.
    AlreadyHeld = 1,
    // Neither lock could be made (no lock is held).
    Failed = 2,
};

enum class InstanceWaitResult : int32_t {
    Acquired = 0,
    TimedOut = 1,
    Failed = 2,
    // The holder let go, but its folder could not hold this process's lock (its socket could not be made there), nor
    // could any later folder, nor the working folder: no lock is held, and why is kept (Problems). The holder has gone
    // all the same.
    Unusable = 3,
};

// What the holder of the lock has recorded of itself.
enum class InstanceState : int32_t {
    // Nothing that can be used: no record, one that cannot be read, one naming a process that has ended (a copy that
    // crashed), or a holder that records nothing (an earlier copy of the program, or one that has taken the lock this
    // moment and not yet written).
    Unknown = 0,
    // It holds the lock and is starting (the settings store, the screen-size question): it answers no request yet.
    Starting = 1,
    // Its main dialog's loop runs and answers requests.
    Running = 2,
    // Its start shows a question or a box (the screen-size question) and goes on once it is answered; a request
    // brings that to the front and is answered.
    Asking = 3,
    // Its start failed and its failure box is open until the pilot closes it; a request brings the box to the front
    // and is answered. The record holds the reason.
    Failed = 4,
};

// Why the holder of the working folder's lock cannot be asked to show itself.
enum class HolderOutOfReach : int32_t {
    // It can be asked.
    None = 0,
    // It is another user's copy (a shared install).
    OtherUser = 1,
    // It runs on another machine (a working folder on a file system two machines share).
    OtherMachine = 2,
    // It takes no requests: neither its per-user folders nor the working folder could hold its socket.
    NoSocket = 3,
    // It records nothing readable in the working folder's lock (a copy that may not write into that file), and holds
    // no per-user lock where this start looks.
    NothingRecorded = 4,
    // Its socket may not be reached by this process (a folder it may not enter).
    SocketDenied = 5,
};

struct InstanceHolder {
    InstanceState state = InstanceState::Unknown;
    // Its process id; 0 when unknown.
    int32_t pid = 0;
    // Why its start failed (Failed), one line; else empty.
    std::string reason;
    // Of the working folder's holder: its user's name where it is another user's ("uid N" where the name is not
    // known), its machine's name where it is another's, and the socket it recorded; empty otherwise.
    std::string user = {};
    std::string host = {};
    std::string socket = {};
    HolderOutOfReach outOfReach = HolderOutOfReach::None;
};

// How a request to show the running copy ended.
enum class ActivationAnswer : int32_t {
    // It answered "ok" within kActivationAnswerMs: it showed itself.
    Shown = 0,
    // It took the request and did not answer within the time (or closed without "ok").
    Silent = 1,
    // Its queue of requests stayed full for the whole time: the request was never taken.
    QueueFull = 2,
    // Nothing took requests at its socket for the whole time (no socket there, or nobody listening on it).
    NotListening = 3,
    // Its socket may not be reached by this process (a folder it may not enter).
    Unreachable = 4,
};

// A folder, lock file or socket place that could not be used, and why; the folder was passed over.
struct InstanceLockProblem {
    enum class Kind : int32_t {
        // The folder is not there (a runtime folder removed by a logout elsewhere).
        FolderMissing = 0,
        // The folder or the lock file is a symbolic link (never followed).
        Link = 1,
        // The folder, the lock file or what stands at the socket's name belongs to another user (left by a run as
        // another user, or put there by one); it is left as it is.
        OtherUsersFile = 2,
        // The lock file is no plain file (a pipe, a device, a folder).
        NotPlainFile = 3,
        // It cannot be made, opened or locked for another reason (reason: the system's words).
        CannotUse = 4,
        // The folder is no folder (a file of this user's at its name).
        NotAFolder = 5,
        // The folder may be written by other users (group or other write bits): another user could remove the lock
        // file or put a file in the socket's place.
        OpenToOthers = 6,
        // Something of this user's that is no socket stands at the socket's name; it is left as it is.
        NotASocket = 7,
        // The lock file has more than one name (a hard link to a file elsewhere): it is neither used nor written.
        HardLinked = 8,
    };
    // The folder, the lock file or the socket's place.
    std::string path;
    Kind kind = Kind::CannotUse;
    // In English: the system's words ("No such file or directory") or ours ("is a symbolic link").
    std::string reason;
};

// What the running copy's look at the working folder's lock found (InstanceLock::KeepWorkingLock).
struct WorkingLockLook {
    enum class Found : int32_t {
        // The file at the lock's name is the one this copy holds; or this copy holds no working folder's lock to keep.
        Kept = 0,
        // The file held was no longer at the lock's name (removed, or another put in its place): the lock is taken
        // again on the file there now (made where none is there), and this copy recorded in it.
        TakenAgain = 1,
        // Another process holds the file at the lock's name (a copy that started while this one's file was gone):
        // `holder` names it as it recorded itself, or as the system names it.
        OtherHolds = 2,
        // The lock cannot be taken again there (`problem` says why).
        CannotTake = 3,
    };
    Found found = Found::Kept;
    InstanceHolder holder = {};
    std::optional<InstanceLockProblem> problem = {};
};

class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    // Makes the lock and tries to take it without waiting: the working folder's first (AlreadyHeld where another
    // process holds it), then the per-user one. Taken, it looks at the other folders (waiting only for a process that
    // took the lock elsewhere this moment, at most half a second): where another process holds it there, it lets go
    // of its own (the working folder's with it), AlreadyHeld, and uses that folder; else this process is recorded as
    // starting. Where no per-user folder can hold it, the working folder's lock is held alone (Owned). Where a socket
    // that a live process has bound stands at the socket's name of the folder taken (a running copy whose lock file
    // there was removed), it lets go of both locks, leaves the socket as it is and meets that copy (AlreadyHeld:
    // Holder knows nothing of it, ActivateOther asks it through its socket, Wait takes the lock once it has gone).
    virtual InstanceLockResult Create() = 0;
    // After AlreadyHeld: waits up to the time for the holder to let go, taking the lock when it does (and recording
    // this process as starting, once no other folder holds it: where one does, the wait goes on for that holder; so
    // too where the per-user lock is let go and the working folder's is held by another process, or the other way
    // round). Where its socket cannot be made then, the lock is taken in the next folder that can hold it, as by
    // Create: Acquired; TimedOut when another process holds it there; Unusable when none can.
    virtual InstanceWaitResult Wait(int milliseconds) = 0;
    // After AlreadyHeld: what the holder has recorded of itself. The working folder's holder that records nothing
    // there, and holds the per-user lock at a folder of this process's list, is met there from then on.
    virtual InstanceHolder Holder() = 0;
    // Asks the running copy to show its main window (or the question or box its start shows); Shown only when it
    // answered within kActivationAnswerMs. A request that cannot be made at once (the holder's queue full, its socket
    // not yet listening) is tried again within that time.
    virtual ActivationAnswer ActivateOther() = 0;
    // Lets go of both locks (when held, their records cleared first) and of everything Create made; the next Create
    // starts afresh.
    virtual void Close() = 0;
    // The per-user lock is held.
    virtual bool Held() const = 0;
    // The working folder's lock is held (with the per-user one, or alone where no per-user folder could hold it).
    virtual bool HoldsWorkingFolder() const = 0;
    // The holder (of either lock) starts accepting activation requests on the socket made with the lock; they wait
    // until it takes them. False when it cannot (ListenFailure says why).
    virtual bool Listen() = 0;
    // The holder's side of ActivateOther, without waiting: for each request that arrived, calls activate and then
    // answers it. Returns how many there were. The first call records the holder running: from then on it answers
    // (also when it could not listen, which the caller of Listen has said: another start then finds nobody answering
    // at once instead of waiting for it as for a copy that is starting).
    virtual int TakeActivationRequests(const std::function<void()>& activate) = 0;
    // The holder's start shows a question or box (Asking), has failed and shows its failure box (Failed, with the
    // reason on one line), or goes on showing nothing (Starting): recorded for other starts. Asking and Failed listen
    // first. Asking is recorded by the first AnswerRequests after it (the question's loop runs: its window and first
    // paint may take longer than another start waits for an answer), also when the holder could not listen: another
    // start then never shows its message over the question, and ends saying that it was not answered. Recorded in
    // both locks' files. False when neither lock is held, or when it cannot listen (the state is recorded all the
    // same).
    virtual bool Announce(InstanceState state, const std::string& reason = {}) = 0;
    // The holder's side of ActivateOther while its start shows a question or a box: like TakeActivationRequests,
    // recording asking (not running) the first time after Announce(Asking).
    virtual int AnswerRequests(const std::function<void()>& activate) = 0;
    // The per-user lock file in use: the one held, or the last one tried; the socket beside it (or, where the working
    // folder's lock is held alone, beside that one).
    virtual std::string LockFile() const = 0;
    virtual std::string SocketFile() const = 0;
    // What kept the folders passed over by the last Create (and by a Wait that took the lock) from holding the lock,
    // in the order tried; empty when the first one served.
    virtual std::vector<InstanceLockProblem> Problems() const = 0;
    // The lock files of the other folders that the last taking of the lock (by Create, or by a Wait that took it)
    // looked at and found held by nobody, in the order of the folders. A folder that is not there, that has no lock
    // file, or that could not hold a lock of this user's, has none that another copy could hold, and is not named.
    virtual std::vector<std::string> Checked() const = 0;
    // Why the last Listen, or Announce that listens, failed, in English; empty after one that did not.
    virtual std::string ListenFailure() const = 0;
    // The working folder's lock file; empty where the lock has no working folder.
    virtual std::string WorkingLockFile() const = 0;
    // What kept the last Create (or a Wait that took the per-user lock, or TakeWorkingFolder) from making the working
    // folder's lock.
    virtual std::optional<InstanceLockProblem> WorkingFolderProblem() const = 0;
    // Once the start has made the working folder, where Create found no folder at its place (a file that the start
    // moves aside): takes its lock now, recorded as the per-user one is. Owned (also where nothing was left to take),
    // AlreadyHeld (another process took it meanwhile: the per-user lock is let go, and that process is met as after
    // Create's AlreadyHeld, through Wait, Holder and ActivateOther), or Failed (WorkingFolderProblem says why).
    virtual InstanceLockResult TakeWorkingFolder() = 0;
    // The running copy's look at the working folder's lock, made every few seconds: whether the file at the lock's
    // name is still the one it holds (device and file number), and where it is not (a user who removed it, taking it
    // for one left over), the lock taken again there, or the copy that holds it named. While another holds it, each
    // look tries again. Nothing where no working folder's lock was held. Makes no request and waits for nobody.
    virtual WorkingLockLook KeepWorkingLock() { return {}; }
};

// A folder the lock may be taken in, and how much of it is made where it is missing.
struct InstanceFolder {
    // Implicit: a list of folders is written as a list of paths.
    InstanceFolder(std::string folderPath = {}, int madeLevels = 0)  // NOLINT(google-explicit-constructor)
        : path(std::move(folderPath)), make(madeLevels)
    {
    }
    bool operator==(const InstanceFolder&) const = default;
    std::string path;
    // How many of the path's last folders are made (mode 0700) where missing, once the lock is tried there: 0 none
    // (it must be there), 1 the folder, 2 its parent too. Nothing is made before the earlier folders have failed.
    int make = 0;
};

}  // namespace Velkor

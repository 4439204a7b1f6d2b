// What keeps the program to one running copy per user: a lock that one process holds while it runs, a record of
// the holder's process id and state beside it, and a way for a second process to ask the running one to show its
// main window (or the question or box its start shows).
//
// The interface lets the start-up check run against a fake in tests; FileInstanceLock is the real one: an advisory
// lock on a lock file, whose content is the holder's record, and a local socket beside it, made when the lock is
// taken, on which the owner accepts activation requests once its main window exists (or while its start shows a
// question or its failure box). Every descriptor is closed on exec, so a program started by this one does not inherit
// the lock. Nothing another user does decides where the lock is or whether it holds: a folder is used only when it is
// a real folder of this user's own that no other user may write (never a link, never a shared folder), the lock file
// is opened without following a link and used only when it is a plain file of this user's, the socket is made only
// where nothing of another user's stands at its name (nothing of another user's is ever removed, also by root), and
// the socket's peer must be a process of this user's. A folder where any of that fails, or where the socket cannot
// be made, cannot hold the lock: the lock is taken in the next folder given, and why each one was passed over is
// kept (Problems). A folder is reached by its descriptor once it has been judged, so a folder swapped in at its path
// afterwards is not used, and a socket whose path is longer than the system's limit is reached through that
// descriptor ("/proc/self/fd/<n>/<name>"). The folders the lock may make are made and judged one by one through the
// descriptor of the folder above, never following a link, and only below a folder of this user's own (or the
// system's shared temporary folder): nothing is made in a folder of another user's, also by root.
//
// Which folder can hold the lock may change between two starts (another user takes the name of this user's folder in
// the shared temporary folder and later frees it; the runtime folder comes and goes with the logins). So once a
// process has taken the lock in one folder, it looks at every other folder of the list for a holder, making nothing
// there, and runs only when none holds it; where one does, it lets go and waits for that holder as for any. A held
// lock stays where every later start looks (a folder of the user's own that no other user can change), so two copies
// never run, however the folders' use changed between their starts. Two processes that take the lock in two folders
// at once and find each other: the one whose lock file comes first (by device and file number, the same order for
// both) waits for the other to let go or to record itself, and the other lets go at once.
//
// What two copies must never share is the working folder, while the folders above are the ones the start's
// environment names ($XDG_RUNTIME_DIR, $TMPDIR, $HOME, the host name): two starts of one user from two environments
// (a desktop and an "su" shell, a cron job, a console login) list different folders. So the working folder itself
// holds a lock too, which decides: a plain file in it (made where missing, opened without following a link; another
// user's, on a shared install, is locked all the same, opened read-only and never written), taken before anything
// else (the working folder made first where nothing stands at its place) and let go with the other. Its holder
// records there its process, its state, its user and host and where its socket is. A start that finds it held never
// runs beside its holder: it meets it as a second start meets any copy (through the recorded socket, or at the
// per-user folder where the holder holds the lock too), or, where it cannot reach it (another user's or another
// machine's copy, a socket it may not reach, a holder that records nothing), says whose it is (Holder). A start
// whose per-user folders all fail holds the working folder's lock alone, with its socket beside it. The working
// folder's lock is always taken first and the per-user one after it, both without waiting; a process that holds the
// per-user lock and finds the working folder's held lets go of the per-user one: two starts never wait for each other
// in a circle. Which process holds either lock is decided by the lock alone, never by what its file says, and a lock
// is let go by the system when its holder ends, also by a crash.
//
// A socket of this user's at the socket's name is removed as one left by a copy that ended only when no process has
// a socket bound to that file, as the system's list of local sockets tells (LifeOfSocketFile), without reaching the
// socket: a running copy takes any connection for a request to show itself. A copy whose lock file was removed under
// it (an aged temporary folder cleaned) still has its socket bound there: the start that took a new lock file at that
// place lets go of it and meets that copy through its socket, as it meets a holder that records nothing, and nothing
// of that copy's is touched. Where the list cannot be read, the socket is left as it is and the folder passed over.
//
// The request on the socket is the line "activate", the answer the line "ok", as every earlier copy of the program
// sends and answers them; a copy that records nothing beside the lock (an earlier one) is still asked that way. The
// record is "<pid> <state>" in 32 bytes, as earlier copies write and read it; a failed start's record adds its reason
// on a line after them (an earlier copy takes that record, like any it does not know, for one that records nothing,
// and asks it).
//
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
    // It is another user's copy (a shared install, or root's on a user's working folder).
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
    };
    // The folder, the lock file or the socket's place.
    std::string path;
    Kind kind = Kind::CannotUse;
    // In English: the system's words ("No such file or directory") or ours ("is a symbolic link").
    std::string reason;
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
    // AlreadyHeld (another process took it meanwhile), or Failed (WorkingFolderProblem says why).
    virtual InstanceLockResult TakeWorkingFolder() = 0;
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

class FileInstanceLock : public InstanceLock {
public:
    // The lock file and the socket in the folder, named after the instance name ("<name>.lock", "<name>.sock").
    FileInstanceLock(const std::string& folder, const std::string& name);
    // The same in the first of the folders that can hold the lock (each tried in turn by Create); with a working
    // folder, its own lock ("<name>.lock" in it) taken first, which decides (none where it is empty).
    FileInstanceLock(const std::vector<InstanceFolder>& folders, const std::string& name,
                     const std::string& workingFolder = {});
    ~FileInstanceLock() override;
    FileInstanceLock(const FileInstanceLock&) = delete;
    FileInstanceLock& operator=(const FileInstanceLock&) = delete;

    InstanceLockResult Create() override;
    InstanceWaitResult Wait(int milliseconds) override;
    InstanceHolder Holder() override;
    void Close() override;
    ActivationAnswer ActivateOther() override;
    bool Held() const override { return held_; }
    bool HoldsWorkingFolder() const override { return workingHeld_; }
    bool Listen() override;
    int TakeActivationRequests(const std::function<void()>& activate) override;
    bool Announce(InstanceState state, const std::string& reason = {}) override;
    int AnswerRequests(const std::function<void()>& activate) override;
    std::string LockFile() const override { return lockPath_; }
    std::string SocketFile() const override { return socketPath_; }
    std::vector<InstanceLockProblem> Problems() const override { return problems_; }
    std::vector<std::string> Checked() const override { return checked_; }
    std::string ListenFailure() const override { return listenFailure_; }
    std::string WorkingLockFile() const override { return workingLockPath_; }
    std::optional<InstanceLockProblem> WorkingFolderProblem() const override { return workingProblem_; }
    InstanceLockResult TakeWorkingFolder() override;

    // Of the folder in use (the first until Create has found another).
    const std::string& LockPath() const { return lockPath_; }
    const std::string& SocketPath() const { return socketPath_; }
    // Wait and ActivateOther end early, as soon as it answers true (the program was asked to end); looked at every
    // 50 ms at most.
    void SetGiveUp(std::function<bool()> giveUp) { giveUp_ = std::move(giveUp); }

private:
    // Tries the folders from the index on until one holds the lock or another process's; Failed when none can, Owned
    // all the same where the working folder's lock is held (held alone then, its socket made beside it). Taken, the
    // other folders are looked at (Settle). A folder passed over after its lock was taken keeps it until the next
    // ones have been tried, so that another start waiting there cannot take it meanwhile and overtake this one in the
    // next folder. Another process holding it: the working folder's lock is let go.
    InstanceLockResult TakeFrom(size_t first);
    // Judges the folder in use (made first where it is missing and may be made), opens its lock file and takes the
    // lock without waiting, then makes the socket; Failed with the problem noted.
    InstanceLockResult CreateIn();
    // Opens the folder of the list at the index and the lock file in it, each judged as for holding the lock (with
    // `create`, made where missing and allowed; else nothing is made): the lock file's descriptor with the folder's,
    // or -1 with neither open and the problem.
    int OpenLockIn(size_t index, bool create, int& folderFd, InstanceLockProblem& problem) const;
    // With the lock and its socket taken in the folder in use: looks at every other folder for a process that holds
    // the lock there. None: records this process as starting, Owned. One: lets go of this folder's lock and socket
    // and uses that folder instead, AlreadyHeld.
    InstanceLockResult Settle();
    void UseFolder(size_t index);
    // Takes the lock without waiting; taken, a record left there (by a copy that crashed) is cleared, and nothing is
    // recorded until Settle has found no other holder.
    bool TryLock();
    // Records the state in the lock files held: the per-user one's record, and the working folder's with the socket.
    void Record(InstanceState state, const std::string& reason = {});
    // Writes the working folder's record (where its file is this user's own); `socketKnown` false while the socket
    // is not yet made (another start then waits for this one as for any starting copy).
    void RecordWorking(InstanceState state, const std::string& reason, bool socketKnown);
    // Makes the socket beside the held lock (bound, not yet listening): Made; Failed with the problem noted; or
    // CopyBehind, where a socket that a live process has bound stands at its name (a running copy whose lock file here
    // was removed), left as it is.
    enum class SocketMade { Made, Failed, CopyBehind };
    SocketMade MakeSocket();
    // The folder the socket is made in: the per-user lock's, or the working folder where its lock is held alone.
    int SocketFolder() const { return socketInWorkingFolder_ ? workingFolderFd_ : folderFd_; }
    // No per-user folder can hold the lock: the working folder's is held alone, with its socket made beside it (where
    // that can be), so that a start on this working folder still finds this copy and brings it to the front.
    // CopyBehind as MakeSocket, the socket left as it is.
    SocketMade MakeWorkingSocket();
    // A live copy's socket stands where this process's was to be made: the lock just taken for it is let go (the
    // working folder's with it), nothing recorded, and that copy is met through its socket from then on
    // (`meetingSocket_`).
    void MeetCopyBehindSocket();
    // While that copy is met: whether its socket is still there and bound (also where that cannot be told).
    bool CopyStillBehindSocket() const;
    // Lets go of the folder in use after its socket could not be made: its lock (nothing recorded, TryLock having
    // cleared the file) kept until TakeFrom has tried the next folders.
    void PassOver();
    void Note(const std::string& path, InstanceLockProblem::Kind kind, std::string reason);
    // Opens the working folder (made where nothing stands at its place; a link to a folder followed, as the program
    // uses it) and its lock file in it (made where missing, mode 0644 so that other users' starts can find this copy;
    // never a link; another user's opened read-only): false with the problem kept. Where something else stands at
    // the folder's place (a file that the start moves aside, a link to nothing on which it fails), false with the lock
    // left to TakeWorkingFolder (`workingDeferred_`): the start says what it finds there.
    bool OpenWorking();
    // Takes the working folder's lock without waiting: Taken (recorded as starting), Held (by another process), or
    // Unusable (no working folder, or one whose lock cannot be taken: the problem kept).
    enum class WorkingTake { Taken, Held, Unusable };
    WorkingTake TakeWorking();
    // Lets go of the working folder's lock, its record cleared, keeping its file open to take it again.
    void LetGoOfWorking();
    // Lets go of the per-user lock and its socket, and of the working folder's lock: another process is met.
    void StepBack();
    // The working folder's holder as it recorded itself, or as the system names the holder where it recorded nothing;
    // such a holder that holds the per-user lock at a folder of the list is met there from then on (`meetingWorking_`
    // cleared).
    InstanceHolder WorkingHolder();
    // Where the working folder's holder recorded nothing: looks (making nothing) at the per-user folders for a
    // holder of the process (any, where the process is not known); found, it is met there from then on.
    bool MeetPerUserHolderOf(int32_t pid);
    // Answers every request that waits, calling activate for each; how many there were.
    int Serve(const std::function<void()>& activate);
    bool GivenUp() const { return giveUp_ && giveUp_(); }

    // The folders tried, in order, their paths without trailing separators.
    std::vector<InstanceFolder> folders_;
    // "<name>.lock" and "<name>.sock".
    std::string lockName_;
    std::string socketName_;
    size_t folderIndex_ = 0;
    std::string lockPath_;
    std::string socketPath_;
    std::vector<InstanceLockProblem> problems_;
    std::string listenFailure_;
    std::function<bool()> giveUp_;
    // The folder in use, opened once judged: the lock file and the socket are reached through it.
    int folderFd_ = -1;
    int lockFd_ = -1;
    // The socket made with the lock; it listens once Listen has succeeded.
    int socketFd_ = -1;
    // The locks of folders passed over, held until TakeFrom has tried the next ones.
    std::vector<int> passedOver_;
    std::vector<std::string> checked_;
    bool held_ = false;
    // The working folder's lock: the folder's path (none where empty), its lock file's, both opened by Create; whether
    // it is held, and whether its file is this user's own (another user's is never written).
    std::string workingFolder_;
    std::string workingLockPath_;
    int workingFolderFd_ = -1;
    int workingFd_ = -1;
    bool workingHeld_ = false;
    bool workingWritable_ = false;
    // Create found no folder at the working folder's place: its lock is taken by TakeWorkingFolder.
    bool workingDeferred_ = false;
    std::optional<InstanceLockProblem> workingProblem_;
    // The holder met is the working folder's: Wait, Holder and ActivateOther go through its lock file.
    bool meetingWorking_ = false;
    // The holder met is a live copy behind the socket at the socket's name of the folder in use (or of the working
    // folder), whose lock file there was removed: it records nothing that can be read, and is asked through its socket.
    bool meetingSocket_ = false;
    // The socket is made in the working folder (its lock held alone).
    bool socketInWorkingFolder_ = false;
    bool listening_ = false;
    bool runningRecorded_ = false;
    // Announce(Asking) came and the next AnswerRequests records it.
    bool askingAnnounced_ = false;
};

// The folders of the per-user lock files, in the order the lock is tried there; asking makes nothing:
// - $XDG_RUNTIME_DIR, when set to an absolute path;
// - "helmward-<uid>" in the temporary folder ($TMPDIR when absolute, else /tmp), made when the lock is tried there;
//   the temporary folder itself is never used, its names being every user's to take;
// - ".cache/helmward-<host name>" in the home folder ($HOME when absolute), made (and ".cache" with it) when the lock
//   is tried there: no other user can make it first. The host name keeps apart the copies of machines that share the
//   home folder;
// - the same in the user database's home folder, where $HOME is not an absolute path or names no folder of this
//   user's own (as "sudo -E" leaves the user's to root, which passes it over and keeps a lock of its own).
std::vector<InstanceFolder> InstanceFolders();

// What stands behind a socket file: a socket that a live process has bound (a running copy's, also one that does not
// listen yet), a file left by a process that ended (its socket is gone), or what cannot be told.
enum class SocketFileLife : int32_t { Left = 0, Bound = 1, Unknown = 2 };

// The system's lists of local sockets that tell it, neither of them reaching the socket: the socket diagnostics
// (every bound socket with the device and file number of its file), or /proc/net/unix (every bound socket with the
// path it was bound at). Any: the diagnostics, and /proc/net/unix where they cannot be had.
enum class SocketList : int32_t { Any = 0, Diagnostics = 1, ProcFile = 2 };

// Whether a live process has bound a socket to the socket file (its device and file number, as stat gives them; its
// path as this process names it). Both lists are of this process's network namespace. /proc/net/unix names a socket
// by the path it was bound at: one bound at another path of the same file is found by that path's file; one bound
// through a descriptor's folder ("/proc/self/fd/<n>/<name>", a folder too long for an address) or at a relative path
// that ends with the file's name cannot be told from it (Unknown). Every read is bounded; where the list cannot be
// had or read whole, Unknown, and `why` (where given) says why in English.
SocketFileLife LifeOfSocketFile(uint64_t device, uint64_t inode, const std::string& path,
                                SocketList list = SocketList::Any, std::string* why = nullptr);

}  // namespace Velkor

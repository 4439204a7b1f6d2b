// What keeps the program to one running copy per user: a lock that one process holds while it runs, a record of
// the holder's process id and state beside it, and a way for a second process to ask the running one to show its
// main window (or the question or box its start shows).
//
// The interface lets the start-up check run against a fake in tests; FileInstanceLock is the real one: an advisory
// lock on a lock file, whose content is the holder's record, and a local socket beside it on which the owner accepts
// activation requests once its main window exists (or while its start shows a question or its failure box). Every
// descriptor is closed on exec, so a program started by this one does not inherit the lock. The lock file is opened
// without following a link and used only when it is a plain file of this user's; the socket's peer must be a process
// of this user's. Where the lock file cannot be used in its folder (the folder gone, the file a link or another
// user's), the lock is taken in the next folder given, the one the program uses when the user's runtime folder is not
// set; a copy that locked in the first folder is not seen from the next.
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
#include <string>
#include <utility>
#include <vector>

namespace Velkor {

// How long a second copy waits for the running one to answer its activation request, milliseconds.
constexpr int kActivationAnswerMs = 2000;

enum class InstanceLockResult : int32_t {
    // This process holds the lock now.
    Owned = 0,
    // Another process holds it; Wait may take it over.
    AlreadyHeld = 1,
    // The lock could not be made at all (no lock is held).
    Failed = 2,
};

enum class InstanceWaitResult : int32_t { Acquired = 0, TimedOut = 1, Failed = 2 };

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

struct InstanceHolder {
    InstanceState state = InstanceState::Unknown;
    // Its process id; 0 when unknown.
    int32_t pid = 0;
    // Why its start failed (Failed), one line; else empty.
    std::string reason;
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
};

// A lock file that could not be used, and why.
struct InstanceLockProblem {
    enum class Kind : int32_t {
        // Its folder is not there (a runtime folder removed by a logout elsewhere).
        FolderMissing = 0,
        // It is a symbolic link (never followed).
        Link = 1,
        // It belongs to another user (left by a run as another user).
        OtherUsersFile = 2,
        // It is no plain file (a pipe, a device, a folder).
        NotPlainFile = 3,
        // It cannot be opened or locked for another reason (reason: the system's words).
        CannotUse = 4,
    };
    std::string path;
    Kind kind = Kind::CannotUse;
    // In English: the system's words ("No such file or directory") or ours ("is a symbolic link").
    std::string reason;
};

class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    // Makes the lock and tries to take it without waiting. Taken, this process is recorded as starting.
    virtual InstanceLockResult Create() = 0;
    // After AlreadyHeld: waits up to the time for the holder to let go, taking the lock when it does (and recording
    // this process as starting).
    virtual InstanceWaitResult Wait(int milliseconds) = 0;
    // After AlreadyHeld: what the holder has recorded of itself.
    virtual InstanceHolder Holder() = 0;
    // Asks the running copy to show its main window (or the question or box its start shows); Shown only when it
    // answered within kActivationAnswerMs. A request that cannot be made at once (the holder's queue full, its socket
    // not yet listening) is tried again within that time.
    virtual ActivationAnswer ActivateOther() = 0;
    // Lets go of the lock (when held, its record cleared first) and of everything Create made; the next Create starts
    // afresh.
    virtual void Close() = 0;
    virtual bool Held() const = 0;
    // The holder starts accepting activation requests; they wait until it takes them. False when it cannot.
    virtual bool Listen() = 0;
    // The holder's side of ActivateOther, without waiting: for each request that arrived, calls activate and then
    // answers it. Returns how many there were. The first call records the holder running: from then on it answers
    // (also when it cannot listen, so that another start does not wait for it as for a copy that is starting).
    virtual int TakeActivationRequests(const std::function<void()>& activate) = 0;
    // The holder's start shows a question or box (Asking), has failed and shows its failure box (Failed, with the
    // reason on one line), or goes on showing nothing (Starting): recorded for other starts. Asking and Failed listen
    // first. Asking is recorded by the first AnswerRequests after it (the question's loop runs: its window and first
    // paint may take longer than another start waits for an answer), and only when the holder can listen, so that a
    // question that cannot be brought to the front is waited for as a start. False when not held, or when it cannot
    // listen.
    virtual bool Announce(InstanceState state, const std::string& reason = {}) = 0;
    // The holder's side of ActivateOther while its start shows a question or a box: like TakeActivationRequests,
    // recording asking (not running) the first time after Announce(Asking).
    virtual int AnswerRequests(const std::function<void()>& activate) = 0;
    // The lock file in use: the one held, or the last one tried.
    virtual std::string LockFile() const = 0;
    // The lock files the last Create could not use, in the order tried; empty when the first one served.
    virtual std::vector<InstanceLockProblem> Problems() const = 0;
};

class FileInstanceLock : public InstanceLock {
public:
    // The lock file and the socket in the folder, named after the instance name ("<name>.lock", "<name>.sock").
    FileInstanceLock(const std::string& folder, const std::string& name);
    // The same in the first of the folders whose lock file can be used (each tried in turn by Create).
    FileInstanceLock(const std::vector<std::string>& folders, const std::string& name);
    ~FileInstanceLock() override;
    FileInstanceLock(const FileInstanceLock&) = delete;
    FileInstanceLock& operator=(const FileInstanceLock&) = delete;

    InstanceLockResult Create() override;
    InstanceWaitResult Wait(int milliseconds) override;
    InstanceHolder Holder() override;
    void Close() override;
    ActivationAnswer ActivateOther() override;
    bool Held() const override { return held_; }
    bool Listen() override;
    int TakeActivationRequests(const std::function<void()>& activate) override;
    bool Announce(InstanceState state, const std::string& reason = {}) override;
    int AnswerRequests(const std::function<void()>& activate) override;
    std::string LockFile() const override { return lockPath_; }
    std::vector<InstanceLockProblem> Problems() const override { return problems_; }

    // Of the folder in use (the first until Create has found another).
    const std::string& LockPath() const { return lockPath_; }
    const std::string& SocketPath() const { return socketPath_; }
    // Wait and ActivateOther end early, as soon as it answers true (the program was asked to end); looked at every
    // 50 ms at most.
    void SetGiveUp(std::function<bool()> giveUp) { giveUp_ = std::move(giveUp); }

private:
    // Opens the lock file of the folder at index and takes the lock without waiting; Failed with the problem noted.
    InstanceLockResult CreateIn(size_t index);
    void UseFolder(size_t index);
    // Takes the lock without waiting; taken, records this process as starting.
    bool TryLock();
    void Record(InstanceState state, const std::string& reason = {});
    // Makes the socket and listens on it.
    bool Bind();
    // Answers every request that waits, calling activate for each; how many there were.
    int Serve(const std::function<void()>& activate);
    bool GivenUp() const { return giveUp_ && giveUp_(); }

    std::vector<std::string> folders_;
    std::string name_;
    std::string lockPath_;
    std::string socketPath_;
    std::vector<InstanceLockProblem> problems_;
    std::function<bool()> giveUp_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    bool held_ = false;
    bool runningRecorded_ = false;
    // Announce(Asking) came and the next AnswerRequests records it.
    bool askingAnnounced_ = false;
};

// The folders of the per-user lock files, in the order a lock is tried there: $XDG_RUNTIME_DIR when set, then the
// fallback folder (FallbackInstanceFolder).
std::vector<std::string> InstanceFolders();
// The folder of the lock files where the user's runtime folder is not set or cannot hold them: a folder of this
// user's own in the temporary folder ($TMPDIR, else /tmp), "helmward-<uid>", made here when missing; the temporary
// folder itself when that cannot be made or is not this user's folder.
std::string FallbackInstanceFolder();

}  // namespace Velkor

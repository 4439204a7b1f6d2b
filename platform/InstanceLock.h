// What keeps the program to one running copy per user: a lock that one process holds while it runs, a record of
// the holder's process id and state beside it, and a way for a second process to ask the running one to show its
// main window.
//
// The interface lets the start-up check run against a fake in tests; FileInstanceLock is the real one: an advisory
// lock on a lock file, whose content is the holder's record, and a local socket beside it on which the owner accepts
// activation requests once its main window exists. Every descriptor is closed on exec, so a program started by this
// one does not inherit the lock. The lock file is opened without following a link and used only when it is a plain
// file of this user's; the socket's peer must be a process of this user's.
//
// The request on the socket is the line "activate", the answer the line "ok", as every earlier copy of the program
// sends and answers them; a copy that records nothing beside the lock (an earlier one) is still asked that way.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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
};

struct InstanceHolder {
    InstanceState state = InstanceState::Unknown;
    // Its process id; 0 when unknown.
    int32_t pid = 0;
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
    // Asks the running copy to show its main window; true only when it answered within kActivationAnswerMs.
    virtual bool ActivateOther() = 0;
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
};

class FileInstanceLock : public InstanceLock {
public:
    // The lock file and the socket in the folder, named after the instance name ("<name>.lock", "<name>.sock").
    FileInstanceLock(const std::string& folder, const std::string& name);
    ~FileInstanceLock() override;
    FileInstanceLock(const FileInstanceLock&) = delete;
    FileInstanceLock& operator=(const FileInstanceLock&) = delete;

    InstanceLockResult Create() override;
    InstanceWaitResult Wait(int milliseconds) override;
    InstanceHolder Holder() override;
    bool ActivateOther() override;
    void Close() override;
    bool Held() const override { return held_; }
    bool Listen() override;
    int TakeActivationRequests(const std::function<void()>& activate) override;

    const std::string& LockPath() const { return lockPath_; }
    const std::string& SocketPath() const { return socketPath_; }

private:
    // Takes the lock without waiting; taken, records this process as starting.
    bool TryLock();
    void Record(InstanceState state);
    // Makes the socket and listens on it.
    bool Bind();

    std::string lockPath_;
    std::string socketPath_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    bool held_ = false;
    bool runningRecorded_ = false;
};

// The folder of the per-user lock files: $XDG_RUNTIME_DIR when set, else the temporary folder.
std::string DefaultInstanceFolder();

}  // namespace Velkor

// What keeps the program to one running copy per user: a lock that one process holds while it runs, and a way for
// a second process to ask the running one to show its main window.
//
// The interface lets the start-up loop run against a fake in tests; FileInstanceLock is the real one: an advisory
// lock on a lock file, and a local socket beside it on which the owner accepts activation requests once its main
// window exists. Every descriptor is closed on exec, so a program started by this one does not inherit the lock.
//
// UI thread only.
#pragma once

#include <functional>
#include <string>

namespace Velkor {

enum class InstanceLockResult : int32_t {
    // This process holds the lock now.
    Owned = 0,
    // Another process holds it; Wait may take it over.
    AlreadyHeld = 1,
    // The lock could not be made at all (no lock is held).
    Failed = 2,
};

enum class InstanceWaitResult : int32_t { Acquired = 0, TimedOut = 1, Failed = 2 };

class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    // Makes the lock and tries to take it without waiting.
    virtual InstanceLockResult Create() = 0;
    // After AlreadyHeld: waits up to the time for the holder to let go, taking the lock when it does.
    virtual InstanceWaitResult Wait(int milliseconds) = 0;
    // Asks the running copy to show its main window; true when it answered (its main window exists).
    virtual bool ActivateOther() = 0;
    // Lets go of the lock (when held) and of everything Create made; the next Create starts afresh.
    virtual void Close() = 0;
    virtual bool Held() const = 0;
    // The holder starts accepting activation requests; false when it cannot.
    virtual bool Listen() = 0;
    // The holder's side of ActivateOther, without waiting: for each request that arrived, calls activate and then
    // answers it. Returns how many there were.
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
    bool ActivateOther() override;
    void Close() override;
    bool Held() const override { return held_; }
    bool Listen() override;
    int TakeActivationRequests(const std::function<void()>& activate) override;

    const std::string& LockPath() const { return lockPath_; }
    const std::string& SocketPath() const { return socketPath_; }

private:
    bool TryLock();

    std::string lockPath_;
    std::string socketPath_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    bool held_ = false;
};

// The folder of the per-user lock files: $XDG_RUNTIME_DIR when set, else the temporary folder.
std::string DefaultInstanceFolder();

}  // namespace Velkor

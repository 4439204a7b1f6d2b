// The network manager: the registered socket clients (net/NetCli.h) and the one network I/O thread that serves
// them. In each cycle the thread connects clients without a socket, watches every socket with one poll (at most
// 100 ms), sends queued bytes, reads what arrives and hands it to the clients' virtual operations.
//
// Rules of the I/O thread:
// - A client without a socket is connected once more than 5 seconds have passed since its last attempt (at once
//   after a reset, and again in every cycle while its host name is still being looked up). Host names are
//   resolved through the host cache's Lookup, which never waits.
// - A client with an idle time-out loses its socket once more than that many seconds have passed since the later
//   of its last traffic and its last attempt; with stop-on-idle it is stopped as well.
// - Per cycle a client gets at most 8 x 8192 bytes sent and 8 x 8192 bytes read.
// - Queued bytes are discarded at every reconnect and whenever the connection is reset.
// - Failures are silent: the state (0 idle, 1 connecting, 2 connected, 3 stopped) and the last activity tell.
// Times are whole calendar seconds of the injectable clock (base/Clock.h); an age triggers only when it is more
// than its limit.
//
// Thread safety: every operation may be called on any thread. One mutex, the manager's, guards the client list
// and every client field except the socket, which only the I/O thread changes. The I/O thread never holds it while
// it calls a client's virtual operation, connects, receives or sleeps, so a callback may call any operation here
// except Stop. Send waits (in 5 ms steps) while a connecting or connected client's queue is over 65536 bytes,
// except on the I/O thread, where it refuses at once.
//
// Tests make a manager of their own with a host cache of their own (asking a scripted name query), install a fake
// clock (base/Clock.h), register clients with the endpoints of the loopback servers in tests/support/net/, and
// either Start the manager or step its cycles with RunCycle.
//
// Shutdown: Stop waits for the I/O thread at most 5 seconds (the stop wait). A thread stuck longer in a client's
// callback is abandoned: the sockets of the clients are shut down instead of closed, and the thread, once the
// callback returns, leaves at once without touching the manager or any other client. Only the client whose
// callback was stuck must then stay alive until that callback has returned.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "net/HostCache.h"
#include "net/NetCli.h"

namespace Velkor {

struct NetIoRun;

class NetManager {
public:
    // The process-wide manager, created on first use, resolving through the process-wide host cache.
    static NetManager& Instance();

    // A manager resolving through the given cache. It starts stopped.
    explicit NetManager(HostCache& cache = HostCache::Instance());
    // Stops (see Stop).
    ~NetManager();
    NetManager(const NetManager&) = delete;
    NetManager& operator=(const NetManager&) = delete;

    // Starts the I/O thread unless it runs. Called once by the application core at start-up.
    void Start();
    // Sets the stop flag and waits for the I/O thread (at most the stop wait; see the file comment); then closes
    // the socket of every registered client and calls its OnRemoved, and forgets them all. False, doing nothing,
    // when called on the I/O thread itself (it would wait for itself).
    bool Stop();
    // Whether the I/O thread runs.
    bool IsRunning() const;

    // Registers an unregistered client with the host and port, after resetting it (no socket, no queued bytes,
    // state 0, no pending request). A registered client has a pending removal cancelled and, when the host or
    // the port differ from its own or reconnect is set, takes them and is reconnected in the next cycle. False for a
    // null client.
    bool SetEndpoint(NetCli* client, const std::string& host, uint16_t port, bool reconnect = false);
    // Registers an unregistered client with the host and the Redis port (nothing else is reset); false, changing
    // nothing, when it is registered already.
    bool AddRedisClient(NetCli* client, const std::string& host, uint16_t port = 6379);
    // Requests to the I/O thread, acted on in its next cycle: leave the manager (OnRemoved follows), connect anew,
    // stop or resume. False for a null or unregistered client.
    bool Remove(NetCli* client);
    // Drops a registered client at once (socket closed, OnRemoved called on the calling thread) when no I/O thread
    // runs and the caller is not inside a cycle: for owners that must release a client while nothing else would
    // serve the removal. False, changing nothing, otherwise or for an unregistered client.
    bool RemoveNow(NetCli* client);
    // Whether the calling thread is running a cycle of this manager (its I/O thread, or a RunCycle).
    bool IsIoThread() const { return OnIoThread(); }
    bool Reconnect(NetCli* client);
    bool SetStopped(NetCli* client, bool stopped);
    // The client's last activity (calendar seconds) and state; false for a null or unregistered client.
    bool GetLastActivity(NetCli* client, int64_t& lastActivity);
    bool GetState(NetCli* client, NetState& state);
    // Queues bytes for the client. While at most 65536 bytes are pending they are appended (so the queue may pass
    // 65536 by one message) and true is returned. With more pending: false when the client is neither connecting
    // nor connected, when the manager is stopped or when called on the I/O thread; otherwise it waits in 5 ms
    // steps for the I/O thread to send. False for a null or unregistered client, null bytes or a length below 1.
    bool Send(NetCli* client, const void* bytes, int32_t length);

    // One cycle of the I/O thread. The thread repeats it; tests call it themselves on a manager that was not
    // started, to step the loop with a fake clock. While it runs, the calling thread counts as the I/O thread.
    void RunCycle();
    // How long Stop waits for the I/O thread before abandoning it (5 seconds unless changed).
    void SetStopWait(std::chrono::milliseconds wait);
    // Whether the client is registered.
    bool IsRegistered(NetCli* client) const;
    // Called on the registering thread once SetEndpoint has registered a client, with the manager's mutex released
    // and before SetEndpoint returns: tests run a cycle there, where an I/O thread's cycle could fall between a
    // registration and what its caller does next. Empty: nothing. Not while a SetEndpoint runs.
    void SetRegistrationHook(std::function<void(NetCli*)> hook);
    // I/O threads of all managers that have not ended yet, abandoned ones included (for tests).
    static int RunningIoThreads();

private:
    // Returns false when the run was stopped while a callback ran; the caller must then leave without touching
    // the manager.
    bool Cycle(NetIoRun& run);
    void IoThreadProc(std::shared_ptr<NetIoRun> run);
    bool OnIoThread() const;
    bool SleepCycle(NetIoRun& run);

    HostCache& cache_;
    std::thread thread_;
    std::shared_ptr<NetIoRun> run_;        // the running thread's run; guarded by lifeMutex_
    std::shared_ptr<NetIoRun> manualRun_;  // the run of cycles that RunCycle steps
    std::atomic<uint8_t> stop_{1};
    mutable std::mutex lifeMutex_;  // serialises Start and Stop
    std::chrono::milliseconds stopWait_{5000};

    mutable std::mutex mutex_;      // the manager's mutex
    std::condition_variable sent_;  // bytes left a send buffer
    std::vector<NetCli*> clients_;
    std::unordered_set<NetCli*> registered_;
    std::function<void(NetCli*)> registrationHook_;  // set only while no SetEndpoint runs
};

}  // namespace Velkor

// A long-lived TCP client served by the network manager (net/NetManager.h): the AIS server feed, the TCP NMEA
// source and the Redis clients derive from it and contain protocol logic only. Connecting, reconnecting after a
// drop, the idle time-out and the flow control of the send queue are the manager's business.
//
// Contract for a derived client:
// - Set the idle time-out (and stop-on-idle) in the constructor, before the client is registered.
// - Every virtual operation runs on the network I/O thread (OnRemoved also on the thread that stops the manager),
//   with no lock of the manager held. They may call NetManager::Send (which never waits there: a full queue
//   refuses at once) and the flag operations (Remove, Reconnect, SetStopped, SetEndpoint); they must not call
//   NetManager::Stop. They hand their results to their receivers under the receivers' own locks.
// - Other threads reach the client only through the manager's operations.
// - The client must stay alive while registered and until its OnRemoved has run (or the manager has stopped). The
//   manager never deletes a client. A client is registered with at most one manager.
// - Bytes queued with Send leave in order once the connection is up; queued bytes are discarded at every reconnect,
//   so a protocol that needs a greeting or login queues it again in OnConnect (or BeforeConnect).
//
// Connection states as the status displays read them (NetManager::GetState): 0 idle (no socket), 1 connecting (an
// attempt started), 2 connected (bytes went out or came in), 3 stopped.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "net/HostCache.h"
#include "net/Socket.h"

namespace Velkor {

class NetManager;

enum class NetState : int32_t { Idle = 0, Connecting = 1, Connected = 2, Stopped = 3 };

class NetCli {
public:
    NetCli() = default;
    // Frees the send buffer and closes the socket.
    virtual ~NetCli();
    NetCli(const NetCli&) = delete;
    NetCli& operator=(const NetCli&) = delete;

    // Asked before each connection attempt with the host it will go to; false skips the attempt (the next one
    // follows more than 5 seconds later).
    virtual bool BeforeConnect(const std::string& host);
    // Called after the new socket is made and before it connects: the place to queue the first bytes (login,
    // subscriptions) with NetManager::Send.
    virtual void OnConnect(Socket& socket);
    // Bytes received, at most 8192 per call. They live in the I/O thread's receive buffer and are valid only
    // during the call.
    virtual void OnData(const uint8_t* bytes, int32_t length);
    // The client has left the manager; the last call the manager makes on it.
    virtual void OnRemoved();
    // The send buffer has just become empty.
    virtual void OnSendDrained();
    // Called once per I/O cycle while the client has a socket, before the manager waits for readiness: the place
    // for periodic requests and keep-alives.
    virtual void OnPoll();

    // One connection attempt; called only by the I/O thread, with no lock held. BeforeConnect false, a host the
    // cache has not resolved yet (the last connect attempt then becomes 0, so the next cycle asks again), a socket
    // that cannot be made or a connect that fails at once (a destination the loopback-only guard refuses
    // included) give false and leave no socket open.
    bool Connect(const std::string& host, uint16_t port, HostCache& cache = HostCache::Instance());

    // The socket. Only the I/O thread changes it (and the manager's Stop and the registration of a client that
    // was not registered); other code reads it only while no I/O cycle runs for the client.
    const Socket& socket() const { return socket_; }
    int32_t IdleTimeout() const { return idleTimeout_; }
    bool StopOnIdle() const { return stopOnIdle_ != 0; }

protected:
    // Whole seconds of silence (no send, no read pass) after which the I/O thread closes the socket; 0 for none.
    // With stopOnIdle the client is then also stopped. Set in the derived constructor, before registration.
    void SetIdleTimeout(int32_t seconds, bool stopOnIdle = false)
    {
        idleTimeout_ = seconds;
        stopOnIdle_ = stopOnIdle ? 1 : 0;
    }

private:
    friend class NetManager;

    // Closes the socket, forgets the last connect attempt and the last activity, frees the send buffer and clears
    // the writable flag.
    void ResetConnection();
    // Connect, giving up without touching anything more once stop is set after a callback returned (the manager
    // may have stopped without this thread). The socket changes under guard when one is given.
    bool ConnectUnlessStopped(const std::string& host, uint16_t port, HostCache& cache, const std::atomic<bool>* stop,
                              std::mutex* guard);
    void FreeSendBuffer();

    // Fields guarded by the manager's mutex (see NetManager.h), except where said otherwise.
    std::string host_;
    uint16_t port_ = 0;
    int64_t lastActivity_ = 0;  // calendar seconds of the last successful send or read pass; 0 after a reset
    NetState state_ = NetState::Idle;
    uint8_t removeFlag_ = 0;
    uint8_t reconnectFlag_ = 0;
    uint8_t stoppedFlag_ = 0;
    std::vector<uint8_t> sendBuffer_;   // bytes leave from its front
    std::atomic<uint8_t> writable_{0};  // 1 while bytes are queued; read by the I/O thread without the mutex
    int64_t lastConnectAttempt_ = 0;    // calendar seconds; 0: the next attempt may start at once (I/O thread only)
    int32_t idleTimeout_ = 0;
    uint8_t stopOnIdle_ = 0;
    Socket socket_;
};

}  // namespace Velkor

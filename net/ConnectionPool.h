// The process-wide pool of idle HTTP connections, keyed by host text and port, oldest first.
//
// The HTTP client takes a connection with Acquire (an idle one, or a new socket whose connect is under way), uses it
// for one request and gives it back with Release (through PooledConnection's destructor), or closes it when the
// request failed. Expire, called about once a second by the chart engine's tick, closes connections idle for more
// than 180 whole calendar seconds of the injectable clock (base/Clock.h). A connection the server closed while it
// lay in the pool is not noticed here; the HTTP client notices it on use.
//
// What the HTTP client does with a connection: a new one (isNew 1) has its connect still under way, so the client
// waits for writability with poll and reads SO_ERROR before the first bytes; every send passes MSG_NOSIGNAL; a
// connection that failed in use is discarded (PooledConnection::Discard), never given back; one whose answer was
// complete and whose server keeps it open is given back with its TLS session.
//
// Thread safety: every operation may run on any thread. The pool's mutex guards the map only; sockets are made,
// connected and closed outside it, except that Expire closes expired sockets while it holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "net/HostCache.h"
#include "net/Socket.h"

namespace Velkor {

// The TLS session of a connection, defined with the HTTP client. The pool only keeps and hands back the pointer.
class SSLSession;

class ConnectionPool {
public:
    // The process-wide pool, created on first use, resolving through the process-wide host cache. It is never
    // destroyed: only expiry closes its connections.
    static ConnectionPool& Instance();

    explicit ConnectionPool(HostCache& cache = HostCache::Instance());
    // Closes every idle connection (pools other than the process-wide one).
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // An idle connection for {host, port}, the one returned first, with its TLS session moved into tls and its
    // IPv6 flag into ipv6; or else a new non-blocking socket whose connect is under way (the host resolved with the
    // host cache's Resolve, waiting up to about 5 seconds), with tls left empty and *isNew set to 1. InvalidSocket
    // when the host does not resolve, or the socket or its connect fails at once (a destination the loopback-only
    // guard refuses included). tls is reset and *isNew set to 0 first.
    SocketHandle Acquire(std::shared_ptr<SSLSession>& tls, uint8_t& ipv6, const std::string& host, uint16_t port,
                         uint8_t* isNew = nullptr);
    // Keeps the connection for reuse at the back of its key's list, stamped with the current time. InvalidSocket
    // is ignored.
    void Release(const std::string& host, uint16_t port, SocketHandle socket, uint8_t ipv6,
                 std::shared_ptr<SSLSession> tls);
    // Closes the connections idle for more than 180 seconds (only front entries are examined, since they are kept
    // in return order) and releases their TLS sessions.
    void Expire();

    // Idle connections kept for the key (for tests and status).
    size_t IdleCount(const std::string& host, uint16_t port) const;

private:
    struct Idle {
        SocketHandle socket = InvalidSocket;
        uint8_t ipv6 = 0;
        std::shared_ptr<SSLSession> tls;
        int64_t returned = 0;
    };
    using Key = std::pair<std::string, uint16_t>;

    HostCache& cache_;
    mutable std::mutex mutex_;
    std::map<Key, std::deque<Idle>> idle_;
};

// The connection one HTTP request uses. The destructor gives the connection back to its pool while the socket is
// still valid; a request that found the connection broken calls Discard first.
class PooledConnection {
public:
    PooledConnection(ConnectionPool& pool, std::string connectionHost, uint16_t connectionPort);
    ~PooledConnection();
    PooledConnection(const PooledConnection&) = delete;
    PooledConnection& operator=(const PooledConnection&) = delete;

    // Takes a connection from the pool (see ConnectionPool::Acquire). A connection already held is given back
    // first. False when none could be had.
    bool Acquire(uint8_t* isNew = nullptr);
    // Closes the socket and drops the TLS session, so that nothing goes back to the pool.
    void Discard();

    std::string host;
    uint16_t port = 0;
    SocketHandle socket = InvalidSocket;
    uint8_t ipv6 = 0;
    std::shared_ptr<SSLSession> tls;

private:
    void GiveBack();

    ConnectionPool& pool_;
};

}  // namespace Velkor

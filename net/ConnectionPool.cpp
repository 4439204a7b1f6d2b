#include "net/ConnectionPool.h"

#include "base/Clock.h"

namespace Velkor {

namespace {

constexpr int64_t kIdleLifetimeSeconds = 180;

}  // namespace

ConnectionPool& ConnectionPool::Instance()
{
    // Never destroyed: pooled connections are closed by expiry only, and TLS sessions must not be released after
    // the TLS library has shut down at exit.
    static ConnectionPool* pool = new ConnectionPool();
    return *pool;
}

ConnectionPool::ConnectionPool(HostCache& cache) : cache_(cache) {}

ConnectionPool::~ConnectionPool()
{
    for (auto& [key, list] : idle_) {
        for (Idle& entry : list) {
            CloseSocketHandle(entry.socket);
        }
    }
}

SocketHandle ConnectionPool::Acquire(std::shared_ptr<SSLSession>& tls, uint8_t& ipv6, const std::string& host,
                                     uint16_t port, uint8_t* isNew)
{
    tls.reset();
    if (isNew != nullptr) {
        *isNew = 0;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = idle_.find(Key(host, port));
        if (found != idle_.end() && !found->second.empty()) {
            Idle entry = std::move(found->second.front());
            found->second.pop_front();
            if (found->second.empty()) {
                idle_.erase(found);
            }
            tls = std::move(entry.tls);
            ipv6 = entry.ipv6;
            return entry.socket;
        }
    }
    ResolvedAddress address;
    if (!cache_.Resolve(host, address)) {
        return InvalidSocket;
    }
    const SocketHandle socket = OpenStreamSocket(address.ipv6 != 0);
    if (socket == InvalidSocket) {
        return InvalidSocket;
    }
    address.SetPort(port);
    if (!StartConnect(socket, address)) {
        CloseSocketHandle(socket);
        return InvalidSocket;
    }
    ipv6 = address.ipv6;
    if (isNew != nullptr) {
        *isNew = 1;
    }
    return socket;
}

void ConnectionPool::Release(const std::string& host, uint16_t port, SocketHandle socket, uint8_t ipv6,
                             std::shared_ptr<SSLSession> tls)
{
    if (socket == InvalidSocket) {
        return;
    }
    const int64_t now = CurrentClock().CalendarSeconds();
    std::lock_guard<std::mutex> lock(mutex_);
    idle_[Key(host, port)].push_back(Idle{socket, ipv6, std::move(tls), now});
}

void ConnectionPool::Expire()
{
    const int64_t now = CurrentClock().CalendarSeconds();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto list = idle_.begin(); list != idle_.end();) {
        while (!list->second.empty() && now - list->second.front().returned > kIdleLifetimeSeconds) {
            CloseSocketHandle(list->second.front().socket);
            list->second.pop_front();
        }
        if (list->second.empty()) {
            list = idle_.erase(list);
        } else {
            ++list;
        }
    }
}

size_t ConnectionPool::IdleCount(const std::string& host, uint16_t port) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = idle_.find(Key(host, port));
    return found != idle_.end() ? found->second.size() : 0;
}

PooledConnection::PooledConnection(ConnectionPool& pool, std::string connectionHost, uint16_t connectionPort)
    : host(std::move(connectionHost)), port(connectionPort), pool_(pool)
{
}

PooledConnection::~PooledConnection()
{
    GiveBack();
}

bool PooledConnection::Acquire(uint8_t* isNew)
{
    GiveBack();
    socket = pool_.Acquire(tls, ipv6, host, port, isNew);
    return socket != InvalidSocket;
}

void PooledConnection::Discard()
{
    CloseSocketHandle(socket);
    socket = InvalidSocket;
    tls.reset();
}

void PooledConnection::GiveBack()
{
    if (socket != InvalidSocket) {
        pool_.Release(host, port, socket, ipv6, std::move(tls));
        socket = InvalidSocket;
    }
    tls.reset();
}

}  // namespace Velkor

/*
 * Makes one connection attempt for a client and supplies callbacks that do nothing, so a derived
 * client overrides just those it needs. An attempt asks BeforeConnect, resolves the host, replaces
 * the socket, lets OnConnect queue bytes and then starts connecting; the stop flag is read after
 * each of these two callbacks.
 */
#include "net/NetCli.h"

namespace Velkor {

NetCli::~NetCli() = default;

bool NetCli::BeforeConnect(const std::string& host)
{
    return true;
}

void NetCli::OnConnect(Socket& socket) {}

void NetCli::OnData(const uint8_t* bytes, int32_t length) {}

void NetCli::OnRemoved() {}

void NetCli::OnSendDrained() {}

void NetCli::OnPoll() {}

bool NetCli::Connect(const std::string& host, uint16_t port, HostCache& cache)
{
    return ConnectUnlessStopped(host, port, cache, nullptr, nullptr);
}

bool NetCli::ConnectUnlessStopped(const std::string& host, uint16_t port, HostCache& cache,
                                  const std::atomic<bool>* stop, std::mutex* guard)
{
    if (!BeforeConnect(host)) {
        return false;
    }
    if (stop != nullptr && stop->load(std::memory_order_acquire)) {
        return false;
    }
    ResolvedAddress address;
    if (!cache.Lookup(host, address)) {
        lastConnectAttempt_ = 0;
        return false;
    }
    address.SetPort(port);
    {
        // The lock covers just the exchange of sockets. It must be released before OnConnect,
        // which may call NetManager::Send and so take the same mutex.
        std::unique_lock<std::mutex> lock;
        if (guard != nullptr) {
            lock = std::unique_lock<std::mutex>(*guard);
        }
        socket_.Close();
        const SocketHandle handle = OpenStreamSocket(address.ipv6 != 0);
        if (handle == InvalidSocket) {
            return false;
        }
        socket_.handle = handle;
        socket_.ipv6 = address.ipv6;
    }
    OnConnect(socket_);
    if (stop != nullptr && stop->load(std::memory_order_acquire)) {
        return false;
    }
    // OnConnect gets the socket by reference and may have closed it.
    if (!socket_.IsOpen()) {
        return false;
    }
    if (!StartConnect(socket_.handle, address)) {
        std::unique_lock<std::mutex> lock;
        if (guard != nullptr) {
            lock = std::unique_lock<std::mutex>(*guard);
        }
        socket_.Close();
        return false;
    }
    return true;
}

void NetCli::ResetConnection()
{
    socket_.Close();
    lastConnectAttempt_ = 0;
    lastActivity_ = 0;
    FreeSendBuffer();
    writable_.store(0, std::memory_order_release);
}

void NetCli::FreeSendBuffer()
{
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(sendBuffer_);
}

}  // namespace Velkor

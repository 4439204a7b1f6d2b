// The network layer on loopback: a name answered from the host cache, a connection taken from and given back to
// the pool, and the throughput of one client of the I/O thread sending to a server that reads everything (the
// queue bound of 65536 bytes and the 8 x 8192 bytes per cycle limit what one client moves).
//
// Run with HELMWARD_LOOPBACK_ONLY=1; nothing here connects anywhere but 127.0.0.1.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "net/ConnectionPool.h"
#include "net/HostCache.h"
#include "net/NetManager.h"
#include "tests/support/net/TcpTestServer.h"

namespace Velkor {
namespace {

void BM_HostCacheLookupOfACachedName(benchmark::State& state)
{
    HostCache cache;
    ResolvedAddress address;
    cache.Lookup("127.0.0.1", address);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.Lookup("127.0.0.1", address));
    }
}
BENCHMARK(BM_HostCacheLookupOfACachedName);

void BM_ConnectionPoolReuse(benchmark::State& state)
{
    TestSupport::TcpTestServer server;
    HostCache cache;
    ConnectionPool pool(cache);
    {
        PooledConnection first(pool, "127.0.0.1", server.Port());
        first.Acquire();
    }
    for (auto _ : state) {
        PooledConnection connection(pool, "127.0.0.1", server.Port());
        benchmark::DoNotOptimize(connection.Acquire());
    }
}
BENCHMARK(BM_ConnectionPoolReuse);

class SinkClient : public NetCli {};

// Bytes per second one client sends when another thread queues them: each iteration queues 1 MiB in 16 messages
// of 64 KiB (Send waits while more than 65536 bytes are pending) and waits until the server has read it. A queue
// refilled from outside waits for the I/O thread's next cycle, at most 100 ms later.
void BM_NetManagerSendThroughput(benchmark::State& state)
{
    setenv("HELMWARD_LOOPBACK_ONLY", "1", 1);
    TestSupport::TcpTestServer server;
    HostCache cache;
    SinkClient client;
    NetManager manager(cache);
    manager.Start();
    manager.SetEndpoint(&client, "127.0.0.1", server.Port());
    const std::string message(65536, 'x');
    // Bytes queued before the connection attempt would be discarded by it.
    NetState connection = NetState::Idle;
    while (manager.GetState(&client, connection) && connection == NetState::Idle) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    manager.Send(&client, "x", 1);
    size_t total = 1;
    if (!server.WaitForReceived(0, total)) {
        state.SkipWithError("no connection");
    }
    for (auto _ : state) {
        for (int piece = 0; piece < 16; ++piece) {
            if (!manager.Send(&client, message.data(), static_cast<int32_t>(message.size()))) {
                state.SkipWithError("send refused");
                break;
            }
        }
        total += 16 * message.size();
        if (!server.WaitForReceived(0, total, std::chrono::seconds(30))) {
            state.SkipWithError("the server did not receive everything");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 16 * 65536);
    manager.Stop();
}
BENCHMARK(BM_NetManagerSendThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

// A client that refills its queue itself whenever it has drained, as a protocol answering on the I/O thread does.
class RefillingClient : public NetCli {
public:
    void OnSendDrained() override
    {
        if (remaining > 0 && manager != nullptr) {
            --remaining;
            manager->Send(this, message.data(), static_cast<int32_t>(message.size()));
        }
    }
    NetManager* manager = nullptr;
    std::atomic<int> remaining{0};
    std::string message = std::string(65536, 'y');
};

// Bytes per second one client sends when it queues the next 64 KiB in OnSendDrained: one cycle moves at most
// 8 x 8192 bytes, and the next cycle follows at once.
void BM_NetManagerRefillOnTheIoThread(benchmark::State& state)
{
    setenv("HELMWARD_LOOPBACK_ONLY", "1", 1);
    TestSupport::TcpTestServer server;
    HostCache cache;
    RefillingClient client;
    NetManager manager(cache);
    client.manager = &manager;
    manager.Start();
    manager.SetEndpoint(&client, "127.0.0.1", server.Port());
    NetState connection = NetState::Idle;
    while (manager.GetState(&client, connection) && connection == NetState::Idle) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    size_t total = 0;
    for (auto _ : state) {
        client.remaining = 15;
        manager.Send(&client, client.message.data(), static_cast<int32_t>(client.message.size()));
        total += 16 * client.message.size();
        if (!server.WaitForReceived(0, total, std::chrono::seconds(30))) {
            state.SkipWithError("the server did not receive everything");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 16 * 65536);
    manager.Stop();
}
BENCHMARK(BM_NetManagerRefillOnTheIoThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace Velkor

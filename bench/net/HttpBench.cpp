// The HTTP client and the task manager on loopback: a request on a pooled connection and on a new one, over TLS
// with a pooled session and with a new handshake, the download rate of one request (1024-byte chunks each way per
// pass), the time from setting the abort flag to the end of a stalled request, and the cost of a task manager Poll.
//
// Run with HELMWARD_LOOPBACK_ONLY=1; nothing here connects anywhere but 127.0.0.1.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "net/AsyncTask.h"
#include "net/RawHttp.h"
#include "net/TaskManager.h"
#include "tests/support/net/HttpTestServer.h"
#include "tests/support/net/TcpTestServer.h"
#include "tests/support/net/TlsTestSupport.h"

namespace Velkor {
namespace {

using TestSupport::HttpTestRequest;
using TestSupport::HttpTestResponse;
using TestSupport::HttpTestServer;
using TestSupport::HttpTestServerOptions;

bool Get(RawHttp& http)
{
    bool complete = false;
    http.OnComplete = [&complete](HttpCli&) { complete = true; };
    http.Perform();
    return complete;
}

void RunRequests(benchmark::State& state, bool keepAlive, bool tls)
{
    setenv("HELMWARD_LOOPBACK_ONLY", "1", 1);
    TestSupport::TestCertificateAuthority authority;
    std::shared_ptr<TestSupport::TlsServerContext> serverContext;
    std::shared_ptr<TlsClientContext> clientContext;
    if (tls) {
        serverContext = TestSupport::TlsServerContext::Create(authority.Issue());
        clientContext = TlsClientContext::Create(authority.CertificatePem(), false);
    }
    HttpTestServer server([](const HttpTestRequest&) { return HttpTestResponse::Ok("{\"tile\":1}"); },
                          HttpTestServerOptions{false, keepAlive, serverContext});
    HostCache cache;
    ConnectionPool pool(cache);
    RawHttp http;
    http.pool = &pool;
    http.port = server.Port();
    http.timeout = 30;
    http.tls = tls ? 1 : 0;
    http.tlsContext = clientContext;
    for (auto _ : state) {
        if (!Get(http)) {
            state.SkipWithError("request failed");
            break;
        }
    }
}

void BM_HttpGetOnAPooledConnection(benchmark::State& state)
{
    RunRequests(state, true, false);
}
BENCHMARK(BM_HttpGetOnAPooledConnection)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_HttpGetOnANewConnection(benchmark::State& state)
{
    RunRequests(state, false, false);
}
BENCHMARK(BM_HttpGetOnANewConnection)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_HttpsGetOnAPooledSession(benchmark::State& state)
{
    RunRequests(state, true, true);
}
BENCHMARK(BM_HttpsGetOnAPooledSession)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_HttpsGetWithANewHandshake(benchmark::State& state)
{
    RunRequests(state, false, true);
}
BENCHMARK(BM_HttpsGetWithANewHandshake)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One request for an 8 MiB body; bytes per second of the transfer loop, plain and over TLS.
void BM_HttpDownload(benchmark::State& state)
{
    setenv("HELMWARD_LOOPBACK_ONLY", "1", 1);
    const bool tls = state.range(0) != 0;
    TestSupport::TestCertificateAuthority authority;
    std::shared_ptr<TestSupport::TlsServerContext> serverContext;
    if (tls) {
        serverContext = TestSupport::TlsServerContext::Create(authority.Issue());
    }
    const std::string file(8 << 20, 'z');
    HttpTestServer server([&file](const HttpTestRequest&) { return HttpTestResponse::Ok(file); },
                          HttpTestServerOptions{false, true, serverContext});
    HostCache cache;
    ConnectionPool pool(cache);
    RawHttp http;
    http.pool = &pool;
    http.port = server.Port();
    http.timeout = 30;
    http.tls = tls ? 1 : 0;
    http.tlsContext = tls ? TlsClientContext::Create(authority.CertificatePem(), false) : nullptr;
    size_t received = 0;
    http.OnBody = [&received](HttpCli&, const char*, uint32_t length) { received += length; };
    for (auto _ : state) {
        received = 0;
        if (!Get(http) || received != file.size()) {
            state.SkipWithError("download failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_HttpDownload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// From setting the abort flag to the return of Perform, while the server stalls in the middle of a body.
void BM_HttpAbortLatency(benchmark::State& state)
{
    setenv("HELMWARD_LOOPBACK_ONLY", "1", 1);
    TestSupport::TcpTestServer server(
        TestSupport::Script({TestSupport::ExpectUntil("\r\n\r\n"),
                             TestSupport::Reply("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nstart"),
                             TestSupport::PauseFor(std::chrono::hours(1))}));
    HostCache cache;
    ConnectionPool pool(cache);
    for (auto _ : state) {
        RawHttp http;
        http.pool = &pool;
        http.port = server.Port();
        http.timeout = 30;
        std::atomic<bool> body{false};
        http.OnBody = [&body](HttpCli&, const char*, uint32_t) { body.store(true); };
        std::atomic<bool> ended{false};
        std::thread worker([&] {
            http.Perform();
            ended.store(true);
        });
        while (!body.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        const auto start = std::chrono::steady_clock::now();
        http.abortFlag.store(1);
        while (!ended.load()) {
            std::this_thread::yield();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        worker.join();
    }
}
BENCHMARK(BM_HttpAbortLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A Poll with N running tasks of which none has finished: one lock and a pass over the running list.
void BM_TaskManagerPollWithNothingFinished(benchmark::State& state)
{
    TaskManager manager;
    auto release = std::make_shared<std::atomic<bool>>(false);
    for (int64_t index = 0; index < state.range(0); ++index) {
        auto* task = new TaskBase();
        task->run = [release] {
            while (!release->load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        manager.Submit(task);
    }
    for (auto _ : state) {
        manager.Poll();
    }
    release->store(true);
    manager.Shutdown();
}
BENCHMARK(BM_TaskManagerPollWithNothingFinished)->Arg(1)->Arg(16)->Arg(64);

// A deferred action from Submit to its completion at a Poll (a worker thread started and finished in between).
void BM_TaskSubmitToCompletion(benchmark::State& state)
{
    TaskManager manager;
    for (auto _ : state) {
        bool completed = false;
        auto* task = new TaskBase();
        task->onComplete = [&completed] { completed = true; };
        manager.Submit(task);
        while (!completed) {
            manager.Poll();
        }
    }
}
BENCHMARK(BM_TaskSubmitToCompletion)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace Velkor

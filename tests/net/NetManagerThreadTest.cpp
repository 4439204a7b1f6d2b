// The manager with its own I/O thread: hand-overs between the test's threads and the I/O thread, the waits of
// Send, and shutdown. These tests are meant to run under ThreadSanitizer as well as AddressSanitizer.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "net/NetManager.h"
#include "tests/net/RecordingClient.h"
#include "tests/support/net/ScriptedNameQuery.h"
#include "tests/support/net/TcpTestServer.h"
#include "tests/support/net/TestClock.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using TestSupport::PatternBytes;
using TestSupport::RecordingClient;
using TestSupport::ScriptedNameQuery;
using TestSupport::SharedFakeClock;
using TestSupport::TcpTestConnection;
using TestSupport::TcpTestServer;
using TestSupport::TcpTestServerOptions;

// Runs a NetManager against loopback test servers and checks what callers see while its I/O thread
// works. The fixture owns a fake clock, scripted name lookups, a host cache, the clients and the
// manager. A typical test starts the manager, gives a client an endpoint, polls for the wanted
// state, then sends or stops. Hooks on a client run test code inside the manager's callbacks,
// while calls that may block run through a future so the test thread can time them. The server
// handler here echoes bytes until a read comes back empty or a write fails.
void Echo(TcpTestConnection& connection)
{
    for (;;) {
        const std::string bytes = connection.ReadSome(65536, std::chrono::hours(1));
        if (bytes.empty() || !connection.Write(bytes)) {
            return;
        }
    }
}

// A listener that never accepts, with its queue full: a connect to it stays under way.
TcpTestServerOptions Unanswering()
{
    TcpTestServerOptions options;
    options.acceptConnections = false;
    // A zero backlog alone does not keep a connect pending; the tests that use these options also
    // call FillBacklog before they connect.
    options.backlog = 0;
    return options;
}

// A gate a callback waits at until the test opens it.
class Gate {
public:
    // Marks the entry before it blocks, so WaitEntered can report a callback that is still inside.
    // The wait gives up the mutex, which lets Open take it. Once the gate is open, a later Enter
    // passes straight through.
    void Enter()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    // Returns true at once if a callback has entered already, so a notification sent before this
    // call is not lost; false means the timeout passed first.
    bool WaitEntered(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return entered_; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Both flags are guarded by mutex_ and only go from false to true, so a gate serves once and
    // opening it twice changes nothing.
    bool entered_ = false;
    bool open_ = false;
};

// Polls the condition on the calling thread, about every 2 ms. The condition is tested before the
// deadline, so it runs at least once and still counts if it turns true during the last sleep. The
// timeout uses the real steady clock, not the fixture's fake one, and cannot interrupt a condition
// that blocks.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds timeout = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class NetManagerThreadTest : public ::testing::Test {
protected:
    // The manager stops first, then hung lookups are released, and only then are the waits for
    // them made; waiting before ReleaseHung could run into the timeout. Several tests have stopped
    // the manager themselves, so the result of this Stop is ignored.
    void TearDown() override
    {
        manager.Stop();
        names.ReleaseHung();
        EXPECT_TRUE(cache.WaitForLookups(5s));
        EXPECT_TRUE(TestSupport::WaitForLookupThreads());
    }

    // The clients are held by pointer, so a returned reference stays valid when a later call makes
    // the vector grow.
    RecordingClient& MakeClient(int32_t idleSeconds = 0)
    {
        clients.push_back(std::make_unique<RecordingClient>(idleSeconds));
        return *clients.back();
    }

    // A failed GetState counts as "not yet", so a client the manager does not know makes this run
    // to the timeout and return false.
    bool WaitForState(RecordingClient& client, NetState wanted)
    {
        return Eventually([&] {
            NetState state = NetState::Idle;
            return manager.GetState(&client, state) && state == wanted;
        });
    }

    // The order of these members matters: they are destroyed in reverse, so the manager goes
    // before the clients and the cache it uses, and the fake clock goes last.
    SharedFakeClock clock;
    ScopedClock installed{clock};
    ScriptedNameQuery names;
    HostCache cache{names.Query()};
    std::vector<std::unique_ptr<RecordingClient>> clients;
    NetManager manager{cache};
};

TEST_F(NetManagerThreadTest, ExchangesBytesOnTheIoThread)
{
    TcpTestServer server(Echo);
    RecordingClient& client = MakeClient();
    // Set before Start and SetEndpoint, so the hook is in place before the I/O thread can call it.
    // It queues "hello" from inside the connect callback, ahead of the " again" sent later by the
    // test thread.
    client.onConnectHook = [&](Socket&) { EXPECT_TRUE(manager.Send(&client, "hello", 5)); };
    manager.Start();
    EXPECT_TRUE(manager.IsRunning());
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    ASSERT_TRUE(client.WaitForData(5, 5s));
    EXPECT_TRUE(WaitForState(client, NetState::Connected));
    ASSERT_TRUE(manager.Send(&client, " again", 6));
    // The count covers everything received so far: 5 bytes of "hello" and 6 of " again" make 11.
    ASSERT_TRUE(client.WaitForData(11, 5s));
    EXPECT_EQ(client.Data(), "hello again");
    int64_t activity = 0;
    EXPECT_TRUE(manager.GetLastActivity(&client, activity));
    EXPECT_EQ(activity, clock.CalendarSeconds());

    EXPECT_TRUE(manager.Stop());
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_EQ(client.removed.load(), 1);
    EXPECT_FALSE(client.socket().IsOpen());
}

TEST_F(NetManagerThreadTest, SendBeyondTheBoundWaitsForTheIoThreadToSend)
{
    TcpTestServer server;
    RecordingClient& client = MakeClient();
    manager.Start();
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    ASSERT_TRUE(WaitForState(client, NetState::Connecting));
    const std::string first = PatternBytes(65537);
    // The second block continues the pattern at offset 65537, where the first ends. The server
    // must therefore hold one unbroken pattern of 65537 + 100 = 65637 bytes, and a lost, repeated
    // or reordered piece would show.
    const std::string second = PatternBytes(100, 65537);
    ASSERT_TRUE(manager.Send(&client, first.data(), static_cast<int32_t>(first.size())));
    EXPECT_TRUE(manager.Send(&client, second.data(), static_cast<int32_t>(second.size())));
    ASSERT_TRUE(server.WaitForReceived(0, first.size() + second.size()));
    EXPECT_EQ(server.ReceivedOn(0), PatternBytes(65637));
}

// With the connect stuck, the queue never drains: Send waits until the client leaves, the manager stops, or the
// client is stopped (whose reset empties the queue, so the bytes are then taken).
TEST_F(NetManagerThreadTest, SendBeyondTheBoundWaitsUntilTheClientCannotSendAnyMore)
{
    enum class End { Stopped, Removed, ManagerStopped };
    struct Case {
        End end;
        bool sent;
    };
    // Each round has its own server and client but shares the manager, which is stopped at the end
    // of the round and started again in the next.
    for (const Case& test : {Case{End::Stopped, true}, Case{End::Removed, false}, Case{End::ManagerStopped, false}}) {
        const End end = test.end;
        SCOPED_TRACE(static_cast<int>(end));
        TcpTestServer server({}, Unanswering());
        ASSERT_TRUE(server.FillBacklog());
        RecordingClient& client = MakeClient();
        manager.Start();
        ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
        ASSERT_TRUE(WaitForState(client, NetState::Connecting));
        const std::string block = PatternBytes(65537);
        // An empty queue takes the whole block even though it goes past the bound; it is the
        // single byte sent next that has to wait.
        ASSERT_TRUE(manager.Send(&client, block.data(), 65537));

        std::future<bool> waiting = std::async(std::launch::async, [&] { return manager.Send(&client, "x", 1); });
        EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout) << "Send waits while the client connects";
        // These are EXPECTs because an ASSERT would leave the test here, and the future's
        // destructor would then wait for a Send that nothing has released.
        switch (end) {
        case End::Stopped: EXPECT_TRUE(manager.SetStopped(&client, true)); break;
        case End::Removed: EXPECT_TRUE(manager.Remove(&client)); break;
        case End::ManagerStopped: EXPECT_TRUE(manager.Stop()); break;
        }
        const bool ended = waiting.wait_for(5s) == std::future_status::ready;
        if (!ended) {
            manager.Stop();  // releases the waiting Send, so the future's end does not hang
        }
        ASSERT_TRUE(ended);
        EXPECT_EQ(waiting.get(), test.sent);
        manager.Stop();
    }
}

TEST_F(NetManagerThreadTest, SendFromACallbackNeverWaits)
{
    TcpTestServer server({}, Unanswering());
    ASSERT_TRUE(server.FillBacklog());
    RecordingClient& client = MakeClient();
    std::atomic<bool> armed{false};
    std::mutex resultsMutex;
    std::vector<bool> results;
    client.onPollHook = [&] {
        // Sending starts only once the large block is queued. An earlier "y" could still find room
        // and put a true among the results.
        if (armed.load()) {
            const bool sent = manager.Send(&client, "y", 1);
            std::lock_guard<std::mutex> lock(resultsMutex);
            results.push_back(sent);
        }
    };
    manager.Start();
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    ASSERT_TRUE(WaitForState(client, NetState::Connecting));
    const std::string block = PatternBytes(65537);
    ASSERT_TRUE(manager.Send(&client, block.data(), 65537));
    armed = true;
    // Three results show that the I/O thread kept coming back to the hook; a Send that waited
    // there would hold up the thread that has to empty the queue.
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> lock(resultsMutex);
        return results.size() >= 3;
    }));
    std::lock_guard<std::mutex> lock(resultsMutex);
    for (bool sent : results) {
        EXPECT_FALSE(sent);
    }
}

TEST_F(NetManagerThreadTest, StopReturnsPromptlyWithAClientStuckInConnect)
{
    TcpTestServer server({}, Unanswering());
    ASSERT_TRUE(server.FillBacklog());
    RecordingClient& client = MakeClient();
    manager.Start();
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    ASSERT_TRUE(Eventually([&] { return client.connects.load() == 1; })) << "the socket is made";
    // Gives the connect time to complete if it could; the accepted count of 0 then confirms that
    // it is still pending when Stop is called.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(server.AcceptedCount(), 0u);

    std::future<bool> stopped = std::async(std::launch::async, [&] { return manager.Stop(); });
    ASSERT_EQ(stopped.wait_for(4s), std::future_status::ready) << "within the bounded wait";
    EXPECT_TRUE(stopped.get());
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_EQ(client.removed.load(), 1);
    EXPECT_FALSE(client.socket().IsOpen());
}

TEST_F(NetManagerThreadTest, StopAbandonsAThreadStuckInACallbackAfterTheStopWait)
{
    // The count is not tied to one manager, so the test compares it with this starting value
    // instead of with fixed numbers.
    const int threadsBefore = NetManager::RunningIoThreads();
    TcpTestServer server;
    RecordingClient& client = MakeClient();
    Gate gate;
    // Whatever happens below, the stuck thread is let go and has left before the gate and the client go.
    struct OpenAtEnd {
        Gate& gate;
        int threads;
        // Declared after the gate, so it is destroyed before it, even when an ASSERT ends the test
        // early.
        ~OpenAtEnd()
        {
            gate.Open();
            Eventually([this] { return NetManager::RunningIoThreads() <= threads; });
        }
    } openAtEnd{gate, threadsBefore};
    client.beforeConnectHook = [&gate] { gate.Enter(); };
    manager.SetStopWait(200ms);
    manager.Start();
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    // Stop must not begin until the I/O thread is inside the gate, or it could end normally with
    // no thread to abandon.
    ASSERT_TRUE(gate.WaitEntered(5s));

    std::future<bool> stopped = std::async(std::launch::async, [&] { return manager.Stop(); });
    ASSERT_EQ(stopped.wait_for(4s), std::future_status::ready);
    EXPECT_TRUE(stopped.get());
    EXPECT_FALSE(manager.IsRunning());
    // The I/O thread is still blocked in the hook, so the removal was reported without its help.
    EXPECT_EQ(client.removed.load(), 1);
    EXPECT_FALSE(manager.IsRegistered(&client));
    EXPECT_EQ(NetManager::RunningIoThreads(), threadsBefore + 1) << "the stuck thread was left behind";

    gate.Open();
    // Waits until the released thread has ended, so the two checks below cannot pass merely
    // because it has not got that far yet.
    EXPECT_TRUE(Eventually([&] { return NetManager::RunningIoThreads() == threadsBefore; }));
    EXPECT_FALSE(server.WaitForAccepted(1, 200ms)) << "the abandoned thread connects nothing";
    EXPECT_EQ(client.connects.load(), 0);
}

TEST_F(NetManagerThreadTest, StopOnTheIoThreadIsRefused)
{
    TcpTestServer server;
    RecordingClient& client = MakeClient();
    std::promise<bool> result;
    std::atomic<bool> tried{false};
    client.onPollHook = [&] {
        // The hook runs repeatedly, but a promise takes one value and throws on a second; the
        // exchange lets only the first poll call Stop.
        if (!tried.exchange(true)) {
            result.set_value(manager.Stop());
        }
    };
    manager.Start();
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    // Taking the future after the hook may have run is fine, since the promise keeps the value for
    // it.
    std::future<bool> refused = result.get_future();
    ASSERT_EQ(refused.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(refused.get());
    EXPECT_TRUE(manager.IsRunning());
    EXPECT_TRUE(manager.IsRegistered(&client));
}

TEST_F(NetManagerThreadTest, StartIsIdempotentAndAStoppedManagerStartsAgain)
{
    const int threadsBefore = NetManager::RunningIoThreads();
    manager.Start();
    // The second Start must add no thread, which is why the count below is one above the starting
    // value and not two.
    manager.Start();
    EXPECT_EQ(NetManager::RunningIoThreads(), threadsBefore + 1);
    EXPECT_TRUE(manager.Stop());
    EXPECT_EQ(NetManager::RunningIoThreads(), threadsBefore);

    TcpTestServer server(TestSupport::Script({TestSupport::Reply("again"), TestSupport::WaitForPeerClose()}));
    RecordingClient& client = MakeClient();
    manager.Start();
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    EXPECT_TRUE(client.WaitForData(5, 5s));
}

// Several threads request, send and read states while the I/O thread serves four clients.
TEST_F(NetManagerThreadTest, ManyThreadsUseTheManagerAtOnce)
{
    TcpTestServer server(Echo);
    std::vector<RecordingClient*> group;
    for (int index = 0; index < 4; ++index) {
        group.push_back(&MakeClient());
    }
    manager.Start();
    for (RecordingClient* client : group) {
        ASSERT_TRUE(manager.SetEndpoint(client, "127.0.0.1", server.Port()));
    }
    std::vector<std::thread> workers;
    for (RecordingClient* client : group) {
        // The client pointer is captured by value, because the loop variable changes while the
        // workers run.
        workers.emplace_back([this, client] {
            for (int round = 0; round < 100; ++round) {
                // The result is ignored and the echoes of "m" are not counted, as the reconnects
                // below may cut the exchange at any point.
                manager.Send(client, "m", 1);
                NetState state = NetState::Idle;
                int64_t activity = 0;
                EXPECT_TRUE(manager.GetState(client, state));
                EXPECT_TRUE(manager.GetLastActivity(client, activity));
                // True in rounds 24, 49, 74 and 99, so each worker reconnects four times, the last
                // time in its final round.
                if (round % 25 == 24) {
                    EXPECT_TRUE(manager.Reconnect(client));
                }
                if (round % 10 == 0) {
                    std::this_thread::sleep_for(1ms);
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        // All workers finish before the final check, so no further "m" is queued behind "final".
        worker.join();
    }
    for (RecordingClient* client : group) {
        // The condition also acts: each poll that does not find "final" at the end of the data
        // sends it again, so a copy lost to the last reconnect is replaced. The size test comes
        // first because size() - 5 would wrap around on shorter data.
        ASSERT_TRUE(Eventually(
            [&] {
                const std::string data = client->Data();
                if (data.size() >= 5 && data.compare(data.size() - 5, 5, "final") == 0) {
                    return true;
                }
                manager.Send(client, "final", 5);
                return false;
            },
            10s));
        EXPECT_TRUE(WaitForState(*client, NetState::Connected));
    }
    EXPECT_TRUE(manager.Stop());
    for (RecordingClient* client : group) {
        EXPECT_EQ(client->removed.load(), 1);
    }
}

// Uses the process-wide instance without the fixture, whose tests run a manager of their own and
// so leave this one stopped.
TEST(NetManagerInstance, IsOneObjectThatStartsStopped)
{
    EXPECT_EQ(&NetManager::Instance(), &NetManager::Instance());
    EXPECT_FALSE(NetManager::Instance().IsRunning());
}

}  // namespace
}  // namespace Velkor

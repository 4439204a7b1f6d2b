// The I/O cycle stepped by the test on a fake clock: the manager is not started, and each RunCycle is one cycle of
// the I/O thread on the test thread.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "net/NetManager.h"
#include "net/PositionSources.h"
#include "tests/net/RecordingClient.h"
#include "tests/support/net/ScriptedNameQuery.h"
#include "tests/support/net/TcpTestServer.h"
#include "tests/support/net/TestClock.h"
#include "traffic/StoreOwner.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using TestSupport::CloseConnection;
using TestSupport::Expect;
using TestSupport::PatternBytes;
using TestSupport::RecordingClient;
using TestSupport::Reply;
using TestSupport::Script;
using TestSupport::ScriptedNameQuery;
using TestSupport::SharedFakeClock;
using TestSupport::TcpTestConnection;
using TestSupport::TcpTestServer;
using TestSupport::WaitForPeerClose;

class NetManagerCycleTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        manager.Stop();
        names.ReleaseHung();
        EXPECT_TRUE(cache.WaitForLookups(5s));
        EXPECT_TRUE(TestSupport::WaitForLookupThreads());
        for (int fd : fillers) {
            ::close(fd);
        }
        fillers.clear();
        // The descriptor limit the test found, once its descriptors are closed.
        if (foundLimit.has_value()) {
            EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &*foundLimit), 0);
        }
    }

    // Raises the soft descriptor limit to at least `wanted` (up to the hard limit); the limit found is put back at
    // the test's end. False, with the reason in `why`, when the hard limit is lower or the limit cannot be changed.
    bool RaiseDescriptorLimit(rlim_t wanted, std::string& why)
    {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
            why = std::string("the descriptor limit cannot be read: ") + std::strerror(errno);
            return false;
        }
        if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= wanted) {
            return true;
        }
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) {
            why = "the hard descriptor limit (ulimit -Hn) is " + std::to_string(limit.rlim_max) + ", below the " +
                  std::to_string(wanted) + " the test needs";
            return false;
        }
        if (!foundLimit.has_value()) {
            foundLimit = limit;
        }
        rlimit raised = limit;
        raised.rlim_cur = wanted;
        if (setrlimit(RLIMIT_NOFILE, &raised) != 0) {
            why =
                "the soft descriptor limit cannot be raised to " + std::to_string(wanted) + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }

    RecordingClient& MakeClient(int32_t idleSeconds = 0, bool stopOnIdle = false)
    {
        clients.push_back(std::make_unique<RecordingClient>(idleSeconds, stopOnIdle));
        return *clients.back();
    }

    NetState State(RecordingClient& client)
    {
        NetState state = NetState::Stopped;
        EXPECT_TRUE(manager.GetState(&client, state));
        return state;
    }

    int64_t LastActivity(RecordingClient& client)
    {
        int64_t activity = -1;
        EXPECT_TRUE(manager.GetLastActivity(&client, activity));
        return activity;
    }

    // Runs cycles until the condition holds; false when it did not within the cycles allowed.
    template <typename Condition>
    bool CycleUntil(Condition condition, int cycles = 100)
    {
        for (int cycle = 0; cycle < cycles; ++cycle) {
            manager.RunCycle();
            if (condition()) {
                return true;
            }
        }
        return false;
    }

    SharedFakeClock clock;
    ScopedClock installed{clock};
    ScriptedNameQuery names;
    HostCache cache{names.Query()};
    // Clients outlive the manager, whose end removes them.
    std::vector<std::unique_ptr<RecordingClient>> clients;
    NetManager manager{cache};
    // Descriptors a test holds open to push its sockets' numbers up; closed at its end.
    std::vector<int> fillers;
    // The descriptor limit before a test raised it.
    std::optional<rlimit> foundLimit;
};

TEST_F(NetManagerCycleTest, ConnectsReceivesAndShowsTheConnectionState)
{
    TcpTestServer server(Script({Reply("hello"), WaitForPeerClose()}));
    RecordingClient& client = MakeClient();
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    EXPECT_EQ(State(client), NetState::Idle);
    EXPECT_EQ(LastActivity(client), 0);

    manager.RunCycle();
    EXPECT_EQ(client.beforeConnects.load(), 1);
    EXPECT_EQ(client.connects.load(), 1);
    EXPECT_EQ(client.Hosts(), std::vector<std::string>{"127.0.0.1"});
    EXPECT_TRUE(client.socket().IsOpen());
    EXPECT_NE(fcntl(client.socket().handle, F_GETFD) & FD_CLOEXEC, 0);

    ASSERT_TRUE(CycleUntil([&] { return client.Data() == "hello"; }));
    EXPECT_EQ(State(client), NetState::Connected);
    EXPECT_EQ(LastActivity(client), clock.CalendarSeconds());
    EXPECT_GE(client.polls.load(), 1);
    EXPECT_EQ(client.beforeConnects.load(), 1);
}

TEST_F(NetManagerCycleTest, StateIsConnectingUntilBytesMove)
{
    TcpTestServer server;
    RecordingClient& client = MakeClient();
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    manager.RunCycle();
    ASSERT_TRUE(server.WaitForAccepted(1));
    manager.RunCycle();
    EXPECT_EQ(State(client), NetState::Connecting) << "an accepted connection without traffic";
    ASSERT_TRUE(manager.Send(&client, "x", 1));
    ASSERT_TRUE(CycleUntil([&] { return State(client) == NetState::Connected; }));
    EXPECT_TRUE(server.WaitForReceived(0, 1));
    EXPECT_EQ(client.drained.load(), 1);
}

// The next attempt after a peer close follows more than 5 seconds after the previous attempt; bytes queued
// meanwhile are discarded at the reconnect.
TEST_F(NetManagerCycleTest, ReconnectsAfterAPeerCloseNoSoonerThanFiveSecondsAfterTheAttempt)
{
    TcpTestServer server([](TcpTestConnection& connection) {
        if (connection.Index() == 0) {
            connection.Close();
        } else {
            connection.WaitForPeerClose(std::chrono::hours(1));
        }
    });
    RecordingClient& client = MakeClient();
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    ASSERT_TRUE(CycleUntil([&] { return server.AcceptedCount() == 1 && !client.socket().IsOpen(); }));
    EXPECT_EQ(State(client), NetState::Connecting) << "until a cycle finds the client without a socket";
    manager.RunCycle();
    EXPECT_EQ(State(client), NetState::Idle);
    EXPECT_EQ(client.beforeConnects.load(), 1);
    ASSERT_TRUE(manager.Send(&client, "stale", 5));

    clock.AdvanceSeconds(5);
    manager.RunCycle();
    manager.RunCycle();
    EXPECT_EQ(client.beforeConnects.load(), 1) << "5 s after the attempt is not more than 5 s";
    EXPECT_FALSE(client.socket().IsOpen());
    EXPECT_EQ(State(client), NetState::Idle);

    clock.AdvanceSeconds(1);
    manager.RunCycle();
    EXPECT_EQ(client.beforeConnects.load(), 2);
    EXPECT_TRUE(client.socket().IsOpen());
    ASSERT_TRUE(server.WaitForAccepted(2));
    ASSERT_TRUE(manager.Send(&client, "fresh", 5));
    ASSERT_TRUE(CycleUntil([&] { return server.ReceivedOn(1).size() >= 5; }));
    EXPECT_EQ(server.ReceivedOn(1), "fresh");
}

TEST_F(NetManagerCycleTest, IdleTimeoutClosesAfterMoreThanItsSecondsSinceTheLaterOfTrafficAndAttempt)
{
    for (bool traffic : {false, true}) {
        SCOPED_TRACE(traffic ? "with traffic" : "without traffic");
        TcpTestServer server;
        RecordingClient& client = MakeClient(180);
        ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
        manager.RunCycle();
        ASSERT_TRUE(server.WaitForAccepted(1));
        if (traffic) {
            clock.AdvanceSeconds(100);
            ASSERT_TRUE(manager.Send(&client, "k", 1));
            ASSERT_TRUE(CycleUntil([&] { return State(client) == NetState::Connected; }));
            EXPECT_EQ(LastActivity(client), clock.CalendarSeconds());
        }
        clock.AdvanceSeconds(180);
        manager.RunCycle();
        EXPECT_TRUE(client.socket().IsOpen()) << "180 s of silence is kept";
        clock.AdvanceSeconds(1);
        manager.RunCycle();
        EXPECT_FALSE(client.socket().IsOpen()) << "181 s of silence closes";
        EXPECT_EQ(State(client), NetState::Idle);
        EXPECT_EQ(client.beforeConnects.load(), 1);
        manager.RunCycle();
        EXPECT_EQ(client.beforeConnects.load(), 2) << "the attempt is long past, so it connects again at once";
        ASSERT_TRUE(server.WaitForAccepted(2));
        ASSERT_TRUE(manager.Remove(&client));
        manager.RunCycle();
    }
}

TEST_F(NetManagerCycleTest, StopOnIdleStopsTheClientUntilTheFlagIsCleared)
{
    TcpTestServer server;
    RecordingClient& client = MakeClient(180, true);
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    manager.RunCycle();
    clock.AdvanceSeconds(181);
    manager.RunCycle();
    EXPECT_FALSE(client.socket().IsOpen());
    manager.RunCycle();
    EXPECT_EQ(State(client), NetState::Stopped);
    clock.AdvanceSeconds(60);
    manager.RunCycle();
    manager.RunCycle();
    EXPECT_EQ(State(client), NetState::Stopped);
    EXPECT_EQ(client.beforeConnects.load(), 1);
    EXPECT_EQ(LastActivity(client), 0);

    ASSERT_TRUE(manager.SetStopped(&client, false));
    manager.RunCycle();
    EXPECT_EQ(client.beforeConnects.load(), 2);
    EXPECT_EQ(State(client), NetState::Connecting);
}

TEST_F(NetManagerCycleTest, SetStoppedClosesTheSocketAndMakesNoAttempt)
{
    TcpTestServer server;
    RecordingClient& client = MakeClient();
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    manager.RunCycle();
    ASSERT_TRUE(client.socket().IsOpen());
    ASSERT_TRUE(manager.SetStopped(&client, true));
    manager.RunCycle();
    EXPECT_FALSE(client.socket().IsOpen());
    EXPECT_EQ(State(client), NetState::Stopped);
    EXPECT_EQ(client.polls.load(), 1) << "a stopped client takes no part in the cycle";
}

TEST_F(NetManagerCycleTest, SetEndpointWithTheSameEndpointChangesNothingAndANewPortReconnects)
{
    TcpTestServer first;
    TcpTestServer second;
    RecordingClient& client = MakeClient();
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", first.Port()));
    manager.RunCycle();
    ASSERT_TRUE(first.WaitForAccepted(1));
    const SocketHandle handle = client.socket().handle;

    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", first.Port()));
    manager.RunCycle();
    manager.RunCycle();
    EXPECT_EQ(client.beforeConnects.load(), 1);
    EXPECT_EQ(client.socket().handle, handle);

    // A pending removal is cancelled by registering again.
    ASSERT_TRUE(manager.Remove(&client));
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", first.Port()));
    manager.RunCycle();
    EXPECT_TRUE(manager.IsRegistered(&client));
    EXPECT_EQ(client.removed.load(), 0);
    EXPECT_EQ(client.socket().handle, handle);

    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", second.Port()));
    manager.RunCycle();
    EXPECT_EQ(client.beforeConnects.load(), 2) << "reconnected in the next cycle, not after the back-off";
    EXPECT_TRUE(second.WaitForAccepted(1));
    EXPECT_EQ(State(client), NetState::Connecting);
    EXPECT_EQ(first.AcceptedCount(), 1u);
}

TEST_F(NetManagerCycleTest, RemovedClientIsToldOnceAndForgotten)
{
    TcpTestServer server;
    RecordingClient& client = MakeClient();
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    manager.RunCycle();
    ASSERT_TRUE(client.socket().IsOpen());
    ASSERT_TRUE(manager.Remove(&client));
    EXPECT_EQ(client.removed.load(), 0);
    manager.RunCycle();
    EXPECT_EQ(client.removed.load(), 1);
    EXPECT_FALSE(client.socket().IsOpen());
    EXPECT_FALSE(manager.IsRegistered(&client));
    NetState state = NetState::Connected;
    EXPECT_FALSE(manager.GetState(&client, state));
    EXPECT_FALSE(manager.Remove(&client));
    EXPECT_FALSE(manager.Reconnect(&client));
    EXPECT_FALSE(manager.SetStopped(&client, true));
    EXPECT_FALSE(manager.Send(&client, "x", 1));
    manager.RunCycle();
    EXPECT_EQ(client.removed.load(), 1);

    // Registered anew, it starts from a clean slate.
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    EXPECT_EQ(State(client), NetState::Idle);
    manager.RunCycle();
    EXPECT_EQ(client.beforeConnects.load(), 2);
}

TEST_F(NetManagerCycleTest, NullClientsAreRefused)
{
    int64_t activity = 0;
    NetState state = NetState::Idle;
    EXPECT_FALSE(manager.SetEndpoint(nullptr, "127.0.0.1", 1));
    EXPECT_FALSE(manager.AddRedisClient(nullptr, "127.0.0.1"));
    EXPECT_FALSE(manager.Remove(nullptr));
    EXPECT_FALSE(manager.Reconnect(nullptr));
    EXPECT_FALSE(manager.SetStopped(nullptr, true));
    EXPECT_FALSE(manager.GetLastActivity(nullptr, activity));
    EXPECT_FALSE(manager.GetState(nullptr, state));
    EXPECT_FALSE(manager.Send(nullptr, "x", 1));
}

TEST_F(NetManagerCycleTest, RedisClientRegistersOnlyOnce)
{
    TcpTestServer server;
    RecordingClient& client = MakeClient();
    ASSERT_TRUE(manager.AddRedisClient(&client, "127.0.0.1", server.Port()));
    EXPECT_FALSE(manager.AddRedisClient(&client, "127.0.0.1", server.Port()));
    manager.RunCycle();
    EXPECT_TRUE(server.WaitForAccepted(1));
    // A removed client can be added again and is not removed once more.
    ASSERT_TRUE(manager.Remove(&client));
    manager.RunCycle();
    ASSERT_TRUE(manager.AddRedisClient(&client, "127.0.0.1", server.Port()));
    manager.RunCycle();
    EXPECT_TRUE(manager.IsRegistered(&client));
    EXPECT_EQ(client.removed.load(), 1);
    EXPECT_TRUE(server.WaitForAccepted(2));
}

TEST_F(NetManagerCycleTest, ReconnectRequestConnectsAnewInTheNextCycle)
{
    TcpTestServer server;
    RecordingClient& client = MakeClient();
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    manager.RunCycle();
    ASSERT_TRUE(server.WaitForAccepted(1));
    ASSERT_TRUE(manager.Reconnect(&client));
    manager.RunCycle();
    EXPECT_EQ(client.beforeConnects.load(), 2);
    EXPECT_TRUE(server.WaitForAccepted(2));
}

// Asked to reconnect with its endpoint, a client connects once: a new one once, in the cycle after it registers, and
// a registered one anew in the next cycle, on the same endpoint as well.
TEST_F(NetManagerCycleTest, SetEndpointWithReconnectConnectsANewClientOnceAndARegisteredOneAnew)
{
    TcpTestServer server;
    RecordingClient& client = MakeClient();
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port(), true));
    manager.RunCycle();
    manager.RunCycle();
    ASSERT_TRUE(server.WaitForAccepted(1));
    EXPECT_EQ(client.beforeConnects.load(), 1);
    const SocketHandle handle = client.socket().handle;
    manager.RunCycle();
    EXPECT_EQ(client.socket().handle, handle);

    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port(), true));
    manager.RunCycle();
    EXPECT_EQ(client.beforeConnects.load(), 2) << "reconnected in the next cycle, not after the back-off";
    EXPECT_TRUE(server.WaitForAccepted(2));
    manager.RunCycle();
    EXPECT_EQ(client.beforeConnects.load(), 2);
}

// A live source started for the first time registers its client and connects once: a cycle that falls right after
// the registration, before the start has returned (as the I/O thread's may), makes its one connection, and no
// request to connect anew follows it. Started again, the registered client connects anew once.
TEST_F(NetManagerCycleTest, ALiveSourceStartedForTheFirstTimeConnectsOnceWhateverCycleFollowsItsRegistration)
{
    TcpTestServer server;
    RecordingClient& client = MakeClient();
    LiveSourceWriter writer(LiveInput::Position);
    int registrations = 0;
    int connectsInHook = 0;
    manager.SetRegistrationHook([&](NetCli* registered) {
        EXPECT_EQ(registered, &client);
        ++registrations;
        manager.RunCycle();
        connectsInHook = client.beforeConnects.load();
    });
    StartLiveSource(manager, client, writer, "127.0.0.1", server.Port());
    manager.SetRegistrationHook({});
    EXPECT_EQ(registrations, 1);
    EXPECT_EQ(connectsInHook, 1) << "the cycle after the registration connects";
    ASSERT_TRUE(server.WaitForAccepted(1));
    const SocketHandle handle = client.socket().handle;
    for (int cycle = 0; cycle < 3; ++cycle) {
        manager.RunCycle();
    }
    EXPECT_EQ(client.beforeConnects.load(), 1) << "connected once";
    EXPECT_EQ(client.socket().handle, handle);

    StartLiveSource(manager, client, writer, "127.0.0.1", server.Port());
    EXPECT_EQ(registrations, 1);
    manager.RunCycle();
    EXPECT_EQ(client.beforeConnects.load(), 2) << "a registered source started again connects anew";
    EXPECT_TRUE(server.WaitForAccepted(2));
}

TEST_F(NetManagerCycleTest, RefusedBeforeConnectIsTriedAgainOnlyAfterTheBackOff)
{
    TcpTestServer server;
    RecordingClient& client = MakeClient();
    client.allowConnect = false;
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    manager.RunCycle();
    EXPECT_EQ(client.beforeConnects.load(), 1);
    EXPECT_EQ(client.connects.load(), 0);
    EXPECT_EQ(State(client), NetState::Idle) << "connecting only within the cycle";
    clock.AdvanceSeconds(5);
    manager.RunCycle();
    EXPECT_EQ(client.beforeConnects.load(), 1);
    clock.AdvanceSeconds(1);
    client.allowConnect = true;
    manager.RunCycle();
    EXPECT_EQ(client.beforeConnects.load(), 2);
    EXPECT_TRUE(server.WaitForAccepted(1));
    EXPECT_EQ(server.AcceptedCount(), 1u);
}

TEST_F(NetManagerCycleTest, NameStillBeingLookedUpIsAskedForInEveryCycle)
{
    TcpTestServer server;
    names.Hang("slow.test");
    names.Answer("local.test", {"127.0.0.1"});
    RecordingClient& slow = MakeClient();
    RecordingClient& local = MakeClient();
    ASSERT_TRUE(manager.SetEndpoint(&slow, "slow.test", server.Port()));
    ASSERT_TRUE(manager.SetEndpoint(&local, "local.test", server.Port()));
    manager.RunCycle();
    manager.RunCycle();
    manager.RunCycle();
    EXPECT_EQ(slow.beforeConnects.load(), 3) << "no back-off while the name is not resolved";
    EXPECT_EQ(State(slow), NetState::Idle);
    EXPECT_EQ(names.QueryCount("slow.test"), 1u);
    EXPECT_TRUE(CycleUntil([&] { return local.socket().IsOpen(); }));
    EXPECT_TRUE(server.WaitForAccepted(1));
    EXPECT_EQ(names.QueryCount("local.test"), 1u);
}

// 0.0.0.0 and :: lie outside the allowed destinations, but a connect to them would reach the local server.
TEST_F(NetManagerCycleTest, DestinationOutsideLoopbackIsRefusedAsAFailedConnect)
{
    ASSERT_TRUE(LoopbackOnlyRequested());
    for (bool ipv6 : {false, true}) {
        TestSupport::TcpTestServerOptions options;
        options.ipv6 = ipv6;
        TcpTestServer server({}, options);
        RecordingClient& client = MakeClient();
        ASSERT_TRUE(manager.SetEndpoint(&client, ipv6 ? "::" : "0.0.0.0", server.Port()));
        manager.RunCycle();
        EXPECT_EQ(client.connects.load(), 1);
        EXPECT_FALSE(client.socket().IsOpen());
        EXPECT_EQ(State(client), NetState::Idle);
        EXPECT_FALSE(server.WaitForAccepted(1, 200ms));
        ASSERT_TRUE(manager.Remove(&client));
        manager.RunCycle();
    }
}

TEST_F(NetManagerCycleTest, BytesQueuedInOnConnectLeaveInOrderAtMostEightChunksPerCycle)
{
    const std::string payload = PatternBytes(100000);
    TcpTestServer server(Script({Expect(payload.size()), WaitForPeerClose()}));
    RecordingClient& client = MakeClient();
    client.onConnectHook = [&](Socket&) {
        EXPECT_TRUE(manager.Send(&client, payload.data(), 65536));
        EXPECT_TRUE(manager.Send(&client, payload.data() + 65536, static_cast<int32_t>(payload.size() - 65536)));
    };
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    int cycles = 0;
    ASSERT_TRUE(CycleUntil([&] {
        ++cycles;
        server.WaitForReceived(0, 65536u * static_cast<size_t>(cycles), 50ms);
        EXPECT_LE(server.ReceivedOn(0).size(), 65536u * static_cast<size_t>(cycles));
        return client.drained.load() == 1;
    }));
    EXPECT_GE(cycles, 2);
    ASSERT_TRUE(server.WaitForReceived(0, payload.size()));
    EXPECT_EQ(server.ReceivedOn(0), payload);
    EXPECT_EQ(State(client), NetState::Connected);
}

TEST_F(NetManagerCycleTest, EightReadsOf8192BytesPerCycleAndTheRestInTheNext)
{
    const std::string payload = PatternBytes(8 * 8192 + 100);
    TcpTestServer server(Script({Expect(1), Reply(payload), WaitForPeerClose()}));
    RecordingClient& client = MakeClient();
    client.onConnectHook = [&](Socket& socket) {
        const int size = 1 << 20;
        setsockopt(socket.handle, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
        EXPECT_TRUE(manager.Send(&client, "g", 1));
    };
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    ASSERT_TRUE(CycleUntil([&] { return client.drained.load() == 1; }));
    ASSERT_TRUE(client.Data().empty());

    // Wait (without a cycle) until the whole reply lies in the socket's receive queue.
    int queued = 0;
    for (int wait = 0; wait < 500 && queued < static_cast<int>(payload.size()); ++wait) {
        ASSERT_EQ(ioctl(client.socket().handle, FIONREAD, &queued), 0);
        if (queued < static_cast<int>(payload.size())) {
            std::this_thread::sleep_for(10ms);
        }
    }
    ASSERT_EQ(queued, static_cast<int>(payload.size()));

    manager.RunCycle();
    EXPECT_EQ(client.Chunks(), std::vector<int32_t>(8, 8192));
    manager.RunCycle();
    EXPECT_EQ(client.Chunks().size(), 9u);
    EXPECT_EQ(client.Chunks().back(), 100);
    EXPECT_EQ(client.Data(), payload);
}

TEST_F(NetManagerCycleTest, QueueBoundAcceptsUpTo65536PendingBytesAndRefusesAnIdleClient)
{
    RecordingClient& client = MakeClient();
    const std::string block = PatternBytes(65537);
    EXPECT_FALSE(manager.Send(&client, "x", 1)) << "not registered";
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", 1));
    EXPECT_FALSE(manager.Send(&client, nullptr, 1));
    EXPECT_FALSE(manager.Send(&client, "x", 0));
    EXPECT_FALSE(manager.Send(&client, "x", -1));

    ASSERT_TRUE(manager.Send(&client, block.data(), 65536));
    EXPECT_TRUE(manager.Send(&client, block.data(), 100)) << "65536 pending: accepted";
    EXPECT_FALSE(manager.Send(&client, "x", 1)) << "65636 pending for an idle client: refused at once";

    RecordingClient& other = MakeClient();
    ASSERT_TRUE(manager.SetEndpoint(&other, "127.0.0.1", 1));
    ASSERT_TRUE(manager.Send(&other, block.data(), 65537));
    EXPECT_FALSE(manager.Send(&other, "x", 1)) << "65537 pending: refused";
    ASSERT_TRUE(manager.SetStopped(&other, true));
    manager.RunCycle();
    EXPECT_EQ(State(other), NetState::Stopped);
    EXPECT_TRUE(manager.Send(&other, "x", 1)) << "the reset emptied the queue";
}

// A failed send must not raise SIGPIPE (whose default action would end this test program).
TEST_F(NetManagerCycleTest, SendOnABrokenConnectionClosesItWithoutSigpipe)
{
    std::signal(SIGPIPE, SIG_DFL);
    TcpTestServer server;
    RecordingClient& client = MakeClient();
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    manager.RunCycle();
    ASSERT_TRUE(server.WaitForAccepted(1));
    ASSERT_EQ(::shutdown(client.socket().handle, SHUT_WR), 0);
    ASSERT_TRUE(manager.Send(&client, "after the end", 13));
    ASSERT_TRUE(CycleUntil([&] { return !client.socket().IsOpen(); }));
    EXPECT_EQ(client.drained.load(), 0);
    manager.RunCycle();
    EXPECT_EQ(State(client), NetState::Idle);
}

TEST_F(NetManagerCycleTest, SocketNumbersAbove1023Work)
{
    // Descriptors up to 1100 taken, and room above them for the sockets of the manager and the server.
    std::string why;
    if (!RaiseDescriptorLimit(1200, why)) {
        GTEST_SKIP() << why;
    }
    for (;;) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            break;
        }
        fillers.push_back(fd);
        if (fd >= 1100) {
            break;
        }
    }
    TcpTestServer server(Script({Reply("high"), WaitForPeerClose()}));
    RecordingClient& client = MakeClient();
    ASSERT_TRUE(manager.SetEndpoint(&client, "127.0.0.1", server.Port()));
    manager.RunCycle();
    EXPECT_GE(client.socket().handle, 1024);
    EXPECT_TRUE(CycleUntil([&] { return client.Data() == "high"; }));
}

TEST_F(NetManagerCycleTest, StopClosesEverySocketAndTellsEachClientOnce)
{
    TcpTestServer server;
    RecordingClient& first = MakeClient();
    RecordingClient& second = MakeClient();
    ASSERT_TRUE(manager.SetEndpoint(&first, "127.0.0.1", server.Port()));
    ASSERT_TRUE(manager.SetEndpoint(&second, "127.0.0.1", server.Port()));
    manager.RunCycle();
    ASSERT_TRUE(first.socket().IsOpen());
    ASSERT_TRUE(second.socket().IsOpen());
    EXPECT_TRUE(manager.Stop());
    EXPECT_FALSE(first.socket().IsOpen());
    EXPECT_FALSE(second.socket().IsOpen());
    EXPECT_EQ(first.removed.load(), 1);
    EXPECT_EQ(second.removed.load(), 1);
    EXPECT_FALSE(manager.IsRegistered(&first));
    EXPECT_TRUE(manager.Stop());
    EXPECT_EQ(first.removed.load(), 1);
}

}  // namespace
}  // namespace Velkor

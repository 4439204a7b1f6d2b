#include "net/ConnectionPool.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "tests/support/net/ScriptedNameQuery.h"
#include "tests/support/net/TcpTestServer.h"
#include "tests/support/net/TestClock.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using TestSupport::ScriptedNameQuery;
using TestSupport::SharedFakeClock;
using TestSupport::TcpTestServer;
using TestSupport::TcpTestServerOptions;

// A TLS session stand-in: the pool only keeps and hands back the pointer, so a control block that counts its
// release is enough.
std::shared_ptr<SSLSession> CountedSession(int& released)
{
    return std::shared_ptr<SSLSession>(static_cast<SSLSession*>(nullptr), [&released](SSLSession*) { ++released; });
}

bool SameSession(const std::shared_ptr<SSLSession>& a, const std::shared_ptr<SSLSession>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

bool IsOpenDescriptor(SocketHandle handle)
{
    return fcntl(handle, F_GETFD) != -1;
}

class ConnectionPoolTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        names.ReleaseHung();
        EXPECT_TRUE(cache.WaitForLookups(5s));
        EXPECT_TRUE(TestSupport::WaitForLookupThreads());
    }

    SharedFakeClock clock;
    ScopedClock installed{clock};
    ScriptedNameQuery names;
    HostCache cache{names.Query()};
    ConnectionPool pool{cache};
};

TEST_F(ConnectionPoolTest, IdleConnectionsComeBackOldestFirstWithTheirSessions)
{
    int released = 0;
    const SocketHandle first = OpenStreamSocket(false);
    const SocketHandle second = OpenStreamSocket(true);
    const std::shared_ptr<SSLSession> firstSession = CountedSession(released);
    pool.Release("tiles.test", 8080, first, 0, firstSession);
    clock.AdvanceSeconds(1);
    pool.Release("tiles.test", 8080, second, 1, nullptr);
    EXPECT_EQ(pool.IdleCount("tiles.test", 8080), 2u);
    EXPECT_EQ(pool.IdleCount("tiles.test", 443), 0u);
    EXPECT_EQ(pool.IdleCount("other.test", 8080), 0u);

    std::shared_ptr<SSLSession> tls;
    uint8_t ipv6 = 9;
    uint8_t isNew = 9;
    EXPECT_EQ(pool.Acquire(tls, ipv6, "tiles.test", 8080, &isNew), first);
    EXPECT_TRUE(SameSession(tls, firstSession));
    EXPECT_EQ(ipv6, 0);
    EXPECT_EQ(isNew, 0);

    EXPECT_EQ(pool.Acquire(tls, ipv6, "tiles.test", 8080, &isNew), second);
    EXPECT_EQ(tls.use_count(), 0) << "the session out is reset first";
    EXPECT_EQ(ipv6, 1);
    EXPECT_EQ(pool.IdleCount("tiles.test", 8080), 0u);
    EXPECT_EQ(names.TotalQueries(), 0u) << "pooled connections need no name";
    EXPECT_EQ(released, 0);
    CloseSocketHandle(first);
    CloseSocketHandle(second);
}

TEST_F(ConnectionPoolTest, ReleaseOfAnInvalidSocketKeepsNothing)
{
    int released = 0;
    pool.Release("tiles.test", 8080, InvalidSocket, 0, CountedSession(released));
    EXPECT_EQ(pool.IdleCount("tiles.test", 8080), 0u);
    EXPECT_EQ(released, 1);
}

TEST_F(ConnectionPoolTest, ExpireClosesConnectionsIdleMoreThan180Seconds)
{
    int released = 0;
    const SocketHandle older = OpenStreamSocket(false);
    const SocketHandle newer = OpenStreamSocket(false);
    pool.Release("tiles.test", 8080, older, 0, CountedSession(released));
    clock.AdvanceSeconds(10);
    pool.Release("tiles.test", 8080, newer, 0, nullptr);

    clock.AdvanceSeconds(170);
    pool.Expire();
    EXPECT_EQ(pool.IdleCount("tiles.test", 8080), 2u) << "180 s idle is kept";
    clock.AdvanceSeconds(1);
    pool.Expire();
    EXPECT_EQ(pool.IdleCount("tiles.test", 8080), 1u);
    EXPECT_FALSE(IsOpenDescriptor(older));
    EXPECT_EQ(released, 1);
    EXPECT_TRUE(IsOpenDescriptor(newer));
    clock.AdvanceSeconds(10);
    pool.Expire();
    EXPECT_EQ(pool.IdleCount("tiles.test", 8080), 0u);
    EXPECT_FALSE(IsOpenDescriptor(newer));
}

TEST_F(ConnectionPoolTest, NewConnectionIsUnderWayNonBlockingAndCloseOnExec)
{
    for (bool ipv6 : {false, true}) {
        TcpTestServerOptions options;
        options.ipv6 = ipv6;
        TcpTestServer server({}, options);
        ASSERT_TRUE(server.Listening());
        names.Answer("local.test", {ipv6 ? "::1" : "127.0.0.1"});
        clock.AdvanceSeconds(301);
        cache.Expire();

        std::shared_ptr<SSLSession> tls;
        uint8_t flag = 9;
        uint8_t isNew = 9;
        const SocketHandle socket = pool.Acquire(tls, flag, "local.test", server.Port(), &isNew);
        ASSERT_NE(socket, InvalidSocket);
        EXPECT_EQ(isNew, 1);
        EXPECT_EQ(flag, ipv6 ? 1 : 0);
        EXPECT_EQ(tls.use_count(), 0);
        EXPECT_NE(fcntl(socket, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(fcntl(socket, F_GETFD) & FD_CLOEXEC, 0);
        pollfd watched = {socket, POLLOUT, 0};
        EXPECT_EQ(::poll(&watched, 1, 5000), 1);
        EXPECT_TRUE(server.WaitForAccepted(1));
        CloseSocketHandle(socket);
    }
}

TEST_F(ConnectionPoolTest, NameThatDoesNotResolveGivesNoSocket)
{
    names.Fail("gone.test");
    std::shared_ptr<SSLSession> tls;
    uint8_t ipv6 = 0;
    uint8_t isNew = 9;
    EXPECT_EQ(pool.Acquire(tls, ipv6, "gone.test", 80, &isNew), InvalidSocket);
    EXPECT_EQ(isNew, 0);
}

// 0.0.0.0 lies outside the allowed destinations but would reach the local server: the server sees nothing.
TEST_F(ConnectionPoolTest, DestinationOutsideLoopbackIsRefused)
{
    ASSERT_TRUE(LoopbackOnlyRequested());
    TcpTestServer server;
    std::shared_ptr<SSLSession> tls;
    uint8_t ipv6 = 0;
    errno = 0;
    EXPECT_EQ(pool.Acquire(tls, ipv6, "0.0.0.0", server.Port()), InvalidSocket);
    EXPECT_EQ(errno, ENETUNREACH);
    EXPECT_FALSE(server.WaitForAccepted(1, 200ms));
}

TEST_F(ConnectionPoolTest, PooledConnectionGoesBackUnlessDiscarded)
{
    TcpTestServer server;
    int released = 0;
    {
        PooledConnection connection(pool, "127.0.0.1", server.Port());
        uint8_t isNew = 0;
        ASSERT_TRUE(connection.Acquire(&isNew));
        EXPECT_EQ(isNew, 1);
        connection.tls = CountedSession(released);
    }
    EXPECT_EQ(pool.IdleCount("127.0.0.1", server.Port()), 1u);
    EXPECT_EQ(released, 0);
    SocketHandle reused = InvalidSocket;
    {
        PooledConnection connection(pool, "127.0.0.1", server.Port());
        uint8_t isNew = 9;
        ASSERT_TRUE(connection.Acquire(&isNew));
        EXPECT_EQ(isNew, 0);
        EXPECT_EQ(connection.tls.use_count(), 1) << "the pooled session came back";
        reused = connection.socket;
        connection.Discard();
        EXPECT_EQ(connection.socket, InvalidSocket);
    }
    EXPECT_NE(reused, InvalidSocket);
    EXPECT_TRUE(server.WaitForFinished(1)) << "the server saw the discarded connection close";
    EXPECT_EQ(server.AcceptedCount(), 1u) << "one connection served both uses";
    EXPECT_EQ(pool.IdleCount("127.0.0.1", server.Port()), 0u);
    EXPECT_EQ(released, 1);
}

TEST(ConnectionPoolInstance, IsOneObject)
{
    EXPECT_EQ(&ConnectionPool::Instance(), &ConnectionPool::Instance());
}

}  // namespace
}  // namespace Velkor

// The Redis client on the network manager's cycles, stepped by the test, against loopback servers.
#include "net/RedisCli.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "net/NetManager.h"
#include "tests/net/FakeRedisServer.h"
#include "tests/support/net/ScriptedNameQuery.h"
#include "tests/support/net/TcpTestServer.h"
#include "tests/support/net/TestClock.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using namespace TestSupport;

// Checks which commands the Redis client sends first, how it collects replies and when it connects
// again. The fixture tests register the client with a manager that has no thread of its own
// started here: CycleUntil runs its cycles on the test's thread until a condition holds. Replies
// come back through OnReply into a locked list, and the servers are scripted per connection, so a
// second connection can behave differently from the first. Time comes from a fake clock, which a
// test moves by hand where a reconnect has to wait.
std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(RedisCliCommandsTest, FirstCommandsFollowTheConfiguration)
{
    struct Case {
        std::string password;
        std::vector<std::string> channels;
        std::vector<std::string> patterns;
        std::string expected;
    };
    // AUTH has to come first, because a server with a password refuses SUBSCRIBE before it. One
    // SUBSCRIBE names all channels, so its array count is one more than their number: a and b give
    // *3. With nothing configured, no bytes are sent.
    const std::vector<Case> cases = {
        {"", {}, {}, ""},
        {"", {"space"}, {}, "*2\r\n$9\r\nSUBSCRIBE\r\n$5\r\nspace\r\n"},
        {"pw", {}, {}, "*2\r\n$4\r\nAUTH\r\n$2\r\npw\r\n"},
        {"pw",
         {"a", "b"},
         {"p*"},
         "*2\r\n$4\r\nAUTH\r\n$2\r\npw\r\n*3\r\n$9\r\nSUBSCRIBE\r\n$1\r\na\r\n$1\r\nb\r\n"
         "*2\r\n$10\r\nPSUBSCRIBE\r\n$2\r\np*\r\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.expected);
        RedisCli client;
        client.password = test.password;
        client.channels = test.channels;
        client.patterns = test.patterns;
        EXPECT_EQ(Text(client.ConnectCommands()), test.expected);
        // Holds for each configuration, so the timeout does not depend on having a password or
        // channels.
        EXPECT_EQ(client.IdleTimeout(), 180);
        EXPECT_FALSE(client.StopOnIdle());
    }
}

class RedisCliTest : public ::testing::Test {
protected:
    RedisCliTest()
    {
        // The callbacks capture the fixture, so they must not run once its members are being
        // destroyed; the destructor stops the manager first.
        client.OnReply = [this](const RedisValue& reply) {
            std::lock_guard lock(mutex);
            replies.push_back(reply);
        };
        client.OnConnected = [this](RedisCli&) { ++connects; };
    }
    ~RedisCliTest() override
    {
        manager.Stop();
        // Lookups must end before the cache and the name query go away, since a lookup thread may
        // still be using them.
        EXPECT_TRUE(cache.WaitForLookups(5s));
        EXPECT_TRUE(WaitForLookupThreads());
    }

    template <typename Condition>
    bool CycleUntil(Condition condition, int cycles = 400)
    {
        // Bounded by cycles and not by time, as the fake clock would never reach a deadline. The
        // condition is tested after each cycle, so at least one cycle runs even if it already
        // holds.
        for (int cycle = 0; cycle < cycles; ++cycle) {
            manager.RunCycle();
            if (condition()) {
                return true;
            }
        }
        return false;
    }

    std::vector<RedisValue> Replies()
    {
        std::lock_guard lock(mutex);
        return replies;
    }

    // Declaration order matters: the manager is built on the cache and the client on the manager,
    // and destruction runs the other way round, client first and clock last.
    SharedFakeClock clock;
    ScopedClock installed{clock};
    ScriptedNameQuery names;
    HostCache cache{names.Query()};
    NetManager manager{cache};
    RedisCli client{&manager};
    std::mutex mutex;
    std::vector<RedisValue> replies;
    int connects = 0;
};

TEST_F(RedisCliTest, AuthAndSubscribeLeaveInOneWrite)
{
    const std::string expected = "*2\r\n$4\r\nAUTH\r\n$4\r\nsecr\r\n*2\r\n$9\r\nSUBSCRIBE\r\n$5\r\nspace\r\n";
    TcpTestServer server([&](TcpTestConnection& connection) {
        // The whole greeting arrives in the connection's first read.
        connection.Write(connection.ReadSome() == expected ? "+OK\r\n" : "-ERR split\r\n");
        connection.WaitForPeerClose();
    });
    // Set before registration, because the connect commands are built from these fields.
    client.password = "secr";
    client.channels = {"space"};
    ASSERT_TRUE(manager.AddRedisClient(&client, "127.0.0.1", server.Port()));
    ASSERT_TRUE(CycleUntil([&] { return !Replies().empty(); }));
    EXPECT_EQ(Replies(), std::vector<RedisValue>{RedisValue("OK", RedisKind::SimpleString)});
    EXPECT_EQ(server.ReceivedOn(0), expected);
    EXPECT_EQ(connects, 1);
}

TEST_F(RedisCliTest, SplitRepliesAndTwoInOneRead)
{
    TcpTestServer server(
        Script({ReplySplit("+OK\r\n", 2, 5ms), PauseFor(20ms), Reply("-ERR x\r\n:3\r\n"), WaitForPeerClose()}));
    ASSERT_TRUE(manager.AddRedisClient(&client, "127.0.0.1", server.Port()));
    // Three replies from two messages: the client must join the pieces of the first reply and go
    // on parsing after the error reply to reach the integer behind it.
    ASSERT_TRUE(CycleUntil([&] { return Replies().size() >= 3; }));
    EXPECT_EQ(Replies(), (std::vector<RedisValue>{RedisValue("OK", RedisKind::SimpleString),
                                                  RedisValue("ERR x", RedisKind::Error), RedisValue(int64_t{3})}));
}

TEST_F(RedisCliTest, NewConnectionStartsWithACleanParser)
{
    // The first connection ends inside an array; the second answers with a whole integer, which must not be taken
    // as the missing element.
    TcpTestServer server([](TcpTestConnection& connection) {
        if (connection.Index() == 0) {
            connection.Write("*2\r\n:1\r\n");
            connection.Close();
            return;
        }
        connection.Write(":7\r\n");
        connection.WaitForPeerClose();
    });
    ASSERT_TRUE(manager.AddRedisClient(&client, "127.0.0.1", server.Port()));
    // Waits for the client's own socket to close as well, so that the six seconds below pass after
    // it has noticed the loss.
    ASSERT_TRUE(CycleUntil([&] { return server.FinishedCount() >= 1 && !client.socket().IsOpen(); }));
    clock.AdvanceSeconds(6);
    ASSERT_TRUE(CycleUntil([&] { return !Replies().empty(); }));
    // A parser that kept its state would deliver the array [1, 7] here instead of the integer.
    EXPECT_EQ(Replies(), std::vector<RedisValue>{RedisValue(int64_t{7})});
    EXPECT_EQ(server.AcceptedCount(), 2u);
    EXPECT_EQ(connects, 2);
}

TEST_F(RedisCliTest, ProtocolErrorReconnectsAndResubscribes)
{
    FakeRedisServer server;
    client.channels = {"space"};
    ASSERT_TRUE(manager.AddRedisClient(&client, "127.0.0.1", server.Port()));
    // Both sides must be ready: the server counts the subscription, and the client already holds
    // the confirmation, which makes it element 0 below.
    ASSERT_TRUE(CycleUntil([&] { return server.SubscribedConnections("space") == 1 && !Replies().empty(); }));
    // A broken reply after a good one: the client drops the connection, reconnects at once and subscribes again.
    server.SendRaw("+fine\r\n?broken\r\n", "space");
    // The clock is not moved here, unlike after a plain close, so this passes only if the
    // reconnect needs no waiting time.
    ASSERT_TRUE(CycleUntil([&] { return server.Count("SUBSCRIBE") == 2; }));
    EXPECT_EQ(server.Tcp().AcceptedCount(), 2u);
    // The first connection's confirmation and the good reply; then the second connection's confirmation.
    ASSERT_TRUE(CycleUntil([&] { return Replies().size() >= 3; }));
    const std::vector<RedisValue> got = Replies();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], RedisValue("fine", RedisKind::SimpleString));
    // Redis counts subscriptions per connection, so a fresh connection gets the same confirmation
    // as the first.
    EXPECT_EQ(got[0], got[2]);
}

TEST_F(RedisCliTest, ReplyPastTheMaximumSizeReconnects)
{
    // Two bulk strings, each under the limit, that together pass it before the reply completes.
    const std::string part(12u << 20, 'a');
    // Each part is 12,582,912 bytes, 25,165,824 together. The second connection sends a small
    // integer, so the list holds just that value if the large array was dropped.
    TcpTestServer server([&](TcpTestConnection& connection) {
        if (connection.Index() == 0) {
            connection.Write("*2\r\n$" + std::to_string(part.size()) + "\r\n" + part + "\r\n$" +
                             std::to_string(part.size()) + "\r\n" + part + "\r\n");
        } else {
            connection.Write(":1\r\n");
        }
        connection.WaitForPeerClose();
    });
    ASSERT_TRUE(manager.AddRedisClient(&client, "127.0.0.1", server.Port()));
    // Ten times the usual number of cycles, because about 24 MiB has to come in through many reads
    // first.
    ASSERT_TRUE(CycleUntil([&] { return !Replies().empty(); }, 4000));
    EXPECT_EQ(Replies(), std::vector<RedisValue>{RedisValue(int64_t{1})});
    EXPECT_EQ(server.AcceptedCount(), 2u);
}

}  // namespace
}  // namespace Velkor

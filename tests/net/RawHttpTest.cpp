// The HTTP client over plain TCP against the loopback test servers: the bytes on the wire, the framings of
// answers, keep-alive and the pool, dead pooled connections, failures, abort, the inactivity time-out, and the
// limits on what a server can make a request hold: the body limit, interim answers and the deadline.
#include "net/RawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "tests/net/HttpTestSupport.h"
#include "tests/support/net/HostileAnswers.h"
#include "tests/support/net/HttpTestServer.h"
#include "tests/support/net/ScriptedNameQuery.h"
#include "tests/support/net/TcpTestServer.h"
#include "tests/support/net/TestClock.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using TestSupport::BackgroundRequest;
using TestSupport::HttpFraming;
using TestSupport::HttpOutcome;
using TestSupport::HttpTestRequest;
using TestSupport::HttpTestResponse;
using TestSupport::HttpTestServer;
using TestSupport::ScriptedNameQuery;
using TestSupport::SharedFakeClock;
using TestSupport::TcpTestConnection;
using TestSupport::TcpTestServer;
using TestSupport::WaitUntil;

using Events = std::vector<std::string>;

// Runs HTTP requests against scripted servers on loopback and compares the events, body, status
// and pool counts with what the server sent. Aim connects a client to the fixture's pool, to a
// port and to an outcome that records its callbacks; Perform then runs the request to its end on
// the calling thread. Tests that must act during a request hand it to BackgroundRequest, and until
// it has ended they watch it through counters and flags meant for other threads. Timed tests
// install a fake clock and advance it themselves, so limits of many seconds pass without real
// waiting.
class RawHttpTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Lookups that are held back must be let go first, or the waits below would run out. The
        // waits in turn keep lookup threads from using the cache and the name query after these
        // are destroyed.
        names.ReleaseHung();
        EXPECT_TRUE(cache.WaitForLookups(5s));
        EXPECT_TRUE(TestSupport::WaitForLookupThreads());
    }

    // A client of the test's own pool for the loopback port.
    void Aim(RawHttp& http, uint16_t port, HttpOutcome& outcome)
    {
        // Sets the pool, target, time-out and outcome and nothing else: a client that is aimed
        // again keeps its method, path, headers and body from the request before.
        http.pool = &pool;
        http.host = "127.0.0.1";
        http.port = port;
        // The time-out test counts on these 30 seconds, and a test that wants another value must
        // set it after Aim.
        http.timeout = 30;
        outcome.Watch(http);
    }

    // Destroyed in reverse order: the pool before the cache it refers to, and the cache before the
    // query it asks.
    ScriptedNameQuery names;
    HostCache cache{names.Query()};
    ConnectionPool pool{cache};
};

// A loopback port on which nothing listens: a bound socket that never listens refuses connections.
class RefusingPort {
public:
    RefusingPort()
    {
        // The socket stays bound for the life of the object, so the system does not give the port
        // to another program while a test expects a refusal.
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The zeroed address asks for port 0, which lets the system pick a free one; getsockname
        // then tells which. If either call fails, the port stays 0.
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~RefusingPort() { ::close(socket_); }
    // A copy would close the same descriptor a second time.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    uint16_t Port() const { return port_; }

private:
    int socket_ = -1;
    uint16_t port_ = 0;
};

TEST_F(RawHttpTest, SendsExactlyTheRequestBytes)
{
    struct Case {
        const char* name;
        std::function<void(RawHttp&)> set;
        std::string expected;
    };
    // The texts pin down what the client adds by itself: Connection, and Content-Length when there
    // is a body, but no Host. A header the caller supplies is not added again, and names are
    // compared with their case, so "connection" in lower case does not stop the client from adding
    // its own "Connection".
    const std::vector<Case> cases = {
        {"GET of the default path", [](RawHttp&) {}, "GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n"},
        {"POST of 5 bytes",
         [](RawHttp& http) {
             http.method = HttpMethod::Post;
             http.path = "/storage/1";
             http.body = "hello";
         },
         "POST /storage/1 HTTP/1.1\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\nhello"},
        {"caller's Host, Content-Length and Connection kept",
         [](RawHttp& http) {
             http.method = HttpMethod::Post;
             http.requestHeaders = {{"Host", "tiles.test"}, {"Content-Length", "5"}, {"Connection", "keep-alive"}};
             http.body = "hello";
         },
         "POST / HTTP/1.1\r\nHost: tiles.test\r\nContent-Length: 5\r\nConnection: keep-alive\r\n\r\nhello"},
        {"lower-case connection header",
         [](RawHttp& http) {
             http.requestHeaders = {{"connection", "keep-alive"}};
         },
         "GET / HTTP/1.1\r\nconnection: keep-alive\r\nConnection: keep-alive\r\n\r\n"},
    };
    for (const Case& item : cases) {
        // A new server for each case makes connection 0 the one that belongs to it.
        HttpTestServer server([](const HttpTestRequest&) { return HttpTestResponse::Ok("ok"); });
        RawHttp http;
        HttpOutcome outcome;
        Aim(http, server.Port(), outcome);
        // Applied after Aim, so that a case can override what Aim sets.
        item.set(http);
        http.Perform();
        EXPECT_TRUE(outcome.Completed()) << item.name;
        EXPECT_EQ(server.Tcp().ReceivedOn(0), item.expected) << item.name;
    }
}

TEST_F(RawHttpTest, AnswersCompleteWhereTheirFramingEnds)
{
    struct Case {
        const char* name;
        HttpMethod method;
        HttpTestResponse response;
        int32_t status;
        int32_t contentLength;
        std::string body;
        // Whether the connection may be used again: 1 where the answer itself marks its end, 0
        // where the close marks it or the server announced a close.
        size_t pooledAfter;
    };
    HttpTestResponse chunked = HttpTestResponse::Ok("a body sent in chunks of three bytes");
    chunked.framing = HttpFraming::Chunked;
    // A chunk of three bytes takes eight on the wire with its size line and line ends, so writes
    // of five bytes cut through sizes, data and line ends alike.
    chunked.chunkSize = 3;
    chunked.writePiece = 5;
    HttpTestResponse lengthSplit = HttpTestResponse::Ok(std::string(5000, 'x'), {{"X-Tag", "1"}, {"X-Tag", "2"}});
    // 5000 bytes in pieces of 700 need at least eight writes, so the client has to collect the
    // body over several reads.
    lengthSplit.writePiece = 700;
    HttpTestResponse closeDelimited = HttpTestResponse::Ok("ends when the server closes");
    closeDelimited.framing = HttpFraming::CloseDelimited;
    // A 304 has no body whatever its headers say, so the request must end with the head and not
    // wait for more.
    HttpTestResponse notModified = HttpTestResponse::Status(304);
    notModified.headers = {{"ETag", "\"v1\""}};
    HttpTestResponse serverCloses = HttpTestResponse::Ok("bye");
    serverCloses.close = true;
    // A content length of -1 stands for one that was not announced. HEAD reports the announced
    // 1000 although no body follows; a client that waited for those bytes would hang.
    const std::vector<Case> cases = {
        {"Content-Length in split writes", HttpMethod::Get, lengthSplit, 200, 5000, std::string(5000, 'x'), 1},
        {"chunked", HttpMethod::Get, chunked, 200, -1, "a body sent in chunks of three bytes", 1},
        {"HEAD", HttpMethod::Head, HttpTestResponse::Ok(std::string(1000, 'h')), 200, 1000, "", 1},
        {"304", HttpMethod::Get, notModified, 304, -1, "", 1},
        {"close-delimited", HttpMethod::Get, closeDelimited, 200, -1, "ends when the server closes", 0},
        {"Connection: close", HttpMethod::Get, serverCloses, 200, 3, "bye", 0},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        HttpTestServer server([&](const HttpTestRequest&) { return item.response; });
        RawHttp http;
        HttpOutcome outcome;
        Aim(http, server.Port(), outcome);
        http.method = item.method;
        http.Perform();
        EXPECT_TRUE(outcome.Completed());
        EXPECT_TRUE(outcome.EndedOnce());
        EXPECT_EQ(outcome.Events().front(), "headers");
        EXPECT_EQ(http.status, item.status);
        EXPECT_EQ(http.contentLength, item.contentLength);
        EXPECT_EQ(outcome.Body(), item.body);
        EXPECT_EQ(http.done, 1);
        EXPECT_EQ(pool.IdleCount("127.0.0.1", server.Port()), item.pooledAfter);
        if (item.pooledAfter == 1) {
            // The pooled connection serves the next request.
            HttpOutcome again;
            Aim(http, server.Port(), again);
            // The HEAD case left its method in the client, and Aim does not reset it.
            http.method = HttpMethod::Get;
            http.Perform();
            EXPECT_TRUE(again.Completed());
            // A body read too short or too far would leave this connection out of step, so the
            // second answer arriving over it also confirms where the first one ended.
            EXPECT_EQ(server.ConnectionCount(), 1u);
            EXPECT_EQ(server.ReuseCount(), 1u);
        }
    }
}

TEST_F(RawHttpTest, RepeatedResponseHeadersReachTheAttachedMapWithBothEntries)
{
    HttpTestServer server([](const HttpTestRequest&) {
        return HttpTestResponse::Ok("", {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}, {"ETag", "\"e\""}});
    });
    RawHttp http;
    HttpOutcome outcome;
    Aim(http, server.Port(), outcome);
    http.Perform();
    ASSERT_TRUE(outcome.Completed());
    // The server sends Set-Cookie twice, and a container with unique keys would have kept one of
    // them.
    EXPECT_EQ(outcome.headers.count("Set-Cookie"), 2u);
    EXPECT_EQ(outcome.headers.find("ETag")->second, "\"e\"");
    // An empty body leads to no "body" event at all.
    EXPECT_EQ(outcome.Events(), (Events{"headers", "complete"}));
}

TEST_F(RawHttpTest, KeepAliveRunsEveryRequestOnOneConnection)
{
    HttpTestServer server([](const HttpTestRequest& request) { return HttpTestResponse::Ok(request.target); });
    RawHttp http;
    for (int round = 0; round < 3; ++round) {
        HttpOutcome outcome;
        Aim(http, server.Port(), outcome);
        http.path = "/r" + std::to_string(round);
        http.Perform();
        EXPECT_TRUE(outcome.Completed());
        EXPECT_EQ(outcome.Body(), http.path);
    }
    // Three requests, one connection and so two reuses: each answer must go back to the pool
    // before the next round asks for a connection.
    EXPECT_EQ(server.ConnectionCount(), 1u);
    EXPECT_EQ(server.ReuseCount(), 2u);
    EXPECT_EQ(pool.IdleCount("127.0.0.1", server.Port()), 1u);
}

// The first connection answers once, lies in the pool, and is then closed, reset or sent unasked bytes by the
// server; the next request must discard it silently and go out on a new connection.
TEST_F(RawHttpTest, ADeadPooledConnectionIsDiscardedAndTheRequestMadeOnAFreshOne)
{
    enum class Death { Close, Reset, StrayBytes };
    for (const Death death : {Death::Close, Death::Reset, Death::StrayBytes}) {
        SCOPED_TRACE(static_cast<int>(death));
        // The two promises fix the order between the threads. The first tells the server that the
        // connection lies idle in the pool, so it does not die while the first answer is still
        // being read; the second tells the test that the connection is dead, so the next request
        // does not get ahead of it.
        std::promise<void> pooled;
        std::promise<void> died;
        // A shared future, because the handler runs for more than one connection and a plain
        // future can be read just once.
        std::shared_future<void> pooledSeen = pooled.get_future().share();
        TcpTestServer server([&, death](TcpTestConnection& connection) {
            std::string head;
            while (connection.ReadUntil("\r\n\r\n", head)) {
                head.clear();
                if (!connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")) {
                    return;
                }
                // The first connection alone is made to die; later ones go on answering, so the
                // repeated request can succeed.
                if (connection.Index() != 0) {
                    continue;
                }
                // Bounded, so the handler ends by itself if the test stops before it fulfils the
                // promise.
                if (pooledSeen.wait_for(5s) != std::future_status::ready) {
                    return;
                }
                switch (death) {
                case Death::Close:
                    connection.Close();
                    died.set_value();
                    return;
                case Death::Reset:
                    connection.Abort();
                    died.set_value();
                    return;
                case Death::StrayBytes:
                    // The start of an answer that nobody asked for. If the connection were reused,
                    // the next request would take these bytes for the beginning of its own answer.
                    connection.Write("HTTP/1.1 200 OK\r\n");
                    died.set_value();
                    // The server keeps its end open, so the stray bytes are the one sign that the
                    // connection is unusable, and the close has to come from the client.
                    connection.WaitForPeerClose();
                    return;
                }
            }
        });
        RawHttp http;
        HttpOutcome first;
        Aim(http, server.Port(), first);
        http.Perform();
        ASSERT_TRUE(first.Completed());
        ASSERT_EQ(pool.IdleCount("127.0.0.1", server.Port()), 1u);
        pooled.set_value();
        ASSERT_EQ(died.get_future().wait_for(5s), std::future_status::ready);

        HttpOutcome second;
        Aim(http, server.Port(), second);
        http.Perform();
        // No "error" comes before the answer: the caller must not notice the discarded connection.
        EXPECT_EQ(second.Events(), (Events{"headers", "body", "complete"}));
        EXPECT_EQ(second.Body(), "ok");
        EXPECT_EQ(server.AcceptedCount(), 2u);
        EXPECT_TRUE(server.WaitForReceived(1, 1));
        EXPECT_EQ(pool.IdleCount("127.0.0.1", server.Port()), 1u);
    }
}

TEST_F(RawHttpTest, FailuresEndInOneErrorAndPoolNothing)
{
    // Serves the cases without a server: the port is real but refuses connections.
    RefusingPort refusing;
    names.Fail("nowhere.test");
    struct Case {
        const char* name;
        std::vector<TestSupport::ScriptStep> script;  // empty: no server
        std::string host;
        std::string bodyBeforeError;
        // The status stays -1 when no valid head was read. A failure after the head leaves the
        // status that had arrived.
        int32_t status;
    };
    using namespace TestSupport;
    // Body bytes that came before the failure are still delivered. The pause before the reset
    // gives the client time to read "partial", since a reset can discard data that waits unread.
    // The malformed status has two letters O in place of zeros, and a 101 is a failure here, not
    // an interim answer to skip.
    const std::vector<Case> cases = {
        {"connection refused", {}, "127.0.0.1", "", -1},
        {"address outside loopback refused by the guard", {}, "192.0.2.1", "", -1},
        {"unknown name", {}, "nowhere.test", "", -1},
        {"body cut short by a close",
         {ExpectUntil("\r\n\r\n"), Reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf"), CloseConnection()},
         "127.0.0.1",
         "half",
         200},
        {"close-delimited body ended by a reset",
         {ExpectUntil("\r\n\r\n"), Reply("HTTP/1.1 200 OK\r\n\r\npartial"), PauseFor(50ms), ResetConnection()},
         "127.0.0.1",
         "partial",
         200},
        {"chunks cut short",
         {ExpectUntil("\r\n\r\n"), Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nsome\r\n"),
          CloseConnection()},
         "127.0.0.1",
         "some",
         200},
        {"closed before any answer", {ExpectUntil("\r\n\r\n"), CloseConnection()}, "127.0.0.1", "", -1},
        {"malformed answer",
         {ExpectUntil("\r\n\r\n"), Reply("HTTP/1.1 2OO OK\r\n\r\n"), PauseFor(5s)},
         "127.0.0.1",
         "",
         -1},
        {"protocol upgrade",
         {ExpectUntil("\r\n\r\n"),
          Reply("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\nConnection: Upgrade\r\n\r\n"), PauseFor(5s)},
         "127.0.0.1",
         "",
         -1},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        std::unique_ptr<TcpTestServer> server;
        // Holds for a case with an empty script; one with a script puts its own server's port
        // here.
        uint16_t port = refusing.Port();
        if (!item.script.empty()) {
            server = std::make_unique<TcpTestServer>(Script(item.script));
            port = server->Port();
        }
        RawHttp http;
        HttpOutcome outcome;
        Aim(http, port, outcome);
        // Set after Aim, which always aims at 127.0.0.1.
        http.host = item.host;
        http.Perform();
        EXPECT_TRUE(outcome.Failed());
        EXPECT_TRUE(outcome.EndedOnce());
        EXPECT_EQ(outcome.Body(), item.bodyBeforeError);
        EXPECT_EQ(http.status, item.status);
        EXPECT_EQ(http.done, 0);
        // A connection that failed midway may still have bytes of the old answer under way, so
        // none may be kept for reuse.
        EXPECT_EQ(pool.IdleCount(item.host, port), 0u);
    }
}

TEST_F(RawHttpTest, AbortDuringALongBodyEndsTheRequestAtOnce)
{
    TcpTestServer server(TestSupport::Script(
        {TestSupport::ExpectUntil("\r\n\r\n"),
         TestSupport::Reply("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(3000, 'b')),
         TestSupport::PauseFor(1h)}));
    RawHttp http;
    HttpOutcome outcome;
    Aim(http, server.Port(), outcome);
    BackgroundRequest request(http);
    // All 3000 bytes must have arrived before the abort, so that it falls in the middle of a body
    // that announced 1000000 and the events below are certain.
    ASSERT_TRUE(WaitUntil([&] { return outcome.bodyBytes.load() == 3000; }));
    EXPECT_FALSE(request.Ended());
    const auto aborted = std::chrono::steady_clock::now();
    http.abortFlag.store(1);
    // The recorded events are read after the request has ended, because the other thread may still
    // add to them until then.
    ASSERT_TRUE(request.Wait());
    // The server still stalls for an hour: only the abort can have ended the request. Its latency is measured in
    // the network benchmarks.
    EXPECT_LT(std::chrono::steady_clock::now() - aborted, 2s);
    EXPECT_EQ(outcome.Events(), (Events{"headers", "body", "error"}));
    EXPECT_EQ(pool.IdleCount("127.0.0.1", server.Port()), 0u);
}

TEST_F(RawHttpTest, AnAbortSetBeforePerformIsNotLost)
{
    HttpTestServer server([](const HttpTestRequest&) { return HttpTestResponse::Ok("never"); });
    RawHttp http;
    HttpOutcome outcome;
    Aim(http, server.Port(), outcome);
    // Set before the request exists, so a Perform that cleared the flag at its start would lose
    // the abort and fetch the answer.
    http.abortFlag.store(1);
    http.Perform();
    EXPECT_EQ(outcome.Events(), (Events{"error"}));
    // The flag is looked at before a connection is opened, so the server sees nothing.
    EXPECT_EQ(server.ConnectionCount(), 0u);
    // Perform leaves the flag set; a caller who wants to use the client again has to clear it.
    EXPECT_EQ(http.abortFlag.load(), 1);
}

// The inactivity time-out counts whole calendar seconds from the last byte moved and fires only when more than
// the limit have passed; the connect wait counts from its start.
TEST_F(RawHttpTest, TimeOutFiresAt31SecondsOfSilenceNotAt30)
{
    SharedFakeClock clock;
    ScopedClock installed(clock);
    for (const bool connecting : {false, true}) {
        SCOPED_TRACE(connecting ? "connect wait" : "transfer");
        std::unique_ptr<TcpTestServer> server;
        if (connecting) {
            // A server that accepts nothing, with its queue of waiting connections full, leaves a
            // new connect pending. With room in the queue the system would complete the connect
            // without the server's help.
            server = std::make_unique<TcpTestServer>(TcpTestServer::Handler(),
                                                     TestSupport::TcpTestServerOptions{false, false, 0, nullptr});
            ASSERT_TRUE(server->FillBacklog());
        } else {
            // Three of ten announced bytes and then silence, so the last byte moved is the third
            // one.
            server = std::make_unique<TcpTestServer>(TestSupport::Script(
                {TestSupport::ExpectUntil("\r\n\r\n"),
                 TestSupport::Reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), TestSupport::PauseFor(1h)}));
        }
        RawHttp http;
        HttpOutcome outcome;
        Aim(http, server->Port(), outcome);
        BackgroundRequest request(http);
        if (connecting) {
            // A counted pass means the connect wait has begun and has its start time; advancing
            // the clock earlier would move that start as well.
            ASSERT_TRUE(WaitUntil([&] { return http.Passes() > 0; }));
        } else {
            ASSERT_TRUE(WaitUntil([&] { return outcome.bodyBytes.load() == 3; }));
        }
        clock.AdvanceSeconds(30);
        const uint64_t passes = http.Passes();
        // Several more passes show that the request has looked at the advanced clock and gone on
        // waiting. Without them, a request that is still running would prove nothing.
        ASSERT_TRUE(WaitUntil([&] { return http.Passes() > passes + 3; }));
        EXPECT_FALSE(request.Ended()) << "30 seconds of silence are not more than the time-out";
        // The silence is now 31 seconds, the first whole second above 30.
        clock.AdvanceSeconds(1);
        ASSERT_TRUE(request.Wait());
        EXPECT_TRUE(outcome.Failed());
        EXPECT_TRUE(outcome.EndedOnce());
    }
}

TEST_F(RawHttpTest, WithoutATimeOutSilenceIsNoFailure)
{
    SharedFakeClock clock;
    ScopedClock installed(clock);
    HttpTestResponse late = HttpTestResponse::Ok("late");
    late.delay = 200ms;
    HttpTestServer server([&](const HttpTestRequest&) { return late; });
    RawHttp http;
    HttpOutcome outcome;
    Aim(http, server.Port(), outcome);
    // Zero switches the time-out off. It must come after Aim, which sets 30.
    http.timeout = 0;
    BackgroundRequest request(http);
    // The clock has to jump while the server is holding back its answer, so the request must have
    // reached it first.
    ASSERT_TRUE(server.WaitForRequests(1));
    // More than a day on the fake clock, while the answer is a real 200 milliseconds away.
    clock.AdvanceSeconds(100000);
    ASSERT_TRUE(request.Wait());
    EXPECT_TRUE(outcome.Completed());
    EXPECT_EQ(outcome.Body(), "late");
}

// The body limit holds an answer to at most that many bytes whatever its framing: an announced length past it fails
// before the head is reported, a body that grows past it fails before the crossing piece is handed on.
TEST_F(RawHttpTest, ABodyPastItsLimitFailsAsTooLarge)
{
    constexpr uint64_t kLimit = 256 * 1024;
    struct Case {
        const char* name;
        TestSupport::EndlessFraming framing;
        Events events;
    };
    // The announced length is over the limit from the start, so that case ends without "headers".
    // The other two do not tell their size beforehand and fail after part of the body was
    // delivered.
    const std::vector<Case> cases = {
        {"endless chunks", TestSupport::EndlessFraming::Chunked, {"headers", "body", "error"}},
        {"ten gigabytes announced", TestSupport::EndlessFraming::HugeLength, {"error"}},
        {"endless body delimited by the close", TestSupport::EndlessFraming::CloseDelimited,
         {"headers", "body", "error"}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        std::atomic<uint64_t> written{0};
        // The server offers 64 times the limit, which is 16 MiB, and no more, so the test would
        // still end if the client read everything.
        TcpTestServer server(TestSupport::EndlessBody(item.framing, 64 * kLimit, &written));
        RawHttp http;
        HttpOutcome outcome;
        Aim(http, server.Port(), outcome);
        http.bodyLimit = kLimit;
        http.Perform();
        EXPECT_EQ(outcome.Events(), item.events);
        EXPECT_EQ(http.failure, HttpFailure::TooLarge);
        // The limit itself is allowed: the piece that would cross it is withheld, so the delivered
        // bytes may reach 262144 but not go over.
        EXPECT_LE(outcome.bodyBytes.load(), kLimit);
        EXPECT_EQ(pool.IdleCount("127.0.0.1", server.Port()), 0u);
        // Stopping the server first ends its writing, so the count read next is final.
        server.Stop();
        EXPECT_LT(written.load(), 64 * kLimit) << "the client stopped reading";
    }
}

TEST_F(RawHttpTest, ABodyWithinItsLimitCompletes)
{
    struct Case {
        const char* name;
        uint64_t limit;
        size_t size;
        HttpFraming framing;
    };
    // The limit is inclusive, 5000 bytes under a limit of 5000, and must hold for each framing,
    // since a length is checked from the head and the others while the body grows. A limit of 0
    // means none.
    const std::vector<Case> cases = {
        {"exactly the limit, by length", 5000, 5000, HttpFraming::ContentLength},
        {"exactly the limit, chunked", 5000, 5000, HttpFraming::Chunked},
        {"exactly the limit, delimited by the close", 5000, 5000, HttpFraming::CloseDelimited},
        {"no limit", 0, 300000, HttpFraming::Chunked},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        HttpTestResponse answer = HttpTestResponse::Ok(std::string(item.size, 'a'));
        answer.framing = item.framing;
        // 5000 bytes make seven chunks of 700 and one of 100, so the limit is reached in a shorter
        // last chunk.
        answer.chunkSize = 700;
        HttpTestServer server([&](const HttpTestRequest&) { return answer; });
        RawHttp http;
        HttpOutcome outcome;
        Aim(http, server.Port(), outcome);
        http.bodyLimit = item.limit;
        http.Perform();
        EXPECT_TRUE(outcome.Completed());
        EXPECT_EQ(outcome.bodyBytes.load(), item.size);
        EXPECT_EQ(http.failure, HttpFailure::None);
    }
}

// Interim answers are forgotten, but only so many: a server that sends nothing else cannot hold the request.
TEST_F(RawHttpTest, InterimAnswersBeyondTheLimitFailTheRequest)
{
    struct Case {
        size_t interim;
        bool completes;
    };
    // The first two cases sit on either side of the limit: exactly that many interim answers still
    // lead to the real one, and one more fails. The last is a flood far beyond it.
    const std::vector<Case> cases = {
        {kHttpInterimAnswerLimit, true},
        {kHttpInterimAnswerLimit + 1, false},
        {100000, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.interim);
        TcpTestServer server(TestSupport::InterimAnswers(item.interim));
        RawHttp http;
        HttpOutcome outcome;
        Aim(http, server.Port(), outcome);
        http.Perform();
        // However many interim answers arrive, they must not be reported as ends of the request.
        EXPECT_TRUE(outcome.EndedOnce());
        EXPECT_EQ(outcome.Completed(), item.completes);
        EXPECT_EQ(http.failure, item.completes ? HttpFailure::None : HttpFailure::TooManyInterim);
        EXPECT_EQ(outcome.Body(), item.completes ? "done" : "");
    }
}

// A server that trickles a byte now and then never lets the inactivity time-out fire; the deadline, counted from
// the start of the request on the injectable monotonic clock, ends it once more than its seconds have passed.
TEST_F(RawHttpTest, TheDeadlineEndsATrickleThatTheTimeOutNeverWould)
{
    SharedFakeClock clock;
    ScopedClock installed(clock);
    // The trickle runs in real time, a byte about every two milliseconds, while the time-out and
    // the deadline follow the fake clock. Hours of slow sending are thus imitated in moments.
    TcpTestServer server(TestSupport::TrickledBody(2ms));
    RawHttp http;
    HttpOutcome outcome;
    Aim(http, server.Port(), outcome);
    // Set beside the 30 seconds of inactivity from Aim, so both limits are in force at once.
    http.deadline = 60;
    BackgroundRequest request(http);
    // The request has begun (and taken its start time) once the first byte arrived.
    ASSERT_TRUE(WaitUntil([&] { return outcome.bodyBytes.load() > 0; }));
    // Ten seconds at a time, each followed by another byte, so the time-out's reference keeps moving.
    for (int step = 0; step < 6; ++step) {
        const size_t before = outcome.bodyBytes.load();
        clock.AdvanceSeconds(10);
        // Two more bytes are asked for, because the first may have been read before the clock
        // moved. The second shows that the client was reading after the advance, so its silence
        // restarts from the new time.
        ASSERT_TRUE(WaitUntil([&] { return outcome.bodyBytes.load() > before + 1; }));
    }
    EXPECT_FALSE(request.Ended()) << "60 seconds are not more than the deadline";
    // After six steps of ten seconds the request is exactly 60 seconds old; this makes it 61. The
    // last byte is then about one second old, so the inactivity time-out cannot be what ends it.
    clock.AdvanceSeconds(1);
    ASSERT_TRUE(request.Wait());
    EXPECT_TRUE(outcome.Failed());
    EXPECT_TRUE(outcome.EndedOnce());
    // The stated reason tells the deadline apart from the time-out, which would also have ended in
    // one error.
    EXPECT_EQ(http.failure, HttpFailure::DeadlinePassed);
}

}  // namespace
}  // namespace Velkor

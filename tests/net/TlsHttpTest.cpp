// HTTPS against the in-process TLS servers: SNI, certificates of the test CA verified with the host name, refusals
// of every certificate that does not verify, large bodies both ways, the close of a TLS stream, pooled sessions.
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "net/RawHttp.h"
#include "net/SSLSession.h"
#include "tests/net/HttpTestSupport.h"
#include "tests/support/net/HttpTestServer.h"
#include "tests/support/net/ScriptedNameQuery.h"
#include "tests/support/net/TcpTestServer.h"
#include "tests/support/net/TlsTestSupport.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using TestSupport::CertificateRequest;
using TestSupport::HttpFraming;
using TestSupport::HttpOutcome;
using TestSupport::HttpTestRequest;
using TestSupport::HttpTestResponse;
using TestSupport::HttpTestServer;
using TestSupport::HttpTestServerOptions;
using TestSupport::ScriptedNameQuery;
using TestSupport::TcpTestConnection;
using TestSupport::TcpTestServer;
using TestSupport::TcpTestServerOptions;
using TestSupport::TestCertificate;
using TestSupport::TestCertificateAuthority;
using TestSupport::TlsServerContext;
using TestSupport::WaitUntil;

using Events = std::vector<std::string>;

// The server names the clients sent (SNI); an empty text for a handshake without one.
class ServerNameLog {
public:
    // Registers this log's own address as the callback argument, so the log must stay in place for
    // as long as the context performs handshakes. One log can serve several contexts; their names
    // then end up in one list.
    void Attach(TlsServerContext& context)
    {
        SSL_CTX_set_tlsext_servername_callback(context.Get(), &ServerNameLog::Record);
        SSL_CTX_set_tlsext_servername_arg(context.Get(), this);
    }
    std::vector<std::string> Names() const
    {
        // Returns a copy taken under the lock, because a server may append a name while a test is
        // reading.
        std::lock_guard<std::mutex> lock(mutex_);
        return names_;
    }

private:
    // OpenSSL calls this plain function during the server's side of a handshake, so the log comes
    // back through the argument pointer rather than through a this pointer.
    static int Record(SSL* ssl, int*, void* argument)
    {
        auto* log = static_cast<ServerNameLog*>(argument);
        // OpenSSL returns null when the client sent no name. Storing an empty text for it keeps
        // one entry per handshake, so the size of the list also counts the handshakes.
        const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
        std::lock_guard<std::mutex> lock(log->mutex_);
        log->names_.emplace_back(name != nullptr ? name : "");
        // The handshake goes on whatever the name was. The log observes and refuses nothing, so a
        // refusal seen in a test comes from the client's verification.
        return SSL_TLSEXT_ERR_OK;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> names_;
};

CertificateRequest ForNames(std::vector<std::string> dnsNames, std::vector<std::string> ipAddresses = {})
{
    CertificateRequest request;
    // Reads the first name before the next line moves the list away; in the other order the list
    // could already be empty here.
    request.commonName = dnsNames.empty() ? std::string("server") : dnsNames.front();
    request.dnsNames = std::move(dnsNames);
    request.ipAddresses = std::move(ipAddresses);
    return request;
}

class TlsHttpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the tests can rely on a valid
        // authority and a non-null client context.
        ASSERT_TRUE(authority.Valid());
        trusting = TlsClientContext::Create(authority.CertificatePem(), false);
        ASSERT_NE(trusting, nullptr);
        // Both names lead to loopback. The connection reaches the in-process server, while the
        // certificate is still checked against the name and not the address.
        names.Answer("tiles.test", {"127.0.0.1"});
        names.Answer("other.test", {"127.0.0.1"});
    }
    void TearDown() override
    {
        // Hung lookups are released first, otherwise the two waits below could run out their time.
        // The waits come before the fixture's members are destroyed, since a lookup may still be
        // using them.
        names.ReleaseHung();
        EXPECT_TRUE(cache.WaitForLookups(5s));
        EXPECT_TRUE(TestSupport::WaitForLookupThreads());
    }

    // Issues a certificate from the trusted authority and logs the names sent to its context. The
    // check inside is non-fatal because a fatal one cannot be used in a function that returns a
    // value; on failure the caller gets null.
    std::shared_ptr<TlsServerContext> ServerFor(const CertificateRequest& request)
    {
        const TestCertificate certificate = authority.Issue(request);
        auto context = TlsServerContext::Create(certificate);
        EXPECT_NE(context, nullptr);
        if (context != nullptr) {
            serverNames.Attach(*context);
        }
        return context;
    }

    // Prepares one request and connects its callbacks to the given outcome. Tests that reuse a
    // RawHttp call this again before each Perform, so that the second request reports to a fresh
    // outcome and not to the first one's.
    void Aim(RawHttp& http, const std::string& host, uint16_t port, HttpOutcome& outcome)
    {
        http.pool = &pool;
        http.tlsContext = trusting;
        http.tls = 1;
        http.host = host;
        http.port = port;
        http.timeout = 30;
        // The header holds the bare host, without the port, although the test servers do not
        // listen on the standard one.
        http.requestHeaders = {{"Host", host}};
        outcome.Watch(http);
    }

    TestCertificateAuthority authority;
    std::shared_ptr<TlsClientContext> trusting;
    ServerNameLog serverNames;
    // The order of these three members matters: the cache is built from names, and the pool from
    // the cache. Destruction runs in reverse, so the pool goes before the cache it refers to.
    ScriptedNameQuery names;
    HostCache cache{names.Query()};
    ConnectionPool pool{cache};
};

TEST_F(TlsHttpTest, HttpsToANameSendsItAsSniVerifiesTheCertificateAndReusesTheSession)
{
    auto context = ServerFor(ForNames({"tiles.test"}));
    HttpTestServer server([](const HttpTestRequest& request) { return HttpTestResponse::Ok("tile " + request.target); },
                          HttpTestServerOptions{false, true, context});
    RawHttp http;
    // The first request leaves its connection idle in the pool. The second takes it and puts it
    // back, so the idle count is 1 after both rounds.
    for (const char* path : {"/1", "/2"}) {
        HttpOutcome outcome;
        Aim(http, "tiles.test", server.Port(), outcome);
        http.path = path;
        http.Perform();
        EXPECT_EQ(outcome.Events(), (Events{"headers", "body", "complete"}));
        EXPECT_EQ(outcome.Body(), std::string("tile ") + path);
        EXPECT_EQ(pool.IdleCount("tiles.test", server.Port()), 1u);
    }
    EXPECT_EQ(serverNames.Names(), (std::vector<std::string>{"tiles.test"})) << "one handshake, with SNI";
    EXPECT_EQ(server.ConnectionCount(), 1u);
    EXPECT_EQ(server.ReuseCount(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("Host"), "tiles.test");
}

TEST_F(TlsHttpTest, AnAddressIsCheckedAgainstTheCertificatesAddressesAndNotSentAsSni)
{
    // The DNS name is deliberately not the host asked for, so the certificate can match through
    // its address entry alone.
    auto context = ServerFor(ForNames({"localhost"}, {"127.0.0.1"}));
    HttpTestServer server([](const HttpTestRequest&) { return HttpTestResponse::Ok("by address"); },
                          HttpTestServerOptions{false, true, context});
    RawHttp http;
    HttpOutcome outcome;
    Aim(http, "127.0.0.1", server.Port(), outcome);
    http.Perform();
    EXPECT_TRUE(outcome.Completed());
    EXPECT_EQ(outcome.Body(), "by address");
    // One empty entry shows that a handshake took place and carried no server name; an empty list
    // would mean no handshake at all.
    EXPECT_EQ(serverNames.Names(), (std::vector<std::string>{""}));
}

// Runs one request per certificate, each against a server of its own, so the counters checked at
// the end of a round start from zero.
TEST_F(TlsHttpTest, CertificatesThatDoNotVerifyAreRefused)
{
    TestCertificateAuthority stranger("Some Other CA");
    ASSERT_TRUE(stranger.Valid());
    CertificateRequest expired = ForNames({"tiles.test"});
    // Both offsets are negative, so the validity period is already over when the certificate is
    // issued. Names and issuer are right, which leaves the dates as the sole reason to refuse it.
    expired.validFrom = -7200;
    expired.validUntil = -3600;
    struct Case {
        const char* name;
        TestCertificate certificate;
        std::string host;
        std::shared_ptr<TlsClientContext> client;  // null: the test CA's
    };
    const std::vector<Case> cases = {
        {"issued by an unknown CA", stranger.Issue(ForNames({"tiles.test"})), "tiles.test", nullptr},
        {"for another host name", authority.Issue(ForNames({"other.test"})), "tiles.test", nullptr},
        {"for another address", authority.Issue(ForNames({"tiles.test"}, {"127.0.0.2"})), "127.0.0.1", nullptr},
        {"partial wildcard", authority.Issue(ForNames({"t*.test"})), "tiles.test", nullptr},
        {"self-signed", TestSupport::MakeSelfSignedCertificate(ForNames({"tiles.test"})), "tiles.test", nullptr},
        {"expired", authority.Issue(expired), "tiles.test", nullptr},
        {"test CA unknown to the system store", authority.Issue(ForNames({"tiles.test"})), "tiles.test",
         TlsClientContext::Default()},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        auto context = TlsServerContext::Create(item.certificate);
        ASSERT_NE(context, nullptr);
        HttpTestServer server([](const HttpTestRequest&) { return HttpTestResponse::Ok("must not arrive"); },
                              HttpTestServerOptions{false, true, context});
        RawHttp http;
        HttpOutcome outcome;
        Aim(http, item.host, server.Port(), outcome);
        // This has to follow Aim, which sets the context trusting the test CA and would overwrite
        // the case's own.
        if (item.client != nullptr) {
            http.tlsContext = item.client;
        }
        http.Perform();
        EXPECT_EQ(outcome.Events(), (Events{"error"}));
        EXPECT_EQ(server.RequestCount(), 0u);
        // The server notices the failed handshake in its own time, possibly after Perform has
        // returned, hence the wait instead of a direct comparison.
        EXPECT_TRUE(WaitUntil([&] { return server.Tcp().TlsFailures() == 1; }));
        EXPECT_EQ(pool.IdleCount(item.host, server.Port()), 0u);
    }
}

TEST_F(TlsHttpTest, LargeBodiesCrossInBothDirections)
{
    auto context = ServerFor(ForNames({"tiles.test"}));
    HttpTestServer server(
        [](const HttpTestRequest& request) {
            // The answer is the upload three times over: 300000 bytes, sent as 30 chunks of 10000.
            HttpTestResponse response = HttpTestResponse::Ok(request.body + request.body + request.body);
            response.framing = HttpFraming::Chunked;
            response.chunkSize = 10000;
            return response;
        },
        HttpTestServerOptions{false, true, context});
    // The repeating alphabet makes misplaced data visible. Since 10000 leaves 16 when divided by
    // 26, neighbouring chunks start with different letters ('a', then 'q', then 'g'), so swapping
    // them changes the text although the length stays right.
    std::string upload(100000, '\0');
    for (size_t index = 0; index < upload.size(); ++index) {
        upload[index] = static_cast<char>('a' + index % 26);
    }
    RawHttp http;
    HttpOutcome outcome;
    Aim(http, "tiles.test", server.Port(), outcome);
    http.method = HttpMethod::Post;
    http.body = upload;
    http.Perform();
    ASSERT_TRUE(outcome.Completed());
    EXPECT_EQ(server.Requests()[0].body, upload);
    EXPECT_EQ(outcome.Body(), upload + upload + upload);
    EXPECT_EQ(pool.IdleCount("tiles.test", server.Port()), 1u);
}

// The answer has neither a length nor chunks, so the end of the stream is the end of the body. It
// must count as complete, and the connection is used up, which is why nothing is idle afterwards.
TEST_F(TlsHttpTest, ACloseDelimitedAnswerEndsWithTheServersCloseNotify)
{
    auto context = ServerFor(ForNames({"tiles.test"}));
    HttpTestServer server(
        [](const HttpTestRequest&) {
            HttpTestResponse response = HttpTestResponse::Ok(std::string(20000, 'c'));
            response.framing = HttpFraming::CloseDelimited;
            return response;
        },
        HttpTestServerOptions{false, true, context});
    RawHttp http;
    HttpOutcome outcome;
    Aim(http, "tiles.test", server.Port(), outcome);
    http.Perform();
    EXPECT_TRUE(outcome.Completed());
    EXPECT_EQ(outcome.Body(), std::string(20000, 'c'));
    EXPECT_EQ(pool.IdleCount("tiles.test", server.Port()), 0u);
}

TEST_F(TlsHttpTest, APooledTlsConnectionTheServerClosedIsReplacedByANewHandshake)
{
    auto context = ServerFor(ForNames({"tiles.test"}));
    // The two promises fix the order: the handler waits until the test has seen the connection
    // idle in the pool, and the test waits until the handler has closed it. They are declared
    // before the server because the handler refers to them and must not outlive them.
    std::promise<void> pooled;
    std::promise<void> closed;
    std::shared_future<void> pooledSeen = pooled.get_future().share();
    TcpTestServer server(
        [&](TcpTestConnection& connection) {
            std::string head;
            while (connection.ReadUntil("\r\n\r\n", head)) {
                head.clear();
                if (!connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")) {
                    return;
                }
                // Just the first connection is closed; a later one keeps answering. The limit of 5
                // seconds keeps the handler from hanging if the test stops before it sets the
                // promise. Returning right after set_value matters, as setting a promise twice
                // throws.
                if (connection.Index() == 0 && pooledSeen.wait_for(5s) == std::future_status::ready) {
                    connection.Close();
                    closed.set_value();
                    return;
                }
            }
        },
        TcpTestServerOptions{false, true, 16, context});
    RawHttp http;
    HttpOutcome first;
    Aim(http, "tiles.test", server.Port(), first);
    http.Perform();
    ASSERT_TRUE(first.Completed());
    ASSERT_EQ(pool.IdleCount("tiles.test", server.Port()), 1u);
    pooled.set_value();
    // Without this wait the second request could reach the old connection before it is closed, and
    // the test would not exercise the replacement.
    ASSERT_EQ(closed.get_future().wait_for(5s), std::future_status::ready);

    HttpOutcome second;
    Aim(http, "tiles.test", server.Port(), second);
    http.Perform();
    // The caller sees an ordinary answer with no error event; the replacement shows in the
    // server's two accepted connections and the two logged handshakes.
    EXPECT_EQ(second.Events(), (Events{"headers", "body", "complete"}));
    EXPECT_EQ(server.AcceptedCount(), 2u);
    EXPECT_EQ(serverNames.Names().size(), 2u);
    EXPECT_EQ(pool.IdleCount("tiles.test", server.Port()), 1u);
}

TEST_F(TlsHttpTest, APlainConnectionInThePoolIsNotUsedForHttps)
{
    auto context = ServerFor(ForNames({"tiles.test"}));
    HttpTestServer server([](const HttpTestRequest&) { return HttpTestResponse::Ok("secure"); },
                          HttpTestServerOptions{false, true, context});
    TcpTestServer plain;
    // A plain connection lies in the pool under the same host and port.
    {
        // This connects to the plain server under its real address. The scope ends the helper's
        // life before the HTTPS request begins.
        PooledConnection stray(pool, "127.0.0.1", plain.Port());
        ASSERT_TRUE(stray.Acquire());
        ASSERT_TRUE(plain.WaitForAccepted(1));
        // The socket is filed under the TLS server's host and port although it leads to the plain
        // server. A pool that looked at host and port alone would hand it to the request below.
        pool.Release("tiles.test", server.Port(), stray.socket, 0, nullptr);
        // The pool has taken over the socket, so the helper must no longer refer to it when it
        // goes out of scope.
        stray.socket = InvalidSocket;
    }
    RawHttp http;
    HttpOutcome outcome;
    Aim(http, "tiles.test", server.Port(), outcome);
    http.Perform();
    EXPECT_TRUE(outcome.Completed());
    EXPECT_EQ(outcome.Body(), "secure");
    EXPECT_TRUE(plain.WaitForFinished(1)) << "the plain connection was closed";
}

// The second text has proper PEM markers, but its content decodes to three zero bytes, which is no
// certificate. Finding the markers is therefore not enough; the content must parse as well.
TEST(TlsClientContextTest, RejectsATrustTextWithoutACertificate)
{
    EXPECT_EQ(TlsClientContext::Create("not a certificate", false), nullptr);
    EXPECT_EQ(TlsClientContext::Create("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", false),
              nullptr);
    EXPECT_NE(TlsClientContext::Default(), nullptr);
}

}  // namespace
}  // namespace Velkor

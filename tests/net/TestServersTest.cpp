// The servers every network test relies on: the TCP server and its scripts, the HTTP/1.1 server and the TLS side.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "tests/support/TempDir.h"
#include "tests/support/net/HttpTestServer.h"
#include "tests/support/net/TcpTestServer.h"
#include "tests/support/net/TlsTestSupport.h"

namespace Velkor::TestSupport {
namespace {

using namespace std::chrono_literals;

// Reads until `size` bytes have arrived (or the time runs out).
std::string ReadAtLeast(TestClientSocket& client, size_t size)
{
    // ReadSome hands back whatever has arrived, so pieces are joined until the size is reached. An
    // empty piece ends the loop early and the result is then shorter than asked; it can also be
    // longer, since the last piece is added whole. Callers compare the full text, so both cases
    // show as a failure.
    std::string bytes;
    while (bytes.size() < size) {
        const std::string piece = client.ReadSome();
        if (piece.empty()) {
            break;
        }
        bytes += piece;
    }
    return bytes;
}

TEST(TcpTestServer, ScriptReadsThenRepliesInSplitDelayedPiecesAndCloses)
{
    // Expect(4) holds the reply back until the four bytes of "ping" are in. Six bytes in pieces of
    // two give "ab", "cd" and "ef" with two pauses of 100 ms between them, about 200 ms in all.
    TcpTestServer server(Script({Expect(4), ReplySplit("abcdef", 2, 100ms), CloseConnection()}));
    ASSERT_TRUE(server.Listening());
    EXPECT_EQ(server.Host(), "127.0.0.1");
    TestClientSocket client(server.Host(), server.Port());
    ASSERT_TRUE(client.Connected());
    // Taken before the write: the server can't begin its reply until "ping" has arrived, so both
    // pauses fall inside the measured time.
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.Write("ping"));
    // The pieces arrive in order, each read taking at most one: a reader that comes late (a busy machine) may find
    // the next pieces waiting already. So the pauses show in the time the whole reply took, never shorter than the
    // two of them (150 ms leaves room for the pauses' own clock).
    EXPECT_EQ(client.ReadSome(2), "ab");
    EXPECT_EQ(client.ReadSome(2), "cd");
    // ReadAll runs to the end of the connection, so it depends on the CloseConnection step of the
    // script.
    EXPECT_EQ(client.ReadAll(), "ef");
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 150ms);
    EXPECT_FALSE(client.SawReset());
    // Waiting for the handler to finish first means that the bytes recorded for connection 0 are
    // complete when they are compared.
    EXPECT_TRUE(server.WaitForFinished(1));
    EXPECT_EQ(server.ReceivedOn(0), "ping");
    EXPECT_EQ(server.AcceptedCount(), 1u);
}

TEST(TcpTestServer, ResetReachesThePeerAsAReset)
{
    TcpTestServer server(Script({Expect(1), ResetConnection()}));
    TestClientSocket client(server.Host(), server.Port());
    ASSERT_TRUE(client.Write("x"));
    // A reset and an orderly close both leave ReadAll with an empty text. SawReset is what tells
    // them apart.
    EXPECT_EQ(client.ReadAll(), "");
    EXPECT_TRUE(client.SawReset());
}

TEST(TcpTestServer, ListensOnIpv6LoopbackAndCountsConnections)
{
    TcpTestServerOptions options;
    options.ipv6 = true;
    TcpTestServer server(Script({Reply("six"), CloseConnection()}), options);
    ASSERT_TRUE(server.Listening());
    EXPECT_EQ(server.Host(), "::1");
    // Both clients are connected before either reads, and each gets the full "six": the script
    // runs from its start for every connection and isn't used up by the first.
    TestClientSocket first(server.Host(), server.Port());
    TestClientSocket second(server.Host(), server.Port());
    EXPECT_EQ(first.ReadAll(), "six");
    EXPECT_EQ(second.ReadAll(), "six");
    EXPECT_TRUE(server.WaitForAccepted(2));
}

TEST(TcpTestServer, ClientSocketConnectsOnlyToLoopback)
{
    // This address belongs to a block reserved for documentation, not to loopback, so the client
    // socket has to report that it isn't connected.
    TestClientSocket client("192.0.2.1", 80);
    EXPECT_FALSE(client.Connected());
}

TEST(TcpTestServer, UnansweringServerLeavesAConnectUnderWay)
{
    // With no accepting, the smallest backlog and FillBacklog taking up the queue, the kernel has
    // no room for another finished handshake. A further connect then gets neither an acceptance
    // nor a refusal, which is the state the test needs.
    TcpTestServerOptions options;
    options.acceptConnections = false;
    options.backlog = 0;
    TcpTestServer server({}, options);
    ASSERT_TRUE(server.FillBacklog());
    // Non-blocking, so that connect returns at once with EINPROGRESS; a blocking socket would hold
    // the test inside connect.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    // errno is read in the same expression as the result, before another call can overwrite it.
    EXPECT_TRUE(result == -1 && errno == EINPROGRESS);
    // A connect that ends, whether by success or by error, makes poll report the descriptor. A
    // return of 0 after 300 ms therefore rules out both.
    pollfd watched = {fd, POLLOUT, 0};
    EXPECT_EQ(::poll(&watched, 1, 300), 0) << "the connect stays under way";
    ::close(fd);
    EXPECT_EQ(server.AcceptedCount(), 0u);
}

TEST(TcpTestServer, StopWakesAHandlerThatWaits)
{
    // Held by pointer so that the destructor can be run at a chosen moment, while the handler
    // still has an hour of its pause ahead.
    auto server = std::make_unique<TcpTestServer>(Script({PauseFor(std::chrono::hours(1))}));
    TestClientSocket client(server->Host(), server->Port());
    ASSERT_TRUE(server->WaitForAccepted(1));
    // The lambda refers to the local pointer. The future is declared after it and so is destroyed
    // first, and a future from std::async waits for its task there, so the pointer outlives its
    // use on the other thread.
    std::future<void> stopped = std::async(std::launch::async, [&server] { server.reset(); });
    EXPECT_EQ(stopped.wait_for(5s), std::future_status::ready);
}

// One row of the framing table: the answer the handler gives, the method it is asked with, and the
// exact bytes that must appear on the wire.
struct FramingCase {
    const char* name;
    HttpTestResponse response;
    const char* method;
    const char* expected;
};

TEST(HttpTestServer, FramesAnswersAsAsked)
{
    // Five bytes in chunks of three make a chunk of 3 ("hel"), a chunk of 2 ("lo") and the closing
    // chunk of size 0.
    HttpTestResponse chunked = HttpTestResponse::Ok("hello");
    chunked.framing = HttpFraming::Chunked;
    chunked.chunkSize = 3;
    HttpTestResponse closeDelimited = HttpTestResponse::Ok("hello");
    closeDelimited.framing = HttpFraming::CloseDelimited;
    // The body text is given on purpose: a 304 carries no body, so neither "ignored" nor a
    // Content-Length may show up, while the ETag header must.
    HttpTestResponse notModified = HttpTestResponse::Status(304, "ignored");
    notModified.headers = {{"ETag", "\"v1\""}};
    const FramingCase cases[] = {
        {"content length", HttpTestResponse::Ok("hello"), "GET", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"},
        {"chunked", chunked, "GET",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n"},
        {"close delimited", closeDelimited, "GET", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello"},
        {"head", HttpTestResponse::Ok("hello"), "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"},
        {"not modified", notModified, "GET", "HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\n\r\n"},
    };
    for (const FramingCase& test : cases) {
        SCOPED_TRACE(test.name);
        // The handler keeps a reference to the row. That holds because the server is destroyed at
        // the end of each round, before the table.
        HttpTestServer server([&test](const HttpTestRequest&) { return test.response; });
        TestClientSocket client(server.Host(), server.Port());
        ASSERT_TRUE(client.Write(std::string(test.method) + " /file HTTP/1.1\r\nHost: tiles.test\r\n\r\n"));
        const std::string expected = test.expected;
        EXPECT_EQ(ReadAtLeast(client, expected.size()), expected);
        // A close-delimited body has no other end mark than the end of the connection, so the
        // close is part of the answer and must be an orderly one. The other framings mark their
        // own end and leave the connection open.
        if (test.response.framing == HttpFraming::CloseDelimited) {
            EXPECT_EQ(client.ReadAll(), "") << "the body ends with the connection";
            EXPECT_FALSE(client.SawReset());
        } else {
            // Catches surplus bytes, such as a body sent after the answer to HEAD. The short limit
            // keeps the wait on the open connection to 100 ms.
            EXPECT_EQ(client.ReadSome(65536, 100ms), "") << "nothing follows, and the connection stays open";
        }
        // The formatter is checked against the same bytes without a socket. Its last argument is
        // true for the close-delimited row alone, the one whose expected text contains
        // "Connection: close".
        EXPECT_EQ(FormatHttpResponse(test.response, test.method, test.response.framing == HttpFraming::CloseDelimited),
                  expected);
        ASSERT_TRUE(server.WaitForRequests(1));
        EXPECT_EQ(server.Requests()[0].method, test.method);
        EXPECT_EQ(server.Requests()[0].target, "/file");
        // Sent as "Host" and asked for as "host": header names are looked up without regard to
        // case.
        EXPECT_EQ(server.Requests()[0].Header("host"), "tiles.test");
    }
}

TEST(HttpTestServer, KeepAliveServesSeveralRequestsOnOneConnectionAndCountsTheReuse)
{
    HttpTestServer server([](const HttpTestRequest& request) { return HttpTestResponse::Ok(request.target); });
    TestClientSocket client(server.Host(), server.Port());
    // Both requests go out in one write, so the server has to keep the bytes that follow the first
    // request and answer in order. The handler echoes the target, which makes the order visible:
    // "/a" has length 2, "/bc" length 3.
    ASSERT_TRUE(client.Write("GET /a HTTP/1.1\r\nHost: t\r\n\r\nGET /bc HTTP/1.1\r\nHost: t\r\n\r\n"));
    const std::string expected = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n/a"
                                 "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n/bc";
    EXPECT_EQ(ReadAtLeast(client, expected.size()), expected);
    ASSERT_TRUE(server.WaitForRequests(2));
    EXPECT_EQ(server.ConnectionCount(), 1u);
    // Only requests after the first on a connection count as reuse: two requests on one connection
    // give 1. The sequence number counts from 0 within its connection, so the second request has
    // 1.
    EXPECT_EQ(server.ReuseCount(), 1u);
    EXPECT_EQ(server.Requests()[1].sequence, 1u);

    TestClientSocket other(server.Host(), server.Port());
    ASSERT_TRUE(other.Write("GET /d HTTP/1.1\r\nHost: t\r\n\r\n"));
    // The answer to "/d" is exactly 40 bytes: 17 for the status line, 19 for Content-Length, 2 for
    // the blank line and 2 for the body.
    EXPECT_FALSE(ReadAtLeast(other, 40).empty());
    EXPECT_EQ(server.ConnectionCount(), 2u);
    EXPECT_EQ(server.ReuseCount(), 1u);
    // Connections are numbered from 0 as well, so the third request overall belongs to connection
    // 1.
    EXPECT_EQ(server.Requests()[2].connection, 1u);
}

TEST(HttpTestServer, ClosesWhenTheRequestOrTheServerSaysSo)
{
    struct Case {
        const char* name;
        const char* request;
        bool keepAlive;
    };
    // In the first two rows the server would keep the connection, so the close comes from the
    // request; in the last row the request would allow reuse and the close comes from the server's
    // option.
    const Case cases[] = {
        {"connection close", "GET / HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n", true},
        {"HTTP/1.0", "GET / HTTP/1.0\r\n\r\n", true},
        {"server without keep-alive", "GET / HTTP/1.1\r\nHost: t\r\n\r\n", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        HttpTestServerOptions options;
        options.keepAlive = test.keepAlive;
        HttpTestServer server([](const HttpTestRequest&) { return HttpTestResponse::Ok("x"); }, options);
        TestClientSocket client(server.Host(), server.Port());
        ASSERT_TRUE(client.Write(test.request));
        // ReadAll needs the end of the connection, so a match proves the close as well as the
        // header announcing it.
        EXPECT_EQ(client.ReadAll(), "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nConnection: close\r\n\r\nx");
    }
}

TEST(HttpTestServer, RecordsRequestBodiesSentWithALengthOrInChunks)
{
    HttpTestServer server([](const HttpTestRequest&) { return HttpTestResponse::Status(204); });
    TestClientSocket client(server.Host(), server.Port());
    // The first body must be cut after exactly 5 bytes, or the second request would be read from
    // the wrong place. The second body joins "ab" and "c" to "abc"; the extension after the chunk
    // size is dropped.
    ASSERT_TRUE(client.Write("POST /storage/1 HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\n\r\nhello"
                             "POST /storage/2 HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"
                             "2\r\nab\r\n1;ext=1\r\nc\r\n0\r\n\r\n"));
    ASSERT_TRUE(server.WaitForRequests(2));
    const auto requests = server.Requests();
    EXPECT_EQ(requests[0].body, "hello");
    EXPECT_EQ(requests[0].Header("CONTENT-LENGTH"), "5");
    EXPECT_EQ(requests[1].body, "abc");
    EXPECT_FALSE(requests[1].HasHeader("Content-Length"));
    const std::string answer = "HTTP/1.1 204 No Content\r\n\r\n";
    // A 204 has neither body nor Content-Length, so each answer is just 27 bytes and the two of
    // them 54.
    EXPECT_EQ(ReadAtLeast(client, 2 * answer.size()), answer + answer);
}

TEST(HttpTestServer, MalformedRequestGets400AndTheConnectionEnds)
{
    // Three kinds of damage: a request line without its parts, a header line without a colon, and
    // a length that is no number. Each gets the same 400, and none is recorded as a request.
    for (const char* request : {"NONSENSE\r\n\r\n", "GET / HTTP/1.1\r\nno colon here\r\n\r\n",
                                "POST / HTTP/1.1\r\nContent-Length: many\r\n\r\n"}) {
        SCOPED_TRACE(request);
        HttpTestServer server;
        TestClientSocket client(server.Host(), server.Port());
        ASSERT_TRUE(client.Write(request));
        EXPECT_EQ(client.ReadAll(), "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(server.RequestCount(), 0u);
    }
}

TEST(HttpTestServer, StallsSplitsAndRawAnswers)
{
    HttpTestServer server([](const HttpTestRequest& request) {
        HttpTestResponse response = HttpTestResponse::Ok("0123456789");
        if (request.target == "/stall") {
            response.delay = 300ms;
        } else if (request.target == "/split") {
            // The pieces of 4 bytes cut through the status line: the first one is "HTTP".
            response.writePiece = 4;
            response.writePause = 100ms;
        } else {
            // The raw text replaces the formatted answer, so the ten digits aren't sent. It
            // announces 99 bytes and delivers 5, a cut-off body such as a broken connection leaves
            // behind; closing afterwards lets ReadAll end.
            response.raw = "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\nshort";
            response.close = true;
        }
        return response;
    });
    TestClientSocket stalled(server.Host(), server.Port());
    ASSERT_TRUE(stalled.Write("GET /stall HTTP/1.1\r\nHost: t\r\n\r\n"));
    // The 100 ms read lies well inside the 300 ms delay. It must come back empty without spoiling
    // the connection, since the next read takes the answer from it.
    EXPECT_EQ(stalled.ReadSome(65536, 100ms), "") << "nothing during the stall";
    EXPECT_EQ(ReadAtLeast(stalled, 48), "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789");

    TestClientSocket split(server.Host(), server.Port());
    ASSERT_TRUE(split.Write("GET /split HTTP/1.1\r\nHost: t\r\n\r\n"));
    EXPECT_EQ(split.ReadSome(), "HTTP");

    TestClientSocket raw(server.Host(), server.Port());
    ASSERT_TRUE(raw.Write("GET /raw HTTP/1.1\r\nHost: t\r\n\r\n"));
    EXPECT_EQ(raw.ReadAll(), "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\nshort");
}

// A TLS client as the program will be one: it trusts the given CA only, checks the host name or address and sends
// the name with SNI.
struct TlsExchange {
    bool connected = false;
    // X509_V_OK is 0, so -1 can't be mistaken for a passed check when the function returns before
    // the handshake.
    long verifyResult = -1;
    std::string reply;
};

// Opens one connection, lets the callback put its CA into a fresh context, sends one request and
// collects the reply until the read ends. If the connect or the callback fails, the result keeps
// its defaults; a failed handshake still fills in the verify result.
TlsExchange ExchangeOverTls(const std::string& serverHost, uint16_t port, const std::function<bool(SSL_CTX*)>& trust,
                            const std::string& expectedHost, const std::string& request)
{
    TlsExchange result;
    TestClientSocket socket(serverHost, port);
    if (!socket.Connected()) {
        return result;
    }
    timeval limit = {5, 0};
    // Bounds each receive to 5 seconds, so a silent server makes the handshake or a read fail and
    // doesn't hang the test.
    setsockopt(socket.Fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    // With this mode a client aborts the handshake when verification fails. A new context holds no
    // CA of its own, so what the callback adds is all that is trusted.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    if (!trust(context)) {
        SSL_CTX_free(context);
        return result;
    }
    SSL* ssl = SSL_new(context);
    // The SSL object borrows the descriptor: SSL_free leaves it open, and the client socket
    // remains the one to close it.
    SSL_set_fd(ssl, socket.Fd());
    // Only serves to find out whether the text is a numeric address; in6_addr is large enough for
    // both families. An address is compared with the certificate's IP entries, and SNI is left out
    // because it carries host names only.
    in6_addr scratch{};
    if (inet_pton(AF_INET, expectedHost.c_str(), &scratch) == 1 ||
        inet_pton(AF_INET6, expectedHost.c_str(), &scratch) == 1) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), expectedHost.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl, expectedHost.c_str());
        SSL_set1_host(ssl, expectedHost.c_str());
    }
    result.connected = SSL_connect(ssl) == 1;
    result.verifyResult = SSL_get_verify_result(ssl);
    if (result.connected) {
        SSL_write(ssl, request.data(), static_cast<int>(request.size()));
        char buffer[4096];
        for (;;) {
            const int count = SSL_read(ssl, buffer, sizeof(buffer));
            // Covers an orderly close, the receive limit and errors alike. The reply may then be
            // partial, which the callers notice by comparing the whole text.
            if (count <= 0) {
                break;
            }
            result.reply.append(buffer, static_cast<size_t>(count));
        }
    }
    SSL_free(ssl);
    SSL_CTX_free(context);
    // OpenSSL's error queue belongs to the thread. What a failed handshake leaves there could be
    // taken for an error of the next exchange.
    ERR_clear_error();
    return result;
}

std::function<bool(SSL_CTX*)> TrustPem(const std::string& pem)
{
    // The function holds its own copy of the PEM text. The memory BIO reads straight from that
    // string without copying it, so the string has to live until BIO_free.
    return [pem](SSL_CTX* context) {
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        // An unreadable PEM gives null and stops before the store is touched. The store takes its
        // own reference to the certificate, so ours is released either way; X509_free accepts
        // null.
        const bool added = certificate != nullptr &&
                           X509_STORE_add_cert(SSL_CTX_get_cert_store(context), certificate) == 1;
        X509_free(certificate);
        return added;
    };
}

// "Connection: close" makes the server end the connection after its answer, which ends the read
// loop without waiting for the receive limit.
const char* kTlsRequest = "GET /secure HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";

TEST(TlsTestSupport, HttpOverTlsWithACertificateOfTheTestCa)
{
    TestCertificateAuthority authority;
    ASSERT_TRUE(authority.Valid());
    TempDir folder;
    const std::string caFile = folder.Join("ca.pem");
    ASSERT_TRUE(authority.WriteCertificateFile(caFile));
    const TestCertificate certificate = authority.Issue();
    ASSERT_FALSE(certificate.certificatePem.empty());
    HttpTestServerOptions options;
    options.tls = TlsServerContext::Create(certificate);
    ASSERT_NE(options.tls, nullptr);
    HttpTestServer server([](const HttpTestRequest&) { return HttpTestResponse::Ok("secure"); }, options);

    const auto trustFile = [&caFile](SSL_CTX* context) {
        return SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) == 1;
    };
    // One certificate must pass both checks: the name goes through SNI and the host name check,
    // the address through the IP check. Each round opens its own connection, hence two requests in
    // the end.
    for (const char* expectedHost : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(expectedHost);
        const TlsExchange exchange =
            ExchangeOverTls(server.Host(), server.Port(), trustFile, expectedHost, kTlsRequest);
        EXPECT_TRUE(exchange.connected);
        EXPECT_EQ(exchange.verifyResult, X509_V_OK);
        EXPECT_EQ(exchange.reply, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecure");
    }
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(server.Tcp().TlsFailures(), 0u);
}

TEST(TlsTestSupport, UntrustedMisnamedAndExpiredCertificatesFailVerification)
{
    TestCertificateAuthority authority;
    ASSERT_TRUE(authority.Valid());
    // The IP list is emptied as well, so nothing in the certificate fits "localhost". It still
    // comes from the trusted CA, which leaves the name as the one reason to fail.
    CertificateRequest otherName;
    otherName.commonName = "other.test";
    otherName.dnsNames = {"other.test"};
    otherName.ipAddresses = {};
    CertificateRequest expired;
    // Both ends lie in the past and in the right order, so the result is "expired" and not "not
    // yet valid".
    expired.validFrom = -7200;
    expired.validUntil = -3600;
    struct Case {
        const char* name;
        TestCertificate certificate;
        long verifyResult;
    };
    const Case cases[] = {
        {"self-signed", MakeSelfSignedCertificate(), X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
        {"other name", authority.Issue(otherName), X509_V_ERR_HOSTNAME_MISMATCH},
        {"expired", authority.Issue(expired), X509_V_ERR_CERT_HAS_EXPIRED},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_FALSE(test.certificate.certificatePem.empty());
        TcpTestServerOptions options;
        options.tls = TlsServerContext::Create(test.certificate);
        ASSERT_NE(options.tls, nullptr);
        TcpTestServer server(Script({Reply("never")}), options);
        const TlsExchange exchange =
            ExchangeOverTls(server.Host(), server.Port(), TrustPem(authority.CertificatePem()), "localhost", "x");
        // The handshake fails before the script's reply can be of use, and the verify result has
        // to name the precise reason for each row.
        EXPECT_FALSE(exchange.connected);
        EXPECT_EQ(exchange.verifyResult, test.verifyResult);
        // The client learns of the failure on its own side first; the server's count is read once
        // its handler has finished.
        EXPECT_TRUE(server.WaitForFinished(1));
        EXPECT_EQ(server.TlsFailures(), 1u);
    }
}

}  // namespace
}  // namespace Velkor::TestSupport

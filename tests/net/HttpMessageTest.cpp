// The bytes of requests and the parsing of responses, without a connection.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/HttpCli.h"

namespace Velkor {
namespace {

// A client that is never performed: the request and response sides only.
class OfflineClient : public HttpCli {
public:
    void Perform() override {}
};

struct RequestCase {
    const char* name;
    HttpMethod method;
    const char* path;
    HttpHeaderList headers;
    std::string body;
    std::string expected;
};

TEST(HttpRequestBytes, AreExactlyTheRequestLineTheHeadersTheDefaultsAndTheBody)
{
    const std::vector<RequestCase> cases = {
        {"three-line GET", HttpMethod::Get, "/", {}, "", "GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n"},
        {"POST adds its length",
         HttpMethod::Post,
         "/storage/1",
         {},
         "hello",
         "POST /storage/1 HTTP/1.1\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\nhello"},
        {"caller's Content-Length kept, no second one",
         HttpMethod::Post,
         "/",
         {{"Content-Length", "5"}},
         "hello",
         "POST / HTTP/1.1\r\nContent-Length: 5\r\nConnection: keep-alive\r\n\r\nhello"},
        {"caller's Connection replaces keep-alive",
         HttpMethod::Get,
         "/a?b=1",
         {{"Connection", "close"}},
         "",
         "GET /a?b=1 HTTP/1.1\r\nConnection: close\r\n\r\n"},
        {"lower-case connection does not suppress the default",
         HttpMethod::Get,
         "/",
         {{"connection", "close"}},
         "",
         "GET / HTTP/1.1\r\nconnection: close\r\nConnection: keep-alive\r\n\r\n"},
        {"lower-case content-length does not suppress the default",
         HttpMethod::Put,
         "/",
         {{"content-length", "2"}},
         "ab",
         "PUT / HTTP/1.1\r\ncontent-length: 2\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nab"},
        {"headers in the caller's order, repeated names kept",
         HttpMethod::Get,
         "/cloudconfig.json",
         {{"Host", "www.test"}, {"If-None-Match", "\"x\""}, {"If-Modified-Since", "Mon"}, {"X-A", "1"}, {"X-A", "2"}},
         "",
         "GET /cloudconfig.json HTTP/1.1\r\nHost: www.test\r\nIf-None-Match: \"x\"\r\nIf-Modified-Since: Mon\r\n"
         "X-A: 1\r\nX-A: 2\r\nConnection: keep-alive\r\n\r\n"},
        {"HEAD", HttpMethod::Head, "/", {}, "", "HEAD / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n"},
        {"DELETE", HttpMethod::Delete, "/x", {}, "", "DELETE /x HTTP/1.1\r\nConnection: keep-alive\r\n\r\n"},
        {"OPTIONS", HttpMethod::Options, "*", {}, "", "OPTIONS * HTTP/1.1\r\nConnection: keep-alive\r\n\r\n"},
        {"PATCH with binary body",
         HttpMethod::Patch,
         "/",
         {},
         std::string("\0\1\2", 3),
         "PATCH / HTTP/1.1\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\n" + std::string("\0\1\2", 3)},
    };
    for (const RequestCase& item : cases) {
        OfflineClient client;
        client.method = item.method;
        client.path = item.path;
        client.requestHeaders = item.headers;
        client.body = item.body;
        EXPECT_EQ(FormatHttpRequest(client), item.expected) << item.name;
    }
}

TEST(HttpRequestBytes, DefaultsAreAGetOfTheRootOnPort80OfTheLoopbackHost)
{
    OfflineClient client;
    EXPECT_EQ(client.method, HttpMethod::Get);
    EXPECT_EQ(client.host, "127.0.0.1");
    EXPECT_EQ(client.path, "/");
    EXPECT_EQ(client.port, 80);
    EXPECT_EQ(client.tls, 0);
    EXPECT_EQ(client.status, -1);
    EXPECT_EQ(client.contentLength, -1);
    EXPECT_EQ(HttpMethodWord(static_cast<HttpMethod>(9)), std::string("GET"));
}

// What the response side reported to the client.
struct Reported {
    std::vector<std::string> events;
    std::string body;
    HttpResponseHeaders headers;
    int32_t status = -1;
    int32_t contentLength = -1;
    bool done = false;
    bool failed = false;
    bool extra = false;
    bool keepAlive = false;
};

// Feeds the answer in pieces of `piece` bytes (0: whole), then, when asked, the end of the stream.
Reported Parse(const std::string& answer, size_t piece, bool endOfStream, HttpMethod method = HttpMethod::Get)
{
    OfflineClient client;
    Reported reported;
    client.responseHeaders = &reported.headers;
    client.OnHeaders = [&](HttpCli&) { reported.events.push_back("headers"); };
    client.OnBody = [&](HttpCli&, const char* bytes, uint32_t length) {
        reported.events.push_back("body");
        reported.body.append(bytes, length);
    };
    HttpResponseParser parser(client, method);
    const size_t step = piece == 0 ? answer.size() : piece;
    for (size_t offset = 0; offset < answer.size(); offset += step) {
        parser.Feed(answer.data() + offset, std::min(step, answer.size() - offset));
    }
    if (endOfStream) {
        parser.End();
    }
    reported.status = client.status;
    reported.contentLength = client.contentLength;
    reported.done = parser.Done();
    reported.failed = parser.Failed();
    reported.extra = parser.ExtraBytes();
    reported.keepAlive = parser.KeepAlive();
    return reported;
}

struct ResponseCase {
    const char* name;
    std::string answer;
    bool endOfStream;
    HttpMethod method;
    bool done;
    bool keepAlive;
    int32_t status;
    int32_t contentLength;
    std::string body;
};

TEST(HttpResponseParsing, FramingsCompleteWhereTheyEndWhateverTheSplit)
{
    const std::vector<ResponseCase> cases = {
        {"Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, HttpMethod::Get, true, true, 200,
         5, "hello"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2;x=1\r\nlo\r\n0\r\nT: 1\r\n\r\n",
         false, HttpMethod::Get, true, true, 200, -1, "hello"},
        {"HEAD completes at its headers", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", false, HttpMethod::Head,
         true, true, 200, 1000, ""},
        {"304 completes at its headers", "HTTP/1.1 304 Not Modified\r\nContent-Length: 1000\r\nETag: x\r\n\r\n", false,
         HttpMethod::Get, true, true, 304, 1000, ""},
        {"204", "HTTP/1.1 204 No Content\r\n\r\n", false, HttpMethod::Get, true, true, 204, -1, ""},
        {"close-delimited, ended in order", "HTTP/1.1 200 OK\r\n\r\nuntil the end", true, HttpMethod::Get, true, false,
         200, -1, "until the end"},
        {"close-delimited, not yet ended", "HTTP/1.1 200 OK\r\n\r\nuntil the end", false, HttpMethod::Get, false, false,
         200, -1, "until the end"},
        {"Connection: close answer", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok", false,
         HttpMethod::Get, true, false, 200, 2, "ok"},
        {"HTTP/1.0 answer", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", false, HttpMethod::Get, true, false, 200,
         2, "ok"},
        {"interim answer skipped",
         "HTTP/1.1 100 Continue\r\nX: y\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 1\r\n\r\n!", false,
         HttpMethod::Get, true, true, 201, 1, "!"},
        {"huge Content-Length capped", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nab", false,
         HttpMethod::Get, false, false, 200, INT32_MAX, "ab"},
    };
    for (const ResponseCase& item : cases) {
        for (const size_t piece : {size_t{0}, size_t{1}, size_t{7}}) {
            const Reported reported = Parse(item.answer, piece, item.endOfStream, item.method);
            SCOPED_TRACE(std::string(item.name) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(reported.done, item.done);
            EXPECT_FALSE(reported.failed);
            EXPECT_EQ(reported.status, item.status);
            EXPECT_EQ(reported.contentLength, item.contentLength);
            EXPECT_EQ(reported.body, item.body);
            if (item.done) {
                EXPECT_EQ(reported.keepAlive, item.keepAlive);
            }
            ASSERT_FALSE(reported.events.empty());
            EXPECT_EQ(reported.events.front(), "headers");
            EXPECT_EQ(std::count(reported.events.begin(), reported.events.end(), "headers"), 1);
        }
    }
}

TEST(HttpResponseParsing, MalformedAnswersAndEarlyEndsFail)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not HTTP", "SSH-2.0-OpenSSH\r\n"},
        {"bad status line", "HTTP/1.1 abc OK\r\n\r\n"},
        {"two-digit status", "HTTP/1.1 20 OK\r\nContent-Length: 0\r\n\r\n"},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab"},
        {"protocol upgrade", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n"},
        {"101 without an upgrade", "HTTP/1.1 101 Co\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok"},
        {"header block over 80 KiB", "HTTP/1.1 200 OK\r\nX: " + std::string(90 * 1024, 'a') + "\r\n\r\n"},
    };
    for (const auto& [name, answer] : cases) {
        const Reported reported = Parse(answer, 0, false);
        EXPECT_TRUE(reported.failed) << name;
        EXPECT_FALSE(reported.done) << name;
    }
    // The stream ends inside an answer framed by length or chunks, or before any answer.
    const std::vector<std::pair<const char*, std::string>> cutShort = {
        {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel"},
        {"unfinished chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n"},
        {"inside the headers", "HTTP/1.1 200 OK\r\nContent-Le"},
        {"nothing at all", ""},
    };
    for (const auto& [name, answer] : cutShort) {
        const Reported reported = Parse(answer, 0, true);
        EXPECT_TRUE(reported.failed) << name;
        EXPECT_FALSE(reported.done) << name;
    }
}

TEST(HttpResponseParsing, RepeatedHeaderNamesAreAllKeptAsReceived)
{
    const Reported reported =
        Parse("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nset-cookie: b=2\r\nSet-Cookie: c=3\r\nETag: \"v\"\r\n"
              "Content-Length: 0\r\n\r\n",
              3, false);
    ASSERT_TRUE(reported.done);
    EXPECT_EQ(reported.headers.count("Set-Cookie"), 2u);
    EXPECT_EQ(reported.headers.count("set-cookie"), 1u);
    EXPECT_EQ(reported.headers.find("ETag")->second, "\"v\"");
    EXPECT_EQ(reported.headers.size(), 5u);
}

TEST(HttpResponseParsing, BytesAfterACompleteAnswerAreNotedNotParsed)
{
    const Reported reported =
        Parse("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n", 0, false);
    EXPECT_TRUE(reported.done);
    EXPECT_TRUE(reported.extra);
    EXPECT_EQ(reported.status, 200);
    EXPECT_EQ(reported.body, "ok");

    const Reported exact = Parse("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 0, false);
    EXPECT_FALSE(exact.extra);
}

TEST(HttpResponseParsing, WithoutAMapTheHeadersAreNotCollectedButTheAnswerIs)
{
    OfflineClient client;
    HttpResponseParser parser(client, HttpMethod::Get);
    const std::string answer = "HTTP/1.1 404 Not Found\r\nX: y\r\nContent-Length: 3\r\n\r\nno!";
    EXPECT_TRUE(parser.Feed(answer.data(), answer.size()));
    EXPECT_TRUE(parser.Done());
    EXPECT_EQ(client.status, 404);
    EXPECT_EQ(client.contentLength, 3);
}

TEST(HttpResponseParsing, ANewParserResetsTheClientsResponseFields)
{
    OfflineClient client;
    HttpResponseHeaders headers = {{"Old", "1"}};
    client.responseHeaders = &headers;
    client.status = 200;
    client.contentLength = 7;
    HttpResponseParser parser(client, HttpMethod::Get);
    EXPECT_EQ(client.status, -1);
    EXPECT_EQ(client.contentLength, -1);
    EXPECT_TRUE(headers.empty());
}

}  // namespace
}  // namespace Velkor

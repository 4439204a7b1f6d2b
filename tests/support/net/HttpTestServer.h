// An HTTP/1.1 server for tests, on TcpTestServer (plain or TLS). The test's handler turns each request into a
// response; the server frames it as asked: Content-Length, chunked, or delimited by closing the connection. HEAD
// answers carry the headers of the body they leave out; 1xx, 204 and 304 answers carry no body. Connections stay
// open for further requests (keep-alive) unless the request or the response asks to close, the request is
// HTTP/1.0 without keep-alive, the framing is close-delimited or the server was made without keep-alive.
//
// Every request is recorded with its connection and its place on that connection, so tests can count how often a
// client reused a connection (ReuseCount). Responses can stall before they are written, be written in split and
// delayed pieces, or be replaced by raw bytes (for malformed answers). A request the server cannot parse gets a 400
// answer and the connection is closed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/net/TcpTestServer.h"

namespace Velkor::TestSupport {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpTestRequest {
    std::string method;
    std::string target;
    std::string version;  // "HTTP/1.1"
    HttpHeaders headers;  // in the order received
    std::string body;
    size_t connection = 0;  // index of the accepted connection
    size_t sequence = 0;    // 0 for the first request on its connection

    // The value of the first header with the name (case-insensitive); empty when absent.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
};

enum class HttpFraming { ContentLength, Chunked, CloseDelimited };

struct HttpTestResponse {
    int status = 200;
    std::string reason;  // empty: the usual text of the status
    HttpHeaders headers;
    std::string body;
    HttpFraming framing = HttpFraming::ContentLength;
    size_t chunkSize = 0;  // chunked: bytes per chunk; 0 puts the body in one chunk
    // Split and delayed writes of the whole answer: pieces of writePiece bytes with writePause between them.
    size_t writePiece = 0;
    std::chrono::milliseconds writePause{0};
    std::chrono::milliseconds delay{0};  // a stall before anything is written
    bool close = false;                  // close the connection after this answer
    std::optional<std::string> raw;      // written as it is instead of a built answer

    static HttpTestResponse Ok(std::string body, HttpHeaders headers = {});
    static HttpTestResponse Status(int status, std::string body = {});
};

// The bytes of a built answer for a request method (for tests that compare them).
std::string FormatHttpResponse(const HttpTestResponse& response, std::string_view method, bool closeAfter);

struct HttpTestServerOptions {
    bool ipv6 = false;
    bool keepAlive = true;
    std::shared_ptr<TlsServerContext> tls;
};

class HttpTestServer {
public:
    using Handler = std::function<HttpTestResponse(const HttpTestRequest&)>;

    // An empty handler answers 404 to everything. The handler runs on the connections' threads, one call at a time
    // per connection, several connections at once.
    explicit HttpTestServer(Handler handler = {}, HttpTestServerOptions options = {});
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    uint16_t Port() const { return tcp_.Port(); }
    const std::string& Host() const { return tcp_.Host(); }
    TcpTestServer& Tcp() { return tcp_; }

    std::vector<HttpTestRequest> Requests() const;
    size_t RequestCount() const;
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout = kTestWait) const;
    size_t ConnectionCount() const { return tcp_.AcceptedCount(); }
    // Requests that arrived on a connection that had served one before.
    size_t ReuseCount() const;

private:
    void ServeConnection(TcpTestConnection& connection);

    struct Shared;
    Handler handler_;
    HttpTestServerOptions options_;
    std::shared_ptr<Shared> shared_;
    TcpTestServer tcp_;
};

}  // namespace Velkor::TestSupport

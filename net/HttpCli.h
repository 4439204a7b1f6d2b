// The request and response sides of the program's HTTP/1.1 client, without the transfer.
//
// HttpCli holds what a caller fills in (method, TLS switch, host, port, path, header lines, body, callbacks) and
// what the response leaves (status, Content-Length, the response headers when a map is attached). The transfer
// itself is RawHttp's (net/RawHttp.h), which learns the outcome only through the callbacks: OnHeaders, OnBody for
// every piece of the body, then exactly one of OnComplete and OnError.
//
// FormatHttpRequest builds the exact request bytes: the request line, every header line in the caller's order,
// "Connection: keep-alive" unless a header named exactly "Connection" is given, "Content-Length" for a non-empty
// body unless a header named exactly "Content-Length" is given, the empty line and the body. Nothing else is added,
// not even Host: callers add it themselves. Names compare exactly (case-sensitive), so a lower-case "connection"
// does not suppress the keep-alive line.
//
// HttpResponseParser turns received bytes into the client's response fields and callbacks with http-parser. A
// HEAD answer, and a 204 or 304 answer, is complete at the end of its headers whatever Content-Length it announces.
// An answer without Content-Length or chunked framing is complete when the peer ends the stream in order (End);
// an end of the stream anywhere else in an answer is a failure. Bytes that arrive after a complete answer are not
// parsed; they only mark the connection as unfit for reuse. Header sizes are bounded by http-parser (80 KiB).
//
// Limits on what a server can make the client hold: with a body limit set, an answer whose Content-Length announces
// more fails at the end of its headers (before OnHeaders), and a body (chunked or delimited by the close) that grows
// past the limit fails before the piece that crosses it reaches OnBody; either way the failure is TooLarge. More
// than kHttpInterimAnswerLimit interim (1xx) answers before the final one fail the answer (TooManyInterim).
//
// Thread safety: a client is used by one thread at a time, except for abortFlag, which any thread may set.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <http_parser.h>

namespace Velkor {

enum class HttpMethod : uint8_t { Get = 0, Post = 1, Head = 2, Put = 3, Delete = 4, Options = 5, Patch = 6 };

// Why a request failed; None while it runs and after a complete answer.
enum class HttpFailure : uint8_t {
    None = 0,
    Aborted = 1,         // the abort flag was set
    Connect = 2,         // no connection could be made, or no TLS session started on it
    Network = 3,         // a send or receive failed, or the stream ended inside the answer
    Malformed = 4,       // the answer does not parse, or asks to switch protocols
    TimedOut = 5,        // nothing moved for longer than the inactivity time-out
    DeadlinePassed = 6,  // the whole request took longer than its deadline
    TooLarge = 7,        // the body passed the body limit, or its Content-Length announced more
    TooManyInterim = 8,  // more interim (1xx) answers than kHttpInterimAnswerLimit
};

// Interim answers accepted before the final answer of one request.
inline constexpr uint32_t kHttpInterimAnswerLimit = 8;

// "GET", "POST", ...; "GET" for a value outside the set.
const char* HttpMethodWord(HttpMethod method);

// Request header lines, sent in this order, one line per entry.
using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;
// Response headers, names exactly as received; a repeated name keeps every entry.
using HttpResponseHeaders = std::unordered_multimap<std::string, std::string>;

class HttpCli {
public:
    using Callback = std::function<void(HttpCli& client)>;
    using BodyCallback = std::function<void(HttpCli& client, const char* bytes, uint32_t length)>;

    HttpCli() = default;
    virtual ~HttpCli();
    HttpCli(const HttpCli&) = delete;
    HttpCli& operator=(const HttpCli&) = delete;

    // Runs the whole request on the calling thread; the outcome is the callbacks.
    virtual void Perform() = 0;

    Callback OnHeaders;   // the response headers are complete
    BodyCallback OnBody;  // one non-empty piece of the response body (chunk framing removed)
    Callback OnError;     // the request failed, was aborted or timed out
    Callback OnComplete;  // the whole response arrived

    uint8_t tls = 0;  // 1 for HTTPS
    HttpMethod method = HttpMethod::Get;
    std::string host = "127.0.0.1";
    std::string path = "/";  // sent as it is in the request line, query included
    uint16_t port = 80;      // callers set 443 for HTTPS
    HttpHeaderList requestHeaders;
    std::string body;  // request body bytes, sent whole with their length
    // The largest response body taken, in bytes; 0 for no limit. Every request of the program sets one fitted to
    // what it fetches.
    uint64_t bodyLimit = 0;

    int32_t status = -1;         // the response status; -1 before a response
    int32_t contentLength = -1;  // the response's Content-Length (capped at INT32_MAX); -1 when none
    // Why the last request failed (None after a complete answer).
    HttpFailure failure = HttpFailure::None;
    // A caller's map that receives the response headers; null means they are not collected.
    HttpResponseHeaders* responseHeaders = nullptr;
    // Set from any thread: the running request fails at its next check.
    std::atomic<uint8_t> abortFlag{0};

private:
    friend class HttpResponseParser;

    // Collection of one header line: 0 none yet, 1 in a name, 2 in a value.
    int32_t headerState_ = 0;
    std::string headerName_;
    std::string headerValue_;
};

// Appends one body piece to the text, growing its buffer by doubling but never past the limit (0: no limit), so a
// body collected whole holds no more than the client's body limit.
void AppendBodyPiece(std::string& body, const char* bytes, uint32_t length, uint64_t limit);

// The exact bytes of the client's request (see the file comment).
std::string FormatHttpRequest(const HttpCli& client);

// Parses one response into a client: status, Content-Length, the attached header map and the callbacks OnHeaders
// and OnBody. Completion is reported by Done(); the caller then calls OnComplete (or OnError on failure).
class HttpResponseParser {
public:
    // Resets the client's response fields (status, Content-Length, failure, the attached map emptied, the header
    // collection) and prepares for the answer to a request with the given method.
    HttpResponseParser(HttpCli& client, HttpMethod requestMethod);
    HttpResponseParser(const HttpResponseParser&) = delete;
    HttpResponseParser& operator=(const HttpResponseParser&) = delete;

    // Feeds received bytes. False when they do not parse (a malformed answer, a protocol upgrade, a callback that
    // stopped the parser); once Failed, nothing more is parsed. Bytes after a complete answer are only noted.
    bool Feed(const char* bytes, size_t size);
    // The peer ended the stream in order: completes an answer delimited by the close; any other unfinished answer
    // fails. False when the answer is then neither complete nor was it before.
    bool End();

    bool Done() const { return done_; }
    bool Failed() const { return failed_; }
    // Bytes arrived after the complete answer.
    bool ExtraBytes() const { return extra_; }
    // The complete answer leaves the connection open for another request (HTTP/1.1 without "Connection: close",
    // framed by length or chunks).
    bool KeepAlive() const { return keepAlive_; }

private:
    static int OnHeaderField(http_parser* parser, const char* at, size_t length);
    static int OnHeaderValue(http_parser* parser, const char* at, size_t length);
    static int OnHeadersComplete(http_parser* parser);
    static int OnBodyPiece(http_parser* parser, const char* at, size_t length);
    static int OnMessageComplete(http_parser* parser);
    void StorePendingHeader();
    // Marks the answer failed with the reason (the first reason stays).
    void Fail(HttpFailure reason);

    HttpCli& client_;
    bool head_ = false;
    http_parser parser_{};
    http_parser_settings settings_{};
    bool done_ = false;
    bool failed_ = false;
    bool extra_ = false;
    bool keepAlive_ = false;
    bool ended_ = false;
    uint32_t interimAnswers_ = 0;
    uint64_t bodyBytes_ = 0;
};

}  // namespace Velkor

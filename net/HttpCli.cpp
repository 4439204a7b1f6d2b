#include "net/HttpCli.h"

#include <algorithm>
#include <climits>

namespace Velkor {

HttpCli::~HttpCli() = default;

const char* HttpMethodWord(HttpMethod method)
{
    switch (method) {
    case HttpMethod::Get: return "GET";
    case HttpMethod::Post: return "POST";
    case HttpMethod::Head: return "HEAD";
    case HttpMethod::Put: return "PUT";
    case HttpMethod::Delete: return "DELETE";
    case HttpMethod::Options: return "OPTIONS";
    case HttpMethod::Patch: return "PATCH";
    }
    return "GET";
}

void AppendBodyPiece(std::string& body, const char* bytes, uint32_t length, uint64_t limit)
{
    if (bytes == nullptr || length == 0) {
        return;
    }
    const size_t needed = body.size() + length;
    if (needed > body.capacity()) {
        const size_t doubled = std::max(needed, 2 * body.capacity());
        if (limit == 0 || doubled <= limit) {
            body.reserve(doubled);
        } else {
            // The string's own growth would double past the limit: a buffer of exactly the limit instead.
            std::string larger;
            larger.reserve(std::max(needed, static_cast<size_t>(limit)));
            larger.append(body);
            body.swap(larger);
        }
    }
    body.append(bytes, length);
}

std::string FormatHttpRequest(const HttpCli& client)
{
    std::string request;
    request.reserve(64 + client.path.size() + client.body.size());
    request += HttpMethodWord(client.method);
    request += ' ';
    request += client.path;
    request += " HTTP/1.1\r\n";
    bool hasConnection = false;
    bool hasContentLength = false;
    for (const auto& [name, value] : client.requestHeaders) {
        request += name;
        request += ": ";
        request += value;
        request += "\r\n";
        hasConnection = hasConnection || name == "Connection";
        hasContentLength = hasContentLength || name == "Content-Length";
    }
    if (!hasConnection) {
        request += "Connection: keep-alive\r\n";
    }
    if (!client.body.empty() && !hasContentLength) {
        request += "Content-Length: ";
        request += std::to_string(client.body.size());
        request += "\r\n";
    }
    request += "\r\n";
    request += client.body;
    return request;
}

HttpResponseParser::HttpResponseParser(HttpCli& client, HttpMethod requestMethod)
    : client_(client), head_(requestMethod == HttpMethod::Head)
{
    client_.status = -1;
    client_.contentLength = -1;
    client_.failure = HttpFailure::None;
    if (client_.responseHeaders != nullptr) {
        client_.responseHeaders->clear();
    }
    client_.headerState_ = 0;
    client_.headerName_.clear();
    client_.headerValue_.clear();

    http_parser_init(&parser_, HTTP_RESPONSE);
    parser_.data = this;
    http_parser_settings_init(&settings_);
    settings_.on_header_field = &HttpResponseParser::OnHeaderField;
    settings_.on_header_value = &HttpResponseParser::OnHeaderValue;
    settings_.on_headers_complete = &HttpResponseParser::OnHeadersComplete;
    settings_.on_body = &HttpResponseParser::OnBodyPiece;
    settings_.on_message_complete = &HttpResponseParser::OnMessageComplete;
}

bool HttpResponseParser::Feed(const char* bytes, size_t size)
{
    if (failed_) {
        return false;
    }
    if (done_) {
        extra_ = extra_ || size > 0;
        return true;
    }
    if (size == 0) {
        return true;
    }
    const size_t parsed = http_parser_execute(&parser_, &settings_, bytes, size);
    if (failed_) {
        return false;
    }
    if (done_) {
        // The parser pauses at the end of the answer; whatever follows belongs to no request of ours.
        extra_ = parsed < size;
        return true;
    }
    if (parser_.upgrade != 0 || HTTP_PARSER_ERRNO(&parser_) != HPE_OK || parsed != size) {
        Fail(HttpFailure::Malformed);
        return false;
    }
    return true;
}

bool HttpResponseParser::End()
{
    if (done_) {
        return true;
    }
    if (failed_ || ended_) {
        return false;
    }
    ended_ = true;
    // An empty feed tells http-parser that the stream ended: an answer delimited by the close completes, an end
    // anywhere else in an answer is an error, and an end before any byte is neither.
    http_parser_execute(&parser_, &settings_, nullptr, 0);
    if (done_) {
        keepAlive_ = false;
        return true;
    }
    Fail(HttpFailure::Network);
    return false;
}

void HttpResponseParser::Fail(HttpFailure reason)
{
    failed_ = true;
    if (client_.failure == HttpFailure::None) {
        client_.failure = reason;
    }
}

void HttpResponseParser::StorePendingHeader()
{
    HttpCli& client = client_;
    if (client.headerState_ != 0 && client.responseHeaders != nullptr) {
        client.responseHeaders->emplace(std::move(client.headerName_), std::move(client.headerValue_));
    }
    client.headerName_.clear();
    client.headerValue_.clear();
    client.headerState_ = 0;
}

int HttpResponseParser::OnHeaderField(http_parser* parser, const char* at, size_t length)
{
    auto* self = static_cast<HttpResponseParser*>(parser->data);
    HttpCli& client = self->client_;
    if (client.responseHeaders == nullptr) {
        return 0;
    }
    if (client.headerState_ == 2) {
        self->StorePendingHeader();
    }
    client.headerName_.append(at, length);
    client.headerState_ = 1;
    return 0;
}

int HttpResponseParser::OnHeaderValue(http_parser* parser, const char* at, size_t length)
{
    auto* self = static_cast<HttpResponseParser*>(parser->data);
    HttpCli& client = self->client_;
    if (client.responseHeaders == nullptr || client.headerState_ == 0) {
        return 0;
    }
    client.headerState_ = 2;
    client.headerValue_.append(at, length);
    return 0;
}

int HttpResponseParser::OnHeadersComplete(http_parser* parser)
{
    auto* self = static_cast<HttpResponseParser*>(parser->data);
    HttpCli& client = self->client_;
    self->StorePendingHeader();
    const unsigned int code = parser->status_code;
    if (code < 100 || code == 101) {
        // A status must have three digits, and no request of ours asks to switch protocols: this is no answer
        // the client can take.
        self->Fail(HttpFailure::Malformed);
        return -1;
    }
    if (code < 200) {
        // An interim answer (100 Continue, 103 Early Hints): its headers are forgotten and the final answer
        // follows on the same stream. A server that sends nothing else would hold the request forever.
        if (++self->interimAnswers_ > kHttpInterimAnswerLimit) {
            self->Fail(HttpFailure::TooManyInterim);
            return -1;
        }
        if (client.responseHeaders != nullptr) {
            client.responseHeaders->clear();
        }
        return 1;
    }
    client.status = static_cast<int32_t>(code);
    if (parser->content_length != ULLONG_MAX) {
        client.contentLength = parser->content_length > static_cast<uint64_t>(INT32_MAX)
                                   ? INT32_MAX
                                   : static_cast<int32_t>(parser->content_length);
    }
    // A HEAD answer, and a 204 or 304 answer, has no body whatever length it announces.
    const bool bodiless = self->head_ || code == 204 || code == 304;
    if (!bodiless && client.bodyLimit != 0 && parser->content_length != ULLONG_MAX &&
        parser->content_length > client.bodyLimit) {
        self->Fail(HttpFailure::TooLarge);
        return -1;
    }
    if (client.OnHeaders) {
        client.OnHeaders(client);
    }
    return bodiless ? 1 : 0;
}

int HttpResponseParser::OnBodyPiece(http_parser* parser, const char* at, size_t length)
{
    auto* self = static_cast<HttpResponseParser*>(parser->data);
    HttpCli& client = self->client_;
    self->bodyBytes_ += length;
    if (client.bodyLimit != 0 && self->bodyBytes_ > client.bodyLimit) {
        self->Fail(HttpFailure::TooLarge);
        return -1;
    }
    if (length > 0 && client.OnBody) {
        client.OnBody(client, at, static_cast<uint32_t>(length));
    }
    return 0;
}

int HttpResponseParser::OnMessageComplete(http_parser* parser)
{
    auto* self = static_cast<HttpResponseParser*>(parser->data);
    if (parser->upgrade != 0) {
        // The connection would switch to another protocol: no answer of ours.
        self->Fail(HttpFailure::Malformed);
        http_parser_pause(parser, 1);
        return 0;
    }
    const unsigned int code = parser->status_code;
    if (code >= 100 && code < 200) {
        return 0;
    }
    self->done_ = true;
    self->keepAlive_ = http_should_keep_alive(parser) != 0;
    // Stop here: bytes after the answer are not parsed.
    http_parser_pause(parser, 1);
    return 0;
}

}  // namespace Velkor

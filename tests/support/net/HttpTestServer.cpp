#include "tests/support/net/HttpTestServer.h"

#include <cctype>
#include <charconv>
#include <condition_variable>
#include <mutex>

namespace Velkor::TestSupport {

namespace {

constexpr size_t kHeaderLimit = 64 * 1024;
constexpr size_t kBodyLimit = 64 * 1024 * 1024;

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t index = 0; index < a.size(); ++index) {
        if (std::tolower(static_cast<unsigned char>(a[index])) != std::tolower(static_cast<unsigned char>(b[index]))) {
            return false;
        }
    }
    return true;
}

bool ContainsTokenNoCase(std::string_view text, std::string_view token)
{
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view piece = text.substr(start, end - start);
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) {
            piece.remove_prefix(1);
        }
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) {
            piece.remove_suffix(1);
        }
        if (EqualsNoCase(piece, token)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

const char* ReasonOf(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool HasHeaderNamed(const HttpHeaders& headers, std::string_view name)
{
    for (const auto& [key, value] : headers) {
        if (EqualsNoCase(key, name)) {
            return true;
        }
    }
    return false;
}

// Parses the request line and header lines of a head that ends with an empty line.
bool ParseHead(const std::string& head, HttpTestRequest& request)
{
    size_t lineEnd = head.find("\r\n");
    if (lineEnd == std::string::npos) {
        return false;
    }
    const std::string_view line(head.data(), lineEnd);
    const size_t firstSpace = line.find(' ');
    const size_t secondSpace = firstSpace == std::string_view::npos ? std::string_view::npos
                                                                    : line.find(' ', firstSpace + 1);
    if (firstSpace == 0 || secondSpace == std::string_view::npos) {
        return false;
    }
    request.method = std::string(line.substr(0, firstSpace));
    request.target = std::string(line.substr(firstSpace + 1, secondSpace - firstSpace - 1));
    request.version = std::string(line.substr(secondSpace + 1));
    if (request.target.empty() || request.version.rfind("HTTP/1.", 0) != 0) {
        return false;
    }
    size_t position = lineEnd + 2;
    while (position < head.size()) {
        lineEnd = head.find("\r\n", position);
        if (lineEnd == std::string::npos) {
            return false;
        }
        if (lineEnd == position) {
            return true;
        }
        const std::string_view header(head.data() + position, lineEnd - position);
        const size_t colon = header.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            return false;
        }
        request.headers.emplace_back(std::string(header.substr(0, colon)), std::string(Trim(header.substr(colon + 1))));
        position = lineEnd + 2;
    }
    return false;
}

bool ParseSize(std::string_view text, int base, size_t& value)
{
    text = Trim(text);
    if (text.empty()) {
        return false;
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

std::string HttpTestRequest::Header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (EqualsNoCase(key, name)) {
            return value;
        }
    }
    return {};
}

bool HttpTestRequest::HasHeader(std::string_view name) const
{
    return HasHeaderNamed(headers, name);
}

HttpTestResponse HttpTestResponse::Ok(std::string body, HttpHeaders headers)
{
    HttpTestResponse response;
    response.body = std::move(body);
    response.headers = std::move(headers);
    return response;
}

HttpTestResponse HttpTestResponse::Status(int status, std::string body)
{
    HttpTestResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

std::string FormatHttpResponse(const HttpTestResponse& response, std::string_view method, bool closeAfter)
{
    if (response.raw.has_value()) {
        return *response.raw;
    }
    const bool noBody = (response.status >= 100 && response.status < 200) || response.status == 204 ||
                        response.status == 304;
    const bool head = method == "HEAD";
    std::string text = "HTTP/1.1 " + std::to_string(response.status) + " " +
                       (response.reason.empty() ? std::string(ReasonOf(response.status)) : response.reason) + "\r\n";
    for (const auto& [key, value] : response.headers) {
        text += key + ": " + value + "\r\n";
    }
    if (!noBody) {
        if (response.framing == HttpFraming::ContentLength && !HasHeaderNamed(response.headers, "Content-Length")) {
            text += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        } else if (response.framing == HttpFraming::Chunked && !HasHeaderNamed(response.headers, "Transfer-Encoding")) {
            text += "Transfer-Encoding: chunked\r\n";
        }
    }
    if (closeAfter && !HasHeaderNamed(response.headers, "Connection")) {
        text += "Connection: close\r\n";
    }
    text += "\r\n";
    if (noBody || head) {
        return text;
    }
    if (response.framing == HttpFraming::Chunked) {
        const size_t piece = response.chunkSize == 0 ? response.body.size() : response.chunkSize;
        for (size_t offset = 0; offset < response.body.size(); offset += piece) {
            const size_t size = std::min(piece, response.body.size() - offset);
            char hex[32];
            const auto result = std::to_chars(hex, hex + sizeof(hex), size, 16);
            text.append(hex, result.ptr);
            text += "\r\n";
            text.append(response.body, offset, size);
            text += "\r\n";
        }
        text += "0\r\n\r\n";
    } else {
        text += response.body;
    }
    return text;
}

struct HttpTestServer::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<HttpTestRequest> requests;
};

HttpTestServer::HttpTestServer(Handler handler, HttpTestServerOptions options)
    : handler_(std::move(handler)),
      options_(std::move(options)),
      shared_(std::make_shared<Shared>()),
      tcp_([this](TcpTestConnection& connection) { ServeConnection(connection); },
           TcpTestServerOptions{options_.ipv6, true, 16, options_.tls})
{
}

HttpTestServer::~HttpTestServer()
{
    tcp_.Stop();
}

void HttpTestServer::ServeConnection(TcpTestConnection& connection)
{
    for (size_t sequence = 0;; ++sequence) {
        std::string head;
        if (!connection.ReadUntil("\r\n\r\n", head, std::chrono::hours(1), kHeaderLimit)) {
            if (!head.empty() && !connection.PeerClosed() && !connection.Stopping()) {
                connection.Write(FormatHttpResponse(HttpTestResponse::Status(400), "GET", true));
            }
            return;
        }
        HttpTestRequest request;
        request.connection = connection.Index();
        request.sequence = sequence;
        bool valid = ParseHead(head, request);
        if (valid) {
            const std::string length = request.Header("Content-Length");
            if (ContainsTokenNoCase(request.Header("Transfer-Encoding"), "chunked")) {
                for (;;) {
                    std::string sizeLine;
                    size_t size = 0;
                    if (!connection.ReadUntil("\r\n", sizeLine, std::chrono::hours(1), 1024) ||
                        !ParseSize(std::string_view(sizeLine).substr(0, sizeLine.find_first_of(";\r")), 16, size) ||
                        request.body.size() + size > kBodyLimit) {
                        valid = false;
                        break;
                    }
                    if (size == 0) {
                        std::string trailer;
                        valid = connection.ReadUntil("\r\n", trailer, std::chrono::hours(1), kHeaderLimit);
                        break;
                    }
                    const std::string data = connection.ReadExactly(size + 2, std::chrono::hours(1));
                    if (data.size() != size + 2 || data.compare(size, 2, "\r\n") != 0) {
                        valid = false;
                        break;
                    }
                    request.body.append(data, 0, size);
                }
            } else if (!length.empty()) {
                size_t size = 0;
                valid = ParseSize(length, 10, size) && size <= kBodyLimit;
                if (valid) {
                    request.body = connection.ReadExactly(size, std::chrono::hours(1));
                    valid = request.body.size() == size;
                }
            }
        }
        if (!valid) {
            if (!connection.PeerClosed() && !connection.Stopping()) {
                connection.Write(FormatHttpResponse(HttpTestResponse::Status(400), "GET", true));
            }
            return;
        }
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            shared_->requests.push_back(request);
        }
        shared_->changed.notify_all();

        const HttpTestResponse response = handler_ ? handler_(request) : HttpTestResponse::Status(404);
        const std::string connectionHeader = request.Header("Connection");
        bool closeAfter = !options_.keepAlive || response.close || response.framing == HttpFraming::CloseDelimited ||
                          ContainsTokenNoCase(connectionHeader, "close") ||
                          (request.version == "HTTP/1.0" && !ContainsTokenNoCase(connectionHeader, "keep-alive"));
        if (response.raw.has_value()) {
            closeAfter = closeAfter || response.close;
        }
        if (response.delay.count() > 0 && !connection.Pause(response.delay)) {
            return;
        }
        const std::string bytes = FormatHttpResponse(response, request.method, closeAfter);
        const bool written = response.writePiece != 0
                                 ? connection.WriteSplit(bytes, response.writePiece, response.writePause)
                                 : connection.Write(bytes);
        if (!written || closeAfter) {
            return;
        }
    }
}

std::vector<HttpTestRequest> HttpTestServer::Requests() const
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->requests;
}

size_t HttpTestServer::RequestCount() const
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->requests.size();
}

bool HttpTestServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(shared_->mutex);
    return shared_->changed.wait_for(lock, timeout, [&] { return shared_->requests.size() >= count; });
}

size_t HttpTestServer::ReuseCount() const
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    size_t reused = 0;
    for (const HttpTestRequest& request : shared_->requests) {
        if (request.sequence > 0) {
            ++reused;
        }
    }
    return reused;
}

}  // namespace Velkor::TestSupport

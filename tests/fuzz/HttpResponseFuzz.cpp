// Feeds arbitrary bytes as a server's answer through the HTTP client's response path, split at pseudo-random
// points, and checks what the client is told against the same answer fed whole.
//
// Input: one byte of options (bit 0: the request was HEAD; bit 1: a response header map is attached; bit 2: the
// peer ends the stream after the last byte), one byte seeding the split points, then the answer's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/HttpCli.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

class OfflineClient : public Velkor::HttpCli {
public:
    void Perform() override {}
};

struct Result {
    bool done = false;
    bool failed = false;
    int32_t status = -1;
    int32_t contentLength = -1;
    std::string body;
};

Result Run(const char* answer, size_t size, bool head, bool collectHeaders, bool endOfStream, uint32_t seed)
{
    OfflineClient client;
    Velkor::HttpResponseHeaders headers;
    if (collectHeaders) {
        client.responseHeaders = &headers;
    }
    Result result;
    int headerCalls = 0;
    bool finished = false;
    client.OnHeaders = [&](Velkor::HttpCli&) {
        Check(!finished);
        ++headerCalls;
    };
    client.OnBody = [&](Velkor::HttpCli&, const char* bytes, uint32_t length) {
        Check(!finished);
        Check(headerCalls == 1);
        Check(bytes != nullptr && length > 0);
        result.body.append(bytes, length);
    };
    Velkor::HttpResponseParser parser(client, head ? Velkor::HttpMethod::Head : Velkor::HttpMethod::Get);
    uint32_t state = seed | 1u;
    size_t offset = 0;
    while (offset < size) {
        size_t piece = size - offset;
        if (seed != 0) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            piece = std::min(piece, static_cast<size_t>(1 + (state % 97)));
        }
        parser.Feed(answer + offset, piece);
        finished = finished || parser.Done() || parser.Failed();
        offset += piece;
    }
    if (endOfStream) {
        parser.End();
    }
    result.done = parser.Done();
    result.failed = parser.Failed();
    result.status = client.status;
    result.contentLength = client.contentLength;

    Check(!(result.done && result.failed));
    Check(headerCalls <= 1);
    Check(result.status == -1 || (result.status >= 100 && result.status <= 999));
    Check(result.contentLength >= -1);
    Check(result.body.size() <= size);
    if (result.done) {
        Check(headerCalls == 1);
    }
    if (head || result.status == 204 || result.status == 304) {
        Check(result.body.empty());
    }
    size_t headerBytes = 0;
    for (const auto& [name, value] : headers) {
        headerBytes += name.size() + value.size();
    }
    Check(headerBytes <= size);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const bool head = (data[0] & 1) != 0;
    const bool collectHeaders = (data[0] & 2) != 0;
    const bool endOfStream = (data[0] & 4) != 0;
    const uint32_t seed = data[1] == 0 ? 0u : (static_cast<uint32_t>(data[1]) * 2654435761u);
    const char* answer = reinterpret_cast<const char*>(data + 2);
    const size_t answerSize = size - 2;

    const Result split = Run(answer, answerSize, head, collectHeaders, endOfStream, seed);
    const Result whole = Run(answer, answerSize, head, collectHeaders, endOfStream, 0);
    if (split.done && whole.done) {
        Check(split.status == whole.status);
        Check(split.contentLength == whole.contentLength);
        Check(split.body == whole.body);
    }
    return 0;
}

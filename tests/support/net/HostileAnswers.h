// Servers that misbehave the way a hostile or broken host would, for the limits of the HTTP client: a body that
// never ends, a body trickled a byte at a time, interim answers without end. Each is a TcpTestServer handler that
// answers the first request on its connection and stops once the client goes away or the server stops.
//
// HeapProbe watches the process's heap while a request runs: a thread samples the bytes in use every millisecond
// and keeps the highest reading above the level at the start.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "tests/support/net/TcpTestServer.h"

namespace Velkor::TestSupport {

enum class EndlessFraming { Chunked, HugeLength, CloseDelimited };

// Status 200 and a body of 'x' in 64 KiB pieces until `offered` bytes were written (then the connection closes;
// a chunked body is left without its last chunk) or the client stops reading. `written` counts the body bytes
// the server managed to write.
TcpTestServer::Handler EndlessBody(EndlessFraming framing, uint64_t offered, std::atomic<uint64_t>* written = nullptr);

// The head, then the body one byte at a time with a pause between bytes, for as long as the client reads.
TcpTestServer::Handler TrickledBody(std::chrono::milliseconds pause);

// "100 Continue" answers, one after the other, until `count` were written or the client went away; then a final
// 200 answer with the body "done".
TcpTestServer::Handler InterimAnswers(size_t count);

// The value in lower-case hexadecimal digits, as a chunk size line gives it.
std::string HexText(uint64_t value);

// Bytes of heap in use by the process (the sanitizer allocator's count under a sanitizer).
size_t HeapInUse();

class HeapProbe {
public:
    HeapProbe();
    ~HeapProbe();
    HeapProbe(const HeapProbe&) = delete;
    HeapProbe& operator=(const HeapProbe&) = delete;

    // Stops sampling (also done by the destructor) and returns the highest growth over the starting level seen.
    size_t Stop();

private:
    size_t baseline_;
    std::atomic<size_t> peak_{0};
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};

}  // namespace Velkor::TestSupport

#include "tests/support/net/HostileAnswers.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <string_view>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HELMWARD_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HELMWARD_SANITIZER_HEAP 1
#endif

#ifdef HELMWARD_SANITIZER_HEAP
// The sanitizer runtime's count of heap bytes in use (its allocator interface; not every compiler ships the header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace Velkor::TestSupport {

namespace {

constexpr size_t kPiece = 64 * 1024;

}  // namespace

std::string HexText(uint64_t value)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return text;
}

TcpTestServer::Handler EndlessBody(EndlessFraming framing, uint64_t offered, std::atomic<uint64_t>* written)
{
    return [framing, offered, written](TcpTestConnection& connection) {
        std::string request;
        if (!connection.ReadUntil("\r\n\r\n", request)) {
            return;
        }
        std::string head = "HTTP/1.1 200 OK\r\n";
        switch (framing) {
        case EndlessFraming::Chunked: head += "Transfer-Encoding: chunked\r\n"; break;
        case EndlessFraming::HugeLength: head += "Content-Length: 10737418240\r\n"; break;
        case EndlessFraming::CloseDelimited: head += "Connection: close\r\n"; break;
        }
        head += "\r\n";
        if (!connection.Write(head)) {
            return;
        }
        const std::string piece(kPiece, 'x');
        const std::string chunk = HexText(kPiece) + "\r\n" + piece + "\r\n";
        uint64_t sent = 0;
        while (sent < offered) {
            const bool ok = connection.Write(framing == EndlessFraming::Chunked ? std::string_view(chunk)
                                                                                : std::string_view(piece));
            if (!ok) {
                return;
            }
            sent += kPiece;
            if (written != nullptr) {
                written->store(sent);
            }
        }
        connection.Close();
    };
}

TcpTestServer::Handler TrickledBody(std::chrono::milliseconds pause)
{
    return [pause](TcpTestConnection& connection) {
        std::string request;
        if (!connection.ReadUntil("\r\n\r\n", request) ||
            !connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n")) {
            return;
        }
        while (connection.Pause(pause) && connection.Write("t")) {
        }
    };
}

TcpTestServer::Handler InterimAnswers(size_t count)
{
    return [count](TcpTestConnection& connection) {
        std::string request;
        if (!connection.ReadUntil("\r\n\r\n", request)) {
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            if (!connection.Write("HTTP/1.1 100 Continue\r\n\r\n")) {
                return;
            }
        }
        connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone");
        connection.Pause(std::chrono::milliseconds(200));
    };
}

size_t HeapInUse()
{
#ifdef HELMWARD_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

HeapProbe::HeapProbe() : baseline_(HeapInUse())
{
    sampler_ = std::thread([this] {
        while (!stop_.load()) {
            const size_t now = HeapInUse();
            const size_t growth = now > baseline_ ? now - baseline_ : 0;
            if (growth > peak_.load()) {
                peak_.store(growth);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

HeapProbe::~HeapProbe()
{
    Stop();
}

size_t HeapProbe::Stop()
{
    stop_.store(true);
    if (sampler_.joinable()) {
        sampler_.join();
    }
    return peak_.load();
}

}  // namespace Velkor::TestSupport

/*
 * Turns the byte stream of each connection into request frames and answers them. Serve loops over
 * one connection: it reads a header, then the payload, asks the responder, records the request and
 * writes the replies. mutex_ guards the recorded requests and the open connections, and is also
 * held for each write, so frames from Push and Serve do not mix.
 */
#include "tests/support/net/FakeAisServer.h"

#include <algorithm>

#include "base/Clock.h"

namespace Velkor::TestSupport {

namespace {

// The longest single wait, after which ReadWhole checks again for a stop or a closed peer.
constexpr std::chrono::milliseconds kReadStep{100};
constexpr size_t kHeaderSize = 6;
constexpr int16_t kGreeting = 100;

// Reads exactly count bytes, waiting as long as the peer and the server live; false when either went.
bool ReadWhole(TcpTestConnection& connection, size_t count, std::string& out)
{
    out.clear();
    while (out.size() < count) {
        const std::string part = connection.ReadExactly(count - out.size(), kReadStep);
        out += part;
        // Gives up only when a read brought nothing, so bytes that arrived before the close are
        // still used.
        if (part.empty() && (connection.Stopping() || connection.PeerClosed())) {
            return false;
        }
    }
    return true;
}

}  // namespace

FakeAisServer::FakeAisServer(Responder responder)
    : responder_(std::move(responder)), server_([this](TcpTestConnection& connection) { Serve(connection); })
{
}

FakeAisServer::~FakeAisServer()
{
    // Stops while the members Serve uses still exist.
    server_.Stop();
}

void FakeAisServer::Serve(TcpTestConnection& connection)
{
    {
        std::lock_guard lock(mutex_);
        open_.push_back(&connection);
    }
    std::string header;
    std::string payload;
    while (ReadWhole(connection, kHeaderSize, header)) {
        const auto byte = [&header](size_t index) {
            return static_cast<uint32_t>(static_cast<uint8_t>(header[index]));
        };
        // Little-endian: 05 00 00 00 64 00 means 5 payload bytes and type 100.
        const auto length = static_cast<int32_t>(byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24));
        const auto type = static_cast<int16_t>(byte(4) | (byte(5) << 8));
        if (length < 0 || !ReadWhole(connection, static_cast<size_t>(length), payload)) {
            break;
        }
        AisServerRequest request{connection.Index(), type, payload, CurrentClock().CalendarSeconds()};
        std::vector<std::string> replies;
        if (responder_) {
            // Called without the lock, so a responder may itself call Requests or Push; the
            // current request is not recorded yet.
            replies = responder_(request);
        } else if (type == kGreeting) {
            // The explicit size keeps the zero bytes, at which the literal would otherwise end.
            replies.push_back(std::string("\0\0\0\0\x64\0", kHeaderSize));
        }
        {
            // Recorded before any reply is written, so a client holding a reply finds its request
            // listed.
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(request));
        }
        changed_.notify_all();
        bool written = true;
        for (const std::string& reply : replies) {
            std::lock_guard lock(mutex_);
            written = connection.Write(reply) && written;
        }
        if (!written) {
            break;
        }
    }
    std::lock_guard lock(mutex_);
    // Removed under the lock, so Push cannot reach a connection whose Serve has returned.
    open_.erase(std::remove(open_.begin(), open_.end(), &connection), open_.end());
}

std::vector<AisServerRequest> FakeAisServer::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

bool FakeAisServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool FakeAisServer::Push(const std::string& frame)
{
    std::lock_guard lock(mutex_);
    bool any = false;
    for (TcpTestConnection* connection : open_) {
        // Write comes first in the expression, so one success does not skip the remaining
        // connections.
        any = connection->Write(frame) || any;
    }
    return any;
}

}  // namespace Velkor::TestSupport

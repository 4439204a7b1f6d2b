#include "net/RawHttp.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <openssl/err.h>

#include "base/Clock.h"

namespace Velkor {

namespace {

constexpr size_t kChunkBytes = 1024;
constexpr std::chrono::milliseconds kBackOff{10};
constexpr int kConnectPollMilliseconds = 10;
// Rounds of the engine after the peer ended the stream, to decrypt what had arrived before the end.
constexpr int kFinalPumps = 64;

int64_t NowSeconds()
{
    return CurrentClock().CalendarSeconds();
}

bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// The pause of a pass in which nothing could move: at most 10 ms, ended early when the socket becomes readable
// (or writable, while bytes wait to be sent), so an answer is taken as soon as it arrives.
void BackOff(SocketHandle socket, bool sending)
{
    pollfd watched = {socket, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    if (::poll(&watched, 1, static_cast<int>(kBackOff.count())) < 0 && errno == EINTR) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// An idle connection is fit for a request only when a read would block: the server neither closed nor reset it,
// and nothing waits on it that no request of ours asked for.
bool IdleConnectionAlive(SocketHandle socket)
{
    char probe[kChunkBytes];
    const ssize_t got = ::recv(socket, probe, sizeof(probe), MSG_DONTWAIT);
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// Clears the session's plain-text callback, which refers to the parser of this request, whatever way the
// transfer ends.
class PlainDataScope {
public:
    explicit PlainDataScope(std::shared_ptr<SSLSession> session) : session_(std::move(session)) {}
    ~PlainDataScope()
    {
        if (session_ != nullptr) {
            session_->OnPlainData = nullptr;
        }
    }
    PlainDataScope(const PlainDataScope&) = delete;
    PlainDataScope& operator=(const PlainDataScope&) = delete;

private:
    std::shared_ptr<SSLSession> session_;
};

}  // namespace

RawHttp::~RawHttp() = default;

bool RawHttp::IsTimedOut(int64_t referenceSeconds) const
{
    return timeout != 0 && NowSeconds() - referenceSeconds > static_cast<int64_t>(timeout);
}

bool RawHttp::IsPastDeadline() const
{
    constexpr uint64_t kNanosecondsPerSecond = 1000000000;
    if (deadline == 0) {
        return false;
    }
    // A reading before the start (a clock installed while the request ran) counts as no time passed.
    const uint64_t now = CurrentClock().MonotonicNanoseconds();
    return now > startNanoseconds_ && now - startNanoseconds_ > static_cast<uint64_t>(deadline) * kNanosecondsPerSecond;
}

RawHttp::Outcome RawHttp::Fail(HttpFailure reason)
{
    if (failure == HttpFailure::None) {
        failure = reason;
    }
    return Outcome::Failed;
}

HttpFailure RawHttp::StopReason(int64_t referenceSeconds) const
{
    if (abortFlag.load() != 0) {
        return HttpFailure::Aborted;
    }
    if (IsPastDeadline()) {
        return HttpFailure::DeadlinePassed;
    }
    if (IsTimedOut(referenceSeconds)) {
        return HttpFailure::TimedOut;
    }
    return HttpFailure::None;
}

void RawHttp::Perform()
{
    done = 0;
    passes_.store(0);
    startNanoseconds_ = CurrentClock().MonotonicNanoseconds();
    HttpResponseParser parser(*this, method);
    std::string request = FormatHttpRequest(*this);
    PooledConnection connection(pool != nullptr ? *pool : ConnectionPool::Instance(), host, port);
    bool reusable = false;
    const Outcome outcome = Exchange(connection, parser, request, reusable);
    if (tls != 0) {
        ERR_clear_error();
    }
    switch (outcome) {
    case Outcome::Complete:
        done = 1;
        if (!reusable) {
            connection.Discard();
        }
        if (OnComplete) {
            OnComplete(*this);
        }
        break;
    case Outcome::AbortedBeforeSending:
        // Nothing was sent on the connection: it goes back to the pool as it is.
        Fail(HttpFailure::Aborted);
        if (OnError) {
            OnError(*this);
        }
        break;
    case Outcome::Failed:
        connection.Discard();
        if (OnError) {
            OnError(*this);
        }
        break;
    }
}

RawHttp::Outcome RawHttp::Exchange(PooledConnection& connection, HttpResponseParser& parser, std::string& request,
                                   bool& reusable)
{
    if (!ObtainConnection(connection)) {
        return Fail(HttpFailure::Connect);
    }
    if (tls != 0 && connection.tls == nullptr) {
        auto session = std::make_shared<SSLSession>();
        if (!session->Start(tlsContext != nullptr ? tlsContext : TlsClientContext::Default(), host)) {
            return Fail(HttpFailure::Connect);
        }
        connection.tls = std::move(session);
    }
    if (abortFlag.load() != 0) {
        return Outcome::AbortedBeforeSending;
    }
    return Transfer(connection, parser, request, reusable);
}

bool RawHttp::ObtainConnection(PooledConnection& connection)
{
    while (true) {
        if (abortFlag.load() != 0) {
            Fail(HttpFailure::Aborted);
            return false;
        }
        uint8_t isNew = 0;
        if (!connection.Acquire(&isNew)) {
            return false;
        }
        if (isNew != 0) {
            if (WaitForConnect(connection.socket)) {
                return true;
            }
            connection.Discard();
            return false;
        }
        const bool tlsMatches = (connection.tls != nullptr) == (tls != 0);
        if (tlsMatches && IdleConnectionAlive(connection.socket)) {
            return true;
        }
        connection.Discard();
    }
}

bool RawHttp::WaitForConnect(SocketHandle socket)
{
    const int64_t start = NowSeconds();
    while (true) {
        passes_.fetch_add(1);
        pollfd watched = {socket, POLLOUT, 0};
        const int ready = ::poll(&watched, 1, kConnectPollMilliseconds);
        if (ready > 0) {
            int error = 0;
            socklen_t length = sizeof(error);
            if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0 ||
                (watched.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                return false;
            }
            if ((watched.revents & POLLOUT) != 0) {
                return true;
            }
        } else if (ready < 0 && errno != EINTR) {
            return false;
        }
        const HttpFailure stop = StopReason(start);
        if (stop != HttpFailure::None) {
            Fail(stop);
            return false;
        }
    }
}

RawHttp::Outcome RawHttp::Transfer(PooledConnection& connection, HttpResponseParser& parser, std::string& request,
                                   bool& reusable)
{
    const SocketHandle socket = connection.socket;
    const std::shared_ptr<SSLSession> session = tls != 0 ? connection.tls : nullptr;
    const PlainDataScope plainData(session);
    size_t requestOffset = 0;
    if (session != nullptr) {
        session->plainOut = std::move(request);
        request.clear();
        session->OnPlainData = [&parser](const char* bytes, uint32_t length) { parser.Feed(bytes, length); };
    }

    std::string chunk;
    chunk.reserve(kChunkBytes);
    // Tops the outgoing chunk up to 1024 bytes: cipher text after a step of the engine, or the request text.
    auto refill = [&]() -> bool {
        if (session != nullptr) {
            if (!session->Pump()) {
                return false;
            }
            const size_t take = std::min(kChunkBytes - chunk.size(), session->cipherOut.size());
            chunk.append(session->cipherOut, 0, take);
            session->cipherOut.erase(0, take);
        } else {
            const size_t take = std::min(kChunkBytes - chunk.size(), request.size() - requestOffset);
            chunk.append(request, requestOffset, take);
            requestOffset += take;
        }
        return true;
    };
    auto requestSent = [&]() {
        return chunk.empty() && (session != nullptr ? session->QueuesEmpty() : requestOffset == request.size());
    };

    int64_t lastProgress = NowSeconds();
    bool parseError = false;
    char buffer[kChunkBytes];
    while (true) {
        passes_.fetch_add(1);
        if (!refill()) {
            return Fail(HttpFailure::Network);
        }
        if (!chunk.empty()) {
            const ssize_t sent = ::send(socket, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                chunk.erase(0, static_cast<size_t>(sent));
                lastProgress = NowSeconds();
            } else if (sent == 0 || !WouldBlock(errno)) {
                return Fail(HttpFailure::Network);
            } else {
                BackOff(socket, true);
            }
        }

        const ssize_t got = ::recv(socket, buffer, sizeof(buffer), 0);
        if (got == 0) {
            // The peer ended the stream in order. What it sent before still counts: with TLS it is decrypted
            // first, and an answer that the close delimits is complete now.
            if (session != nullptr) {
                for (int round = 0; round < kFinalPumps && !parser.Done() && !parser.Failed(); ++round) {
                    const bool nothingLeft = session->cipherIn.empty();
                    if (!session->Pump()) {
                        return Fail(HttpFailure::Network);
                    }
                    if (nothingLeft) {
                        break;
                    }
                }
                // Without its close-notify, a TLS stream that ends may have been cut short by anyone.
                if (!parser.Done() && session->PeerClosed()) {
                    parser.End();
                }
            } else {
                parser.End();
            }
            reusable = false;
            return parser.Done() ? Outcome::Complete : Fail(HttpFailure::Network);
        }
        if (got < 0) {
            if (!WouldBlock(errno)) {
                return Fail(HttpFailure::Network);
            }
            if (!refill()) {
                return Fail(HttpFailure::Network);
            }
            const bool answered = parser.Done() || parser.Failed();
            if (chunk.empty() && !answered && (session == nullptr || session->cipherIn.empty())) {
                BackOff(socket, false);
            }
        } else {
            if (session != nullptr) {
                session->cipherIn.append(buffer, static_cast<size_t>(got));
            } else if (!parser.Feed(buffer, static_cast<size_t>(got))) {
                parseError = true;
            }
            lastProgress = NowSeconds();
        }

        if (session != nullptr && session->PeerClosed() && !parser.Done()) {
            // Nothing can follow the peer's close-notify: the answer ends here.
            parser.End();
        }
        if (parser.Done()) {
            reusable = parser.KeepAlive() && !parser.ExtraBytes() && requestSent() &&
                       (session == nullptr || (session->QueuesEmpty() && !session->PeerClosed()));
            return Outcome::Complete;
        }
        if (parseError || parser.Failed()) {
            // The parser noted its reason on the client.
            return Fail(HttpFailure::Malformed);
        }
        const HttpFailure stop = StopReason(lastProgress);
        if (stop != HttpFailure::None) {
            return Fail(stop);
        }
    }
}

}  // namespace Velkor

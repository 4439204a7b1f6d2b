/*
 * Runs a loopback TCP or TLS server, the connections its handlers use, scripted handlers and a
 * blocking client socket. The accept thread gives each connection an index, a record of received
 * bytes and a thread, which completes any handshake and then runs the handler on non-blocking
 * reads and writes. These threads share one state block: a mutex guards its counters, records and
 * thread list, a condition variable announces changes to waiting tests, and an eventfd interrupts
 * their polls on stop. Stopping wakes the threads first, joins the acceptor next and the
 * connection threads after it, and only then closes the listening socket.
 */
#include "tests/support/net/TcpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

#include <openssl/ssl.h>

#include "tests/support/net/TlsTestSupport.h"

namespace Velkor::TestSupport {

// State held jointly by the server and its connections through shared_ptr, so the eventfd stays
// open until the last holder is gone. The threads in it must be joined before it is destroyed,
// because destroying a joinable std::thread terminates the process; Stop does that.
struct TcpServerShared {
    TcpServerShared() : wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~TcpServerShared()
    {
        if (wakeFd >= 0) {
            ::close(wakeFd);
        }
    }
    TcpServerShared(const TcpServerShared&) = delete;
    TcpServerShared& operator=(const TcpServerShared&) = delete;

    // The flag is set before the eventfd is written, so a thread woken by the write already sees
    // stopping as true. The eventfd is not read back anywhere here, so it stays readable: one
    // write ends the current poll of every thread and makes later polls return at once.
    void Wake()
    {
        stopping.store(true);
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wakeFd, &one, sizeof(one));
    }

    const int wakeFd;
    std::atomic<bool> stopping{false};
    // Guards the counters, received and threads. The stopping flag is atomic and wakeFd is
    // constant, so both are read without the lock.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    size_t accepted = 0;
    // Counts connections that are over, including those whose TLS handshake failed and whose
    // handler never ran.
    size_t finished = 0;
    size_t tlsFailures = 0;
    // One string per accepted connection, at the connection's index. Growing the vector can move
    // the strings, so look them up again under the mutex and keep no reference to one after
    // unlocking.
    std::vector<std::string> received;
    std::vector<std::thread> threads;
};

namespace {

using SteadyClock = std::chrono::steady_clock;
// Limit for all the waiting within one Write call, not for each piece sent.
constexpr std::chrono::milliseconds kWriteWait{30000};

// EINTR counts as "try again" too: the caller goes through WaitReady, which also checks for a
// stop, and then repeats the call.
bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// Milliseconds left until the deadline, at least 0, at most a day.
int RemainingMilliseconds(SteadyClock::time_point deadline)
{
    // The cast drops fractions of a millisecond, so 0.9 ms left already gives 0. The upper bound
    // keeps the value within poll's int; callers with longer waits loop, so 25 hours become one
    // poll of 24 hours and another of about one.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 86400000));
}

bool IsLoopbackText(const std::string& host)
{
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && std::memcmp(&v6, &in6addr_loopback, sizeof(v6)) == 0;
}

// A socket address for a loopback literal and port; false for any other host.
bool LoopbackAddress(const std::string& host, uint16_t port, sockaddr_storage& address, socklen_t& length)
{
    if (!IsLoopbackText(host)) {
        return false;
    }
    std::memset(&address, 0, sizeof(address));
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof(sockaddr_in);
        return true;
    }
    // The check at the top let only valid IPv4 or IPv6 text through, so a host that is not IPv4
    // here parses as IPv6 and the result needs no test.
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof(sockaddr_in6);
    return true;
}

}  // namespace

// ----------------------------------------------------------------------------------------------------------------
// TcpTestConnection

TcpTestConnection::TcpTestConnection(int fd, SSL* ssl, size_t index, std::shared_ptr<TcpServerShared> shared)
    : fd_(fd), ssl_(ssl), index_(index), shared_(std::move(shared))
{
}

// Closes in an orderly way when the handler returns without closing. After an earlier Close or
// Abort this does nothing.
TcpTestConnection::~TcpTestConnection()
{
    Close();
}

bool TcpTestConnection::Stopping() const
{
    return shared_->stopping.load();
}

// Polls the socket together with the eventfd, so a stop interrupts the wait. A stop wins over
// readiness when both are reported.
bool TcpTestConnection::WaitReady(short events, SteadyClock::time_point deadline)
{
    for (;;) {
        if (fd_ < 0 || shared_->stopping.load()) {
            return false;
        }
        const int left = RemainingMilliseconds(deadline);
        pollfd watched[2] = {{fd_, events, 0}, {shared_->wakeFd, POLLIN, 0}};
        const int ready = ::poll(watched, 2, left);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (watched[1].revents != 0 || shared_->stopping.load()) {
            return false;
        }
        // Error and hang-up events count as ready as well; the read or write that follows then
        // reports the actual condition.
        if (watched[0].revents != 0) {
            return true;
        }
        // Both conditions are needed: a poll that was capped at a day can time out before the
        // deadline. With the deadline already past, poll still runs once with 0 ms and notices a
        // socket that is ready.
        if (ready == 0 && left == 0) {
            return false;
        }
    }
}

// Tries the read first and waits only when nothing is there, so input that has already arrived is
// taken even after the deadline. One successful read ends the call; callers loop when they need
// more.
bool TcpTestConnection::Fill(SteadyClock::time_point deadline)
{
    char chunk[16384];
    for (;;) {
        if (fd_ < 0 || peerClosed_) {
            return false;
        }
        ssize_t count = 0;
        if (ssl_ != nullptr) {
            const int read = SSL_read(ssl_, chunk, sizeof(chunk));
            if (read <= 0) {
                const int error = SSL_get_error(ssl_, read);
                if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                    // TLS may need to write before it can read on, so the wait follows the
                    // direction OpenSSL asks for instead of assuming input.
                    if (!WaitReady(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline)) {
                        return false;
                    }
                    continue;
                }
                // A close-notify, a reset and a TLS error all end up here and count as the peer
                // having closed. A time-out or a stop leaves the flag unset.
                peerClosed_ = true;
                return false;
            }
            count = read;
        } else {
            count = ::recv(fd_, chunk, sizeof(chunk), 0);
            if (count < 0 && WouldBlock(errno)) {
                if (!WaitReady(POLLIN, deadline)) {
                    return false;
                }
                continue;
            }
            if (count <= 0) {
                peerClosed_ = true;
                return false;
            }
        }
        buffered_.append(chunk, static_cast<size_t>(count));
        {
            // The record is appended when bytes come off the socket, so ReceivedOn can already
            // show bytes that the handler has not yet taken from buffered_.
            std::lock_guard<std::mutex> lock(shared_->mutex);
            shared_->received[index_].append(chunk, static_cast<size_t>(count));
        }
        shared_->changed.notify_all();
        return true;
    }
}

std::string TcpTestConnection::ReadSome(size_t maxBytes, std::chrono::milliseconds timeout)
{
    const auto deadline = SteadyClock::now() + timeout;
    // Buffered bytes are returned without touching the socket, so this can give less than maxBytes
    // although more is waiting. They also remain readable after Close.
    if (buffered_.empty() && !Fill(deadline)) {
        return {};
    }
    const size_t take = std::min(maxBytes, buffered_.size());
    std::string result = buffered_.substr(0, take);
    buffered_.erase(0, take);
    return result;
}

std::string TcpTestConnection::ReadExactly(size_t count, std::chrono::milliseconds timeout)
{
    const auto deadline = SteadyClock::now() + timeout;
    // The deadline covers the whole loop, so a peer that sends slowly does not extend it with each
    // piece.
    while (buffered_.size() < count && Fill(deadline)) {
    }
    // A short result is consumed as well: with 3 of 10 bytes arrived, those 3 are returned and the
    // buffer is left empty.
    const size_t take = std::min(count, buffered_.size());
    std::string result = buffered_.substr(0, take);
    buffered_.erase(0, take);
    return result;
}

bool TcpTestConnection::ReadUntil(std::string_view delimiter, std::string& out, std::chrono::milliseconds timeout,
                                  size_t limit)
{
    const auto deadline = SteadyClock::now() + timeout;
    size_t searchFrom = 0;
    for (;;) {
        const size_t found = buffered_.find(delimiter, searchFrom);
        if (found != std::string::npos) {
            out = buffered_.substr(0, found + delimiter.size());
            buffered_.erase(0, found + delimiter.size());
            return true;
        }
        // New bytes may complete a delimiter that began in the old ones.
        const size_t before = buffered_.size();
        // Searches resume where a split delimiter could begin. With 10 bytes buffered and a 4-byte
        // delimiter the next search starts at 7, so up to 3 old bytes can join the new ones, and
        // earlier positions are not searched again.
        searchFrom = before >= delimiter.size() ? before - delimiter.size() + 1 : 0;
        // The limit is tested after the search, so a delimiter found in an oversized buffer still
        // succeeds. Going over the limit fails like a time-out, and out receives all buffered
        // bytes.
        if (before > limit || !Fill(deadline)) {
            out = std::move(buffered_);
            buffered_.clear();
            return false;
        }
    }
}

bool TcpTestConnection::Write(std::string_view bytes)
{
    const auto deadline = SteadyClock::now() + kWriteWait;
    size_t offset = 0;
    while (offset < bytes.size()) {
        if (fd_ < 0 || shared_->stopping.load()) {
            return false;
        }
        // SSL_write takes its length as an int, so larger inputs are sent in several rounds.
        const size_t piece = std::min<size_t>(bytes.size() - offset, INT_MAX);
        if (ssl_ != nullptr) {
            const int written = SSL_write(ssl_, bytes.data() + offset, static_cast<int>(piece));
            if (written > 0) {
                offset += static_cast<size_t>(written);
                continue;
            }
            const int error = SSL_get_error(ssl_, written);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                // The offset stays unchanged before the retry, so the next SSL_write gets the same
                // pointer and length, as OpenSSL by default requires after a WANT result.
                if (!WaitReady(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline)) {
                    return false;
                }
                continue;
            }
            return false;
        }
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // could end the test process.
        const ssize_t written = ::send(fd_, bytes.data() + offset, piece, MSG_NOSIGNAL);
        if (written > 0) {
            offset += static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && WouldBlock(errno)) {
            if (!WaitReady(POLLOUT, deadline)) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

// Ten bytes with a piece size of 4 go out as 4, 4 and 2, with two pauses between them. A piece
// size of 0 writes everything at once, since the loop could not advance. The pieces are separate
// writes, but TCP may still deliver them joined.
bool TcpTestConnection::WriteSplit(std::string_view bytes, size_t pieceSize, std::chrono::milliseconds pause)
{
    if (pieceSize == 0) {
        return Write(bytes);
    }
    for (size_t offset = 0; offset < bytes.size(); offset += pieceSize) {
        if (offset != 0 && pause.count() > 0 && !Pause(pause)) {
            return false;
        }
        if (!Write(bytes.substr(offset, pieceSize))) {
            return false;
        }
    }
    return true;
}

// Watches only the eventfd, so any event on it means the server is stopping. Peer activity does
// not shorten the pause.
bool TcpTestConnection::Pause(std::chrono::milliseconds duration)
{
    const auto deadline = SteadyClock::now() + duration;
    for (;;) {
        if (shared_->stopping.load()) {
            return false;
        }
        const int left = RemainingMilliseconds(deadline);
        if (left == 0) {
            return true;
        }
        pollfd wake = {shared_->wakeFd, POLLIN, 0};
        const int ready = ::poll(&wake, 1, left);
        if (ready > 0) {
            return false;
        }
    }
}

// Input is read and recorded on the way and stays in buffered_ for later reads. The flag is
// returned rather than Fill's result because Fill also fails on a time-out, a stop or a closed
// descriptor.
bool TcpTestConnection::WaitForPeerClose(std::chrono::milliseconds timeout)
{
    const auto deadline = SteadyClock::now() + timeout;
    while (Fill(deadline)) {
    }
    return peerClosed_;
}

void TcpTestConnection::ShutdownWrite()
{
    if (fd_ < 0) {
        return;
    }
    // The close-notify has to go out before the TCP direction is shut, as nothing can be sent
    // afterwards.
    if (ssl_ != nullptr) {
        SSL_shutdown(ssl_);
    }
    ::shutdown(fd_, SHUT_WR);
}

void TcpTestConnection::Close()
{
    if (fd_ < 0) {
        return;
    }
    if (ssl_ != nullptr) {
        SSL_shutdown(ssl_);
    }
    ::shutdown(fd_, SHUT_WR);
    // Unread input would turn the close into a reset.
    char sink[16384];
    // Takes at most 64 times 16384 bytes, which is 1 MiB, without waiting, so a peer that keeps
    // sending cannot hold up the close. These bytes are not added to the record.
    for (int round = 0; round < 64; ++round) {
        if (::recv(fd_, sink, sizeof(sink), MSG_DONTWAIT) <= 0) {
            break;
        }
    }
    // SSL_set_fd leaves the descriptor with the caller, so freeing the TLS object does not close
    // it and the explicit close below is needed.
    if (ssl_ != nullptr) {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    ::close(fd_);
    fd_ = -1;
}

void TcpTestConnection::Abort()
{
    if (fd_ < 0) {
        return;
    }
    // Lingering switched on with a time of 0 makes close drop unsent data and send a reset.
    // SSL_shutdown is left out here, so the peer gets no close-notify either.
    linger reset = {1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    if (ssl_ != nullptr) {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    ::close(fd_);
    fd_ = -1;
}

// ----------------------------------------------------------------------------------------------------------------
// TcpTestServer

TcpTestServer::TcpTestServer(Handler handler, TcpTestServerOptions options)
    : handler_(std::move(handler)), options_(std::move(options)), shared_(std::make_shared<TcpServerShared>())
{
    // Any failure below leaves listenFd_ at -1, the port at 0 and no accept thread, so callers
    // must check Listening() before using the port.
    host_ = options_.ipv6 ? "::1" : "127.0.0.1";
    listenFd_ = ::socket(options_.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0) {
        return;
    }
    const int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_storage address{};
    socklen_t length = 0;
    // Port 0 lets the system choose a free port; getsockname below writes the chosen one back into
    // the same address.
    LoopbackAddress(host_, 0, address, length);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listenFd_, options_.backlog) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    port_ = ntohs(options_.ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (options_.acceptConnections) {
        acceptor_ = std::thread(&TcpTestServer::AcceptLoop, this);
    }
}

TcpTestServer::~TcpTestServer()
{
    Stop();
}

// A second call finds nothing left to join or close. It must not be called from a handler, as that
// thread would then be joining itself.
void TcpTestServer::Stop()
{
    shared_->Wake();
    // The acceptor goes first: once it has ended, no new thread can be added to the list taken
    // below, and nothing polls the listening socket any more.
    if (acceptor_.joinable()) {
        acceptor_.join();
    }
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // The list is moved out so that the joins run without the mutex. A finishing connection
        // thread needs that mutex to count itself, so joining under the lock would deadlock.
        threads.swap(shared_->threads);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int filler : fillers_) {
        ::close(filler);
    }
    fillers_.clear();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

void TcpTestServer::AcceptLoop()
{
    for (;;) {
        pollfd watched[2] = {{listenFd_, POLLIN, 0}, {shared_->wakeFd, POLLIN, 0}};
        const int ready = ::poll(watched, 2, -1);
        if (ready < 0 && errno != EINTR) {
            return;
        }
        if (watched[1].revents != 0 || shared_->stopping.load()) {
            return;
        }
        if ((watched[0].revents & POLLIN) == 0) {
            continue;
        }
        // Accepted sockets are non-blocking because the connection's reads and writes try first
        // and wait only on EAGAIN. The listening socket is non-blocking too, so a connection that
        // vanished after poll does not block the accept.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        // The record is created before the thread starts, so received[index] exists by the time
        // Fill appends to it. The index is the old count, which makes the first connection 0 and
        // keeps the count equal to the size of received.
        std::lock_guard<std::mutex> lock(shared_->mutex);
        const size_t index = shared_->accepted++;
        shared_->received.emplace_back();
        shared_->threads.emplace_back(&TcpTestServer::Serve, this, fd, index);
        shared_->changed.notify_all();
    }
}

// Runs on the connection's own thread and owns fd. With several connections the one handler_
// object is called from several threads at once, so state captured by a handler needs its own
// synchronisation.
void TcpTestServer::Serve(int fd, size_t index)
{
    SSL* ssl = nullptr;
    if (options_.tls != nullptr) {
        ssl = SSL_new(options_.tls->Get());
        bool ok = ssl != nullptr && SSL_set_fd(ssl, fd) == 1;
        // One deadline of kTestWait, 5 seconds, covers the whole handshake, however many rounds it
        // takes.
        const auto deadline = SteadyClock::now() + kTestWait;
        while (ok) {
            const int result = SSL_accept(ssl);
            if (result == 1) {
                break;
            }
            const int error = SSL_get_error(ssl, result);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
                ok = false;
                break;
            }
            pollfd watched[2] = {{fd, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0},
                                 {shared_->wakeFd, POLLIN, 0}};
            const int left = RemainingMilliseconds(deadline);
            if (left == 0 || ::poll(watched, 2, left) <= 0 || watched[1].revents != 0) {
                ok = false;
            }
        }
        if (!ok) {
            // Also reached when SSL_new returned null; SSL_free accepts null.
            SSL_free(ssl);
            ::close(fd);
            std::lock_guard<std::mutex> lock(shared_->mutex);
            ++shared_->tlsFailures;
            // Counted as finished too, so a test that waits for a number of finished connections
            // does not hang on a failed handshake.
            ++shared_->finished;
            shared_->changed.notify_all();
            return;
        }
    }
    {
        // The inner scope destroys the connection, and so closes its socket, before the finished
        // count goes up. A test woken by WaitForFinished therefore finds the descriptor already
        // closed.
        TcpTestConnection connection(fd, ssl, index, shared_);
        if (handler_) {
            handler_(connection);
        } else {
            connection.WaitForPeerClose(std::chrono::hours(1));
        }
    }
    std::lock_guard<std::mutex> lock(shared_->mutex);
    ++shared_->finished;
    shared_->changed.notify_all();
}

size_t TcpTestServer::AcceptedCount() const
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->accepted;
}

// The condition is checked under the lock before the first wait, so a count reached earlier
// returns true at once. The counts only grow, so pass a total since the start and not an
// increment.
bool TcpTestServer::WaitForAccepted(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(shared_->mutex);
    return shared_->changed.wait_for(lock, timeout, [&] { return shared_->accepted >= count; });
}

size_t TcpTestServer::FinishedCount() const
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->finished;
}

bool TcpTestServer::WaitForFinished(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(shared_->mutex);
    return shared_->changed.wait_for(lock, timeout, [&] { return shared_->finished >= count; });
}

// Returns a copy taken under the lock, and an empty string for an index not yet accepted. The
// records outlive the connections and remain readable after Stop.
std::string TcpTestServer::ReceivedOn(size_t index) const
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return index < shared_->received.size() ? shared_->received[index] : std::string();
}

bool TcpTestServer::WaitForReceived(size_t index, size_t size, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(shared_->mutex);
    return shared_->changed.wait_for(
        lock, timeout, [&] { return index < shared_->received.size() && shared_->received[index].size() >= size; });
}

size_t TcpTestServer::TlsFailures() const
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->tlsFailures;
}

// Makes up to 8 connects and gives each 300 ms. If the first is answered and the second is still
// pending after that time, one descriptor is kept and the result is true; if all 8 are answered,
// the queue never filled and the result is false.
bool TcpTestServer::FillBacklog()
{
    if (listenFd_ < 0) {
        return false;
    }
    sockaddr_storage address{};
    socklen_t length = 0;
    LoopbackAddress(host_, port_, address, length);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return false;
        }
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 && errno != EINPROGRESS) {
            ::close(fd);
            return false;
        }
        pollfd watched = {fd, POLLOUT, 0};
        int error = 0;
        socklen_t errorLength = sizeof(error);
        if (::poll(&watched, 1, 300) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength) == 0 &&
            error == 0) {
            // Kept open until Stop, which closes the fillers after the threads are joined.
            fillers_.push_back(fd);
            continue;
        }
        // This one stays unanswered: the queue is full.
        ::close(fd);
        return true;
    }
    return false;
}

// ----------------------------------------------------------------------------------------------------------------
// Scripts

ScriptStep Expect(size_t count)
{
    ScriptStep step;
    step.kind = ScriptStep::Kind::Expect;
    step.count = count;
    return step;
}

ScriptStep ExpectUntil(std::string delimiter)
{
    ScriptStep step;
    step.kind = ScriptStep::Kind::ExpectUntil;
    step.bytes = std::move(delimiter);
    return step;
}

ScriptStep Reply(std::string bytes)
{
    ScriptStep step;
    step.kind = ScriptStep::Kind::Reply;
    step.bytes = std::move(bytes);
    return step;
}

ScriptStep ReplySplit(std::string bytes, size_t pieceSize, std::chrono::milliseconds pause)
{
    ScriptStep step;
    step.kind = ScriptStep::Kind::ReplySplit;
    step.bytes = std::move(bytes);
    step.count = pieceSize;
    step.pause = pause;
    return step;
}

ScriptStep PauseFor(std::chrono::milliseconds pause)
{
    ScriptStep step;
    step.kind = ScriptStep::Kind::Pause;
    step.pause = pause;
    return step;
}

ScriptStep CloseConnection()
{
    ScriptStep step;
    step.kind = ScriptStep::Kind::Close;
    return step;
}

ScriptStep ResetConnection()
{
    ScriptStep step;
    step.kind = ScriptStep::Kind::Abort;
    return step;
}

ScriptStep ShutdownWriting()
{
    ScriptStep step;
    step.kind = ScriptStep::Kind::ShutdownWrite;
    return step;
}

ScriptStep WaitForPeerClose()
{
    ScriptStep step;
    step.kind = ScriptStep::Kind::WaitForClose;
    return step;
}

// The handler owns its steps and only reads them, so one script can serve several connections at
// the same time, each starting from the first step. When a step fails the handler returns, and the
// connection's destructor then closes in an orderly way.
TcpTestServer::Handler Script(std::vector<ScriptStep> steps)
{
    return [steps = std::move(steps)](TcpTestConnection& connection) {
        for (const ScriptStep& step : steps) {
            bool ok = true;
            std::string ignored;
            switch (step.kind) {
            case ScriptStep::Kind::Expect: ok = connection.ReadExactly(step.count).size() == step.count; break;
            // The text up to the delimiter is discarded here, but it stays in the server's record
            // for ReceivedOn.
            case ScriptStep::Kind::ExpectUntil: ok = connection.ReadUntil(step.bytes, ignored); break;
            case ScriptStep::Kind::Reply: ok = connection.Write(step.bytes); break;
            case ScriptStep::Kind::ReplySplit: ok = connection.WriteSplit(step.bytes, step.count, step.pause); break;
            case ScriptStep::Kind::Pause: ok = connection.Pause(step.pause); break;
            // Close, Abort and ShutdownWrite report no result, so the script always goes on to the
            // next step after them.
            case ScriptStep::Kind::Close: connection.Close(); break;
            case ScriptStep::Kind::Abort: connection.Abort(); break;
            case ScriptStep::Kind::ShutdownWrite: connection.ShutdownWrite(); break;
            // The hour is only an upper bound; a stop of the server ends the wait early.
            case ScriptStep::Kind::WaitForClose: ok = connection.WaitForPeerClose(std::chrono::hours(1)); break;
            }
            if (!ok) {
                return;
            }
        }
    };
}

// ----------------------------------------------------------------------------------------------------------------
// TestClientSocket

TestClientSocket::TestClientSocket(const std::string& host, uint16_t port)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    // A host that is not a loopback literal leaves the socket unopened, as does a failed connect;
    // Connected() is then false.
    if (!LoopbackAddress(host, port, address, length)) {
        return;
    }
    fd_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return;
    }
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

TestClientSocket::~TestClientSocket()
{
    Close();
}

bool TestClientSocket::Write(std::string_view bytes)
{
    size_t offset = 0;
    while (fd_ >= 0 && offset < bytes.size()) {
        const ssize_t written = ::send(fd_, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        offset += static_cast<size_t>(written);
    }
    // Writing nothing succeeds on an open socket and fails on one that never connected.
    return fd_ >= 0;
}

// Does a single poll and a single read. An empty result alone does not tell a time-out from an end
// of stream; a reset is noted in sawReset_, which stays set from then on.
std::string TestClientSocket::ReadSome(size_t maxBytes, std::chrono::milliseconds timeout)
{
    if (fd_ < 0) {
        return {};
    }
    pollfd watched = {fd_, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(timeout.count())) <= 0) {
        return {};
    }
    // The buffer is allocated at maxBytes and cut to the received length afterwards.
    std::string result(maxBytes, '\0');
    const ssize_t count = ::recv(fd_, result.data(), maxBytes, 0);
    if (count <= 0) {
        if (count < 0 && errno == ECONNRESET) {
            sawReset_ = true;
        }
        return {};
    }
    result.resize(static_cast<size_t>(count));
    return result;
}

// Returns what arrived even when the time-out or a reset ended the reading, so the text alone does
// not show that the peer closed. The deadline covers the whole call.
std::string TestClientSocket::ReadAll(std::chrono::milliseconds timeout)
{
    std::string result;
    const auto deadline = SteadyClock::now() + timeout;
    while (fd_ >= 0) {
        const int left = RemainingMilliseconds(deadline);
        if (left == 0) {
            break;
        }
        pollfd watched = {fd_, POLLIN, 0};
        if (::poll(&watched, 1, left) <= 0) {
            break;
        }
        char chunk[16384];
        const ssize_t count = ::recv(fd_, chunk, sizeof(chunk), 0);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            if (count < 0 && errno == ECONNRESET) {
                sawReset_ = true;
            }
            break;
        }
        result.append(chunk, static_cast<size_t>(count));
    }
    return result;
}

void TestClientSocket::ShutdownWrite()
{
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_WR);
    }
}

void TestClientSocket::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace Velkor::TestSupport

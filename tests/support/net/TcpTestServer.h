// An in-process TCP server on loopback for network tests: it listens on 127.0.0.1 (or ::1) on a port the system
// picks, accepts connections on a thread of its own and runs the test's handler for each connection on another
// thread. The handler talks to its peer through TcpTestConnection: reads with time-outs, whole, split and delayed
// writes, an orderly close, a reset, waiting for the peer to close. Script() turns a list of steps into a handler
// for scripted replies. Everything a connection read is recorded (ReceivedOn).
//
// With the options' tls set, every accepted connection first completes a TLS handshake as the server, and the
// connection's reads and writes go through TLS (a failed handshake is counted and the handler is not run).
//
// A server that does not accept (acceptConnections false, backlog 0) leaves connections unanswered: after
// FillBacklog, further connects to it stay under way, like a connect to a host that does not answer.
//
// Every wait of the server and of its connections ends when the server stops, so the destructor returns promptly
// once the handlers return; a handler that loops must stop when a read, Pause or Write reports failure.
// Descriptors are close-on-exec. Nothing here connects anywhere but loopback.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <openssl/types.h>

namespace Velkor::TestSupport {

class TlsServerContext;
struct TcpServerShared;

inline constexpr std::chrono::milliseconds kTestWait{5000};

class TcpTestConnection {
public:
    ~TcpTestConnection();
    TcpTestConnection(const TcpTestConnection&) = delete;
    TcpTestConnection& operator=(const TcpTestConnection&) = delete;

    // 0 for the first connection the server accepted.
    size_t Index() const { return index_; }

    // What arrives within the time-out, at most maxBytes (bytes already read and not yet consumed come first);
    // empty on time-out, peer close or server stop.
    std::string ReadSome(size_t maxBytes = 65536, std::chrono::milliseconds timeout = kTestWait);
    // Exactly count bytes, or fewer when the peer closed, the time ran out or the server stopped.
    std::string ReadExactly(size_t count, std::chrono::milliseconds timeout = kTestWait);
    // Reads until the delimiter has arrived; out gets the bytes up to and including it (the rest stays for the next
    // read). False on time-out, peer close or server stop (out then holds what was read).
    bool ReadUntil(std::string_view delimiter, std::string& out, std::chrono::milliseconds timeout = kTestWait,
                   size_t limit = 1 << 20);
    // Writes every byte; false when the peer went away or the server stopped.
    bool Write(std::string_view bytes);
    // Writes the bytes in pieces of pieceSize with a pause before each piece after the first.
    bool WriteSplit(std::string_view bytes, size_t pieceSize, std::chrono::milliseconds pause);
    // Waits; false when the server stopped meanwhile.
    bool Pause(std::chrono::milliseconds duration);
    // Reads (and records) until the peer closes; true when it did within the time-out.
    bool WaitForPeerClose(std::chrono::milliseconds timeout = kTestWait);
    bool PeerClosed() const { return peerClosed_; }
    // Ends the sending direction (the peer reads end of stream) and keeps reading possible.
    void ShutdownWrite();
    // Orderly close (TLS close-notify first); unread input is drained so the peer sees an end of stream, not a
    // reset.
    void Close();
    // Closes with a reset.
    void Abort();
    bool IsOpen() const { return fd_ >= 0; }
    bool Stopping() const;
    // The TLS connection, or null for plain TCP.
    SSL* Tls() const { return ssl_; }

private:
    friend class TcpTestServer;
    TcpTestConnection(int fd, SSL* ssl, size_t index, std::shared_ptr<TcpServerShared> shared);
    // Reads once more into the buffer, waiting until the deadline; false on time-out, close or stop.
    bool Fill(std::chrono::steady_clock::time_point deadline);
    // Waits until the socket is ready for the events or the deadline passes; false on time-out or stop.
    bool WaitReady(short events, std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    SSL* ssl_ = nullptr;
    size_t index_ = 0;
    std::shared_ptr<TcpServerShared> shared_;
    std::string buffered_;
    bool peerClosed_ = false;
};

struct TcpTestServerOptions {
    bool ipv6 = false;              // listen on ::1 instead of 127.0.0.1
    bool acceptConnections = true;  // false: never accept (see FillBacklog)
    int backlog = 16;
    std::shared_ptr<TlsServerContext> tls;
};

class TcpTestServer {
public:
    using Handler = std::function<void(TcpTestConnection&)>;

    // An empty handler reads until the peer closes.
    explicit TcpTestServer(Handler handler = {}, TcpTestServerOptions options = {});
    ~TcpTestServer();
    TcpTestServer(const TcpTestServer&) = delete;
    TcpTestServer& operator=(const TcpTestServer&) = delete;

    bool Listening() const { return listenFd_ >= 0; }
    uint16_t Port() const { return port_; }
    const std::string& Host() const { return host_; }

    size_t AcceptedCount() const;
    bool WaitForAccepted(size_t count, std::chrono::milliseconds timeout = kTestWait) const;
    // Connections whose handler has returned.
    size_t FinishedCount() const;
    bool WaitForFinished(size_t count, std::chrono::milliseconds timeout = kTestWait) const;
    // Everything connection `index` has read so far.
    std::string ReceivedOn(size_t index) const;
    // Waits until connection `index` has read at least `size` bytes.
    bool WaitForReceived(size_t index, size_t size, std::chrono::milliseconds timeout = kTestWait) const;
    size_t TlsFailures() const;

    // For a server that does not accept, listening with backlog 0: makes connections until the accept queue is
    // full, so that the next connect stays under way. False when that could not be reached.
    bool FillBacklog();
    // Stops accepting, wakes every wait of the connections and joins their threads. Called by the destructor.
    void Stop();

private:
    void AcceptLoop();
    void Serve(int fd, size_t index);

    Handler handler_;
    TcpTestServerOptions options_;
    std::shared_ptr<TcpServerShared> shared_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::string host_;
    std::thread acceptor_;
    std::vector<int> fillers_;
};

// Scripted replies: a handler that runs the steps in order and ends at the first that fails.
struct ScriptStep {
    enum class Kind { Expect, ExpectUntil, Reply, ReplySplit, Pause, Close, Abort, ShutdownWrite, WaitForClose };
    Kind kind = Kind::Pause;
    std::string bytes;  // Reply, ReplySplit: what to write; ExpectUntil: the delimiter
    size_t count = 0;   // Expect: bytes to read; ReplySplit: the piece size
    std::chrono::milliseconds pause{0};
};
ScriptStep Expect(size_t count);
ScriptStep ExpectUntil(std::string delimiter);
ScriptStep Reply(std::string bytes);
ScriptStep ReplySplit(std::string bytes, size_t pieceSize, std::chrono::milliseconds pause);
ScriptStep PauseFor(std::chrono::milliseconds pause);
ScriptStep CloseConnection();
ScriptStep ResetConnection();
ScriptStep ShutdownWriting();
ScriptStep WaitForPeerClose();
TcpTestServer::Handler Script(std::vector<ScriptStep> steps);

// A blocking client for tests of the servers themselves: connects to a loopback port, writes, reads.
class TestClientSocket {
public:
    TestClientSocket(const std::string& host, uint16_t port);
    ~TestClientSocket();
    TestClientSocket(const TestClientSocket&) = delete;
    TestClientSocket& operator=(const TestClientSocket&) = delete;

    bool Connected() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    bool Write(std::string_view bytes);
    // What arrives within the time-out (at most maxBytes); empty on time-out or end of stream.
    std::string ReadSome(size_t maxBytes = 65536, std::chrono::milliseconds timeout = kTestWait);
    // Everything until the peer closes (or the time-out).
    std::string ReadAll(std::chrono::milliseconds timeout = kTestWait);
    // Whether the peer ended with a reset rather than an end of stream (after ReadAll).
    bool SawReset() const { return sawReset_; }
    void ShutdownWrite();
    void Close();

private:
    int fd_ = -1;
    bool sawReset_ = false;
};

}  // namespace Velkor::TestSupport

// The program's synchronous HTTP/1.1 client. Perform runs one whole request on the calling thread (a task worker)
// over a connection of the connection pool and reports through the callbacks of HttpCli (net/HttpCli.h).
//
// The request:
// 1. A connection is taken from the pool. A new one is waited for (poll for writability, 10 ms at a time) until
//    it connects, fails, the abort flag is set or the time-out passes since the wait began. An idle one is tested
//    first: only a read that would block proves it alive; one the server closed or reset, one with bytes waiting,
//    and one whose TLS state does not match the request are closed and the next one is taken, silently.
// 2. With TLS and no session on the connection, a session is started (net/SSLSession.h): SNI and a verified
//    certificate with the host name checked.
// 3. The transfer loop moves at most 1024 bytes each way per pass; a pass in which nothing could move waits at
//    most 10 ms for the socket (poll), so no call blocks longer. The abort flag and the inactivity time-out
//    (counted from the last byte sent or received) are checked after every pass.
// 4. A complete answer calls OnComplete; the connection goes back to the pool only when it is fit for another
//    request (the answer kept it alive, nothing followed the answer, the whole request went out, and with TLS the
//    session holds nothing unsent or unread). Any failure calls OnError and closes the connection.
//
// An answer delimited by the close of the connection is complete when the peer ends the stream in order (a read of
// 0 bytes; with TLS its close-notify); a reset, or an end of the stream inside an answer framed by length or
// chunks, is a failure. An abort flag set before Perform begins makes it fail at once: a cancel that comes before
// the request has started is not lost. A caller that performs an aborted client again clears the flag first.
//
// Two clocks bound a request: the inactivity time-out (counted from the last byte sent or received, and for the
// connect wait from its start) and the deadline, counted from the start of Perform over everything, connect wait
// included, so that a server trickling a byte now and then, or sending interim answers without end, cannot hold
// the request. The time-out is in whole calendar seconds, the deadline in the monotonic clock, both of the
// injectable clock (base/Clock.h); either fires only when the age is more than the limit. The body limit and the
// interim answer limit are the response parser's (net/HttpCli.h); failure tells why a request failed. Exactly one of OnComplete and OnError is called per Perform, after OnHeaders and OnBody.
// Sends never raise SIGPIPE.
//
// Thread safety: one thread performs a client at a time; abortFlag may be set from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "net/ConnectionPool.h"
#include "net/HttpCli.h"
#include "net/SSLSession.h"

namespace Velkor {

class RawHttp : public HttpCli {
public:
    RawHttp() = default;
    ~RawHttp() override;

    void Perform() override;

    // True when the time-out is not 0 and the calendar seconds now exceed the reference by more than it.
    bool IsTimedOut(int64_t referenceSeconds) const;
    // True when the deadline is not 0 and more than it has passed since the current Perform began.
    bool IsPastDeadline() const;
    // Passes of the connect wait and the transfer loop in the current or last Perform (tests watch it to know
    // that the loop has seen a clock they moved).
    uint64_t Passes() const { return passes_.load(); }

    uint32_t timeout = 0;   // seconds of inactivity; 0 for none (every caller in the program sets 30)
    uint32_t deadline = 0;  // seconds for the whole request; 0 for none (every caller in the program sets one)
    uint8_t done = 0;      // the response is complete
    // The pool the connection comes from; null for the process-wide pool.
    ConnectionPool* pool = nullptr;
    // The TLS client context of new sessions; null for the process-wide one (the system's certificate store).
    std::shared_ptr<TlsClientContext> tlsContext;

private:
    enum class Outcome { Complete, Failed, AbortedBeforeSending };
    Outcome Exchange(PooledConnection& connection, HttpResponseParser& parser, std::string& request, bool& reusable);
    bool ObtainConnection(PooledConnection& connection);
    bool WaitForConnect(SocketHandle socket);
    Outcome Transfer(PooledConnection& connection, HttpResponseParser& parser, std::string& request, bool& reusable);
    // Notes the reason (the first one stays) and returns Failed.
    Outcome Fail(HttpFailure reason);
    // The abort flag, the deadline or the inactivity time-out since the reference: the reason, or None.
    HttpFailure StopReason(int64_t referenceSeconds) const;

    std::atomic<uint64_t> passes_{0};
    uint64_t startNanoseconds_ = 0;
};

// Deadlines of the program's requests: small answers (configuration, lists, search, tide, manifest, tiles) and
// downloads (ship blocks, cloud space files; the program's own update has a longer one of its own).
inline constexpr uint32_t kSmallAnswerDeadlineSeconds = 60;
inline constexpr uint32_t kDownloadDeadlineSeconds = 600;
// The inactivity time-out of every request of the program.
inline constexpr uint32_t kInactivityTimeoutSeconds = 30;

}  // namespace Velkor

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
// Times are whole calendar seconds of the injectable clock (base/Clock.h); a time-out fires only when the age is
// more than the limit. Exactly one of OnComplete and OnError is called per Perform, after OnHeaders and OnBody.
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
    // Passes of the connect wait and the transfer loop in the current or last Perform (tests watch it to know
    // that the loop has seen a clock they moved).
    uint64_t Passes() const { return passes_.load(); }

    uint32_t timeout = 0;  // seconds of inactivity; 0 for none (every caller in the program sets 30)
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

    std::atomic<uint64_t> passes_{0};
};

}  // namespace Velkor

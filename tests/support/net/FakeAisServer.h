// A fake AIS server on loopback for the server client's tests, on the scripted TCP server: every request frame the
// client sends is read, recorded with the calendar time of the installed clock, and handed to the test's responder,
// whose frames are written back in order. Without a responder the greeting is answered with an empty greeting frame
// and every other request goes unanswered.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/net/TcpTestServer.h"

namespace Velkor::TestSupport {

struct AisServerRequest {
    size_t connection = 0;  // 0 for the first connection the server accepted
    int16_t type = 0;
    std::string payload;
    int64_t time = 0;  // calendar seconds when it arrived
};

class FakeAisServer {
public:
    // Frames (whole, header included) to write back for a request.
    using Responder = std::function<std::vector<std::string>(const AisServerRequest& request)>;

    explicit FakeAisServer(Responder responder = {});
    ~FakeAisServer();
    FakeAisServer(const FakeAisServer&) = delete;
    FakeAisServer& operator=(const FakeAisServer&) = delete;

    uint16_t Port() const { return server_.Port(); }
    const std::string& Host() const { return server_.Host(); }
    TcpTestServer& Server() { return server_; }

    std::vector<AisServerRequest> Requests() const;
    // Waits until at least count requests have arrived.
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout = kTestWait) const;
    // A frame written to every open connection at once (a push the client did not ask for); false when none is
    // open.
    bool Push(const std::string& frame);

private:
    void Serve(TcpTestConnection& connection);

    Responder responder_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<AisServerRequest> requests_;
    std::vector<TcpTestConnection*> open_;
    TcpTestServer server_;
};

}  // namespace Velkor::TestSupport

// A loopback server that sends the same bytes again and again to every connection, until its peer goes: the live
// inputs of the playback tests read from two of them. Its header keeps the TCP test server's (and with it the TLS
// library's type named UI, which clashes with the toolkit's namespace) out of the tests that include it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Velkor::TestSupport {

class TcpTestServer;

class LoopbackSender {
public:
    explicit LoopbackSender(std::string bytes);
    ~LoopbackSender();
    LoopbackSender(const LoopbackSender&) = delete;
    LoopbackSender& operator=(const LoopbackSender&) = delete;

    uint16_t Port() const;

private:
    std::unique_ptr<TcpTestServer> server_;
};

}  // namespace Velkor::TestSupport

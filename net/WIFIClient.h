// The TCP position source: NMEA sentences from a server on the bridge (a Wi-Fi box), read by the network manager's
// I/O thread (net/NetManager.h) and framed and dispatched there.
//
// The settings code registers the client with the configured host and port (NetManager::SetEndpoint) and removes
// it when the serial port takes over. A source that stays silent for more than 180 s is disconnected and connected
// again. A new connection never continues a partial sentence of the old one.
#pragma once

#include <cstdint>
#include <string>

#include "net/NetCli.h"
#include "traffic/SentenceFraming.h"

namespace Velkor {

class WIFIClient : public NetCli {
public:
    static constexpr int32_t kIdleSeconds = 180;

    // With no sink the sentences go to DispatchSentence.
    explicit WIFIClient(SentenceFramer::Sink sink = {});

    // Empties the receive buffer; true.
    bool BeforeConnect(const std::string& host) override;
    // Appends the bytes to the receive buffer and runs the framing loop.
    void OnData(const uint8_t* bytes, int32_t length) override;

    // The receive buffer (I/O thread, or a test while no cycle runs).
    const SentenceFramer& Framer() const { return framer_; }

private:
    SentenceFramer framer_;
};

}  // namespace Velkor

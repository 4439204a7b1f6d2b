// The TCP position source: NMEA sentences from a server on the bridge (a Wi-Fi box), read by the network manager's
// I/O thread (net/NetManager.h) and framed and dispatched there.
//
// The settings code registers the client with the configured host and port (NetManager::SetEndpoint) and removes
// it when the serial port takes over. A source that stays silent for more than 180 s is disconnected and connected
// again. A new connection never continues a partial sentence of the old one.
//
// The client writes into the ship stores as a source of the position input (traffic/StoreOwner.h): the settings
// start it in the input's generation in force (StartLiveSource, net/PositionSources.h), and it takes that up at its
// next connection, so that the lines of a connection of before still being handed on keep the older generation and
// are refused by an own ship emptied for the new one.
#pragma once

#include <cstdint>
#include <string>

#include "net/NetCli.h"
#include "traffic/SentenceFraming.h"
#include "traffic/StoreOwner.h"

namespace Velkor {

class WIFIClient : public NetCli {
public:
    static constexpr int32_t kIdleSeconds = 180;

    // With no sink the sentences go to DispatchSentence, as the client's writer.
    explicit WIFIClient(SentenceFramer::Sink sink = {});

    // Empties the receive buffer and takes up the generation the client was last started in; true.
    bool BeforeConnect(const std::string& host) override;
    // Appends the bytes to the receive buffer and runs the framing loop.
    void OnData(const uint8_t* bytes, int32_t length) override;

    // The receive buffer (I/O thread, or a test while no cycle runs).
    const SentenceFramer& Framer() const { return framer_; }
    // What the client writes as; the settings start it (LiveSourceWriter::Start) on their own thread.
    LiveSourceWriter& LiveWriter() { return writer_; }

private:
    LiveSourceWriter writer_{LiveInput::Position};
    SentenceFramer framer_;
};

}  // namespace Velkor

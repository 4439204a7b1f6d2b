// Loopback stand-ins for the two network position inputs: a fake AIS server and a plain TCP server for the network
// NMEA source, each counting the connections it accepted and the ones that ended; the NMEA server sends a
// connection what the test gives it (SendNmea). The servers live in a source of
// their own, apart from the panels' sources: their TLS headers declare a type that clashes with the panels'
// namespace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Velkor::PlaybackTesting {

class LoopbackInputs {
public:
    LoopbackInputs();
    ~LoopbackInputs();
    LoopbackInputs(const LoopbackInputs&) = delete;
    LoopbackInputs& operator=(const LoopbackInputs&) = delete;

    uint16_t AisPort() const;
    uint16_t NmeaPort() const;
    size_t AisAccepted() const;
    size_t NmeaAccepted() const;
    // Waits (a few seconds at most) until that many connections have ended.
    bool WaitAisFinished(size_t count) const;
    bool WaitNmeaFinished(size_t count) const;
    // Sends the bytes on the NMEA server's connection of that index (0 for the first it accepted), in the order
    // given, once it is open; nothing reaches another connection.
    void SendNmea(size_t connection, std::string bytes);

private:
    struct Servers;
    std::unique_ptr<Servers> servers_;
};

}  // namespace Velkor::PlaybackTesting

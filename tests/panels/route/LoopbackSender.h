// A loopback server that sends the same bytes again and again to every connection, until its peer goes, and the
// program's two live network inputs reading from two of them (LoopbackLiveInputs): the live inputs of the playback
// tests and of the settings' input switch tests. The header keeps the TCP test server's (and with it the TLS
// library's type named UI, which clashes with the toolkit's namespace) out of the tests that include it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/SettingsApply.h"
#include "net/AISClient.h"
#include "net/HostCache.h"
#include "net/NetManager.h"
#include "net/WIFIClient.h"
#include "tests/support/net/ScriptedNameQuery.h"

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

// The live MMSIs the two senders below send: a target that reports by AIS sentences and whose MMSI serves as the
// own one where a test sets it, an aid of the sentences, a target and an aid of the server, and a light record of
// the server's.
constexpr uint32_t kLiveShip = 413500001;
constexpr uint32_t kLiveBuoy = 993500005;
constexpr uint32_t kServerShip = 413500002;
constexpr uint32_t kServerAid = 993500003;
constexpr uint32_t kServerLight = 413500004;

// What the network position source sends: the AIS sentences of the live ship (position and static data) and of an
// aid, and the own GPS's RMC, GGA and VTG with a rate of turn, each line ending in CR LF, twenty times over.
std::string LiveSentences();
// What the AIS service sends: a batch of the live ship and the server's ship with an aid, and light positions,
// twenty times over.
std::string ServerFrames();

// The live inputs as the program wires them (program/TrafficServices.cpp) to a network manager of their own, which
// runs, against two loopback senders that send without pause: the network position source (LiveSentences) and the
// AIS service (ServerFrames, its endpoint the service's). Told to stop, a client stops as the program's do, at the
// manager's next cycle, after the reads its cycle has under way are handed on. The serial port is left alone.
class LoopbackLiveInputs : public SettingsConsumers {
public:
    LoopbackLiveInputs();
    // Stops the manager and waits (bounded) for the host look-ups.
    ~LoopbackLiveInputs() override;

    bool AisServiceEndpoint(std::string& host, int32_t& port) override;
    void RegisterAisClient(const std::string& host, int32_t port) override;
    void SetAisClientStopped(bool stopped) override;
    void RemoveAisClient() override;
    void RegisterNmeaClient(const std::string& host, int32_t port) override;
    void SetNmeaClientStopped(bool stopped) override;
    void RemoveNmeaClient() override;

    // The endpoint of the network position source.
    std::string NmeaHost() const { return "127.0.0.1"; }
    uint16_t NmeaPort() const { return nmeaServer_.Port(); }
    // Both clients are stopped: the cycle that had their last reads under way is over.
    bool BothStopped();
    // The client has left the manager, or is stopped: no read of it is under way any more.
    bool NmeaGone();
    bool AisGone();

private:
    bool Gone(NetCli& client);

    LoopbackSender nmeaServer_{LiveSentences()};
    LoopbackSender aisServer_{ServerFrames()};
    ScriptedNameQuery names_;
    HostCache cache_{names_.Query()};
    NetManager manager_{cache_};
    WIFIClient nmea_;
    AISClient ais_{manager_};
};

}  // namespace Velkor::TestSupport

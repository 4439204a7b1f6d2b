/*
 * Feeds the program's two network inputs from loopback servers: the texts and frames are built
 * once, and a server's handler writes them over and over until a write fails. LoopbackLiveInputs
 * turns the settings' calls into calls on its own network manager, which runs from construction to
 * destruction. A register call starts a client against one sender's port, the stop and remove
 * calls act on that client, and the state queries read the result back from the manager.
 */
#include "tests/panels/route/LoopbackSender.h"

#include <chrono>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "net/PositionSources.h"
#include "tests/support/AisServerWriter.h"
#include "tests/support/net/TcpTestServer.h"
#include "tests/traffic/TrafficState.h"

namespace Velkor::TestSupport {

LoopbackSender::LoopbackSender(std::string bytes)
    : server_(std::make_unique<TcpTestServer>([bytes = std::move(bytes)](TcpTestConnection& connection) {
          while (connection.Write(bytes)) {
          }
      }))
{
}

// Defaulted here and not in the header, since deleting through the unique_ptr needs the complete
// TcpTestServer, which the header only declares.
LoopbackSender::~LoopbackSender() = default;

uint16_t LoopbackSender::Port() const
{
    return server_->Port();
}

std::string LiveSentences()
{
    std::vector<std::string> lines = {
        PositionSentence(kLiveShip, false, 30.6, 121.6),
        Rmc(30.55, 121.55),
        Gga(30.55, 121.55, 9),
        Vtg("090.0", "010.0"),
        Rot("12.5", 'A'),
    };
    for (const std::vector<std::string>& message :
         {StaticVoyageSentences(kLiveShip, "LIVE SHIP", false), AidSentences(kLiveBuoy, "LIVE BUOY", 30.7, 121.7)}) {
        lines.insert(lines.end(), message.begin(), message.end());
    }
    std::string bytes;
    for (int copy = 0; copy < 20; ++copy) {
        for (const std::string& line : lines) {
            bytes += line + "\r\n";
        }
    }
    return bytes;
}

std::string ServerFrames()
{
    ServerTarget record;
    record.age = 1;
    record.longitude = 121650000;
    record.latitude = 30650000;
    record.sog = 3000;
    record.cog = 4500;
    record.heading = 4600;
    PackedAid aid;
    aid.age = 1;
    aid.longitude = 121660000;
    aid.latitude = 30660000;
    aid.name = "SERVER BUOY";
    // Both ships share one record, so kLiveShip reaches the program from both inputs, by its
    // sentences and in this batch.
    const Bytes batch =
        TargetBatchFrame(TargetBatch(1, {{kLiveShip, record}, {kServerShip, record}}, {{kServerAid, aid}}));
    const Bytes lights = LightPositionsFrame(1, {LightMove(kServerLight, 1, 0, 0, 121670000, 30670000)});
    std::string bytes;
    for (int copy = 0; copy < 20; ++copy) {
        bytes += AsString(batch) + AsString(lights);
    }
    return bytes;
}

LoopbackLiveInputs::LoopbackLiveInputs()
{
    manager_.Start();
}

LoopbackLiveInputs::~LoopbackLiveInputs()
{
    // The clients are declared after the manager and so destroyed before it; it has to stop here,
    // while they still exist.
    manager_.Stop();
    EXPECT_TRUE(cache_.WaitForLookups(std::chrono::seconds(5)));
    EXPECT_TRUE(WaitForLookupThreads());
}

bool LoopbackLiveInputs::AisServiceEndpoint(std::string& host, int32_t& port)
{
    host = "127.0.0.1";
    port = aisServer_.Port();
    return true;
}

void LoopbackLiveInputs::RegisterAisClient(const std::string& host, int32_t port)
{
    StartLiveSource(manager_, ais_, ais_.LiveWriter(), host, static_cast<uint16_t>(port));
}

void LoopbackLiveInputs::SetAisClientStopped(bool stopped)
{
    manager_.SetStopped(&ais_, stopped);
}

void LoopbackLiveInputs::RemoveAisClient()
{
    manager_.Remove(&ais_);
}

void LoopbackLiveInputs::RegisterNmeaClient(const std::string& /*host*/, int32_t /*port*/)
{
    // The settings' host and port are ignored: the client goes to the loopback sender whatever
    // they hold.
    StartLiveSource(manager_, nmea_, nmea_.LiveWriter(), NmeaHost(), NmeaPort());
}

void LoopbackLiveInputs::SetNmeaClientStopped(bool stopped)
{
    // A resume whose writer start is not in force first starts the writer and reconnects, and only
    // then lifts the stop.
    if (!stopped && !nmea_.LiveWriter().StartedInForce()) {
        nmea_.LiveWriter().Start();
        manager_.Reconnect(&nmea_);
    }
    manager_.SetStopped(&nmea_, stopped);
}

void LoopbackLiveInputs::RemoveNmeaClient()
{
    manager_.Remove(&nmea_);
}

bool LoopbackLiveInputs::BothStopped()
{
    NetState nmea = NetState::Idle;
    NetState ais = NetState::Idle;
    // A client that is not in the manager makes this false, whereas Gone counts it as gone.
    return manager_.GetState(&nmea_, nmea) && manager_.GetState(&ais_, ais) && nmea == NetState::Stopped &&
           ais == NetState::Stopped;
}

bool LoopbackLiveInputs::Gone(NetCli& client)
{
    NetState state = NetState::Idle;
    return !manager_.GetState(&client, state) || state == NetState::Stopped;
}

bool LoopbackLiveInputs::NmeaGone()
{
    return Gone(nmea_);
}

bool LoopbackLiveInputs::AisGone()
{
    return Gone(ais_);
}

}  // namespace Velkor::TestSupport

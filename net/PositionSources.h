// The program's two network position sources: the AIS server client (the position service) and the network NMEA
// client. Each is one process-wide object, made on first use; the network manager serves them on its I/O thread
// once they are registered with it.
#pragma once

#include <cstdint>
#include <string>

namespace Velkor {

class AISClient;
class LiveSourceWriter;
class NetCli;
class NetManager;
class WIFIClient;

AISClient& PositionServiceClient();
WIFIClient& NetworkNmeaClient();

// Starts a live network source (one of the two above, or a test's) with the endpoint given: its writer takes the
// generation of its input in force (traffic/StoreOwner.h), and the client is registered with the manager, or has
// its endpoint set, and connects anew in the manager's next cycle, where it takes that generation up. So what a
// connection of before still hands on keeps the older generation. Its stopped flag stays as it is. Settings' thread.
void StartLiveSource(NetManager& manager, NetCli& client, LiveSourceWriter& writer, const std::string& host,
                     uint16_t port);

}  // namespace Velkor

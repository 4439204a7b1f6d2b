#include "net/PositionSources.h"

#include "net/AISClient.h"
#include "net/NetManager.h"
#include "net/WIFIClient.h"
#include "traffic/StoreOwner.h"

namespace Velkor {

AISClient& PositionServiceClient()
{
    static AISClient client;
    return client;
}

WIFIClient& NetworkNmeaClient()
{
    static WIFIClient client;
    return client;
}

void StartLiveSource(NetManager& manager, NetCli& client, LiveSourceWriter& writer, const std::string& host,
                     uint16_t port)
{
    writer.Start();
    // A client that kept its connection through a stop its cycle has not seen yet takes the generation up as well:
    // a registered one connects anew. One that registers here connects once, in the new generation (a request to
    // reconnect made apart from the registration could meet a first connection made in between, and connect twice).
    manager.SetEndpoint(&client, host, port, true);
}

}  // namespace Velkor

#include "net/PositionSources.h"

#include "net/AISClient.h"
#include "net/WIFIClient.h"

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

}  // namespace Velkor

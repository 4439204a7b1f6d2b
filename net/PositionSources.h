// The program's two network position sources: the AIS server client (the position service) and the network NMEA
// client. Each is one process-wide object, made on first use; the network manager serves them on its I/O thread
// once they are registered with it.
#pragma once

namespace Velkor {

class AISClient;
class WIFIClient;

AISClient& PositionServiceClient();
WIFIClient& NetworkNmeaClient();

}  // namespace Velkor

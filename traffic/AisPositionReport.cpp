// Messages 1, 2 and 3: the class A position report.
#include "traffic/AisMessages.h"
#include "traffic/ShipUnits.h"

namespace Velkor {

// The three types share one layout, and the record does not keep which of them came.
bool DecodePositionReport(const AisBits& bits, AisPositionReport& out)
{
    int type = bits.Type();
    if (type < 1 || type > 3 || bits.Count() != 168) {
        return false;
    }
    out.mmsi = bits.Unsigned(8, 30);
    out.navigationStatus = static_cast<uint8_t>(bits.Unsigned(38, 4));
    out.rot = RotFromAis(bits.Signed(42, 8));
    // From here on each field lies four bits later than in message 18 (speed at 50 instead of 46),
    // so DecodeClassBPositionFields cannot be used for this message.
    out.sog = SogFromAis(bits.Unsigned(50, 10));
    out.accuracy = static_cast<uint8_t>(bits.Unsigned(60, 1));
    out.longitude = AngleFromAis(bits.Signed(61, 28));
    out.latitude = AngleFromAis(bits.Signed(89, 27));
    out.cog = CogFromAis(bits.Unsigned(116, 12));
    out.heading = HeadingFromAis(bits.Unsigned(128, 9));
    out.second = static_cast<uint8_t>(bits.Unsigned(137, 6));
    return true;
}

}  // namespace Velkor

// Message 18: the standard class B position report.
#include "traffic/AisMessages.h"
#include "traffic/ShipUnits.h"

namespace Velkor {

// Writes only the position fields and never vdm; for message 19 the record passed in is the base
// part of a larger one.
void DecodeClassBPositionFields(const AisBits& bits, AisClassBPosition& out)
{
    out.mmsi = bits.Unsigned(8, 30);
    out.sog = SogFromAis(bits.Unsigned(46, 10));
    out.accuracy = static_cast<uint8_t>(bits.Unsigned(56, 1));
    out.longitude = AngleFromAis(bits.Signed(57, 28));
    out.latitude = AngleFromAis(bits.Signed(85, 27));
    out.cog = CogFromAis(bits.Unsigned(112, 12));
    out.heading = HeadingFromAis(bits.Unsigned(124, 9));
    out.second = static_cast<uint8_t>(bits.Unsigned(133, 6));
}

bool DecodeClassBPosition(const AisBits& bits, AisClassBPosition& out)
{
    // Type and length are tested before the first write, so a refused message leaves the previous
    // record whole.
    if (bits.Type() != 18 || bits.Count() != 168) {
        return false;
    }
    DecodeClassBPositionFields(bits, out);
    return true;
}

}  // namespace Velkor

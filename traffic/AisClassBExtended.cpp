// Message 19: the extended class B position report.
#include "traffic/AisMessages.h"
#include "traffic/AisText.h"
#include "traffic/ShipUnits.h"

namespace Velkor {

bool DecodeClassBExtended(const AisBits& bits, AisClassBExtended& out)
{
    // Transponders send the whole 312 bits in one sentence of 52 characters; a two-fragment form is taken as well.
    if (bits.Type() != 19 || bits.Count() != 312) {
        return false;
    }
    DecodeClassBPositionFields(bits, out);
    bits.Text(143, 20, out.name);
    CleanAisText(out.name);
    out.shipType = static_cast<uint8_t>(bits.Unsigned(263, 8));
    ShipDimensions dimensions =
        DimensionsFromAis(bits.Unsigned(271, 9), bits.Unsigned(280, 9), bits.Unsigned(289, 6), bits.Unsigned(295, 6));
    out.length = dimensions.length;
    out.beam = dimensions.beam;
    out.portOffset = dimensions.portOffset;
    out.sternOffset = dimensions.sternOffset;
    out.epfd = static_cast<uint8_t>(bits.Unsigned(301, 4));
    out.dte = static_cast<uint8_t>(bits.Unsigned(306, 1));
    return true;
}

}  // namespace Velkor

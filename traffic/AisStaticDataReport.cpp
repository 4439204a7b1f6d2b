// Message 24: the class B static data report, in part A (name) and part B (type, call sign, dimensions).
#include "traffic/AisMessages.h"
#include "traffic/AisText.h"
#include "traffic/ShipUnits.h"

namespace Velkor {

namespace {

int PartNumber(const AisBits& bits)
{
    return static_cast<int>(bits.Unsigned(38, 2));
}

// An auxiliary craft of a mother ship (a tender, a workboat) has an MMSI of the form 98MIDxxxx.
bool IsAuxiliaryCraft(uint32_t mmsi)
{
    return mmsi >= 980000000u && mmsi <= 989999999u;
}

}  // namespace

bool DecodeStaticPartA(const AisBits& bits, AisStaticPartA& out)
{
    // 160 bits hold the name; most transponders pad part A to 168 bits like part B.
    if (bits.Type() != 24 || PartNumber(bits) != 0 || bits.Count() < 160 || bits.Count() > 168) {
        return false;
    }
    out.mmsi = bits.Unsigned(8, 30);
    bits.Text(40, 20, out.name);
    CleanAisText(out.name);
    return true;
}

bool DecodeStaticPartB(const AisBits& bits, AisStaticPartB& out)
{
    if (bits.Type() != 24 || PartNumber(bits) != 1 || bits.Count() != 168) {
        return false;
    }
    out.mmsi = bits.Unsigned(8, 30);
    out.shipType = static_cast<uint8_t>(bits.Unsigned(40, 8));
    bits.Text(90, 7, out.callSign);
    CleanAisText(out.callSign);
    // An auxiliary craft sends the mother ship's MMSI where the dimensions would be: its own size is unknown.
    ShipDimensions dimensions;
    if (!IsAuxiliaryCraft(out.mmsi)) {
        dimensions = DimensionsFromAis(bits.Unsigned(132, 9), bits.Unsigned(141, 9), bits.Unsigned(150, 6),
                                       bits.Unsigned(156, 6));
    }
    out.length = dimensions.length;
    out.beam = dimensions.beam;
    out.portOffset = dimensions.portOffset;
    out.sternOffset = dimensions.sternOffset;
    return true;
}

}  // namespace Velkor

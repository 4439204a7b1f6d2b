// Message 5: static and voyage related data, sent in two fragments.
#include "traffic/AisMessages.h"
#include "traffic/AisText.h"
#include "traffic/ShipUnits.h"

namespace Velkor {

namespace {

// The last field read is the single bit at 422, so one more bit after it makes up the 424.
constexpr int kCompleteBits = 424;
// The draught ends at bit 301: a first fragment that holds it can show everything but the destination.
constexpr int kThroughDraughtBits = 302;

}  // namespace

bool DecodeStaticVoyage(const AisBits& bits, bool complete, AisStaticVoyage& out)
{
    if (bits.Type() != 5) {
        return false;
    }
    // A whole message must match the length exactly; a first fragment may be longer than 302 bits,
    // and what follows the draught is then ignored.
    if (complete ? bits.Count() != kCompleteBits : bits.Count() < kThroughDraughtBits) {
        return false;
    }
    // Writing starts only after both checks, so a false return leaves out as it was.
    out.mmsi = bits.Unsigned(8, 30);
    out.imo = static_cast<int32_t>(bits.Unsigned(40, 30));
    bits.Text(70, 7, out.callSign);
    CleanAisText(out.callSign);
    bits.Text(112, 20, out.name);
    CleanAisText(out.name);
    out.shipType = static_cast<uint8_t>(bits.Unsigned(232, 8));
    ShipDimensions dimensions =
        DimensionsFromAis(bits.Unsigned(240, 9), bits.Unsigned(249, 9), bits.Unsigned(258, 6), bits.Unsigned(264, 6));
    out.length = dimensions.length;
    out.beam = dimensions.beam;
    out.portOffset = dimensions.portOffset;
    out.sternOffset = dimensions.sternOffset;
    out.epfd = static_cast<uint8_t>(bits.Unsigned(270, 4));
    // Month, day, hour and minute are stored as sent, so the values AIS uses for "not available",
    // such as month 0 or hour 24, stay in.
    out.eta[0] = static_cast<uint8_t>(bits.Unsigned(274, 4));
    out.eta[1] = static_cast<uint8_t>(bits.Unsigned(278, 5));
    out.eta[2] = static_cast<uint8_t>(bits.Unsigned(283, 5));
    out.eta[3] = static_cast<uint8_t>(bits.Unsigned(288, 6));
    out.draught = DraughtFromAis(bits.Unsigned(294, 8));
    if (complete) {
        // Twenty six-bit characters fill bits 302 to 421. Only the '@' cut is applied, so
        // punctuation survives here, unlike in the name.
        bits.Text(302, 20, out.destination);
        CutAtAtSign(out.destination);
        out.dte = static_cast<uint8_t>(bits.Unsigned(422, 1));
    } else {
        // Without this a reused out would keep the destination of an earlier message.
        for (char& c : out.destination) {
            c = '\0';
        }
        out.dte = 1;
    }
    return true;
}

}  // namespace Velkor

// Message 21: the aid-to-navigation report.
#include <cstring>

#include "traffic/AisMessages.h"
#include "traffic/AisText.h"
#include "traffic/ShipUnits.h"

namespace Velkor {

namespace {

constexpr int kNameExtensionOffset = 272;
constexpr int kNameExtensionMaxChars = 14;

}  // namespace

bool DecodeAtoNReport(const AisBits& bits, int minimumBits, AisAtoNReport& out)
{
    if (bits.Type() != 21 || bits.Count() < minimumBits || bits.Count() < kAtoNMinimumBits) {
        return false;
    }
    out.mmsi = bits.Unsigned(8, 30);
    out.aidType = static_cast<uint8_t>(bits.Unsigned(38, 5));
    bits.Text(43, 20, out.name);
    std::memcpy(out.fullName, out.name, sizeof(out.name));
    CleanAisText(out.name);
    out.accuracy = static_cast<uint8_t>(bits.Unsigned(163, 1));
    out.longitude = AngleFromAis(bits.Signed(164, 28));
    out.latitude = AngleFromAis(bits.Signed(192, 27));
    ShipDimensions dimensions =
        DimensionsFromAis(bits.Unsigned(219, 9), bits.Unsigned(228, 9), bits.Unsigned(237, 6), bits.Unsigned(243, 6));
    out.length = dimensions.length;
    out.beam = dimensions.beam;
    out.portOffset = dimensions.portOffset;
    out.sternOffset = dimensions.sternOffset;
    out.epfd = static_cast<uint8_t>(bits.Unsigned(249, 4));
    out.second = static_cast<uint8_t>(bits.Unsigned(253, 6));
    // The view reads bits past a short message as zero, so missing flags come out 0.
    out.offPosition = static_cast<uint8_t>(bits.Unsigned(259, 1));
    out.virtualAid = static_cast<uint8_t>(bits.Unsigned(269, 1));
    out.assignedMode = static_cast<uint8_t>(bits.Unsigned(270, 1));
    int extensionChars = bits.Count() > kNameExtensionOffset ? (bits.Count() - kNameExtensionOffset) / 6 : 0;
    if (extensionChars > kNameExtensionMaxChars) {
        extensionChars = kNameExtensionMaxChars;
    }
    bits.Text(kNameExtensionOffset, extensionChars, out.nameExtension);
    for (int i = extensionChars + 1; i <= kNameExtensionMaxChars; ++i) {
        out.nameExtension[i] = '\0';
    }
    // The raw name holds 20 characters and its terminator at 20: the extension goes there, then both are cleaned
    // as one text.
    std::memcpy(out.fullName + 20, out.nameExtension, sizeof(out.nameExtension));
    CleanAisText(out.fullName);
    CleanAisText(out.nameExtension);
    return true;
}

}  // namespace Velkor

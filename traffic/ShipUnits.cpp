#include "traffic/ShipUnits.h"

namespace Velkor {

namespace {

// Round half away from zero of a value that fits the target type.
long RoundHalfAway(double value)
{
    return static_cast<long>(value < 0 ? value - 0.5 : value + 0.5);
}

}  // namespace

int16_t RotFromAis(int indicator)
{
    if (indicator == -128) {
        return 0;
    }
    if (indicator == 127 || indicator == -127) {
        // 5 degrees in 30 s: 1/6 degree per second.
        constexpr int16_t kLeastFastTurn = 17;
        return indicator < 0 ? static_cast<int16_t>(-kLeastFastTurn) : kLeastFastTurn;
    }
    double magnitude = static_cast<double>(indicator) * indicator / 22.401289 * 100.0 / 60.0;
    long rounded = RoundHalfAway(magnitude);
    return static_cast<int16_t>(indicator < 0 ? -rounded : rounded);
}

uint16_t SogFromAis(uint32_t tenthsOfKnot)
{
    // 1023 * 185200 / 3600 = 52628.7: every 10-bit value fits.
    return static_cast<uint16_t>(RoundHalfAway((tenthsOfKnot & 0x3FFu) * 1.852e5 / 3600.0));
}

int32_t AngleFromAis(int32_t tenThousandthsOfMinute)
{
    // v * 100 / 60 = v * 5 / 3 leaves a third or two thirds, never a half, so integer rounding is exact.
    int64_t v = tenThousandthsOfMinute;
    int64_t magnitude = ((v < 0 ? -v : v) * 5 + 1) / 3;
    return static_cast<int32_t>(v < 0 ? -magnitude : magnitude);
}

uint16_t CogFromAis(uint32_t tenthsOfDegree)
{
    return static_cast<uint16_t>((tenthsOfDegree & 0xFFFu) * 10u);
}

uint16_t HeadingFromAis(uint32_t degrees)
{
    return static_cast<uint16_t>((degrees & 0x1FFu) * 100u);
}

uint16_t DraughtFromAis(uint32_t tenthsOfMetre)
{
    return static_cast<uint16_t>((tenthsOfMetre & 0xFFu) * 100u);
}

ShipDimensions DimensionsFromAis(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    // A and B have 9 bits, C and D 6: (511 + 511) * 10 fits 16 bits.
    a &= 0x1FFu;
    b &= 0x1FFu;
    c &= 0x3Fu;
    d &= 0x3Fu;
    ShipDimensions out;
    out.length = static_cast<uint16_t>((a + b) * 10u);
    out.beam = static_cast<uint16_t>((c + d) * 10u);
    out.portOffset = static_cast<uint16_t>(c * 10u);
    out.sternOffset = static_cast<uint16_t>(b * 10u);
    return out;
}

}  // namespace Velkor

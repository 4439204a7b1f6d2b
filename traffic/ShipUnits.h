// Units of the traffic records and the conversions from raw AIS fields into them.
//
//   latitude, longitude   signed 32-bit, millionths of a degree; INT_MAX after a reset
//   SOG                   unsigned 16-bit, millimetres per second (AIS "not available" 1023 becomes 52628)
//   COG                   unsigned 16-bit, hundredths of a degree (AIS 3600 becomes 36000; a GPS course of two
//                         decimals reaches 359.99)
//   heading               unsigned 16-bit, hundredths of a degree (AIS 511 becomes 51100)
//   rate of turn          signed 16-bit, hundredths of a degree per second (AIS -128 becomes 0)
//   length, beam, offsets unsigned 16-bit, decimetres; 0 = not given
//   draught               unsigned 16-bit, millimetres; 0 = not given
//   times                 signed 64-bit, seconds since 1970-01-01 UTC; 0 = never
//   projected position    double, metres of the chart set's Mercator projection; kNotProjected = none
//
// Every "round" here is round half away from zero.
#pragma once

#include <climits>
#include <cstdint>

namespace Velkor {

// An unknown double: a position that has not been projected, an estimate that does not exist.
constexpr double kNotProjected = 1.7e308;

// The latitude or longitude of a record that has none.
constexpr int32_t kNoPosition = INT_MAX;

// The MMSI or IMO number of a record that has none (an MMSI of 0 means none as well).
constexpr uint32_t kNoMmsi = INT_MAX;
constexpr int32_t kNoImo = INT_MAX;

// Validity limits that every reader of a record applies.
constexpr uint16_t kSogLimit = 52577;  // valid below: 102.2 knots
// A speed not available, as AIS's 1023 is kept (SogFromAis(1023)); a GPS that sends none reads the same.
constexpr uint16_t kSogNotAvailable = 52628;
// Valid below: every course from 0.00 to 359.99 degrees, the own GPS's two decimals as well as AIS's tenths (AIS's
// "not available", 3600 tenths, is 36000, and its tenths never give 359.91 to 359.99).
constexpr uint16_t kCogLimit = 36000;
constexpr uint16_t kHeadingLimit = 35901;  // valid below: AIS headings are whole degrees

// Source tags of a record: high four bits the kind of source (1 AIS, 2 GPS), low four bits the channel
// (1 sentence, 2 server).
constexpr uint8_t kSourceAisSentence = 0x11;
constexpr uint8_t kSourceAisServer = 0x12;
constexpr uint8_t kSourceGpsSentence = 0x21;
constexpr uint8_t kSourceChannelMask = 0x0F;
constexpr uint8_t kSourceChannelServer = 0x02;

inline bool IsValidPosition(int32_t latitude, int32_t longitude)
{
    return latitude >= -90000000 && latitude <= 90000000 && longitude >= -180000000 && longitude <= 180000000;
}

inline bool IsValidSog(uint16_t sog)
{
    return sog < kSogLimit;
}

inline bool IsValidCog(uint16_t cog)
{
    return cog < kCogLimit;
}

inline bool IsValidHeading(uint16_t heading)
{
    return heading < kHeadingLimit;
}

// A ship's motion is known when her speed is, and her course is or she says she is at rest (SOG 0: she needs no
// course). Without it where she will be is not known, so no closest point of approach or crossing is worked out for
// her; taking the values not available as 0 would show her as at rest or steering north.
inline bool IsMotionKnown(uint16_t sog, uint16_t cog)
{
    return IsValidSog(sog) && (sog == 0 || IsValidCog(cog));
}

// The speed a ship makes good along her course, from a speed of hers that is known (in any unit: her SOG, a trial
// speed): that speed while her course is known, else none (at rest she makes none either way), so that no time to go
// or place on a route is worked out along the course of 0 that a course not available is read as.
template <typename Speed>
Speed SpeedMadeGoodAlongCourse(Speed knownSpeed, uint16_t cog)
{
    return IsValidCog(cog) ? knownSpeed : Speed{0};
}

// The speed (mm/s) a ship makes good along her course from her record's SOG and COG: her speed while her motion is
// known (IsMotionKnown), else none.
inline uint16_t SpeedAlongCourse(uint16_t sog, uint16_t cog)
{
    return SpeedMadeGoodAlongCourse(IsValidSog(sog) ? sog : uint16_t{0}, cog);
}

// Rate-of-turn indicator (signed 8-bit): -128 (no rate) gives 0; +-127 ("turning faster than 5 degrees per 30 s, no
// rate known") gives the least rate it stands for, +-17 (5 degrees per 30 s, rounded); otherwise
// round(c * c / 22.401289 * 100 / 60) with the sign of c.
int16_t RotFromAis(int indicator);

// Speed in tenths of a knot (10 bits) to mm/s: round(v * 185200 / 3600). 1022 gives 52576, 1023 gives 52628.
uint16_t SogFromAis(uint32_t tenthsOfKnot);

// Latitude or longitude in ten-thousandths of a minute to millionths of a degree: round(v / 60 * 100).
int32_t AngleFromAis(int32_t tenThousandthsOfMinute);

// Course in tenths of a degree to hundredths.
uint16_t CogFromAis(uint32_t tenthsOfDegree);

// Heading in whole degrees to hundredths.
uint16_t HeadingFromAis(uint32_t degrees);

// Draught in tenths of a metre to millimetres.
uint16_t DraughtFromAis(uint32_t tenthsOfMetre);

// The four AIS reference distances A (bow), B (stern), C (port), D (starboard), in metres, as decimetres.
struct ShipDimensions {
    uint16_t length = 0;       // (A + B) * 10
    uint16_t beam = 0;         // (C + D) * 10
    uint16_t portOffset = 0;   // C * 10
    uint16_t sternOffset = 0;  // B * 10
};
ShipDimensions DimensionsFromAis(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

}  // namespace Velkor

// The texts in which values are shown and read: positions in degrees and minutes, degrees-minutes-seconds, numbers
// with one decimal, durations, distances, speeds, AIS ship-type names, typed coordinates and the date-time texts of
// data files. Nothing here keeps state.
//
// Narrow texts that hold the degree sign or Chinese names are in the GBK code page (the degree sign is the byte pair
// A1 E3); callers widen them with Utf8ToWide(text, kCodePageAnsi). Wide texts hold U+00B0 for the degree sign.
// Missing and out-of-range values show as "-.-".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Velkor {

// The largest 32-bit value marks a missing micro-degree position or a missing duration.
constexpr int32_t kMissingValue = 2147483647;

// Micro-degrees (degrees x 1,000,000): "031°30.000N" (degrees padded to three digits, beyond ±90 gives "-.-").
std::string FormatLatitudeMicro(int32_t microDegrees);
// Micro-degrees: "121°30.000E" (degrees unpadded, beyond ±180 gives "-.-").
std::string FormatLongitudeMicro(int32_t microDegrees);
// Degrees: "31°30.000N", minutes padded to two integer digits ("121°05.250E"); no range check.
std::string FormatLatitudeDM(double degrees);
std::string FormatLongitudeDM(double degrees);
// Degrees, minutes and seconds with floor semantics: 31.50830 gives 31°30'29.9".
std::wstring FormatDegreesMinutes(double degrees);

// Reads a latitude or longitude typed by the user: decimal degrees, degrees and minutes, or degrees, minutes and
// seconds, separated by any characters that are not digits, with an optional leading '-' or a trailing hemisphere
// letter (N, E keep the sign; S, W negate it). False, with the value 0, for a text that is none of these. The range
// of the value is the caller's to check.
bool ParseCoordinateText(std::wstring_view text, double& degrees);

// The pieces ParseCoordinateText read after the degrees, for callers that check them (minutes and seconds below 60,
// no minus sign among them).
struct CoordinatePieces {
    int count = 0;                   // 1 decimal degrees; 2 degrees and minutes; 3 degrees, minutes and seconds
    double minutes = 0.0;            // with two or three pieces
    double seconds = 0.0;            // with three pieces
    bool minusAfterDegrees = false;  // with two or three pieces: a '-' stands after the start of the degrees
};
// The same reading, also telling the pieces (all zero for a refused text).
bool ParseCoordinateText(std::wstring_view text, double& degrees, CoordinatePieces& pieces);

// One decimal; "0" when |value| <= 0.000001; the magnitude when absolute is set; "-.-" when not finite.
std::string FormatNumber(double value, bool absolute);
// "59s", "1min0s", "1h1min1s"; "0s" for zero or less; "-.-" for the missing value.
std::wstring FormatDuration(int32_t seconds);
// Below 926 m "925.9m", up to 100 nautical miles "0.50nm", beyond ">100nm" (or "<-100nm"); "-.-" for NaN.
std::wstring FormatDistanceNm(double metres);
// The same choice without the unit, which goes to unit ("m" or "nm"); metres are whole ("925").
std::wstring FormatDistanceNmBare(double metres, std::wstring& unit);
// Knots with one decimal, "0.0" when |knots| <= 0.01, "-.-" when not finite.
std::wstring FormatSpeedKnots(double metresPerSecond);
// A course, heading or bearing in degrees as a fixed-point number with the decimals (0 to 6), ASCII: the angle is
// brought into 0 to under 360 first, and one that rounds up to 360 is written as 0 ("0.0" for 359.96 with one
// decimal, "0" for 359.5 with none; -90 gives "270.0"), so that north never reads as 360. "-.-" when not finite.
std::string FormatBearingDegrees(double degrees, int decimals);
// The name of an AIS ship type (GBK); the code is reduced to its low byte; unlisted codes give the empty text.
std::string AisShipTypeName(int code);

// Seconds since 1970 of a local date-time text such as "2019-05-01 08:30:00". A text without a time part reads as
// 00:00:00 of its day, and one without a date part as 1970-01-01; fields out of range are normalised (February 30
// becomes March 1); an impossible date gives -1.
int64_t ParseDateTime(std::string_view text);
// The value of the first (last) run of ASCII digits, or -1 when the text has none; saturates at INT_MAX.
int FirstNumberInText(std::string_view text);
int LastNumberInText(std::string_view text);
// The numbers of the date part and of the time part of a date-time text. The text is split at the date separator
// (pieces trimmed, empty pieces dropped); the first piece gives its last number and every later piece its first
// number. The time list is made the same way with the time separator. A text that does not hold a separator has
// no such part: its list stays empty.
void ParseDateTimeNumbers(std::string_view text, std::vector<int>& date, std::vector<int>& time,
                          std::string_view dateSeparator, std::string_view timeSeparator);

}  // namespace Velkor

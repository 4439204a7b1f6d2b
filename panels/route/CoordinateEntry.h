// How the coordinate editors of routes and marks show and read positions in their LAT and LON fields, and how they
// store positions.
//
// - Shown: the world point (Mercator metres) turned into degrees with the chart set's projection (the default one
//   without a chart set), as FormatLatitudeDM / FormatLongitudeDM give them ("30°30.000N", GBK), trimmed of white
//   space and widened.
// - Read: each text through ParseCoordinateText, then checked: a hemisphere letter of the other axis (N or S in a
//   longitude, E or W in a latitude), minutes or seconds of 60 or more, a minus sign after the degrees ("30 -5",
//   which would read as 30°0'5") and a value outside the chart's world (beyond the projection's latitude limit, or
//   beyond ±180°) are refused like an unreadable text, so a typing slip never moves a point anywhere.
// - Stored: world metres as int32 centimetres, rounded half away from zero and clamped.
// - The speed and cross-track limits of a waypoint: a decimal number (IsNumberTextW) or an empty text (0); anything
//   else, or a number too large to be finite, is refused.
//
// Nothing here keeps state. UI thread only (the projection is the chart set's).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/GeometryTypes.h"

namespace Velkor {

struct MercatorProjection;

enum class CoordinateAxis : uint8_t {
    Latitude = 0,
    Longitude = 1,
};

// Why a typed coordinate was refused.
enum class CoordinateRefusal : uint8_t {
    None = 0,
    Unreadable = 1,       // ParseCoordinateText could not read it (an empty text included)
    OtherHemisphere = 2,  // it ends with a hemisphere letter of the other axis
    OutsideWorld = 3,     // beyond the latitude limit of the projection or beyond ±180°
    PieceOutOfRange = 4,  // minutes or seconds of 60 or more, or a minus sign after the degrees
};

// The projection in use: the chart set's, or the default one.
const MercatorProjection& CoordinateProjection();
// The largest latitude (degrees) whose point stays inside the world square of the projection.
double CoordinateLatitudeLimit(const MercatorProjection& projection);

// The GBK text of a latitude or longitude in degrees, trimmed of "\t\n\v\f\r " on both sides.
std::string CoordinateTextGbk(double degrees, CoordinateAxis axis);
// The same, widened for a field.
std::wstring CoordinateText(double degrees, CoordinateAxis axis);
// The two texts of a world point (Mercator metres).
void PositionTexts(const DoublePoint& world, std::wstring& latitude, std::wstring& longitude);

// Reads a typed latitude or longitude; degrees is 0 when refused.
CoordinateRefusal ReadCoordinate(std::wstring_view text, CoordinateAxis axis, double& degrees);
// Reads both fields, the latitude first, and projects the position to world metres. On a refusal, failed names the
// field that was refused and world is left as it was.
CoordinateRefusal ReadPosition(std::wstring_view latitude, std::wstring_view longitude, DoublePoint& world,
                               CoordinateAxis& failed);
// The toast naming the refused field: "纬度格式不正确" or "经度格式不正确".
std::wstring_view CoordinateRefusalMessage(CoordinateAxis axis);

// World metres as the stored centimetre pairs.
std::pair<int32_t, int32_t> WorldCentimetres(const DoublePoint& world);
std::vector<std::pair<int32_t, int32_t>> WorldCentimetres(const std::vector<DoublePoint>& world);

// A speed or cross-track limit typed into a field: true with the value for a decimal number or an empty (or blank)
// text, which gives 0; false for anything else and for a number whose value is not finite.
bool ReadLimitText(std::wstring_view text, double& value);

}  // namespace Velkor

/*
 * Converts between world positions in metres and the coordinate texts a user sees and types. Going
 * out, a point is projected back to degrees, formatted and trimmed. Coming in, each axis passes
 * through ReadCoordinate, which checks hemisphere, syntax, piece ranges and world limits in that
 * order, and a position is projected forward once both axes pass. Refusals are returned as values,
 * so the caller can name the failing axis to the user.
 */
#include "panels/route/CoordinateEntry.h"

#include <algorithm>
#include <cmath>

#include "base/MercatorProjection.h"
#include "base/Text.h"
#include "base/ValueText.h"
#include "panels/main/InputForm.h"
#include "render/ChartEngine.h"
#include "ui/UiTexts.h"

namespace Velkor {

namespace {

// The white space trimmed from both ends of a shown coordinate.
constexpr std::string_view kShownBlanks = "\t\n\v\f\r ";

bool IsBlank(wchar_t unit)
{
    // The range from tab to carriage return covers the same control characters as kShownBlanks. A
    // full-width space is not among them.
    return unit == L' ' || (unit >= L'\t' && unit <= L'\r');
}

// The result is a view into the caller's text, which must outlive it. Text made of blanks alone
// comes back empty.
std::wstring_view TrimmedWide(std::wstring_view text)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A trailing hemisphere letter that belongs to the other axis.
bool EndsWithOtherHemisphere(std::wstring_view text, CoordinateAxis axis)
{
    text = TrimmedWide(text);
    if (text.empty()) {
        return false;
    }
    // Only the last character is examined, so "120°30.0E" is caught for a latitude, while a text
    // without a letter goes on to the parser.
    const wchar_t last = text.back();
    if (axis == CoordinateAxis::Latitude) {
        return last == L'E' || last == L'e' || last == L'W' || last == L'w';
    }
    return last == L'N' || last == L'n' || last == L'S' || last == L's';
}

}  // namespace

// PositionTexts and ReadPosition both use this projection, so a shown position typed back
// unchanged returns to the same place within the text's rounding.
const MercatorProjection& CoordinateProjection()
{
    return ChartSetProjection();
}

// Projects back the point half a world width north of the origin, the top edge of a square
// Mercator world. The result is capped at kLatitudeLimit, which also stands in when the projection
// gives no finite latitude.
double CoordinateLatitudeLimit(const MercatorProjection& projection)
{
    double longitude = 0.0;
    double latitude = 0.0;
    projection.Inverse(0.0, kHalfWorldWidth, longitude, latitude);
    if (!std::isfinite(latitude)) {
        return kLatitudeLimit;
    }
    return std::min(latitude, kLatitudeLimit);
}

std::string CoordinateTextGbk(double degrees, CoordinateAxis axis)
{
    std::string text = axis == CoordinateAxis::Latitude ? FormatLatitudeDM(degrees) : FormatLongitudeDM(degrees);
    TrimLeft(text, kShownBlanks);
    TrimRight(text, kShownBlanks);
    return text;
}

std::wstring CoordinateText(double degrees, CoordinateAxis axis)
{
    // The formatted bytes are decoded with the ANSI code page, not the default UTF-8, so the two
    // functions must change together.
    return Utf8ToWide(CoordinateTextGbk(degrees, axis), kCodePageAnsi);
}

void PositionTexts(const DoublePoint& world, std::wstring& latitude, std::wstring& longitude)
{
    double lon = 0.0;
    double lat = 0.0;
    // Inverse gives longitude first, while this function's outputs start with latitude. All are
    // plain doubles, so a swap would compile unnoticed.
    CoordinateProjection().Inverse(world.x, world.y, lon, lat);
    latitude = CoordinateText(lat, CoordinateAxis::Latitude);
    longitude = CoordinateText(lon, CoordinateAxis::Longitude);
}

CoordinateRefusal ReadCoordinate(std::wstring_view text, CoordinateAxis axis, double& degrees)
{
    // Cleared up front, so every refusal leaves 0 in the output.
    degrees = 0.0;
    if (EndsWithOtherHemisphere(text, axis)) {
        return CoordinateRefusal::OtherHemisphere;
    }
    double value = 0.0;
    CoordinatePieces pieces;
    if (!ParseCoordinateText(text, value, pieces) || !std::isfinite(value)) {
        return CoordinateRefusal::Unreadable;
    }
    // Each piece after the degrees stays within its unit: "30°75.000N" is a typing slip, never 31°15'.
    if (pieces.minusAfterDegrees || !(pieces.minutes >= 0.0 && pieces.minutes < 60.0) ||
        !(pieces.seconds >= 0.0 && pieces.seconds < 60.0)) {
        return CoordinateRefusal::PieceOutOfRange;
    }
    const double limit =
        axis == CoordinateAxis::Latitude ? CoordinateLatitudeLimit(CoordinateProjection()) : kLongitudeLimit;
    // A value exactly on the limit is accepted, and fabs applies the same bound to both
    // hemispheres.
    if (std::fabs(value) > limit) {
        return CoordinateRefusal::OutsideWorld;
    }
    degrees = value;
    return CoordinateRefusal::None;
}

// Latitude is read first, so it is the axis named when both are wrong. On a refusal world is left
// untouched; on success failed is.
CoordinateRefusal ReadPosition(std::wstring_view latitude, std::wstring_view longitude, DoublePoint& world,
                               CoordinateAxis& failed)
{
    double lat = 0.0;
    double lon = 0.0;
    CoordinateRefusal refusal = ReadCoordinate(latitude, CoordinateAxis::Latitude, lat);
    if (refusal != CoordinateRefusal::None) {
        failed = CoordinateAxis::Latitude;
        return refusal;
    }
    refusal = ReadCoordinate(longitude, CoordinateAxis::Longitude, lon);
    if (refusal != CoordinateRefusal::None) {
        failed = CoordinateAxis::Longitude;
        return refusal;
    }
    CoordinateProjection().Forward(lon, lat, world.x, world.y);
    return CoordinateRefusal::None;
}

std::wstring_view CoordinateRefusalMessage(CoordinateAxis axis)
{
    return axis == CoordinateAxis::Latitude ? Texts::CoordinateEditors::kLatitudeRefused
                                            : Texts::CoordinateEditors::kLongitudeRefused;
}

std::pair<int32_t, int32_t> WorldCentimetres(const DoublePoint& world)
{
    std::pair<int32_t, int32_t> centimetres;
    MetresToCentimetres(world.x, world.y, centimetres.first, centimetres.second);
    return centimetres;
}

// The result keeps the order of the points, one pair for each, with x first.
std::vector<std::pair<int32_t, int32_t>> WorldCentimetres(const std::vector<DoublePoint>& world)
{
    std::vector<std::pair<int32_t, int32_t>> centimetres;
    centimetres.reserve(world.size());
    for (const DoublePoint& point : world) {
        centimetres.push_back(WorldCentimetres(point));
    }
    return centimetres;
}

bool ReadLimitText(std::wstring_view text, double& value)
{
    value = 0.0;
    text = TrimmedWide(text);
    if (text.empty()) {
        // A blank field counts as a limit of 0. A refused text also leaves 0 in value, so the
        // return value is what tells the two apart.
        return true;
    }
    if (!IsNumberTextW(text)) {
        return false;
    }
    const double read = LeadingDecimal(WideToUtf8(text, kCodePageAnsi));
    if (!std::isfinite(read)) {
        return false;
    }
    value = read;
    return true;
}

}  // namespace Velkor

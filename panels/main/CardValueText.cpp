/*
 * Turns distances and times into a value text with its unit and works out the time to go that such
 * a text can show. Missing and out-of-range input is sorted out first, so only plain numbers reach
 * the formatting.
 */
#include "panels/main/CardValueText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "traffic/NavigationGeometry.h"

namespace UI {

namespace {

constexpr double kMetresPerMile = 1852.0;
constexpr double kLargestMetres = 926.0;
constexpr double kFarthestMetres = 185200.0;
constexpr double kLargestSeconds = 60.0;
constexpr double kLargestMinutes = 3600.0;
constexpr double kLargestHours = 32400.0;

std::wstring Fixed(double value, int decimals)
{
    wchar_t text[64];
    std::swprintf(text, std::size(text), L"%.*f", decimals, value);
    return text;
}

}  // namespace

CardValue FormatCardDistance(double metres)
{
    // The mark is compared exactly: -1.0 means no value, while -1.2 is a distance and shows as
    // "-1" m.
    if (std::isnan(metres) || metres == kCardNoValue) {
        return {L"-.-", L""};
    }
    if (std::fabs(metres) <= kLargestMetres) {
        // Whole metres; a value that rounds to zero shows without a sign.
        const double whole = std::round(metres);
        // Rounding -0.4 gives a negative zero, which would print as "-0"; the comparison replaces
        // it with plain 0.
        return {Fixed(whole == 0.0 ? 0.0 : whole, 0), L"m"};
    }
    if (metres > kFarthestMetres) {
        return {L">100", L"nm"};
    }
    if (metres < -kFarthestMetres) {
        return {L"<-100", L"nm"};
    }
    return {Fixed(metres / kMetresPerMile, 2), L"nm"};
}

CardValue FormatCardTime(double seconds)
{
    if (std::isnan(seconds)) {
        return {L"-.-", L""};
    }
    // Checked on the double, so that no time too large for an integer is ever converted to one.
    const double magnitude = std::fabs(std::trunc(seconds));
    if (magnitude >= kLargestHours) {
        return {L">9", L"h"};
    }
    // The magnitude is below 32400 here, so the conversion fits. Truncation widens the mark: -1.9
    // also becomes -1 and shows dashes, while -0.5 becomes 0 s.
    const auto whole = static_cast<int32_t>(std::trunc(seconds));
    if (whole == -1) {
        return {L"---", L""};
    }
    const double s = magnitude;
    if (s < kLargestSeconds) {
        return {Fixed(s, 0), L"s"};
    }
    if (s < kLargestMinutes) {
        return {Fixed(s / 60.0, 1), L"min"};
    }
    return {Fixed(s / 3600.0, 1), L"h"};
}

double CardTimeToGo(double range, double bearing, double ownCourse, double ownSpeed)
{
    constexpr double kNotClosing = std::numeric_limits<double>::infinity();
    // The share of the speed that points at the position: course 0, bearing 60 and speed 10 close
    // at 5 m/s, so a range of 1000 m takes 200 s.
    const double closing = std::cos((ownCourse - bearing) * M_PI / 180.0) * ownSpeed;
    // The negated test also catches a closing speed that is not a number.
    if (!(closing > 0.0)) {
        return kNotClosing;
    }
    const double seconds = range / closing;
    if (!std::isfinite(seconds) || seconds > Velkor::kLongestTimeToGo) {
        return kNotClosing;
    }
    return seconds;
}

}  // namespace UI

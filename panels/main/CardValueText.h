// The value texts of the target card (panels/main/ItemView.h): a distance in metres or nautical miles, a time in
// seconds, minutes or hours, each as a value text and a unit text, and the time to go of the own ship to a position
// ahead of it. Pure functions: no state, any thread.
#pragma once

#include <string>

namespace UI {

struct CardValue {
    std::wstring value;
    std::wstring unit;

    friend bool operator==(const CardValue&, const CardValue&) = default;
};

// The card's mark of a distance or time it does not have.
constexpr double kCardNoValue = -1.0;

// Up to 926 m in whole metres ("m"); beyond that nautical miles with two decimals ("nm"), ">100" above 185200 m and
// "<-100" below -185200 m. kCardNoValue and a value that is not a number give "-.-" without a unit.
CardValue FormatCardDistance(double metres);

// Seconds truncated toward zero; -1 gives "---" without a unit. Otherwise the magnitude: below 60 whole seconds
// ("s"), below 3600 minutes with one decimal ("min"), below 32400 hours with one decimal ("h"), else ">9" ("h"),
// also for an infinite time. A value that is not a number gives "-.-" without a unit.
CardValue FormatCardTime(double seconds);

// Seconds the own ship (course over ground in degrees, speed over ground in metres per second) needs to close a
// position at the range (metres) on the bearing (degrees): range / (cos(course - bearing) x speed). Infinite when the
// own ship is not closing it (the closing speed is 0 or less, abeam or receding), and when the time is not finite or
// exceeds the longest time to go of the navigation arithmetic (30 days), as that arithmetic reports "none" then.
double CardTimeToGo(double range, double bearing, double ownCourse, double ownSpeed);

}  // namespace UI

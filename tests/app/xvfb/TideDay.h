// A day of tide as the settings store keeps it for the tide block ("TodayTideData"), for sessions that start the
// program with today's tide already known.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Velkor::XvfbSession {

// One station of a semi-diurnal tide over the UTC day from midnight: a point every ten minutes, the two high and
// two low waters as its extremes.
inline std::string TideStation(const char* name, int64_t midnight, double mean, double range, double highAt)
{
    constexpr double kPeriodHours = 12.42;
    constexpr double kPi = 3.14159265358979323846;
    std::string points;
    for (int minute = 0; minute < 24 * 60; minute += 10) {
        const double height = mean + range * std::cos(2 * kPi * (minute / 60.0 - highAt) / kPeriodHours);
        char point[80];
        std::snprintf(point, sizeof point, R"(%s{"time":%lld,"tide":%.1f})", points.empty() ? "" : ",",
                      static_cast<long long>(midnight + minute * 60), height);
        points += point;
    }
    auto at = [midnight](double hours) {
        return static_cast<long long>(midnight + static_cast<int64_t>(hours * 3600));
    };
    const double half = kPeriodHours / 2;
    char head[512];
    std::snprintf(head, sizeof head,
                  R"({"station":"%s","max_tide_time":%lld,"max_tide":%.1f,"orgasm_time":%lld,"orgasm":%.1f,)"
                  R"("min_tide_time":%lld,"min_tide":%.1f,"low_water_time":%lld,"low_water":%.1f,"data":[)",
                  name, at(highAt), mean + range, at(highAt + kPeriodHours), mean + range - 12.0, at(highAt + half),
                  mean - range, at(highAt + half + kPeriodHours), mean - range + 8.5);
    return std::string(head) + points + "]}";
}

}  // namespace Velkor::XvfbSession

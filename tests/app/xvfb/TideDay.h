// A day of tide as the settings store keeps it for the tide block ("TodayTideData") and as a tide service answers,
// for sessions that start the program with today's tide known or served; and where the tide block stands when the
// stored panel layout puts it first in the information shelf.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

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

// The two stations the tide sessions show over the UTC day from midnight: "吴淞" first, then "洋山".
inline std::string TwoStationTide(int64_t midnight)
{
    return "[" + TideStation("吴淞", midnight, 240.0, 172.0, 3.3) + "," +
           TideStation("洋山", midnight, 120.0, 60.5, 5.1) + "]";
}

// The UTC day of the calendar seconds, "%Y%m%d" (the sessions run the program with TZ=UTC, so it is the program's
// day); empty when the conversion fails.
inline std::string UtcDayText(int64_t seconds)
{
    const auto time = static_cast<time_t>(seconds);
    struct tm utc = {};
    char day[16];
    if (gmtime_r(&time, &utc) == nullptr || std::strftime(day, sizeof day, "%Y%m%d", &utc) == 0) {
        return {};
    }
    return day;
}

// The stored panel layout ("PannelSetting") with the tide panel first in the information shelf.
constexpr const char* kTideFirstPanelLayout =
    R"({"panels":[{"panel":6,"visible":true},{"panel":0,"visible":true},{"panel":1,"visible":true},)"
    R"({"panel":3,"visible":true}],"version":"1.4"})";

// With that layout, at 0.25 mm per pixel, the shelf stands under the 8 mm title bar, 50 mm wide at the right; the
// tide block (64 mm) is first: its title from y 32, the station strip (6 mm) from 56 and the dial from 80 to 288.
constexpr int kTideStripTop = 56;
constexpr int kTideDialTop = 80;
constexpr int kTideDialBottom = 288;

// The pixels of the rows top to bottom (exclusive) from the column left to the screen's right edge.
inline std::vector<uint32_t> ScreenBand(const std::vector<uint32_t>& screen, int screenWidth, int left, int top,
                                        int bottom)
{
    std::vector<uint32_t> band;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < screenWidth; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(screenWidth) + static_cast<size_t>(x);
            if (at < screen.size()) {
                band.push_back(screen[at]);
            }
        }
    }
    return band;
}

// How many different colours the pixels hold.
inline size_t DistinctColours(std::vector<uint32_t> pixels)
{
    std::sort(pixels.begin(), pixels.end());
    return static_cast<size_t>(std::unique(pixels.begin(), pixels.end()) - pixels.begin());
}

}  // namespace Velkor::XvfbSession

/*
 * Merges the own ship's GPS sentences and the harbour's AIS traffic into one recording in time
 * order. The own ship's position is worked out from the time alone, so OwnShipSentences keeps
 * nothing between calls and can be asked for the seconds in any order. HarbourRecording steps
 * through the window second by second and relies on HarbourSentences giving the traffic already
 * sorted.
 */
#include "tests/support/traffic/HarbourRecording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>

#include "tests/support/AisWriter.h"

namespace Velkor::TestSupport {

namespace {

constexpr double kOwnEarthRadius = 6378137.0;
constexpr double kOwnKnot = 1852.0 / 3600.0;  // metres per second
constexpr double kOwnRadians = std::numbers::pi / 180.0;

}  // namespace

std::vector<std::string> OwnShipSentences(const HarbourRecordingOptions& options, int64_t time)
{
    const HarbourTrafficOptions& traffic = options.traffic;
    const double speed = options.ownKnots * kOwnKnot;
    // At least 1 m, since the angle below divides by the radius.
    const double radius = std::max(options.ownRadiusMetres, 1.0);
    // Clockwise round the centre, from due north of it at the recording's start.
    const double elapsed = static_cast<double>(time - (traffic.endTime - traffic.seconds));
    // Distance run over radius, in radians: 6 knots is 3.09 m/s, so a 1500 m circle takes about
    // 3053 s.
    const double angle = speed * elapsed / radius;
    const double east = radius * std::sin(angle);
    const double north = radius * std::cos(angle);
    // The tangent is 90 degrees on from the bearing off the centre: due north of it she steers 90.
    const double course = std::fmod(angle / kOwnRadians + 90.0, 360.0);
    const double latitude = traffic.latitude + north / kOwnEarthRadius / kOwnRadians;
    const double longitude =
        traffic.longitude + east / (kOwnEarthRadius * std::cos(traffic.latitude * kOwnRadians)) / kOwnRadians;

    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char clock[16];
    std::snprintf(clock, sizeof(clock), "%02d%02d%02d.00", utc.tm_hour, utc.tm_min, utc.tm_sec);
    char date[40];  // room for any int the compiler cannot rule out
    std::snprintf(date, sizeof(date), "%02d%02d%02d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year % 100);
    char motion[32];
    std::snprintf(motion, sizeof(motion), "%.1f,%.1f", options.ownKnots, course);

    const std::string position = LatitudeFieldOfDegrees(latitude) + "," + LongitudeFieldOfDegrees(longitude);
    return {NmeaSentence("GPRMC," + std::string(clock) + ",A," + position + "," + motion + "," + date + ",,,A"),
            NmeaSentence("GPGGA," + std::string(clock) + "," + position + ",1,09,0.8,12.0,M,0.0,M,,")};
}

std::vector<TimedSentence> HarbourRecording(const HarbourRecordingOptions& options)
{
    const std::vector<TimedSentence> traffic = HarbourSentences(options.traffic);
    std::vector<TimedSentence> out;
    out.reserve(traffic.size() + 2 * static_cast<size_t>(options.traffic.seconds + 1));
    auto next = traffic.begin();
    // Both ends count: 60 seconds make 61 passes and 122 GPS sentences.
    for (int64_t time = options.traffic.endTime - options.traffic.seconds; time <= options.traffic.endTime; ++time) {
        for (std::string& text : OwnShipSentences(options, time)) {
            out.push_back({time, std::move(text)});
        }
        // The iterator moves forward only, so an entry out of order would hold back those behind
        // it.
        for (; next != traffic.end() && next->time <= time; ++next) {
            out.push_back(*next);
        }
    }
    return out;
}

}  // namespace Velkor::TestSupport

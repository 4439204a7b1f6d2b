// helmward_nmea_rest_crossing OUTPUT: writes the replay fixture "rest-crossing.nmea" for the screenshot of an own
// ship at rest that gives no course (tools/screenshot/rest-crossing-shot.sh): 120 s at one fix a second around
// 5°04.02'W 15°04.50'N (the middle of the Chart 1 panels).
// - The own ship's GPS (RMC and GGA) at rest there: SOG 0.0 and an empty course field. A GPS gives no heading, so she
//   has neither heading nor course: no line for a ship to cross ahead of.
// - 413000301 "CROSSER" (type 1 every two seconds, 80 × 12 m, heading and course 270), 1.5 nm off her on 010 at the
//   start and steering 270 at 10 kn, placed by rhumb lines on the WGS-84 ellipsoid: she passes 1.48 nm north of her
//   (2778 cos 10 m) 94 s after the start (2778 sin 10 m over 5.144 m/s). Her static and voyage data (type 5) come
//   first and every 30 s.
#include <cstdio>
#include <fstream>
#include <string>

#include "base/Ellipsoid.h"
#include "tests/support/AisWriter.h"
#include "tools/nmea-replay/NmeaFields.h"

using namespace Velkor::TestSupport;

namespace {

constexpr int kSeconds = 120;
constexpr double kOwnLongitude = -5.067;
constexpr double kOwnLatitude = 15.075;
constexpr double kMetresPerMinute = 1852.0;
constexpr double kKnots = 10.0;
constexpr double kStartMetres = 1.5 * kMetresPerMinute;
constexpr double kStartBearing = 10.0;
constexpr uint32_t kCourse = 270;

const FixtureShip kCrosser{413000301u, "CROSSER", "BCRS1", 60, 20, 6, 6, 50, "HARBOUR"};

}  // namespace

int main(int argc, char** argv)
{
    std::ofstream out;
    if (const int status = OpenRecording(out, argc == 2 ? argv[1] : nullptr, "helmward_nmea_rest_crossing");
        status != 0) {
        return status;
    }
    const std::string latitude = LatitudeFieldOfDegrees(kOwnLatitude);
    const std::string longitude = LongitudeFieldOfDegrees(kOwnLongitude);
    double startLatitude = 0.0;
    double startLongitude = 0.0;
    if (!Velkor::DefaultEllipsoid().RhumbDirect(kOwnLatitude, kOwnLongitude, kStartBearing, kStartMetres, startLatitude,
                                                startLongitude)) {
        std::fprintf(stderr, "helmward_nmea_rest_crossing: the ship's start could not be placed\n");
        return 2;
    }
    const double metresPerSecond = kKnots * kMetresPerMinute / 3600.0;
    for (int second = 0; second < kSeconds; ++second) {
        if (second % 30 == 0) {
            out << FixtureVoyage(kCrosser);
        }
        out << OwnFix(second, latitude, longitude, "0.0", "");
        if (second % 2 == 0) {
            double shipLatitude = startLatitude;
            double shipLongitude = startLongitude;
            Velkor::DefaultEllipsoid().RhumbDirect(startLatitude, startLongitude, kCourse, metresPerSecond * second,
                                                   shipLatitude, shipLongitude);
            out << FixturePosition(kCrosser.mmsi, kKnots, shipLatitude * 60.0, shipLongitude * 60.0, kCourse, kCourse,
                                   second)
                << "\r\n";
        }
    }
    return out ? 0 : 2;
}

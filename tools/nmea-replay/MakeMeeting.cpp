// helmward_nmea_meeting OUTPUT: writes the replay fixture "meeting.nmea" for the screenshots of the meeting block
// (tools/screenshot/meeting-shots.sh): 100 s at one fix a second on the Chart 1 cells, along the route that
// helmward_meeting_route writes (5°04.02'W, north from 15°02.40'N).
// - The own ship steams north along the route at 10 kn from 15°03.00'N (RMC and GGA each second): for the first 40 s
//   with her course 000.0, then with an empty course, as an own GPS that gives a speed and no course.
// - "AHEAD", 413000301 (type 1 every two seconds, type 5 every 30 s: 150 × 25 m), 1 nm ahead of her on the route,
//   steams north at 5 kn with heading and course 000.
#include <fstream>
#include <string>

#include "tests/support/AisWriter.h"
#include "tools/nmea-replay/MeetingRoute.h"
#include "tools/nmea-replay/NmeaFields.h"

using namespace Velkor::TestSupport;

namespace {

constexpr int kSeconds = 100;
constexpr int kCourseSeconds = 40;
constexpr double kOwnKnots = 10.0;
constexpr double kShipKnots = 5.0;
constexpr double kShipAheadMinutes = 1.0;  // 1 nm of latitude
constexpr uint32_t kShipMmsi = 413000301u;

const FixtureShip kShip{kShipMmsi, "AHEAD", "BAHD1", 100, 50, 12, 13, 90, "NORTH"};

// Minutes of latitude a ship of the speed runs in the seconds.
double MinutesRun(double knots, int seconds)
{
    return knots * seconds / 3600.0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::ofstream out;
    if (const int status = OpenRecording(out, argc == 2 ? argv[1] : nullptr, "helmward_nmea_meeting"); status != 0) {
        return status;
    }
    const double longitude = Velkor::MeetingRoute::kLongitude * 60.0;
    const std::string longitudeField = LongitudeField(longitude);
    for (int second = 0; second < kSeconds; ++second) {
        if (second % 30 == 0) {
            out << FixtureVoyage(kShip);
        }
        out << OwnFix(second,
                      LatitudeField(Velkor::MeetingRoute::kOwnStartLatitude * 60.0 + MinutesRun(kOwnKnots, second)),
                      longitudeField, "10.0", second < kCourseSeconds ? "0.0" : "");
        if (second % 2 == 0) {
            const double shipLatitude =
                Velkor::MeetingRoute::kOwnStartLatitude * 60.0 + kShipAheadMinutes + MinutesRun(kShipKnots, second);
            out << FixturePosition(kShipMmsi, kShipKnots, shipLatitude, longitude, 0, 0, second) << "\r\n";
        }
    }
    return out ? 0 : 2;
}

// helmward_nmea_docking OUTPUT (quay|soundings): writes the replay fixture "docking-quay.nmea" or
// "docking-soundings.nmea" for the screenshots of a picked ship's berthing aid and sounding alert on the Chart 1
// cells (tools/screenshot/docking-shots.sh): 100 s at one fix a second.
// - The ship, 413000201 (type 1 every two seconds, type 5 every 30 s: 120 × 20 m, antenna amidships, draught 8.0 m),
//   lies still at 10 kn over ground by her reports: for the first 50 s with her heading and course (107° alongside the
//   longest shoreline construction of the cells, 22 m off it, "quay"; 090° beside the shallowest soundings of the
//   cell that has most, "soundings"), then with neither (heading 511, course 3600), as a ship that sends only a speed.
// - The own ship, 300 m south of her, at rest: for the first 3 s from her own transponder (!AIVDO, heading 045) and
//   her GPS (RMC and GGA), then from the GPS alone, which takes over once the transponder has been silent for 30 s:
//   the sailing block then has no heading to show.
#include <fstream>
#include <string>
#include <string_view>

#include "tests/support/AisWriter.h"
#include "tools/nmea-replay/NmeaFields.h"

using namespace Velkor::TestSupport;

namespace {

constexpr int kSeconds = 100;
constexpr int kDirectionSeconds = 50;
constexpr int kOwnAisSeconds = 3;
constexpr double kMetresPerMinute = 1852.0;
constexpr double kOwnSouthMetres = 300.0;
constexpr uint32_t kShipMmsi = 413000201u;
constexpr uint32_t kOwnMmsi = 413000200u;

struct Spot {
    const char* name;
    double longitude;
    double latitude;
    uint32_t heading;  // degrees
};
// Found by the overlay scenes "docking" and "soundings" (tests/overlays/scenes/ShipScenes.cpp).
constexpr Spot kSpots[] = {
    {"quay", -5.0167870, 15.1146489, 107},
    {"soundings", -5.1056900, 15.0771895, 90},
};

const FixtureShip kShip{kShipMmsi, "SOGONLY", "BSOG1", 60, 60, 10, 10, 80, "HARBOUR"};

}  // namespace

int main(int argc, char** argv)
{
    const Spot* spot = nullptr;
    if (argc == 3) {
        for (const Spot& s : kSpots) {
            if (std::string_view(argv[2]) == s.name) {
                spot = &s;
            }
        }
    }
    std::ofstream out;
    if (const int status =
            OpenRecording(out, spot != nullptr ? argv[1] : nullptr, "helmward_nmea_docking", "OUTPUT (quay|soundings)");
        status != 0) {
        return status;
    }
    const double shipLongitude = spot->longitude * 60.0;
    const double shipLatitude = spot->latitude * 60.0;
    const double ownLatitude = shipLatitude - kOwnSouthMetres / kMetresPerMinute;
    const std::string latitude = LatitudeField(ownLatitude);
    const std::string longitude = LongitudeField(shipLongitude);
    for (int second = 0; second < kSeconds; ++second) {
        if (second % 30 == 0) {
            out << FixtureVoyage(kShip);
        }
        out << OwnFix(second, latitude, longitude, "0.0", "45.0");
        if (second < kOwnAisSeconds) {
            out << FixturePosition(kOwnMmsi, 0.0, ownLatitude, shipLongitude, 45, 45, second, true) << "\r\n";
        }
        if (second % 2 == 0) {
            const bool direction = second < kDirectionSeconds;
            out << FixturePosition(kShipMmsi, 10.0, shipLatitude, shipLongitude, direction ? spot->heading : 511,
                                   direction ? spot->heading : 360, second)
                << "\r\n";
        }
    }
    return out ? 0 : 2;
}

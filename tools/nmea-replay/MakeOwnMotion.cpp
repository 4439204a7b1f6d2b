// helmward_nmea_own_motion OUTPUT KIND: writes the replay fixture "own-motion-KIND.nmea" for the screenshots of an
// own GPS that leaves its speed or course fields empty, stops giving her position or gives it rarely
// (tools/screenshot/own-motion-shots.sh): 90 s around 5°04.02'W 15°04.50'N (the middle of the Chart 1 panels).
// - The own ship's GPS steaming north at 10 kn along the meridian of the middle from 1,200 m south of it, her
//   positions advancing at 10 kn throughout. KIND is one of:
//   "no-speed": each second an RMC, then a VTG; for the first 40 s both give the course (0.00) and the speed
//   (10.0 kn); from then on both speed fields are empty ("$GPRMC,...,W,,0.00,...", "$GPVTG,0.00,T,,M,,N,,K,A"): her
//   speed is not available.
//   "vtg-no-course": each second an RMC, then a VTG; the RMC gives the course (0.00) and the speed, the VTG the speed
//   and an empty course: the RMC's course of the same second stands.
//   "vtg-alone": each second an RMC, a GGA and a VTG for the first 20 s; from then on the VTG alone (course 0.00,
//   10.0 kn) beside a ZDA (the time alone, which paces the replay), as from a receiver whose RMC and GGA output was
//   switched off: her position is the one of 19 s, and ages.
//   "slow-rmc": a GGA each second and an RMC (course 0.00, 10.0 kn) every fifth second, as from a receiver set so:
//   the RMC's course and speed stand between its sentences.
//   "gps-stops": each second an RMC, a GGA and a VTG for the first 20 s; from then on none of them, only a ZDA (the
//   time alone, which paces the replay), as from a receiver switched off or a cable pulled: her course and speed
//   lapse 3 s after the last VTG, her position is the one of 19 s, and ages.
//   "lost-fix": each second an RMC, a GGA and a VTG for the first 20 s; from then on the receiver says it has lost
//   its fix (an RMC of status V, a GGA of fix quality 0 with its position fields empty) while its VTG goes on with
//   new values (090.0, 20.0 kn): her course and speed end with the fix, her position is the one of 19 s, and ages.
// - 413000301 "HEADON" (type 1 every two seconds with her heading and course, type 5 every 30 s: 120 × 20 m), 1.5 nm
//   dead ahead of the own ship's start, steering 180 at 10 kn: closing at 20 kn, 1.16 nm off at 60 s with 3.5 min to
//   go.
#include <cmath>
#include <fstream>
#include <string>
#include <string_view>

#include "tests/support/AisWriter.h"
#include "tools/nmea-replay/NmeaFields.h"

using namespace Velkor::TestSupport;

namespace {

constexpr int kSeconds = 90;
constexpr int kSpeedSeconds = 40;  // "no-speed": the speed fields are empty from here on
constexpr int kFixSeconds = 20;    // "vtg-alone": the VTG alone from here on
constexpr int kRmcEvery = 5;       // "slow-rmc": an RMC every this many seconds
constexpr double kMiddleLongitude = -5.067;
constexpr double kMiddleLatitude = 15.075;
constexpr double kMetresPerMinute = 1852.0;
constexpr double kKnotMetres = 1852.0 / 3600.0;
constexpr double kKnots = 10.0;
constexpr double kOwnStartNorth = -1200.0;
constexpr double kShipAhead = 1.5 * 1852.0;
constexpr uint32_t kShipMmsi = 413000301u;

const FixtureShip kShip{kShipMmsi, "HEADON", "BHDN1", 60, 60, 10, 10, 80, "HARBOUR"};

double LatitudeMinutes(double northMetres)
{
    return kMiddleLatitude * 60.0 + northMetres / kMetresPerMinute;
}

// The own GPS's VTG with its true course and its speed in knots and km/h as given, empty for none.
std::string OwnVtg(const std::string& course, const std::string& knots, const std::string& kmh)
{
    return NmeaSentence("GPVTG," + course + ",T,,M," + knots + ",N," + kmh + ",K,A");
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string_view kind = argc == 3 ? argv[2] : "";
    const bool known = kind == "no-speed" || kind == "vtg-no-course" || kind == "vtg-alone" || kind == "slow-rmc" ||
                       kind == "gps-stops" || kind == "lost-fix";
    std::ofstream out;
    if (const int status = OpenRecording(out, known ? argv[1] : nullptr, "helmward_nmea_own_motion",
                                         "OUTPUT (no-speed|vtg-no-course|vtg-alone|slow-rmc|gps-stops|lost-fix)");
        status != 0) {
        return status;
    }
    const double longitudeMinutes = kMiddleLongitude * 60.0;
    const std::string longitude = LongitudeField(longitudeMinutes);
    for (int second = 0; second < kSeconds; ++second) {
        if (second % 30 == 0) {
            out << FixtureVoyage(kShip);
        }
        const double run = kKnots * kKnotMetres * second;
        const std::string latitude = LatitudeField(LatitudeMinutes(kOwnStartNorth + run));
        if (kind == "vtg-alone") {
            if (second < kFixSeconds) {
                out << OwnFix(second, latitude, longitude, "10.0", "0.00");
            } else {
                // The receiver's time without a position keeps the replay's pace; the program takes nothing from it.
                out << NmeaSentence("GPZDA," + NmeaClock(second) + ",12,12,2026,00,00") << "\r\n";
            }
            out << OwnVtg("0.00", "10.0", "18.5") << "\r\n";
        } else if (kind == "gps-stops" || kind == "lost-fix") {
            if (second < kFixSeconds) {
                out << OwnFix(second, latitude, longitude, "10.0", "0.00");
                out << OwnVtg("0.00", "10.0", "18.5") << "\r\n";
            } else if (kind == "gps-stops") {
                out << NmeaSentence("GPZDA," + NmeaClock(second) + ",12,12,2026,00,00") << "\r\n";
            } else {
                out << NmeaSentence("GPRMC," + NmeaClock(second) + ",V,,,,,,,121226,,,N") << "\r\n";
                out << NmeaSentence("GPGGA," + NmeaClock(second) + ",,,,,0,00,99.9,,M,,M,,") << "\r\n";
                out << OwnVtg("090.0", "20.0", "37.0") << "\r\n";
            }
        } else if (kind == "slow-rmc") {
            if (second % kRmcEvery == 0) {
                out << OwnRmc(second, latitude, longitude, "10.0", "0.00") << "\r\n";
            }
            out << OwnGga(second, latitude, longitude) << "\r\n";
        } else {
            const bool speedSent = kind != "no-speed" || second < kSpeedSeconds;
            const std::string speed = speedSent ? "10.0" : "";
            const std::string kmh = speedSent ? "18.5" : "";
            const std::string vtgCourse = kind == "vtg-no-course" ? "" : "0.00";
            out << OwnRmc(second, latitude, longitude, speed, "0.00") << "\r\n";
            out << OwnVtg(vtgCourse, speed, kmh) << "\r\n";
        }
        if (second % 2 == 0) {
            out << FixturePosition(kShipMmsi, kKnots, LatitudeMinutes(kOwnStartNorth + kShipAhead - run),
                                   longitudeMinutes, 180, 180, second)
                << "\r\n";
        }
    }
    return out ? 0 : 2;
}

// helmward_nmea_overlays OUTPUT: writes the replay fixture "overlays.nmea" for the session that shows every overlay
// layer on the Chart 1 panels: one minute at one fix a second around 5°04.02'W 15°04.50'N (the middle of the
// panels).
// - The own ship's GPS (RMC and GGA) steaming north at 10 kn along the meridian of the middle, from 1,200 m south of
//   it: the track of the active route of the session.
// - 413000011 "MEETER" (type 1 every two seconds, 190 × 32 m) coming south at 8 kn on the same meridian from 1,500 m
//   north of the middle: the ship that meets the own ship on her route.
// - 413000012 "CROSSER" (type 1 every two seconds, 80 × 12 m) coming from the east at 6 kn on a course of 270°,
//   500 m south of the middle: the crossing ship with her dimensions.
// - 993000013 "NO 3 BUOY" (type 21 every ten seconds), a real aid 400 m west and 300 m north of the middle.
// The static and voyage data (type 5) of both ships come first.
#include <cmath>
#include <fstream>
#include <string>

#include "tests/support/AisWriter.h"
#include "tools/nmea-replay/NmeaFields.h"

using namespace Velkor::TestSupport;

namespace {

constexpr int kSeconds = 60;
constexpr double kMiddleLongitude = -5.067;
constexpr double kMiddleLatitude = 15.075;
constexpr double kMetresPerMinute = 1852.0;
const double kCosine = std::cos(kMiddleLatitude * M_PI / 180.0);

// Minutes of latitude and longitude of a point east and north of the middle (metres).
double LatitudeMinutes(double northMetres)
{
    return kMiddleLatitude * 60.0 + northMetres / kMetresPerMinute;
}
double LongitudeMinutes(double eastMetres)
{
    return kMiddleLongitude * 60.0 + eastMetres / (kMetresPerMinute * kCosine);
}

std::string Position(uint32_t mmsi, double knots, double northMetres, double eastMetres, uint32_t course, int second)
{
    return FixturePosition(mmsi, knots, LatitudeMinutes(northMetres), LongitudeMinutes(eastMetres), course, course,
                           second);
}

}  // namespace

int main(int argc, char** argv)
{
    std::ofstream out;
    if (const int status = OpenRecording(out, argc == 2 ? argv[1] : nullptr, "helmward_nmea_overlays"); status != 0) {
        return status;
    }
    constexpr double kOwnKnots = 10.0;
    constexpr double kMeeterKnots = 8.0;
    constexpr double kCrosserKnots = 6.0;
    constexpr double kKnotMetres = 1852.0 / 3600.0;

    out << FixtureVoyage({413000011u, "MEETER", "BMTR1", 150, 40, 16, 16, 75, "HARBOUR"});
    out << FixtureVoyage({413000012u, "CROSSER", "BCRS2", 60, 20, 6, 6, 75, "HARBOUR"});
    for (int second = 0; second < kSeconds; ++second) {
        const double ownNorth = -1200.0 + kOwnKnots * kKnotMetres * second;
        out << OwnFix(second, LatitudeField(LatitudeMinutes(ownNorth)), LongitudeField(LongitudeMinutes(0.0)), "10.0",
                      "0.0");
        if (second % 2 == 0) {
            out << Position(413000011u, kMeeterKnots, 1500.0 - kMeeterKnots * kKnotMetres * second, 0.0, 180, second)
                << "\r\n";
            out << Position(413000012u, kCrosserKnots, -500.0, 600.0 - kCrosserKnots * kKnotMetres * second, 270,
                            second)
                << "\r\n";
        }
        if (second % 10 == 0) {
            RawAtoN aid;
            aid.mmsi = 993000013u;
            aid.aidType = 14;  // a cardinal mark
            aid.name = "NO 3 BUOY";
            aid.longitude = static_cast<int32_t>(std::lround(LongitudeMinutes(-400.0) * 10000.0));
            aid.latitude = static_cast<int32_t>(std::lround(LatitudeMinutes(300.0) * 10000.0));
            aid.a = 1;
            aid.b = 1;
            aid.c = 1;
            aid.d = 1;
            aid.second = static_cast<uint32_t>(second % 60);
            for (const std::string& sentence : AisSentences(EncodeAtoN(aid))) {
                out << sentence << "\r\n";
            }
        }
    }
    return out ? 0 : 2;
}

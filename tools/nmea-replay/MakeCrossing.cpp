// helmward_nmea_crossing OUTPUT: writes the replay fixture "crossing.nmea": one minute of a recording at one fix a
// second, the own ship's GPS (RMC and GGA) steaming north at 10 kn from 31°00'N 122°00'E, and the AIS position
// reports (VDM, type 1, every two seconds) of two targets: 413000001 "CROSSER" comes from the east at 10 kn on a
// course of 270° to meet the own ship one nautical mile ahead (closest approach 0 m some five minutes after the
// recording ends), and 413000002 "SOUTHBOUND" runs south three nautical miles away to the south-east. The static
// and voyage data (type 5) of both come first.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/AisWriter.h"
#include "tools/nmea-replay/NmeaFields.h"

using namespace Velkor::TestSupport;

namespace {

constexpr int kSeconds = 60;
constexpr double kKnots = 10.0;
// Minutes of arc a ship at 10 kn moves in a second: northward in latitude, and westward in longitude at 31°N.
const double kLatitudePerSecond = kKnots / 3600.0;
const double kLongitudePerSecond = kLatitudePerSecond / std::cos(31.0 * M_PI / 180.0);

std::string Knots(double knots)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%.1f", knots);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    std::ofstream out;
    if (const int status = OpenRecording(out, argc == 2 ? argv[1] : nullptr, "helmward_nmea_crossing"); status != 0) {
        return status;
    }
    const double ownLatitude = 31.0 * 60.0;
    const double ownLongitude = 122.0 * 60.0;
    const double meetingLatitude = ownLatitude + 1.0;
    const double crosserLongitude = ownLongitude + 1.0 / std::cos(31.0 * M_PI / 180.0);
    const double southboundLatitude = ownLatitude - 2.0;
    const double southboundLongitude = ownLongitude + 2.5;

    out << FixtureVoyage({413000001u, "CROSSER", "BCRS1", 60, 20, 6, 6, 55, "SHANGHAI"});
    out << FixtureVoyage({413000002u, "SOUTHBOUND", "BSTH2", 60, 20, 6, 6, 55, "SHANGHAI"});
    for (int second = 0; second < kSeconds; ++second) {
        out << OwnFix(second, LatitudeField(ownLatitude + kLatitudePerSecond * second), LongitudeField(ownLongitude),
                      Knots(kKnots), "0.0");
        if (second % 2 == 0) {
            out << FixturePosition(413000001u, kKnots, meetingLatitude, crosserLongitude - kLongitudePerSecond * second,
                                   270, 270, second)
                << "\r\n";
            out << FixturePosition(413000002u, kKnots, southboundLatitude - kLatitudePerSecond * second,
                                   southboundLongitude, 180, 180, second)
                << "\r\n";
        }
    }
    return out ? 0 : 2;
}

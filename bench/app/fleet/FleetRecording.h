// A recording of busy waters for the replay tool (tools/nmea-replay): many AIS targets under way and at anchor
// around a point, with the own ship's GPS fixes, as NMEA lines ended with CR LF. The frame latency benchmark writes
// one for its runs with targets on the chart and serves it on a loopback port.
//
// Every second of the recording holds the own ship's RMC and GGA (steaming north at 6 kn from the point) and is cut
// into four quarters by ZDA sentences, which the replay tool paces by and the program does not read; each target's
// position report (type 1) comes every 2 s under way and every 10 s at anchor, in the quarter its MMSI gives it, so
// the reports arrive spread over the second as a receiver delivers them. The static and voyage data (type 5) of
// every target come first. Targets start at random places (the seed's) inside the rectangle and keep their course
// and speed (0 to 16 kn; a tenth at anchor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Velkor {

struct FleetRecordingOptions {
    size_t targets = 500;
    int seconds = 120;
    // The middle of the waters (degrees; west and south negative) and the half sizes of the rectangle the targets
    // start in (metres east-west and north-south).
    double longitude = 0.0;
    double latitude = 0.0;
    double halfWidthMetres = 10000.0;
    double halfHeightMetres = 6000.0;
    uint32_t seed = 1;
};

std::string BuildFleetRecording(const FleetRecordingOptions& options);

}  // namespace Velkor

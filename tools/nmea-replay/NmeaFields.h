// What the replay fixtures' writers (Make*.cpp) share: opening the recording they write, the own GPS's sentences,
// their ships' position reports and their ships' static and voyage data. The fields of the GPS sentences (clock,
// latitude, longitude) are the AIS writers'.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/AisWriter.h"

namespace Velkor::TestSupport {

// Opens the recording a writer writes, anew, at the path its arguments give (null where they do not fit): 0 with
// `out` open. Else says so on the standard error, naming the writer (and, where the arguments do not fit, the ones it
// takes), and gives its exit status: 1 for its usage, 2 for a file that cannot be written.
inline int OpenRecording(std::ofstream& out, const char* path, const char* writer, const char* arguments = "OUTPUT")
{
    if (path == nullptr) {
        std::fprintf(stderr, "usage: %s %s\n", writer, arguments);
        return 1;
    }
    out.open(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", writer, path);
        return 2;
    }
    return 0;
}

// The type 1 report of a ship under way at a place in minutes of arc, heading and course in whole degrees (511 and
// 360 for none), sent in the second of the minute; !AIVDO for the own transponder's.
inline std::string FixturePosition(uint32_t mmsi, double knots, double latitudeMinutes, double longitudeMinutes,
                                   uint32_t heading, uint32_t course, int second, bool own = false)
{
    RawPositionReport report;
    report.mmsi = mmsi;
    report.status = 0;
    report.rot = 0;
    report.sog = static_cast<uint32_t>(std::lround(knots * 10.0));
    report.longitude = static_cast<int32_t>(std::lround(longitudeMinutes * 10000.0));
    report.latitude = static_cast<int32_t>(std::lround(latitudeMinutes * 10000.0));
    report.cog = course * 10;
    report.heading = heading;
    report.second = static_cast<uint32_t>(second % 60);
    AisSentenceOptions options;
    options.own = own;
    return AisSentence(EncodePositionReport(report), options);
}

// A ship's static and voyage data as the fixtures send them, for a cargo ship (type 70): her size from the antenna in
// metres and her draught in tenths of a metre.
struct FixtureShip {
    uint32_t mmsi;
    const char* name;
    const char* callSign;
    uint32_t bow;
    uint32_t stern;
    uint32_t port;
    uint32_t starboard;
    uint32_t draught;
    const char* destination;
};

// The ship's static and voyage report (type 5): its sentences, each ending with "\r\n".
inline std::string FixtureVoyage(const FixtureShip& ship)
{
    RawStaticVoyage voyage;
    voyage.mmsi = ship.mmsi;
    voyage.name = ship.name;
    voyage.callSign = ship.callSign;
    voyage.shipType = 70;
    voyage.a = ship.bow;
    voyage.b = ship.stern;
    voyage.c = ship.port;
    voyage.d = ship.starboard;
    voyage.draught = ship.draught;
    voyage.destination = ship.destination;
    std::string lines;
    for (const std::string& sentence : AisSentences(EncodeStaticVoyage(voyage))) {
        lines += sentence + "\r\n";
    }
    return lines;
}

}  // namespace Velkor::TestSupport

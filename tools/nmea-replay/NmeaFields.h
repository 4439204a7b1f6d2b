// What the replay fixtures' writers (Make*.cpp) share: the fields of their GPS sentences (the recordings' clock and
// positions in minutes of arc) and their ships' position reports.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/AisWriter.h"

namespace Velkor::TestSupport {

// "08mmss.00": the UTC time field of the fixtures' second, from 08:00:00.
inline std::string FixtureClock(int second)
{
    char text[32];
    std::snprintf(text, sizeof(text), "08%02d%02d.00", (second / 60) % 60, second % 60);
    return text;
}

// "ddmm.mmmm,N" or ",S" for the latitude in minutes.
inline std::string LatitudeField(double minutes)
{
    const double size = std::fabs(minutes);
    char text[32];
    std::snprintf(text, sizeof(text), "%02d%07.4f,%c", static_cast<int>(size / 60.0), std::fmod(size, 60.0),
                  minutes < 0.0 ? 'S' : 'N');
    return text;
}

// "dddmm.mmmm,E" or ",W" for the longitude in minutes.
inline std::string LongitudeField(double minutes)
{
    const double size = std::fabs(minutes);
    char text[32];
    std::snprintf(text, sizeof(text), "%03d%07.4f,%c", static_cast<int>(size / 60.0), std::fmod(size, 60.0),
                  minutes < 0.0 ? 'W' : 'E');
    return text;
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

}  // namespace Velkor::TestSupport

// Busy harbour traffic for the target layer's benchmarks and pictures: a number of ships around a centre, written as
// the AIS sentences their transponders send over a few minutes and fed through the framing, the decoder and the
// dispatch into the process-wide target table, so that their records, names, dimensions and past tracks are what
// the program would hold.
//
// The ships: about two in three class A (position reports 1 every 10 s, every 6 s above 14 knots, every 4 s while
// turning, every 3 minutes at anchor or moored; static and voyage data 5 with name, call sign and dimensions), the
// others class B (position reports 18 every 30 s, every 3 minutes when stopped; static data 24, parts A and B).
// About a quarter lie still; of the others half follow a fairway on two opposite courses and half steer any
// course, at 2 to 18 knots; one in ten turns at 5 to 30 degrees a minute. Every ship ends inside the given area.
// The same options give the same traffic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Clock.h"

namespace Velkor::TestSupport {

struct HarbourTrafficOptions {
    size_t ships = 500;
    double longitude = 122.0;  // centre of the area, degrees
    double latitude = 31.0;
    double widthMetres = 9600.0;  // the area the ships end in, ground metres east-west and north-south
    double heightMetres = 5400.0;
    int32_t seconds = 240;         // how long the ships report before the end
    int64_t endTime = 1800000000;  // calendar seconds of the last report
    uint32_t seed = 1;
    uint32_t firstMmsi = 413000000;
};

struct TimedSentence {
    int64_t time = 0;  // calendar seconds
    std::string text;  // one framed sentence without its line end
};

// Every sentence of the traffic, in time order.
std::vector<TimedSentence> HarbourSentences(const HarbourTrafficOptions& options);

// Feeds the sentences into the target table as a position source would, the clock set to each sentence's time,
// and trims the past tracks to the ship display settings' track time every 10 s as the traffic monitor does. The
// clock is left at the end time. The table is not emptied first.
void FeedHarbourTraffic(const HarbourTrafficOptions& options, FakeClock& clock);

}  // namespace Velkor::TestSupport

// When a target is lost: her last position report is too old, by the program's clock, for anything to be worked out
// from her motion. The one judgement of it; every reader that works from a target's motion asks it, at the clock of
// the moment it shows or computes (ProgramNowSeconds: the playback clock while a history playback runs).
//
// A target is lost once her last position report (the record's time: the time the report was made, so for an AIS
// server record the time its own age gives) is older than
//   - 3 minutes while she made more than 3 knots, or while her speed is not known (the shorter bound: a ship that
//     does not say how fast she goes may be under way);
//   - 18 minutes at 3 knots or less (at anchor, moored, drifting);
//   - the lost time of the settings ("船舶丢失时间", ShipDisplaySettings::targetDeleteTime) where that is shorter.
// The record keeps no AIS class, and the server's records come every few seconds whatever the ship's own rate, so one
// bound per speed serves for every source. A record that has had no position report (time 0) and one whose report is
// later than now (a playback clock put back) are not lost. Her next report makes her live again at once: the
// judgement keeps no state.
//
// A lost target stays in the table (the traffic monitor removes her at the lost time of the settings, a picked one
// only once she is unpicked) and keeps her symbol, her track and her last place, from which her range and bearing
// are still measured; what is worked from her motion is not: no CPA, TCPA, BCR or BCT (the card reads "-.-"), no
// vector, heading line or turn tick on the chart, no berthing aid, no meeting. The collision alarm keeps its own,
// shorter, 30-second rule (TrafficMonitor.h).
#pragma once

#include <cstdint>

#include "traffic/ShipRecord.h"

namespace Velkor {

// 3 knots in mm/s, as AIS's 30 tenths of a knot are kept (SogFromAis(30)): at this speed or slower a target is slow.
constexpr uint16_t kLostSlowSpeed = 1543;
// Seconds without a position report after which a target is lost: under way (above 3 knots, or speed not known), and
// slow (3 knots or less).
constexpr int64_t kLostUnderWaySeconds = 180;
constexpr int64_t kLostSlowSeconds = 1080;

// The seconds without a position report after which a target of that SOG (the record's unit, mm/s) is lost: 180
// above 3 knots or with a speed not available, 1080 at 3 knots or less, or lostTime (the settings' lost time) when it
// is positive and shorter.
int64_t TargetLostAfter(uint16_t sog, int64_t lostTime);

// The judgement: whether a target whose last position report was made at fixTime (seconds), at her SOG, is lost at
// now, with the settings' lost time lostTime.
bool IsTargetLost(int64_t fixTime, uint16_t sog, int64_t now, int64_t lostTime);

// The same with the lost time of the settings in force (ShipDisplaySettings).
bool IsTargetLost(int64_t fixTime, uint16_t sog, int64_t now);

// The same for a record at now (her time and SOG). Caller holds the mutex of the record's store.
bool IsTargetLost(const ShipRecord& ship, int64_t now);

}  // namespace Velkor

// The traffic monitor: one background thread that, five times a second, keeps the derived traffic state current.
// In each cycle it ages out lost targets, trims the past tracks, puts the own ship's own AIS target into the skip
// set, centres the chart once when the own position first becomes known, refreshes the measure point, advances the
// progress on the active route (of the store the local-route flag names) with the deviation alarm, and rates every
// nearby moving target by CPA and TCPA for the collision alarm. A ship whose motion is not known (IsMotionKnown,
// traffic/ShipUnits.h: under way without a course, or without a speed) is never rated, and while the own ship's is
// not known nothing is: no collision alarm, no time to go along a course she did not give. The picked target's CPA,
// TCPA and crossing are none while she is lost (IsTargetLost, traffic/TargetLoss.h), her range from her last place
// kept; the collision rating keeps its own 30-second rule (kFreshFixSeconds). What it computes goes into the stores
// that the layers, the panels and the state interface read.
//
// Locks: the own-ship mutex, the target-table mutex and the route store's mutex, one at a time, never two together;
// targets are taken one per lock so that the source threads can update the table between them. The geometry and
// the route progress run with no lock held. "Now" is the playback clock while a history playback runs; the purges
// of light targets and aids go by the calendar clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace Velkor {

// Limits of the collision rating.
constexpr uint16_t kSlowestMovingSpeed = 257;   // mm/s; this or slower does not move (half a knot)
constexpr double kCollisionRange = 10000.0;     // metres: only targets closer than this are rated
constexpr int64_t kFreshFixSeconds = 30;        // a fix younger than this is fresh
constexpr int64_t kMeasurePointLifetime = 60;   // seconds a measure point is kept after it was set
constexpr int64_t kLightPurgeInterval = 10;     // calendar seconds between purges of light targets
constexpr int64_t kAidPurgeInterval = 30;       // calendar seconds between purges of aids to navigation
constexpr int kMonitorPauseMilliseconds = 200;  // pause between cycles
constexpr uint8_t kTugShipType = 52;

// The own ship's MMSI that the monitor has put into the skip set (kNoMmsi for none), read by the target layer.
std::atomic<uint32_t>& OwnTargetSlot();

class TrafficMonitor {
public:
    // One cycle. The stop flag, when given, is tested before each target and each candidate; false when it ended
    // the cycle early.
    bool RunCycle(const std::atomic<uint8_t>* stop = nullptr);

    // What a target is rated with, copied from the table.
    struct Candidate {
        uint32_t mmsi = 0;
        int64_t time = 0;
        int32_t latitude = 0;
        int32_t longitude = 0;
        uint16_t sog = 0;  // mm/s, 0 when not valid
        uint16_t cog = 0;  // hundredths of a degree, 0 when not valid
    };

private:
    bool previousOwnValid_ = false;
    int64_t lastProgressFixTime_ = -1;
    std::vector<Candidate> candidates_;
    int64_t lastLightPurge_ = 0;
    int64_t lastAidPurge_ = 0;
};

// The monitor thread's body: cycles with a 200 ms pause until the stop flag is set.
void MonitorThreadProc();

// Starts the monitor thread unless it runs (clearing the stop flag first); false when the thread cannot start.
bool StartMonitorThread();
// Sets the stop flag, wakes the pause and waits for the thread (at most 5 s; a thread that has not ended by then is
// left to end on its own). Nothing when it does not run.
void StopMonitorThread();
// The stop flag.
std::atomic<uint8_t>& MonitorStopFlag();

}  // namespace Velkor

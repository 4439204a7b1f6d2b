// The single-instance check at the start of the program: take the lock, or wait a little for a copy that is ending
// to let go of it, or ask the running copy to show its main window and end quietly.
//
// UI thread only.
#pragma once

#include <cstdint>

namespace Velkor {

class InstanceLock;

enum class InstanceCheck : int32_t {
    // This copy holds the lock (or no lock could be made at all) and runs.
    Run = 0,
    // Another copy runs and has shown its main window; this one ends without a message.
    OtherShown = 1,
    // The lock stayed held and no running copy answered; this one ends with the start-up failure message.
    Failed = 2,
};

// How many times the check tries, and how long each try waits for the lock, milliseconds.
constexpr int kInstanceTries = 11;
constexpr int kInstanceWaitMs = 100;

// Each try: make the lock; when no other copy holds it (or it cannot be made at all), run. Otherwise wait for it;
// taken, run. Not taken in time: when the running copy answers the request to show its window, end quietly; else
// the try failed: the lock is closed and the next try begins.
InstanceCheck CheckSingleInstance(InstanceLock& lock);

}  // namespace Velkor

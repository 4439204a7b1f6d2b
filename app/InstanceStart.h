// The single-instance check at the start of the program: take the lock, or find out what the copy that holds it is
// doing and end accordingly. Every wait is bounded:
//
// | The holder                                    | This start                                                      |
// |-----------------------------------------------|-----------------------------------------------------------------|
// | lets go within kInstanceWaitMs (it is ending) | runs                                                            |
// | running (its window, or one of its boxes)     | asks it to show its window; answered: ends quietly (OtherShown) |
// | starting (the settings store, the question)   | waits up to kStartingCopyWaitMs for it to run (then as above);  |
// |                                               | it ends meanwhile: OtherEnded; still starting: OtherStarting    |
// | running, not answering in kActivationAnswerMs | OtherNotAnswering                                               |
// | recording nothing for kUnrecordedHolderMs     | asked as a running copy (an earlier copy of the program)        |
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace Velkor {

class InstanceLock;

enum class InstanceCheck : int32_t {
    // This copy holds the lock (or no lock could be made at all) and runs.
    Run = 0,
    // Another copy runs and has shown its main window; this one ends without a message.
    OtherShown = 1,
    // Another copy that was starting ended while this one waited for it; this one ends too, saying so, and does not
    // start in its place.
    OtherEnded = 2,
    // Another copy is still starting after kStartingCopyWaitMs; this start fails.
    OtherStarting = 3,
    // Another copy holds the lock and did not answer within kActivationAnswerMs; this start fails.
    OtherNotAnswering = 4,
};

struct InstanceCheckResult {
    InstanceCheck outcome = InstanceCheck::Run;
    // The other copy's process id, 0 when it is not known (a copy that records nothing).
    int32_t pid = 0;
};

// How long each look at the lock waits for its holder to let go, milliseconds (a copy that is ending lets go at once).
constexpr int kInstanceWaitMs = 100;
// How long a second start waits for a copy that is still starting, milliseconds: the settings store's wait (10 s) and
// a little more.
constexpr int kStartingCopyWaitMs = 15000;
// How long a holder that records nothing readable is given to write its record (it may have taken the lock this
// moment) before it is asked as an earlier copy of the program would be, milliseconds.
constexpr int kUnrecordedHolderMs = 1000;

// Runs the check. waitingForStart is told once, with the other copy's process id, when this start begins to wait for a
// copy that is starting. The time is the process clock's (base/Clock.h); the lock's own waits are its own.
InstanceCheckResult CheckSingleInstance(InstanceLock& lock,
                                        const std::function<void(int32_t pid)>& waitingForStart = {});

}  // namespace Velkor

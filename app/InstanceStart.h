// The single-instance check at the start of the program: take the lock, or find out what the copy that holds it is
// doing and end accordingly. Every wait is bounded, and every one ends as soon as the program is asked to end:
//
// | The holder                                    | This start                                                      |
// |-----------------------------------------------|-----------------------------------------------------------------|
// | lets go within kInstanceWaitMs (it is ending) | runs                                                            |
// | running (its window, or one of its boxes)     | asks it to show its window; answered: ends quietly (OtherShown) |
// | asking (its start's question or box open)     | asks it to bring that to the front; answered: OtherShown        |
// | failed (its failure box open)                 | asks it to bring the box to the front; OtherFailed, its reason  |
// | starting (the settings store's wait)          | waits up to kStartingCopyWaitMs for it to run or ask (then as   |
// |                                               | above); it ends meanwhile: OtherEnded; still starting:          |
// |                                               | OtherStarting                                                   |
// | running, not answering in kActivationAnswerMs | OtherNotAnswering                                               |
// | asking, not answering in kActivationAnswerMs  | waited for as a copy that starts, asked again at each look that |
// |                                               | finds it asking; after kStartingCopyWaitMs: OtherNotAnswering   |
// | recording nothing for kUnrecordedHolderMs     | asked as a running copy (an earlier copy of the program, or a   |
// |                                               | copy behind its socket whose lock file was removed)             |
// | holds the working folder's lock out of reach   | OtherUnreachable at once (after kUnrecordedHolderMs where it    |
// | (another user's or machine's, no socket, a     | recorded nothing): its process, user and machine named          |
// | socket this user may not reach)                |                                                                 |
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/instance/InstanceLock.h"

namespace Velkor {

enum class InstanceCheck : int32_t {
    // This copy holds the lock (or no lock could be made at all) and runs.
    Run = 0,
    // Another copy runs (or asks its start's question) and has shown it; this one ends without a box.
    OtherShown = 1,
    // Another copy that was starting ended while this one waited for it; this one ends too, saying so, and does not
    // start in its place.
    OtherEnded = 2,
    // Another copy is still starting after kStartingCopyWaitMs; this start fails.
    OtherStarting = 3,
    // Another copy holds the lock and did not answer within kActivationAnswerMs; this start fails.
    OtherNotAnswering = 4,
    // Another copy's start failed and its failure box is open (brought to the front); this start ends as a failed
    // one, without a box of its own.
    OtherFailed = 5,
    // The program was asked to end (a termination signal) while this start waited: it ends as asked.
    EndRequested = 6,
    // Another copy holds the working folder's lock and cannot be asked to show itself (another user's or another
    // machine's, one without a socket, one that records nothing, one whose socket this user may not reach); this
    // start fails, naming it.
    OtherUnreachable = 7,
};

struct InstanceCheckResult {
    InstanceCheck outcome = InstanceCheck::Run;
    // The other copy's process id, 0 when it is not known (a copy that records nothing).
    int32_t pid = 0;
    // What the other copy recorded of itself when it was asked (OtherShown, OtherNotAnswering: Running, Asking, or
    // Unknown for an earlier copy).
    InstanceState state = InstanceState::Unknown;
    // How the request ended (OtherNotAnswering).
    ActivationAnswer answer = ActivationAnswer::Shown;
    // Why the other copy's start failed (OtherFailed).
    std::string reason;
    // The other copy's user where it is another user's, its machine where it is another's, the socket it recorded,
    // and why it cannot be asked (OtherUnreachable).
    std::string user = {};
    std::string host = {};
    std::string socket = {};
    HolderOutOfReach outOfReach = HolderOutOfReach::None;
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
// copy that is starting. endRequested is looked at before and after every look and request: true ends the check at
// once (EndRequested). The time is the process clock's (base/Clock.h); the lock's own waits are its own.
InstanceCheckResult CheckSingleInstance(InstanceLock& lock,
                                        const std::function<void(int32_t pid)>& waitingForStart = {},
                                        const std::function<bool()>& endRequested = {});

// The same once the lock has answered AlreadyHeld (by Create, or by a TakeWorkingFolder that found another start's
// copy holding the working folder's lock): meets its holder as a second start does.
InstanceCheckResult MeetInstanceHolder(InstanceLock& lock, const std::function<void(int32_t pid)>& waitingForStart = {},
                                       const std::function<bool()>& endRequested = {});

// The line said where the held lock's socket cannot take requests (Listen failed): the socket, why, and that another
// start cannot bring what this copy shows to the front.
std::string NotListeningLine(const InstanceLock& lock, const std::string& shown);

// Another copy as the lines on standard error name it: "another copy (pid 1234)", and where it is another user's or
// another machine's, "another copy (pid 1234, user pilot2, host bridge)"; "another copy" where nothing is known.
std::string OtherCopyName(int32_t pid, const std::string& user = {}, const std::string& host = {});
// The same in the pilot's words: "另一个程序副本（进程 1234）", "另一个程序副本（进程 1234，用户 pilot2，主机 bridge）".
std::string OtherCopyScreenName(int32_t pid, const std::string& user = {}, const std::string& host = {});

// How often the running copy looks at its working folder's lock, milliseconds of the tick clock.
constexpr uint64_t kWorkingLockLookMs = 3000;

// What the running copy says of a look at its working folder's lock: the line for standard error (without the
// program's name) and the toast; either empty where nothing is said of it. The lock file named by its path.
struct WorkingLockWords {
    std::string line;
    std::string toast;
};
WorkingLockWords WorkingLockLookWords(const WorkingLockLook& look, const std::string& lockFile);

// The running copy's look at its working folder's lock (InstanceLock::KeepWorkingLock), at most once every
// kWorkingLockLookMs, the first kWorkingLockLookMs after the first tick: a user who removes the lock file (taking it
// for one left over) lets no second copy start beside this one unsaid. What a look finds is said once (standard error,
// and a toast where another copy holds the lock), and again only once something else is found. UI thread only.
class WorkingLockWatch {
public:
    // The main dialog's timer step, nowMs the tick clock's milliseconds.
    void Tick(InstanceLock& lock, uint64_t nowMs);

private:
    bool started_ = false;
    uint64_t lastLook_ = 0;
    std::string said_;
};

}  // namespace Velkor

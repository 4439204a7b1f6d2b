#include "app/InstanceStart.h"

#include <cstdint>
#include <optional>

#include "base/Clock.h"
#include "platform/InstanceLock.h"

namespace Velkor {

InstanceCheckResult CheckSingleInstance(InstanceLock& lock, const std::function<void(int32_t pid)>& waitingForStart)
{
    if (lock.Create() != InstanceLockResult::AlreadyHeld) {
        return {InstanceCheck::Run, 0};
    }
    Clock& clock = CurrentClock();
    const uint64_t begun = clock.TickMilliseconds();
    // Since when the holder's record has been unreadable, every look in a row; none while it is readable.
    std::optional<uint64_t> unknownSince;
    bool sawStarting = false;
    int32_t pid = 0;
    // The holder let go of the lock: a copy that was ending, this one runs; one that was starting ended, and this one
    // ends too instead of starting in its place.
    const auto letGo = [&]() -> InstanceCheckResult {
        if (!sawStarting) {
            return {InstanceCheck::Run, 0};
        }
        lock.Close();
        return {InstanceCheck::OtherEnded, pid};
    };
    // Asks the holder to show its window; one wait for the answer. A copy that is ending has closed its socket and
    // lets go of the lock at once.
    const auto ask = [&]() -> InstanceCheckResult {
        if (lock.ActivateOther()) {
            lock.Close();
            return {InstanceCheck::OtherShown, pid};
        }
        if (lock.Wait(kInstanceWaitMs) == InstanceWaitResult::Acquired) {
            return letGo();
        }
        lock.Close();
        return {InstanceCheck::OtherNotAnswering, pid};
    };
    for (;;) {
        // A failed wait tells nothing more than a wait that ran out: the holder's record decides.
        if (lock.Wait(kInstanceWaitMs) == InstanceWaitResult::Acquired) {
            return letGo();
        }
        const InstanceHolder holder = lock.Holder();
        const uint64_t now = clock.TickMilliseconds();
        if (holder.pid != 0) {
            pid = holder.pid;
        }
        switch (holder.state) {
        case InstanceState::Running: return ask();
        case InstanceState::Starting:
            unknownSince.reset();
            if (!sawStarting && waitingForStart) {
                waitingForStart(pid);
            }
            sawStarting = true;
            if (now - begun >= static_cast<uint64_t>(kStartingCopyWaitMs)) {
                lock.Close();
                return {InstanceCheck::OtherStarting, pid};
            }
            break;
        case InstanceState::Unknown:
            if (!unknownSince) {
                unknownSince = now;
            }
            if (now - *unknownSince >= static_cast<uint64_t>(kUnrecordedHolderMs)) {
                return ask();
            }
            break;
        }
    }
}

}  // namespace Velkor

/*
 * Serves the system's clocks until another clock is installed through an atomic pointer.
 */
#include "base/Clock.h"

#include <atomic>
#include <chrono>

namespace Velkor {

namespace {

class SystemClock : public Clock {
public:
    int64_t CalendarSeconds() override
    {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    // Derived from the steady clock, so changes to the calendar time do not move it.
    uint64_t TickMilliseconds() override { return MonotonicNanoseconds() / 1000000; }
    uint64_t MonotonicNanoseconds() override
    {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }
};

SystemClock systemClock;
std::atomic<Clock*> installedClock{nullptr};

}  // namespace

Clock& CurrentClock()
{
    // Pairs with the release in SetClock: a thread that sees the new pointer also sees the clock
    // as built before it was installed.
    Clock* clock = installedClock.load(std::memory_order_acquire);
    return clock != nullptr ? *clock : systemClock;
}

void SetClock(Clock* clock)
{
    installedClock.store(clock, std::memory_order_release);
}

}  // namespace Velkor

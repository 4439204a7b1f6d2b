// The program's clocks, reached through one replaceable interface so that tests can run on a fake clock.
#pragma once

#include <atomic>
#include <cstdint>

namespace Velkor {

class Clock {
public:
    virtual ~Clock() = default;
    // Calendar time in seconds since 1970-01-01 00:00 UTC.
    virtual int64_t CalendarSeconds() = 0;
    // Milliseconds since an arbitrary start (ages of data).
    virtual uint64_t TickMilliseconds() = 0;
    // Monotonic nanoseconds (periodic work).
    virtual uint64_t MonotonicNanoseconds() = 0;
};

// The clock in use: the system's, unless a test installed another.
Clock& CurrentClock();
// Installs a clock (not owned; it must outlive its use); nullptr restores the system clock.
void SetClock(Clock* clock);

// A clock that moves only when told to. Threads the code under test starts may read it while the test moves it.
class FakeClock : public Clock {
public:
    int64_t CalendarSeconds() override
    {
        return calendarBase_.load(std::memory_order_relaxed) +
               static_cast<int64_t>(nanoseconds_.load(std::memory_order_relaxed) / 1000000000);
    }
    uint64_t TickMilliseconds() override { return nanoseconds_.load(std::memory_order_relaxed) / 1000000; }
    uint64_t MonotonicNanoseconds() override { return nanoseconds_.load(std::memory_order_relaxed); }

    void SetCalendarSeconds(int64_t seconds)
    {
        calendarBase_.store(seconds - static_cast<int64_t>(nanoseconds_.load(std::memory_order_relaxed) / 1000000000),
                            std::memory_order_relaxed);
    }
    // Advances every clock by the same amount.
    void AdvanceMilliseconds(uint64_t milliseconds)
    {
        nanoseconds_.fetch_add(milliseconds * 1000000, std::memory_order_relaxed);
    }

private:
    std::atomic<int64_t> calendarBase_{1700000000};
    std::atomic<uint64_t> nanoseconds_{0};
};

// Installs a clock for the lifetime of the guard.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) { SetClock(&clock); }
    ~ScopedClock() { SetClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace Velkor

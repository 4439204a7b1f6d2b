// A fake clock that threads may read while the test moves it: the network I/O thread and background lookups read
// the clock while the test thread advances it. Install it with Velkor::ScopedClock (base/Clock.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "base/Clock.h"

namespace Velkor::TestSupport {

class SharedFakeClock : public Clock {
public:
    int64_t CalendarSeconds() override
    {
        return calendarBase_.load() + static_cast<int64_t>(nanoseconds_.load() / 1000000000);
    }
    uint64_t TickMilliseconds() override { return nanoseconds_.load() / 1000000; }
    uint64_t MonotonicNanoseconds() override
    {
        monotonicReads_.fetch_add(1);
        return nanoseconds_.load();
    }

    // Sets the calendar time without moving the other clocks.
    void SetCalendarSeconds(int64_t seconds)
    {
        calendarBase_.store(seconds - static_cast<int64_t>(nanoseconds_.load() / 1000000000));
    }
    // Advances every clock by the same amount.
    void AdvanceMilliseconds(uint64_t milliseconds) { nanoseconds_.fetch_add(milliseconds * 1000000); }
    void AdvanceSeconds(uint64_t seconds) { AdvanceMilliseconds(seconds * 1000); }
    // How often the monotonic clock was read: lets a test see that a waiting thread has taken its start time.
    uint64_t MonotonicReads() const { return monotonicReads_.load(); }

private:
    std::atomic<int64_t> calendarBase_{1700000000};
    std::atomic<uint64_t> nanoseconds_{0};
    std::atomic<uint64_t> monotonicReads_{0};
};

}  // namespace Velkor::TestSupport

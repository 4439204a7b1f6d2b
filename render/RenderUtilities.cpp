/*
 * Converts clock readings to milliseconds and ignores SIGPIPE process-wide.
 */
#include "render/RenderUtilities.h"

#include <csignal>
#include <mutex>

#include "base/Clock.h"

namespace Velkor {

int64_t MonotonicMilliseconds()
{
    // The fraction is dropped: 1,999,999 ns gives 1.
    return static_cast<int64_t>(CurrentClock().MonotonicNanoseconds() / 1000000);
}

void EnsureWinsockStarted()
{
    static std::once_flag once;
    // Replaces any SIGPIPE handler installed earlier.
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

}  // namespace Velkor

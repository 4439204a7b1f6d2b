#include "render/RenderUtilities.h"

#include "base/Clock.h"

namespace Velkor {

int64_t MonotonicMilliseconds()
{
    return static_cast<int64_t>(CurrentClock().MonotonicNanoseconds() / 1000000);
}

}  // namespace Velkor

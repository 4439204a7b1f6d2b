// Loads arbitrary text as the chart exclusion list. The load must end with a result, a list that is empty unless
// every entry was four numbers, and lookups that answer without reading outside the list.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "render/ChartExcludeList.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velkor;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ExcludeListResult result = LoadChartExcludeList(text);
    Check(result == ExcludeListResult::Loaded || ChartExcludeList().empty());
    for (const ExcludeRect& rect : ChartExcludeList()) {
        Check(IsInChartExcludeList(rect.west, rect.south) || !(rect.west <= rect.east && rect.south <= rect.north));
    }
    IsInChartExcludeList(114.0, 22.3);
    return 0;
}

// The median the benchmarks of bench_app give their figures as; shared, since the folder's sources may be compiled
// as one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Velkor {

// The median of the values (the mean of the middle two of an even number), 0 for none.
inline double Median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

}  // namespace Velkor

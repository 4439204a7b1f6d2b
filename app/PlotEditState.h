// The chart plotting tool's working record: what the plot operation in progress has picked (numbers, a name and the
// object it concerns) and the index of its current point. Start-up creates it in the initial state; the plot list and
// the chart click handler replace it with a fresh one when a plot operation ends; shutdown frees it.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

namespace Velkor {

struct PlotEditState {
    int32_t kind = 0;
    int32_t objectId = 0;
    double x = 0.0;
    double y = 0.0;
    // UTF-8.
    std::string name;
    // The object the operation concerns; not owned.
    void* object = nullptr;
    // The current point, -1 for none.
    int32_t index = -1;
};

}  // namespace Velkor

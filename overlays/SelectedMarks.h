// The plot list's selected marks, as the chart's selection frame reads them: the UI thread publishes the ids the
// list has selected and whether a tool (an edit of a route, mark or bearing or range tool) is shown on the chart;
// the render thread copies the whole record under its mutex and never reads the list or the edit state itself.
#pragma once

#include <cstdint>
#include <vector>

namespace Velkor {

struct SelectedMarks {
    // The selected marks' ids in the order the list publishes them.
    std::vector<int32_t> ids;
    // A tool is shown on the chart (the selection frame is not drawn meanwhile).
    bool toolShown = false;
};

// Replaces the published ids (UI thread).
void PublishSelectedMarkIds(std::vector<int32_t> ids);
// Publishes whether a tool is shown on the chart (UI thread).
void PublishToolShown(bool shown);
// A copy of the published record (any thread).
SelectedMarks CopySelectedMarks();

}  // namespace Velkor

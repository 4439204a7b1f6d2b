/*
 * Changes the shared edit record in memory only; the tap handlers calling AddPoint save the result
 * and restore their own copies if saving fails.
 */
#include "app/ChartEditState.h"

#include "ui/EditPoints.h"

namespace Velkor {

void ChartEditState::Clear()
{
    points.clear();
    selected.clear();
    json = nlohmann::json();
    mode = EditMode::Idle;
    geometry = EditGeometry::None;
    editing = false;
    activeIndex = -1;
}

bool ChartEditState::AddPoint(DoublePoint point, int32_t& index)
{
    if (!editing) {
        return false;
    }
    if (geometry == EditGeometry::Point && !points.empty()) {
        mode = EditMode::Idle;
        return false;
    }
    if (mode == EditMode::AddingPoints) {
        index = static_cast<int32_t>(points.size());
        points.push_back(point);
        return true;
    }
    if (mode != EditMode::Inserting || selected.size() != 1) {
        return false;
    }
    const int before = *selected.begin();
    if (before < 0 || static_cast<size_t>(before) >= points.size()) {
        return false;
    }
    // With index 2 selected of four points, the new point becomes 2 and the old one moves to 3.
    points.insert(points.begin() + before, point);
    // Null data is skipped; an index equal to the array's size appends.
    if (json.is_array() && static_cast<size_t>(before) <= json.size()) {
        json.insert(json.begin() + before, nlohmann::json{{"maxv", 0}, {"xte", 0}});
    }
    index = before;
    return true;
}

ChartEditState& CurrentChartEditState()
{
    static ChartEditState state;
    return state;
}

void InstallChartEditState()
{
    ChartEditState& state = CurrentChartEditState();
    // The record is a function static, so these addresses hold until the program exits.
    InstallEditPoints(&state.points, &state.selected);
}

}  // namespace Velkor

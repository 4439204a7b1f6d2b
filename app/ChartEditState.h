// The one record of the geometry being edited on the chart: the points of a mark, a route or a bearing or range
// tool (Mercator metres) with their selection, the edited route's waypoint data, the editing step, the kind of
// geometry, the edited object, the cursor and snap points, the pointer's state over the chart and the delete boxes
// the tool layers publish. The toolkit's coordinate list reads the points and the selection (ui/EditPoints.h):
// InstallChartEditState hands it these.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/GeometryTypes.h"

namespace Velkor {

// What the editing is doing.
enum class EditMode : int32_t {
    Idle = 0,
    AddingPoints = 1,
    Inserting = 2,
    MovingPoint = 3,
};

// The kind of geometry being edited.
enum class EditGeometry : uint8_t {
    Point = 1,  // a point, or a range marker's centre
    Line = 2,   // a line, a route, or a bearing line
    Area = 3,
    Circle = 4,
    None = 255,  // after a clear
};

// A rectangle in screen pixels; all zero when nothing is there.
struct EditBox {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

struct ChartEditState {
    // The points being edited, Mercator metres.
    std::vector<DoublePoint> points;
    // Indices of the selected points.
    std::set<int> selected;
    // The edited route's waypoint data, one object per waypoint; null for anything else.
    nlohmann::json json;
    EditMode mode = EditMode::Idle;
    EditGeometry geometry = EditGeometry::None;
    bool editing = false;
    int32_t objectId = 0;
    // The kind of the edited object: 0 a user mark, 1 a route. Clear keeps it.
    uint8_t objectKind = 0;
    // UTF-8.
    std::string objectName;
    bool cursorLock = false;
    // The point the pointer stands for (Mercator metres): the own ship or a target under it (`snapOnObject`, the
    // point a placed tool point snaps to), else the pointer's own place.
    DoublePoint cursorPoint;
    // The coordinate editor's current point, -1 for none.
    int32_t activeIndex = -1;
    // The point grabbed by a press on the chart and being dragged, -1 for none; the chart does not pan meanwhile.
    // Clear keeps it: the main window's release ends the grab.
    int32_t grabbedPoint = -1;

    // The bearing-line and range-marker tools.
    bool rangeMarkerTool = false;
    bool bearingLineTool = false;
    bool toolShown = false;
    // A chart tool edit is in progress, as the edit layers see it: a bearing line or range marker tool shown, or a
    // route or mark whose points are being placed or edited (which sets `editing` alone).
    bool ToolInUse() const { return toolShown || editing; }
    // Whether `cursorPoint` is the own ship or a target.
    bool snapOnObject = false;
    // The pointer over the chart.
    bool ringHovered = false;
    bool pressed = false;
    bool dragging = false;
    // Chart picking; off while a coordinate or waypoint editor is open.
    bool pickingEnabled = true;
    // The last pointer position, screen pixels.
    DoublePoint pointer;
    // The delete boxes of the selected bearing line and range marker.
    EditBox bearingLineDeleteBox;
    EditBox rangeMarkerDeleteBox;

    // Empties the points and the selection, drops the route data, and leaves nothing being edited: mode idle,
    // geometry none, editing off, no current point.
    void Clear();
    // Adds a point to the edited geometry; its index goes to index. False when nothing is being edited; for a point
    // geometry that has its point already (the mode goes idle); in the inserting mode unless exactly one point is
    // selected; in any mode but adding and inserting. Adding appends; inserting puts the point before the selected
    // one and, for a route, a waypoint entry with "maxv" and "xte" 0 at the same place of its data.
    bool AddPoint(DoublePoint point, int32_t& index);
};

// The process-wide record.
ChartEditState& CurrentChartEditState();
// Hands the record's points and selection to the toolkit's coordinate list.
void InstallChartEditState();

}  // namespace Velkor

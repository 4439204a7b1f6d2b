// The docking aid: clearances from the hull corners of a ship to the nearest berthing structures of the chart, and
// the distance ahead along its course. The target layer runs it for the picked target on the render thread; the
// own-ship layer runs it for the own ship on the UI thread with its own dock state (it only acquires cached
// features, see overlays/DockFeatures.h). A dock state belongs to one thread.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "base/GeometryTypes.h"
#include "base/ViewTransform.h"
#include "render/CanvasTypes.h"

namespace Velkor {

class Canvas;
class ChartPainter;
class ChartSet;
class ChartTextPainter;

// Segments are kept within this distance of the ship (metres of true distance).
constexpr double kDockSegmentRange = 3000.0;
// Segments are collected again after a move of more than this (metres).
constexpr double kDockRecollectDistance = 500.0;
// Results are dropped when both corners lie further away; the distance ahead is probed this far (metres).
constexpr double kDockResultRange = 1852.0;
// A time to the quay beyond this is not shown (seconds).
constexpr double kDockLongestTime = 1800.0;

// The four hull corners, in the order of HullCorners.
enum class HullSide : int32_t {
    SternPort = 0,
    SternStarboard = 1,
    BowStarboard = 2,
    BowPort = 3,
};

struct DockSegment {
    int32_t x1 = 0;  // centimetres of Mercator metres
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
};

struct DockResult {
    int32_t kind = 0;  // 0 a corner's clearance, 1 the distance ahead
    DoublePoint hull;  // Mercator metres
    DoublePoint chart;
    double distance = 0.0;  // metres, rhumb line
    int32_t side = 0;       // HullSide of a corner clearance
};

struct DockState {
    static constexpr uint32_t kNoShip = INT_MAX;
    static constexpr double kNoPosition = 1.7e308;

    uint32_t mmsi = kNoShip;
    double longitude = kNoPosition;
    double latitude = kNoPosition;
    std::string cell;  // catalogue name of the cell of the last collection; empty for none
    std::vector<DockSegment> segments;
    double speed = 0.0;   // millimetres per second
    double course = 0.0;  // degrees
    DoublePoint corners[4];
    std::vector<DockResult> results;

    // Forgets the collection: no segments, no cell, no ship, no position.
    void ClearCollection();
};

// The hull corners (Mercator metres of the traffic projection): stern-port, stern-starboard, bow-starboard,
// bow-port, from the antenna position (degrees), the dimensions and offsets in metres and the heading in degrees, by
// rhumb-line steps (a step of 0 or less leaves the point where it is). False, corners untouched, when a step
// refuses (a position beyond a pole).
bool HullCorners(DoublePoint (&corners)[4], double longitude, double latitude, double length, double beam,
                 double portOffset, double sternOffset, double heading);

// Collects the segments of the cached berthing structures of the cell at (x, y) within 3000 m of the ship, unless
// the last collection was for the same ship and cell and the ship moved 500 m or less since. An invalid position,
// no cell or a cell not cached leave the state without segments.
void CollectNearbySegments(ChartSet* chartSet, uint32_t mmsi, double longitude, double latitude, double x, double y,
                           DockState& state);

// The clearances of the nearer stern corner and the nearer bow corner (stern first), both dropped when both lie
// beyond 1852 m; then, for a moving ship, the nearest crossing of the 1852 m course line from the bow's middle with a
// segment, put in front as the distance ahead.
void ComputeDockDistances(DockState& state);

// The label of a result: the distance with one decimal and "m"; for the distance ahead of a moving ship reached in
// 1800 s or less, a comma and the time: minutes with one decimal and "min" when the rounded seconds exceed 59, else
// the whole seconds and "s". For example "40.0m,39s".
std::wstring DockLabelText(const DockResult& result, double speed);

// Where a label box goes when it overlaps a box placed before: moved vertically by step, trying down 1, up 1,
// down 2, up 2 ... steps until it overlaps none (at most 200 tries each way, then it stays where it was).
RectF PlaceDockLabel(const RectF& box, const std::vector<RectF>& placed, float step);

// The colour word of a result's line: the distance ahead "CHMGF" (palette not 0) or "CHMGD" (palette 0); the stern
// corners "CHCOR", the bow corners "DNGHL".
uint32_t DockLineColour(const DockResult& result, const ChartPainter& painter, uint8_t palette);

// Draws each result's line (pen w px) and its label in "CHWHT" on a box of the line's colour at the chart end of
// the line, away from the hull, moved off earlier labels. The text painter's font is used as it is.
void DrawDockResults(const DockState& state, const ViewTransform& transform, Canvas& canvas, ChartPainter& painter,
                     ChartTextPainter& textPainter, uint8_t palette, float pixelPitchMm);

}  // namespace Velkor

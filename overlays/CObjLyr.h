// Draws the geometry that the chart tool is editing. An overlay layer: drawn over the chart image on the UI thread at
// every paint (overlays/OverlayRules.h).
//
// Reads, on the UI thread and without locks, the chart edit state (app/ChartEditState.h: tool shown, geometry, step,
// edited id, bearing-line tool, points, selection, current point, grabbed point, pointer) and, for a circle, the
// edited mark of the installed user mark store (ui/UserMarks.h). Draws only while the tool is shown and a
// presentation library with a colour table is loaded, and nothing at all while the pointer lies outside the world
// square. Every draw first publishes whether the tool is shown for the selection frames (overlays/SelectedMarks.h),
// asking for a new chart image when that changed.
//
// What it draws, in order:
//   - for a circle, the preview in black: the cross at the pointer while adding, a 0.5 mm dot at the centre (point 0),
//     the circle of the mark's radius or, while the radius is 0, of the pointer's distance, with a line to the
//     pointer and the range markers' pointer label (its box dimmed in the dusk and night palettes);
//   - while adding, a "CHBLK" cross at the pointer;
//   - the working points: the edit points with the pointer appended (adding) or inserted before the one selected
//     point (inserting), or, while a point is moved, that point replaced by the pointer;
//   - for lines and areas, the segment label "<course, 1 decimal>° <distance>" 2 mm right of the moving point;
//   - the path, pen 1 px, open for a line, closed from three points for an area;
//   - squares of 1.5 mm half-side at the points on the screen, half-opaque fill and outline: "CHRED" for the current
//     point and the selected points, "CHBLK" for the others; a moved point is a cross, the moving point has none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/GeometryTypes.h"
#include "render/TrackingLayer.h"

namespace Velkor {
class ChartPainter;
struct ChartEditState;
}  // namespace Velkor

namespace PPU {

// The working points of an edit for the pointer P (world metres): the edit points, with P appended while adding and
// inserted before the one selected point while inserting. moving gets P's index, or -1 when P is not among them.
void EditWorkingPoints(const Velkor::ChartEditState& edit, Velkor::DoublePoint pointer,
                       std::vector<Velkor::DoublePoint>& points, int32_t& moving);

// The segment being changed for lines and areas: the moving point's index m (P's, or the moved point's) and the
// other end's index q; from is true when the course runs from the moving point to the other end (the moved start of
// a bearing line). False when the edit shows no segment label.
bool EditSegment(const Velkor::ChartEditState& edit, size_t count, int32_t moving, int32_t& m, int32_t& q, bool& from);

// "<course with 1 decimal, 0.0 to 359.9>° <FormatDistanceNm(metres)>".
std::wstring EditSegmentLabel(double course, double metres);

class CObjLyr : public Velkor::TrackingLayer {
public:
    void Draw(Velkor::Canvas& canvas, Velkor::ChartView& view, const Velkor::ViewTransform& transform) override;
    // Described by what it draws (DescribeByDrawing, render/OverlayPaintCache.h).
    bool PreparePaint(Velkor::ChartView& view, const Velkor::ViewTransform& transform, Velkor::PaintKey& key) override;

private:
    void DrawCirclePreview(Velkor::Canvas& canvas, const Velkor::ChartEditState& edit,
                           const Velkor::ViewTransform& transform, Velkor::DoublePoint pointerWorld, float pitch,
                           const Velkor::ChartPainter& painter);

    // Refilled on every draw.
    std::vector<Velkor::DoublePoint> world_;
    std::vector<Velkor::IntPoint> screen_;
};

}  // namespace PPU

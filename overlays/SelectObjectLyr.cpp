/*
 * Frames the selected user marks that meet the visible part of the chart. The published selection
 * supplies the ids, the installed store supplies the marks, and MarkScreenBox turns each match
 * into a pixel box that Draw widens by the margin. Draw returns before any canvas call when there
 * is no selection, store or colour table.
 */
#include "overlays/SelectObjectLyr.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/PixelSize.h"
#include "base/ViewMatrix.h"
#include "base/ViewTransform.h"
#include "chart/EngineServices.h"
#include "overlays/OverlayRules.h"
#include "overlays/SelectedMarks.h"
#include "render/Canvas.h"
#include "render/RasterChartPainter.h"
#include "ui/UserMarks.h"

namespace PPU {

using namespace Velkor;

namespace {

constexpr int32_t kCircle = 4;

// Boxes that only touch at an edge or corner count as meeting. Both must have their smaller
// coordinates in x1 and y1.
bool BoxesMeet(const IntRect& a, const IntRect& b)
{
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

}  // namespace

// Coordinates and radius are divided by 100 to get metres. A mark without points gives a default
// box, which Draw avoids by skipping such marks.
RectF MarkScreenBox(const UserMark& mark, const ViewTransform& transform)
{
    RectF box;
    if (mark.points.empty()) {
        return box;
    }
    IntPoint at;
    transform.WorldToScreen(mark.points[0].x / 100.0, mark.points[0].y / 100.0, at.x, at.y);
    if (mark.prim == kCircle) {
        // A radius of 50000 centimetres is 500 metres, which at a scale of 0.2 pixels per metre
        // gives 100 pixels.
        const auto radius = static_cast<float>(mark.rad / 100.0 * transform.scale);
        const auto x = static_cast<float>(at.x);
        const auto y = static_cast<float>(at.y);
        return {x - radius, y - radius, x + radius, y + radius};
    }
    // The first point starts all four bounds, so the loop begins at the second. A mark with one
    // point gives a box of no size, and only the margin makes its frame visible.
    int32_t left = at.x;
    int32_t right = at.x;
    int32_t top = at.y;
    int32_t bottom = at.y;
    for (size_t i = 1; i < mark.points.size(); ++i) {
        transform.WorldToScreen(mark.points[i].x / 100.0, mark.points[i].y / 100.0, at.x, at.y);
        left = std::min(left, at.x);
        right = std::max(right, at.x);
        top = std::min(top, at.y);
        bottom = std::max(bottom, at.y);
    }
    return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right), static_cast<float>(bottom)};
}

void SelectObjectLyr::Draw(Canvas& canvas, ChartView& /*view*/, const ViewTransform& transform)
{
    const SelectedMarks selection = CopySelectedMarks();
    if (selection.toolShown || selection.ids.empty()) {
        return;
    }
    UserMarkStore* store = InstalledUserMarkStore();
    if (store == nullptr) {
        return;
    }
    RasterChartPainter painter;
    if (!painter.SyncPresentationLibrary() || painter.CurrentColorTable() == nullptr) {
        return;
    }
    // Sorted because the binary search below needs it; the selection's own order has no effect on
    // the drawing.
    std::vector<int32_t> ids = selection.ids;
    std::sort(ids.begin(), ids.end());

    ViewMatrix matrix;
    BuildViewMatrix(matrix, transform, 0.0);
    const IntRect viewport{transform.x, transform.y, transform.x + transform.width, transform.y + transform.height};
    // The viewport is taken back into world coordinates so that marks can be ruled out by their
    // stored boxes without converting their points.
    const IntRect world = matrix.TransformRect(viewport);
    const float margin = MillimetresToPixels(3.0, PixelSizeMm());

    canvas.SetLineWidth(1.0f);
    canvas.SetStrokeColor(Color(painter.TokenColour("CHBLK")));
    for (const UserMark* mark : store->Marks()) {
        // Asked before each mark so that a long list gives way quickly; the marks after it then
        // stay unframed in this draw.
        if (RenderAbortRequested()) {
            return;
        }
        // The null test must come first, as the tests after it read the mark.
        if (mark == nullptr || mark->points.empty() || !std::binary_search(ids.begin(), ids.end(), mark->id) ||
            !BoxesMeet(mark->bbox, world)) {
            continue;
        }
        const RectF box = MarkScreenBox(*mark, transform);
        canvas.DrawRect(box.left - margin, box.top - margin, box.right + margin, box.bottom + margin,
                        PaintMode::Stroke);
    }
}

}  // namespace PPU

// Draws the frames of the user marks selected in the plot list. A raster layer: drawn into the chart image on the
// render thread, after the chart (overlays/OverlayRules.h).
//
// Reads the plot list's published record (overlays/SelectedMarks.h), copied under its mutex at the start of each
// draw: nothing while a tool is shown on the chart or no mark is selected. It never reads the view tree or the chart
// edit state. The marks themselves come from the installed user mark store (ui/UserMarks.h), read without the
// store's mutex as the user mark layer reads them: the store changes its list and marks only with the render thread
// paused.
//
// Each selected mark, in store order, that has points and whose box meets the visible world rectangle is framed,
// pen 1 px, "CHBLK", 3 mm outside its screen box: for a circle the box of the circle around its first point, for
// the other kinds the box of its points.
#pragma once

#include "render/CanvasTypes.h"
#include "render/TrackingLayer.h"

namespace Velkor {
class UserMark;
}  // namespace Velkor

namespace PPU {

// The screen box (left, top, right, bottom) of a mark with points before the margin: for a circle (prim 4) its first
// point's screen point +- the radius in pixels (rad / 100 x the view scale), else the smallest and largest screen x
// and y of its points.
Velkor::RectF MarkScreenBox(const Velkor::UserMark& mark, const Velkor::ViewTransform& transform);

class SelectObjectLyr : public Velkor::TrackingLayer {
public:
    void Draw(Velkor::Canvas& canvas, Velkor::ChartView& view, const Velkor::ViewTransform& transform) override;
};

}  // namespace PPU

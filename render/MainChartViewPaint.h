// The paint of the main chart view on the UI thread: the no-data background, the image the render thread last
// finished for the view (shifted, or scaled and turned when the view was zoomed or rotated since), the overlay
// layers in list order, the north arrow and the scale bar. Called by the main window's paint inside a drawing pass,
// before the pin markers and the view tree are drawn over it.
//
// The image is taken under the view mutex; the overlays and the symbols are drawn after the mutex is released, with
// a copy of the view transform taken under it. The painter used here is a local one, separate from the render
// thread's, so both can draw at the same time.
#pragma once

#include <cstdint>

#include "base/ViewTransform.h"

namespace Velkor {

class Canvas;
class ChartPainter;

// Paints the main chart view (render/ChartView.h); nothing for a null canvas or a disabled main view.
void PaintMainChartView(Canvas* canvas);

// What the last PaintMainChartView showed of the chart: how many calls there were, whether the last one painted the
// view at all, whether the image was a finished render of the transform it was painted for (not the old picture
// moved or scaled while the new one is drawn), and that transform. UI thread only.
struct MainChartPaintReport {
    uint64_t calls = 0;
    bool painted = false;
    bool finished = false;
    ViewTransform transform;
};
const MainChartPaintReport& LastMainChartPaint();

// The main view's scale bar, when its show flag is set and the painter has a colour table: a vertical bar of
// alternating segments from the bar position (millimetres from the left and from the bottom of the viewport) upwards,
// 0.1 NM segments in "SCLBR" and "CHGRD" up to a mile at scales larger than 1:80000, else 2 NM segments in "SNDG2"
// and "SNDG1" up to 10 NM. Segments are never started above the canvas top. The painter is left unbound.
void DrawScaleBar(const ViewTransform& transform, ChartPainter& painter, Canvas& canvas);

}  // namespace Velkor

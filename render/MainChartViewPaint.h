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

// What the last PaintMainChartView showed of the chart, noted under the view mutex as the image was drawn: how many
// calls there were, whether the last one painted the view at all, whether the image was finished (the render
// thread's finished picture of the transform it was painted for, ViewRenderState::FrontFinishedFor: not the old
// picture moved or scaled while the new one is drawn, nor one still being drawn tile by tile), that transform, and
// the fingerprint of a finished image (render/Image.h) once FingerprintLastMainChartPaint has taken it (0 until then
// and for any other image). UI thread only.
struct MainChartPaintReport {
    uint64_t calls = 0;
    bool painted = false;
    bool finished = false;
    ViewTransform transform;
    uint64_t fingerprint = 0;
};
const MainChartPaintReport& LastMainChartPaint();
// Takes the fingerprint of the finished image the last PaintMainChartView showed into LastMainChartPaint(), when the
// view's front still holds that picture (a render may have handed another over since): 0 otherwise. It costs one pass
// over the image under the view mutex, so a caller that times its frames takes it after presenting them. UI thread.
void FingerprintLastMainChartPaint();

// The main view's scale bar, when its show flag is set and the painter has a colour table: a vertical bar of
// alternating segments from the bar position (millimetres from the left and from the bottom of the viewport) upwards,
// 0.1 NM segments in "SCLBR" and "CHGRD" up to a mile at scales larger than 1:80000, else 2 NM segments in "SNDG2"
// and "SNDG1" up to 10 NM. Segments are never started above the canvas top. The painter is left unbound.
void DrawScaleBar(const ViewTransform& transform, ChartPainter& painter, Canvas& canvas);

}  // namespace Velkor

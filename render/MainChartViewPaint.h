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

namespace Velkor {

class Canvas;
class ChartPainter;
struct ViewTransform;

// Paints the main chart view (render/ChartView.h); nothing for a null canvas or a disabled main view.
void PaintMainChartView(Canvas* canvas);

// What the last PaintMainChartView showed of the chart, noted under the view mutex as the image was drawn. Whole:
// the image was the render thread's finished picture of the view's current transform (not a picture still being
// drawn tile by tile, nor one kept from an older transform). The fingerprint of the image (render/Image.h) is taken
// only while fingerprints are asked for, and only of a whole picture; 0 otherwise. UI thread only.
struct MainChartPaintNote {
    uint64_t paints = 0;  // paints that drew an image, counted from the start
    bool whole = false;
    uint64_t fingerprint = 0;
};
const MainChartPaintNote& LastMainChartPaint();
// Fingerprints cost one pass over the image, made under the view mutex: they are off unless asked for.
void SetMainChartPaintFingerprints(bool on);

// The main view's scale bar, when its show flag is set and the painter has a colour table: a vertical bar of
// alternating segments from the bar position (millimetres from the left and from the bottom of the viewport) upwards,
// 0.1 NM segments in "SCLBR" and "CHGRD" up to a mile at scales larger than 1:80000, else 2 NM segments in "SNDG2"
// and "SNDG1" up to 10 NM. Segments are never started above the canvas top. The painter is left unbound.
void DrawScaleBar(const ViewTransform& transform, ChartPainter& painter, Canvas& canvas);

}  // namespace Velkor

// Draws the selection frame and delete box of the bearing line being edited. An overlay layer: drawn over the chart
// image on the UI thread at every paint (overlays/OverlayRules.h).
//
// Every draw first zeroes the bearing-line delete box of the chart edit state. While the bearing-line tool is on and
// shown, the step is 0 and the tool points hold both ends: a frame 3 mm around the two points (pen 1 px, colour
// (75, 73, 59, 232)) and the delete box above its right end (ToolDeleteBox), published in the edit state.
#pragma once

#include "app/ChartEditState.h"
#include "render/TrackingLayer.h"

namespace Velkor {
class Canvas;

// The delete box of a selection frame: a 3 mm square whose right edge is the frame's and whose bottom lies 0.5 mm
// above the frame's top, filled half-opaque red with the cross glyph at its centre. Returns the box drawn.
EditBox DrawToolDeleteBox(Canvas& canvas, float frameRight, float frameTop, float pixelPitchMm);
}  // namespace Velkor

namespace PPU {

class SelectEBLLyr : public Velkor::TrackingLayer {
public:
    void Draw(Velkor::Canvas& canvas, Velkor::ChartView& view, const Velkor::ViewTransform& transform) override;
    // While no frame is drawn: publishes the snap state, zeroes the delete box and describes the empty drawing (an
    // empty key). With a frame to draw: false, and the layer is drawn at every paint.
    bool PreparePaint(Velkor::ChartView& view, const Velkor::ViewTransform& transform, Velkor::PaintKey& key) override;
};

}  // namespace PPU

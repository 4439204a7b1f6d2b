// The double arrowhead that ends a course vector: the picked target's in the target layer and the own ship's in the
// own-ship layer. Any thread, on the caller's canvas.
#pragma once

#include "base/Color.h"

namespace Velkor {

class Canvas;

// At the point (x, y), for a screen direction angle (degrees counter-clockwise from screen right; screen y grows
// down) and a pen width k: an open V of two 3.2 mm strokes from the point at angle + 144 and angle - 144 degrees,
// and a second V of 2 mm strokes at the same angles from the point 1.5 mm behind it; both in the colour, with a
// pen 2 k pixels wide. Millimetres become pixels at the pixel pitch; nothing for a pitch that is not positive.
void DrawVectorArrow(Canvas& canvas, double x, double y, double angleDegrees, const Color& colour, float penWidth,
                     float pixelPitchMm);

// How far from (x, y) the pixels DrawVectorArrow paints with the same pen width and pitch can lie, at most.
float VectorArrowReach(float penWidth, float pixelPitchMm);

}  // namespace Velkor

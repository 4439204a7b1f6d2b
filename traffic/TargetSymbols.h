// The polygons of the target symbols in screen pixels, used by target picking and by the ship layers: the
// triangle drawn for a target whose hull cannot be shown to scale, and the hull outline.
//
// Angles are radians counter-clockwise from screen right (so pi/2 points up the screen); screen y grows down.
// Both polygons are closed (the last point repeats the first) and come with their bounding box.
#pragma once

#include "base/GeometryTypes.h"

namespace Velkor {

// A triangle pointing along angle: the tip 1.5 x size mm ahead of (x, y), the two rear corners 1.5 x size mm
// behind and 0.927 x size mm to either side, at the current pixel size. Points are rounded to whole pixels.
void MakeTargetTriangle(IntPoint (&points)[4], IntRect& box, double x, double y, double angle, double size);

// A hull outline of length and beam pixels centred on (x, y), its bow along angle: a pointed bow over the front
// 1.5 beams, square stern.
void MakeShipOutline(IntPoint (&points)[8], IntRect& box, double lengthPixels, double beamPixels, double x, double y,
                     double angle);

}  // namespace Velkor

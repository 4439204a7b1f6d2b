// Conversion of the presentation library's vector commands (an HPGL dialect, coordinates in 0.01 mm, y growing
// downwards) into path strokes and symbol calls.
//
// Commands, separated by ";":
//   SPc     select the pen colour by its letter in the drawing's colour references
//   SWn     pen width n in units of 0.3 mm; stored in the stroke's units of 0.2 mm as 1.5 n, halves rounded up
//           (SW1 2, SW2 3, SW3 5, SW4 6), so the library's thinnest line stays legible on screen
//   STn     transparency n = 0..4 in steps of 25 % (alpha 255, 191, 128, 64, 0) of polygon fills (FP) only; lines,
//           dots, circles, arcs and outlines are always drawn opaque
//   PUx,y   move without drawing (several points: to each in turn)
//   PDx,y   draw straight lines through the points; PD without points draws a dot at the pen's position
//   CIr     a circle of radius r around the pen's position
//   AAx,y,a an arc around the centre (x, y) from the pen's position, sweeping a degrees; positive angles turn from
//           the +x axis towards the +y axis (clockwise on the screen); the pen ends at the arc's end
//   PM0     start a polygon at the pen's position; PD, CI and AA then add to the polygon instead of drawing
//   PM1     close the current part of the polygon and start another at the pen's position
//   PM2     close the polygon and leave polygon mode
//   FP      fill the polygon with the current colour and transparency (a brush-only path stroke)
//   EP      outline the polygon with the current pen (a pen-only path stroke)
//   SCname,o  call the symbol "name" with its pivot at the pen's position (the orientation o is not kept: line
//           styles turn as a whole along their line)
//
// Consecutive lines, dots and circles drawn with the same pen collect into one path stroke (several figures); a
// change of colour or width, a fill, an outline or a call starts the next stroke, so the strokes keep
// the drawing order. Pens get round caps and joins. Unknown commands and numbers outside the 16-bit range are
// reported as problems; an unknown colour letter makes the whole drawing fail.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/s52import/VectorDrawing.h"

namespace Velkor {

// Appends the strokes of the commands to strokes. Problems that lose part of the drawing are appended to problems;
// false when the drawing cannot be converted at all (an unknown colour letter, an unreadable number).
bool ConvertHpgl(std::string_view commands, const std::map<char, std::string>& colourRefs,
                 std::vector<DrawingStroke>& strokes, std::vector<std::string>& problems);

}  // namespace Velkor

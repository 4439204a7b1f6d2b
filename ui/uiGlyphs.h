// Small glyphs that many panels share, drawn in the display-mode colours (ui/DisplayModePalette.h): a three-part
// glyph, four status triangles, a pause glyph, a box, two crosses, a chevron, and a resource icon drawn dimmer at
// dusk and at night. Millimetre sizes become pixels through PixelSizeMm (base/PixelSize.h).
//
// Each painter sets the canvas's line width, cap, stroke colour and fill colour that it names and leaves them so.
// All draw nothing without a canvas. UI thread only (they read the palette).
#pragma once

#include <cstdint>

#include "base/Color.h"
#include "render/CanvasTypes.h"

namespace Velkor {

class Canvas;

// The status triangles, by the way they point.
enum class StatusGlyph : int32_t { Up = 1, Right = 2, Left = 3, Down = 4 };

// A base line, an open box on it and a stem, in the main text colour with 0.2 mm lines: the box stands on a
// horizontal base line with the stem below when horizontal is set, else it lies against a vertical base line with
// the stem to its left.
void DrawThreePartGlyph(Canvas* canvas, const RectF& rect, bool horizontal);
// One filled triangle of size s at (x, y): up and down in the main text colour, right in bright green, left in the
// alert red. The line width becomes 1.0 for every type; a type outside 1..4 draws nothing.
void DrawStatusGlyph(Canvas* canvas, float x, float y, float size, StatusGlyph type);
// Two filled bars, each a third of the size wide, in the square of the size centred on (x, y).
void DrawPauseGlyph(Canvas* canvas, float x, float y, float size, Color colour);
// Insets the rectangle by 1.2 mm on every side (the caller sees the inset rectangle) and outlines it with a 0.38 mm
// line; with topBar a 0.6 mm bar is filled along its top.
void DrawBoxGlyph(Canvas* canvas, RectF& rect, bool topBar);
// An X of 2.4 mm at the point, 0.38 mm lines.
void DrawCrossGlyph(Canvas* canvas, float x, float y);
// An X centred in the rectangle: its size is the smaller side less two fifths of the width. Nothing when two fifths
// of the width exceed the height (or the width is negative).
void DrawCrossInRect(Canvas* canvas, const RectF& rect);
// An open ">" whose tip is at the point, 1.2 mm wide and 2.64 mm high, 0.38 mm lines.
void DrawChevronGlyph(Canvas* canvas, float x, float y);
// The PNG resource image (ui/uiDrawing.h GetCachedImage) drawn height pixels high from the rectangle's top,
// centred on its middle, keeping its aspect ratio, at opacity 0.5 at dusk, 0.3 at night and 1.0 in any other
// mode. Nothing without the image.
void DrawDimmedIcon(Canvas* canvas, const RectF& rect, int32_t resourceId, float height);

}  // namespace Velkor

// What the two style pickers (ui/uiPointStyleList.h, ui/uiSymbolList.h) share: the painter angle of a style's
// symbol, the box of all its symbols, drawing those symbols centred on a point, a style's name cut to a width, and
// the picker's frame.
//
// UI thread only; the painter is the picker's own, never the render thread's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "chart/ChartPainter.h"
#include "render/CanvasTypes.h"

namespace Velkor {

class Canvas;
class uiList;
struct CompositeStyle;

// The painter angle (degrees counter-clockwise) of a symbol rotated clockwise by the degrees: the rotation modulo
// 360 rounded to whole degrees (halves away from zero), then 360 less that, or 0 when it is 0. 370 gives 350, -90
// gives 90, 0 and 360 give 0.
uint16_t SymbolPainterAngle(float rotation);

// The smallest box holding the extent of every SY and SYD symbol of the style that paints something, in instruction
// order (the painter caches the symbols it measures); none when no symbol reports an extent.
std::optional<PixelExtent> StyleSymbolUnion(ChartPainter& painter, const CompositeStyle& style);

// Draws every SY and SYD symbol of the style so that the union's centre (rounded toward zero) lies at (cx, cy).
void DrawStyleSymbols(ChartPainter& painter, Canvas& canvas, const CompositeStyle& style, const PixelExtent& box,
                      float cx, float cy);

// The name when it fits the width in the canvas's font; otherwise the name less its last k characters followed by
// "...", for the smallest k that fits; "..." alone once the whole name is dropped.
std::wstring FitNameToWidth(Canvas& canvas, const std::wstring& name, float width);

// The picker's frame: 3 pixels of red while attention is asked for, else 1 pixel of grey.
void DrawPickerFrame(uiList* list, Canvas* canvas, bool attention);

}  // namespace Velkor

// Drawing the vector symbols of the presentation library on a canvas: the mapping of symbol units (0.01 mm, y down,
// relative to the pivot) to screen pixels at a scale, pixel size and rotation, and the drawing of a stroke list with
// its pens, brushes and symbol calls.
//
// The painters measure, render and cache symbols through these (RasterChartPainter::MeasureSymbol and
// RenderSymbol). A rotation is passed as its sine and cosine; a positive angle turns the symbol counter-clockwise on
// the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Velkor {

class Canvas;
class ColorTable;
class PresentationLibrary;
class Stroke;
class Symbol;

// The strokes of a drawing, or a part of them.
using StrokeList = std::span<const Stroke* const>;

// The strokes of a drawing as a list.
std::vector<const Stroke*> StrokesOf(const Symbol& symbol);

// The sine and cosine of a rotation in whole degrees, exact at multiples of 90.
void RotationSineCosine(int32_t degrees, float& sine, float& cosine);

// Screen positions of count symbol points (x, y pairs) placed with the pivot at the origin: out receives count
// x, y pairs.
void SymbolToScreen(int16_t pivotX, int16_t pivotY, const int16_t* points, int32_t count, float* out, float originX,
                    float originY, float symbolScale, float pixelSize, float sine, float cosine);
// The same for one point given as floats.
void SymbolPointToScreen(int16_t pivotX, int16_t pivotY, float x, float y, float* out, float originX, float originY,
                         float symbolScale, float pixelSize, float sine, float cosine);

// Draws the strokes with the pivot at the origin. Nothing without a canvas or a colour table. Symbol calls draw the
// called symbol of the library's symbol set with its own pivot at the call's point; calls nest at most
// kMaxSymbolCallDepth deep and a call that reaches a drawing already open (root among them) draws nothing.
void DrawSymbolStrokes(const PresentationLibrary* library, int16_t pivotX, int16_t pivotY, Canvas* canvas,
                       StrokeList strokes, const ColorTable* table, float originX, float originY, float symbolScale,
                       float pixelSize, float sine, float cosine, const Symbol* root = nullptr);

}  // namespace Velkor

/*
 * Draws a list of symbol strokes on a canvas, following calls from one symbol into another.
 * DrawSymbolStrokes checks its arguments, packs the values that stay the same throughout into one
 * StrokeDrawing and passes the list to DrawStrokes. That function hands path strokes to
 * DrawPathStroke and calls itself for a called symbol, with a new pivot and origin but the same
 * scale and rotation. Path points and call points alike are mapped by SymbolPointToScreen, while
 * radii and pen widths are only scaled.
 */
#include "render/SymbolRasteriser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "chart/ColorTable.h"
#include "chart/PresentationLibrary.h"
#include "chart/SymbolStroke.h"
#include "chart/Symbols.h"
#include "render/Canvas.h"
#include "render/internal/PainterInternal.h"

namespace Velkor {

namespace {

// Everything one drawing of strokes shares.
struct StrokeDrawing {
    // The pointers are borrowed for one DrawSymbolStrokes call, which has already ruled out a null
    // canvas and table; library may still be null.
    const PresentationLibrary* library;
    Canvas* canvas;
    const ColorTable* table;
    float symbolScale;
    float pixelSize;
    float sine;
    float cosine;

    // Symbol units of a length to pixels, at least half a pixel.
    float Length(float units) const { return std::max(0.5f, units * 0.01f * symbolScale / pixelSize); }

    Color TokenColour(const std::string& token, uint8_t alpha) const
    {
        // Without a library the token cannot be looked up, so index -1 goes to the table. The
        // alpha comes from the pen or brush and replaces whatever alpha the table colour had.
        Color colour(table->ColorAt(library != nullptr ? library->colorTokens.IndexOf(token) : -1));
        colour.a = alpha;
        return colour;
    }
};

void DrawPathStroke(const StrokeDrawing& d, const SkPath& path, int16_t pivotX, int16_t pivotY, float originX,
                    float originY)
{
    // With neither pen nor brush nothing may be built on the canvas. The choice of paint mode at
    // the end relies on this: no pen there means that a brush is present.
    if (path.commands.empty() || (!path.pen && !path.brush)) {
        return;
    }
    Canvas& canvas = *d.canvas;
    auto map = [&](const int16_t* xy, float* out) {
        SymbolToScreen(pivotX, pivotY, xy, 1, out, originX, originY, d.symbolScale, d.pixelSize, d.sine, d.cosine);
    };
    float p[6];
    PathCommandWalker walker(path.commands, path.coordinates);
    PathCommand command;
    while (walker.Next(command)) {
        const int16_t* v = command.values;
        switch (command.letter) {
        case 'M':
            map(v, p);
            canvas.MoveTo(p[0], p[1]);
            break;
        case 'L':
            // One command may carry several points. The bound i + 1 ignores an odd value left at
            // the end instead of reading past the count.
            for (size_t i = 0; i + 1 < command.valueCount; i += 2) {
                map(v + i, p);
                canvas.LineTo(p[0], p[1]);
            }
            break;
        case 'A': {
            map(v, p);
            // The values are the end point followed by one radius, used for both axes. A circle
            // looks the same at every angle, so the rotation only has to move the end point.
            float radius = d.Length(static_cast<float>(v[2]));
            canvas.ArcTo(p[0], p[1], radius, radius, command.large != 0, command.sweep != 0);
            break;
        }
        case 'C':
            map(v, p);
            map(v + 2, p + 2);
            map(v + 4, p + 4);
            canvas.BezierTo(p[0], p[1], p[2], p[3], p[4], p[5]);
            break;
        case 'Q':
            map(v, p);
            map(v + 2, p + 2);
            canvas.QuadraticBezierTo(p[0], p[1], p[2], p[3]);
            break;
        case 'E': {
            // The ellipse keeps its axes on the screen's whatever the rotation; only its centre turns.
            float centre[2];
            SymbolPointToScreen(pivotX, pivotY, (static_cast<float>(v[0]) + static_cast<float>(v[2])) / 2.0f,
                                (static_cast<float>(v[1]) + static_cast<float>(v[3])) / 2.0f, centre, originX, originY,
                                d.symbolScale, d.pixelSize, d.sine, d.cosine);
            // Values 0 to 3 are two opposite corners of the bounding box. Corners (-100, -50) and
            // (100, 50) at scale 1 and pixel size 0.25 give rx = 100 * 0.01 / 0.25 = 4 pixels and
            // ry = 2.
            float rx = d.Length((static_cast<float>(v[2]) - static_cast<float>(v[0])) / 2.0f);
            float ry = d.Length((static_cast<float>(v[3]) - static_cast<float>(v[1])) / 2.0f);
            // Two half arcs, left to right and back, because an arc that ends where it starts does
            // not determine a full ellipse.
            canvas.MoveTo(centre[0] - rx, centre[1]);
            canvas.ArcTo(centre[0] + rx, centre[1], rx, ry, false, false);
            canvas.ArcTo(centre[0] - rx, centre[1], rx, ry, false, false);
            canvas.ClosePath();
            break;
        }
        case 'Z': canvas.ClosePath(); break;
        default: break;
        }
    }
    if (path.pen) {
        const SkPen& pen = *path.pen;
        // One unit of pen width counts as 0.2 mm, twenty symbol units: width 2 at scale 1 and
        // pixel size 0.25 gives 1.6 pixels. The floor of half a pixel keeps thin lines visible
        // when zoomed out.
        canvas.SetLineWidth(std::max(0.5f, static_cast<float>(pen.width) * 0.2f * d.symbolScale / d.pixelSize));
        canvas.SetLineCap(PenCap(pen.cap));
        canvas.SetLineJoin(PenJoin(pen.join));
        if (pen.join == 1) {
            canvas.SetMiterLimit(10.0f);
        }
        canvas.SetStrokeColor(d.TokenColour(pen.token, pen.alpha));
    }
    if (path.brush) {
        canvas.SetColor(d.TokenColour(path.brush->token, path.brush->alpha));
    }
    // Fill and outline come from the same path in one step, so the path is built only once.
    canvas.EndPath(path.pen && path.brush ? PaintMode::FillStroke : path.pen ? PaintMode::Stroke : PaintMode::Fill);
}

void DrawStrokes(const StrokeDrawing& d, StrokeList strokes, int16_t pivotX, int16_t pivotY, float originX,
                 float originY, SymbolCallChain& chain)
{
    for (const Stroke* stroke : strokes) {
        if (stroke == nullptr) {
            continue;
        }
        if (stroke->Kind() == kStrokePath) {
            DrawPathStroke(d, static_cast<const SkPath&>(*stroke), pivotX, pivotY, originX, originY);
            continue;
        }
        if (stroke->Kind() != kStrokeSymbolCall) {
            continue;
        }
        const auto& call = static_cast<const SkSC&>(*stroke);
        const Symbol* called = call.CalledSymbol(d.library);
        // A refused Enter must not be followed by Leave, so this skips the call before the chain
        // has changed. Each successful Enter is paired with the Leave after the recursion.
        if (called == nullptr || !chain.Enter(called)) {
            continue;
        }
        const int16_t at[2] = {call.x, call.y};
        float screen[2];
        // The call's point is mapped with the caller's pivot and becomes the origin at which the
        // called symbol's own pivot is placed.
        SymbolToScreen(pivotX, pivotY, at, 1, screen, originX, originY, d.symbolScale, d.pixelSize, d.sine, d.cosine);
        // StrokeList is only a view, so this vector has to stay alive until the recursive call
        // returns.
        std::vector<const Stroke*> calledStrokes = StrokesOf(*called);
        DrawStrokes(d, calledStrokes, called->pivotX, called->pivotY, screen[0], screen[1], chain);
        chain.Leave();
    }
}

}  // namespace

// The list borrows the strokes: it is valid only while the symbol keeps them. Null entries are
// copied too, and DrawStrokes skips them.
std::vector<const Stroke*> StrokesOf(const Symbol& symbol)
{
    std::vector<const Stroke*> list;
    list.reserve(symbol.strokes.size());
    for (const auto& stroke : symbol.strokes) {
        list.push_back(stroke.get());
    }
    return list;
}

void RotationSineCosine(int32_t degrees, float& sine, float& cosine)
{
    // The remainder keeps the sign of the angle, so -90 stays -90 here and becomes 270 below,
    // giving sine -1 and cosine 0.
    int32_t turn = degrees % 360;
    if (turn < 0) {
        turn += 360;
    }
    switch (turn) {
    case 0:
        sine = 0.0f;
        cosine = 1.0f;
        return;
    case 90:
        sine = 1.0f;
        cosine = 0.0f;
        return;
    case 180:
        sine = 0.0f;
        cosine = -1.0f;
        return;
    case 270:
        sine = -1.0f;
        cosine = 0.0f;
        return;
    default: break;
    }
    const double radians = static_cast<double>(turn) * std::numbers::pi / 180.0;
    sine = static_cast<float>(std::sin(radians));
    cosine = static_cast<float>(std::cos(radians));
}

void SymbolToScreen(int16_t pivotX, int16_t pivotY, const int16_t* points, int32_t count, float* out, float originX,
                    float originY, float symbolScale, float pixelSize, float sine, float cosine)
{
    for (int32_t i = 0; i < count; ++i) {
        SymbolPointToScreen(pivotX, pivotY, static_cast<float>(points[2 * i]), static_cast<float>(points[2 * i + 1]),
                            out + 2 * i, originX, originY, symbolScale, pixelSize, sine, cosine);
    }
}

void SymbolPointToScreen(int16_t pivotX, int16_t pivotY, float x, float y, float* out, float originX, float originY,
                         float symbolScale, float pixelSize, float sine, float cosine)
{
    // Offset from the pivot in pixels: 50 units at scale 1 and pixel size 0.25 are 2 pixels.
    const float f = (x - static_cast<float>(pivotX)) * symbolScale * 0.01f / pixelSize;
    const float g = (y - static_cast<float>(pivotY)) * symbolScale * 0.01f / pixelSize;
    // With y pointing down, these signs turn counter-clockwise: at 90 degrees an offset of (10, 0)
    // becomes (0, -10), straight up on the screen.
    out[0] = f * cosine + originX + g * sine;
    out[1] = g * cosine + originY - f * sine;
}

void DrawSymbolStrokes(const PresentationLibrary* library, int16_t pivotX, int16_t pivotY, Canvas* canvas,
                       StrokeList strokes, const ColorTable* table, float originX, float originY, float symbolScale,
                       float pixelSize, float sine, float cosine, const Symbol* root)
{
    // The negated comparison also turns away a NaN pixel size, which every later division would
    // spread into the coordinates.
    if (canvas == nullptr || table == nullptr || !(pixelSize > 0.0f)) {
        return;
    }
    const StrokeDrawing drawing{library, canvas, table, symbolScale, pixelSize, sine, cosine};
    SymbolCallChain chain(root);
    DrawStrokes(drawing, strokes, pivotX, pivotY, originX, originY, chain);
}

}  // namespace Velkor

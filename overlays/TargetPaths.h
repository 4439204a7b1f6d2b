// The figures one draw of the target layer paints, gathered by kind and colour so that each kind of each colour is
// painted by one canvas operation, however many targets there are. A target's parts keep their order (symbol fill,
// symbol outline, track, track dots, heading line and course vector): the kinds are painted in that order, each by
// colour in the order the colours first came; between targets, a later target's part no longer lies over an earlier
// target's part of an earlier kind.
//
// Each figure paints what it painted on its own:
// - the outlines, tracks, heading lines, vectors and label leaders are whole-pixel strokes of opaque colours
//   (Canvas::StrokeWholePixels), which paint the same pixels stroked one by one or together;
// - each translucent symbol fill blends on its own (Canvas::FillEachFigure), so that overlapping symbols still
//   darken where they overlap;
// - every dot of a track is filled on its own (Canvas::FillFigureAt), so that dots that overlap are each filled whole.
//
// The layer keeps one across draws and reuses its storage (the largest draw's figures).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/GeometryTypes.h"
#include "render/CanvasPath.h"
#include "render/CanvasTypes.h"

namespace Velkor {

class Canvas;

class TargetPaths {
public:
    // Empties every path for a draw into the viewport (pixels) with track dots of the radius (pixels).
    void Begin(const RectF& viewport, float dotRadius);

    // A symbol's filled polygon (closed) in its fill colour.
    void AddSymbolFill(std::span<const IntPoint> polygon, uint32_t colour);
    // A symbol's outline, stroked in its opaque colour.
    void AddOutline(std::span<const IntPoint> polygon, uint32_t colour);
    // The path of the track lines.
    CanvasPath& Tracks() { return tracks_; }
    // A track dot centred on the pixel corner (x, y) in the colour.
    void AddDot(int32_t x, int32_t y, uint32_t colour);
    // The path of the heading lines and course vectors of the colour.
    CanvasPath& Lines(uint32_t colour) { return Find(lines_, colour).path; }
    // The path of the label leaders of the colour.
    CanvasPath& Leaders(uint32_t colour) { return Find(leaders_, colour).path; }

    // Paints everything gathered: the fills, the outlines, the tracks in the track colour, the dots and the lines;
    // strokes with the pen width.
    void Paint(Canvas& canvas, float pen, uint32_t trackColour);
    // Strokes the label leaders with the pen width.
    void PaintLeaders(Canvas& canvas, float pen);

private:
    struct ColourPath {
        uint32_t colour = 0;
        CanvasPath path;
        std::vector<PointF> offsets;  // the dots
    };
    // The paths of one colour in use this draw: found by colour, in the order the colours first came; paths of
    // earlier draws are kept for their storage.
    struct ColourPaths {
        std::vector<ColourPath> paths;
        size_t used = 0;
    };
    static ColourPath& Find(ColourPaths& paths, uint32_t colour);
    static ColourPath& Add(ColourPaths& paths, uint32_t colour);
    static void Empty(ColourPaths& paths);

    ColourPaths fills_;
    ColourPaths outlines_;
    CanvasPath tracks_;
    // The dot (a regular octagon about the origin) and the dots' places by colour.
    CanvasPath dot_;
    ColourPaths dots_;
    ColourPaths lines_;
    ColourPaths leaders_;
};

}  // namespace Velkor

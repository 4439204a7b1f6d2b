/*
 * Gathers polygons, dots and lines into one path for each kind and colour, then hands each path to
 * the canvas in one call. Begin comes first in a draw: it empties the paths of the previous one
 * and builds the dot figure for the current radius. The adding methods reach their path through
 * Find, which reuses or claims a slot for the colour. Paint and PaintLeaders leave the paths as
 * they are, so the leaders can be painted at another moment than the rest.
 */
#include "overlays/TargetPaths.h"

#include "render/Canvas.h"

namespace Velkor {

namespace {

void AddPolygon(CanvasPath& path, std::span<const IntPoint> points)
{
    // Without this return an empty polygon would read points[0] out of bounds.
    if (points.empty()) {
        return;
    }
    path.MoveTo(static_cast<float>(points[0].x), static_cast<float>(points[0].y));
    for (size_t i = 1; i < points.size(); ++i) {
        path.LineTo(static_cast<float>(points[i].x), static_cast<float>(points[i].y));
    }
    path.ClosePath();
}

}  // namespace

TargetPaths::ColourPath& TargetPaths::Add(ColourPaths& paths, uint32_t colour)
{
    // Slots from used on are left over from earlier draws and are taken before the vector grows.
    // Growth can move the entries, so a path reference got from Lines or Leaders holds only until
    // a new colour of that kind is added.
    if (paths.used == paths.paths.size()) {
        paths.paths.emplace_back();
    }
    ColourPath& added = paths.paths[paths.used++];
    added.colour = colour;
    added.path.Clear();
    added.offsets.clear();
    return added;
}

TargetPaths::ColourPath& TargetPaths::Find(ColourPaths& paths, uint32_t colour)
{
    // The search stops at used, not at the vector's size, so a leftover slot that still carries
    // this colour is not mistaken for one of this draw.
    for (size_t i = 0; i < paths.used; ++i) {
        if (paths.paths[i].colour == colour) {
            return paths.paths[i];
        }
    }
    return Add(paths, colour);
}

void TargetPaths::Empty(ColourPaths& paths)
{
    for (size_t i = 0; i < paths.used; ++i) {
        paths.paths[i].path.Clear();
        paths.paths[i].offsets.clear();
    }
    paths.used = 0;
}

void TargetPaths::Begin(const RectF& /*viewport*/, float dotRadius)
{
    Empty(fills_);
    Empty(outlines_);
    Empty(dots_);
    Empty(lines_);
    Empty(leaders_);
    tracks_.Clear();
    // A regular octagon, which at the few pixels of a track dot covers the same pixels as a circle and fills many
    // times faster than arcs.
    constexpr float kCos = 0.92387953f;  // cos 22.5 degrees
    constexpr float kSin = 0.38268343f;
    // The corners lie 22.5 degrees off the axes, which leaves the left, right, top and bottom
    // edges parallel to them. A radius of 2 gives a = 1.85 and b = 0.77.
    const float a = dotRadius * kCos;
    const float b = dotRadius * kSin;
    dot_.Clear();
    dot_.MoveTo(a, b);
    dot_.LineTo(b, a);
    dot_.LineTo(-b, a);
    dot_.LineTo(-a, b);
    dot_.LineTo(-a, -b);
    dot_.LineTo(-b, -a);
    dot_.LineTo(b, -a);
    dot_.LineTo(a, -b);
    dot_.ClosePath();
}

void TargetPaths::AddSymbolFill(std::span<const IntPoint> polygon, uint32_t colour)
{
    AddPolygon(Find(fills_, colour).path, polygon);
}

void TargetPaths::AddOutline(std::span<const IntPoint> polygon, uint32_t colour)
{
    AddPolygon(Find(outlines_, colour).path, polygon);
}

void TargetPaths::AddDot(int32_t x, int32_t y, uint32_t colour)
{
    Find(dots_, colour).offsets.push_back({static_cast<float>(x), static_cast<float>(y)});
}

void TargetPaths::Paint(Canvas& canvas, float pen, uint32_t trackColour)
{
    for (size_t i = 0; i < fills_.used; ++i) {
        canvas.SetColor(Color(fills_.paths[i].colour));
        canvas.FillEachFigure(fills_.paths[i].path);
    }
    // The pen width set here serves the outlines, the tracks and the lines below.
    canvas.SetLineWidth(pen);
    for (size_t i = 0; i < outlines_.used; ++i) {
        canvas.SetStrokeColor(Color(outlines_.paths[i].colour));
        canvas.StrokeWholePixels(outlines_.paths[i].path);
    }
    canvas.SetStrokeColor(Color(trackColour));
    canvas.StrokeWholePixels(tracks_);
    for (size_t i = 0; i < dots_.used; ++i) {
        canvas.SetColor(Color(dots_.paths[i].colour));
        canvas.FillFigureAt(dot_, dots_.paths[i].offsets);
    }
    for (size_t i = 0; i < lines_.used; ++i) {
        canvas.SetStrokeColor(Color(lines_.paths[i].colour));
        canvas.StrokeWholePixels(lines_.paths[i].path);
    }
}

void TargetPaths::PaintLeaders(Canvas& canvas, float pen)
{
    canvas.SetLineWidth(pen);
    for (size_t i = 0; i < leaders_.used; ++i) {
        canvas.SetStrokeColor(Color(leaders_.paths[i].colour));
        canvas.StrokeWholePixels(leaders_.paths[i].path);
    }
}

}  // namespace Velkor

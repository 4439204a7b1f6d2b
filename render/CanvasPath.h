// A path of figures as the canvas builds it: each figure starts at a point, adds straight, arc and Bezier segments
// and ends open or closed. The canvas paints it under the transform in force when it is painted, and fills it with
// the even-odd rule, so the inner rings of an area given as further figures become holes.
#pragma once

#include <vector>

namespace Velkor {

enum class PathOp : unsigned char {
    Move,       // starts a figure at (x0, y0); an open figure before it stays open
    Line,       // to (x0, y0)
    Arc,        // elliptical arc to (x0, y0) with radii (x1, y1), rotation 0; flags large-arc and counter-clockwise
    Cubic,      // controls (x0, y0), (x1, y1), end (x2, y2)
    Quadratic,  // control (x0, y0), end (x1, y1)
    Close,      // ends the figure closed
};

struct PathElement {
    PathOp op = PathOp::Move;
    bool largeArc = false;
    bool counterClockwise = false;
    float v[6] = {};
};

class CanvasPath {
public:
    void MoveTo(float x, float y);
    // Segments are added only to an open figure; without one they are ignored.
    void LineTo(float x, float y);
    void ArcTo(float x, float y, float radiusX, float radiusY, bool largeArc, bool counterClockwise);
    void BezierTo(float x1, float y1, float x2, float y2, float x3, float y3);
    void QuadraticBezierTo(float cx, float cy, float x, float y);
    void ClosePath();
    void Clear();

    bool Empty() const { return elements_.empty(); }
    const std::vector<PathElement>& Elements() const { return elements_; }

private:
    std::vector<PathElement> elements_;
    bool figureOpen_ = false;
};

}  // namespace Velkor

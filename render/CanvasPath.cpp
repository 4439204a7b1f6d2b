/*
 * Stores a path as a flat list of elements in call order and tracks in figureOpen_ whether a
 * figure is open. MoveTo opens one, the segment methods append only while it is open, and
 * ClosePath and Clear end that state. Each method fills the leading slots of v for its op, so a
 * reader needs the op to know how many of them count.
 */
#include "render/CanvasPath.h"

namespace Velkor {

void CanvasPath::MoveTo(float x, float y)
{
    PathElement element;
    element.op = PathOp::Move;
    element.v[0] = x;
    element.v[1] = y;
    elements_.push_back(element);
    figureOpen_ = true;
}

void CanvasPath::LineTo(float x, float y)
{
    if (!figureOpen_) {
        return;
    }
    PathElement element;
    element.op = PathOp::Line;
    element.v[0] = x;
    element.v[1] = y;
    elements_.push_back(element);
}

void CanvasPath::ArcTo(float x, float y, float radiusX, float radiusY, bool largeArc, bool counterClockwise)
{
    if (!figureOpen_) {
        return;
    }
    PathElement element;
    element.op = PathOp::Arc;
    element.largeArc = largeArc;
    element.counterClockwise = counterClockwise;
    element.v[0] = x;
    element.v[1] = y;
    element.v[2] = radiusX;
    element.v[3] = radiusY;
    elements_.push_back(element);
}

void CanvasPath::BezierTo(float x1, float y1, float x2, float y2, float x3, float y3)
{
    if (!figureOpen_) {
        return;
    }
    PathElement element;
    element.op = PathOp::Cubic;
    element.v[0] = x1;
    element.v[1] = y1;
    element.v[2] = x2;
    element.v[3] = y2;
    element.v[4] = x3;
    element.v[5] = y3;
    elements_.push_back(element);
}

void CanvasPath::QuadraticBezierTo(float cx, float cy, float x, float y)
{
    if (!figureOpen_) {
        return;
    }
    PathElement element;
    element.op = PathOp::Quadratic;
    element.v[0] = cx;
    element.v[1] = cy;
    element.v[2] = x;
    element.v[3] = y;
    elements_.push_back(element);
}

// The last point is not joined by a stored line; a Close element marks it. MoveTo, LineTo,
// ClosePath, LineTo leaves three elements, since the last call finds no open figure.
void CanvasPath::ClosePath()
{
    if (!figureOpen_) {
        return;
    }
    PathElement element;
    element.op = PathOp::Close;
    elements_.push_back(element);
    figureOpen_ = false;
}

void CanvasPath::Clear()
{
    elements_.clear();
    // Without this reset, a LineTo after Clear would be stored as a segment with no Move before
    // it.
    figureOpen_ = false;
}

}  // namespace Velkor

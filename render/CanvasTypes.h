// The small value types of the drawing layer: rectangles, paint modes, line caps and joins, text alignment codes.
// Colours (base/Color.h) and the affine matrix (base/Matrix2x3.h) are the program's own, shared with the rest of it.
#pragma once

#include "base/Color.h"
#include "base/Matrix2x3.h"

namespace Velkor {

// A rectangle in float pixels: left, top, right, bottom.
struct RectF {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    constexpr float Width() const { return right - left; }
    constexpr float Height() const { return bottom - top; }
    friend constexpr bool operator==(const RectF&, const RectF&) = default;
};

// A rectangle in whole pixels: left, top, right, bottom (right and bottom exclusive where it bounds pixels).
struct RectI {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend constexpr bool operator==(const RectI&, const RectI&) = default;
};

// How a shape or path is painted: fill, stroke, or fill then stroke. Other values paint nothing.
enum class PaintMode : int {
    Fill = 0,
    Stroke = 1,
    FillStroke = 2,
};

// Line caps and joins, coded as the canvas state holds them.
enum class LineCap : int { Flat = 0, Square = 1, Round = 2, Triangle = 3 };
enum class LineJoin : int { Miter = 0, Bevel = 1, Round = 2, MiterOrBevel = 3 };

// Text alignment codes. The two codings differ: horizontal 1 is the centre, vertical 1 is the bottom.
enum TextAlignH : int { kAlignLeading = 0, kAlignCentre = 1, kAlignTrailing = 2, kAlignLeft = 3 };
enum TextAlignV : int { kAlignNear = 0, kAlignFar = 1, kAlignMiddle = 2, kAlignTop = 3 };

}  // namespace Velkor

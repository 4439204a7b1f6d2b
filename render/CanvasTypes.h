// The small value types of the drawing layer: colours, rectangles, the row-form matrix and the paint modes.
#pragma once

#include <cstdint>

namespace Velkor {

// A colour: four bytes in the memory order red, green, blue, alpha, with straight (not premultiplied) alpha. As a
// 32-bit word (0xAABBGGRR) alpha is the top byte and red the low byte: 0xFF0000FF is opaque red.
struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr Color() = default;
    constexpr Color(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) : r(red), g(green), b(blue), a(alpha) {}
    // From the word form 0xAABBGGRR.
    constexpr Color(uint32_t word)  // NOLINT: colours are written as words throughout the program
        : r(static_cast<uint8_t>(word)),
          g(static_cast<uint8_t>(word >> 8)),
          b(static_cast<uint8_t>(word >> 16)),
          a(static_cast<uint8_t>(word >> 24))
    {
    }
    constexpr uint32_t Word() const
    {
        return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
               static_cast<uint32_t>(a) << 24;
    }
    friend constexpr bool operator==(const Color&, const Color&) = default;
};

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

// An affine matrix in row form: x' = a·x + b·y + c, y' = d·x + e·y + f.
struct Matrix {
    float a = 1, b = 0, c = 0;
    float d = 0, e = 1, f = 0;

    static constexpr Matrix Identity() { return {}; }
    static constexpr Matrix Translation(float tx, float ty) { return {1, 0, tx, 0, 1, ty}; }
    static constexpr Matrix Scaling(float sx, float sy) { return {sx, 0, 0, 0, sy, 0}; }
    // This matrix applied after m: (this · m)(p) = this(m(p)).
    constexpr Matrix Times(const Matrix& m) const
    {
        return {a * m.a + b * m.d, a * m.b + b * m.e, a * m.c + b * m.f + c,
                d * m.a + e * m.d, d * m.b + e * m.e, d * m.c + e * m.f + f};
    }
    constexpr void Apply(float x, float y, float& outX, float& outY) const
    {
        outX = a * x + b * y + c;
        outY = d * x + e * y + f;
    }
    friend constexpr bool operator==(const Matrix&, const Matrix&) = default;
};

// How a shape or path is painted: 0 fill, 1 stroke, 2 fill then stroke. Other values paint nothing.
enum PaintMode : int {
    kPaintFill = 0,
    kPaintStroke = 1,
    kPaintFillStroke = 2,
};

// Line caps and joins, coded as the canvas state holds them.
enum LineCap : int { kCapFlat = 0, kCapSquare = 1, kCapRound = 2, kCapTriangle = 3 };
enum LineJoin : int { kJoinMiter = 0, kJoinBevel = 1, kJoinRound = 2, kJoinMiterOrBevel = 3 };

// Text alignment codes. The two codings differ: horizontal 1 is the centre, vertical 1 is the bottom.
enum TextAlignH : int { kAlignLeading = 0, kAlignCentre = 1, kAlignTrailing = 2, kAlignLeft = 3 };
enum TextAlignV : int { kAlignNear = 0, kAlignFar = 1, kAlignMiddle = 2, kAlignTop = 3 };

}  // namespace Velkor

// The program's one 2x3 affine matrix of floats, in row form: (x, y) maps to (a x + b y + c, d x + e y + f). The
// canvas takes its transforms and image-brush placements in this form.
#pragma once

namespace Velkor {

struct Matrix2x3 {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
    float e = 1.0f;
    float f = 0.0f;

    friend constexpr bool operator==(const Matrix2x3&, const Matrix2x3&) = default;

    static constexpr Matrix2x3 Identity() { return {}; }
    static constexpr Matrix2x3 Translation(float tx, float ty) { return {1.0f, 0.0f, tx, 0.0f, 1.0f, ty}; }
    static constexpr Matrix2x3 Scaling(float sx, float sy) { return {sx, 0.0f, 0.0f, 0.0f, sy, 0.0f}; }

    // Turns the matrix by an angle in degrees about the point (px, py), in single precision: the rotation applies to
    // a point before the old matrix (the matrix becomes M R).
    static void RotateAbout(Matrix2x3& matrix, float degrees, float px, float py);

    // This matrix applied after m: (this · m)(p) = this(m(p)).
    constexpr Matrix2x3 Times(const Matrix2x3& m) const
    {
        return {a * m.a + b * m.d, a * m.b + b * m.e, a * m.c + b * m.f + c,
                d * m.a + e * m.d, d * m.b + e * m.e, d * m.c + e * m.f + f};
    }

    // The image of the point (x, y).
    constexpr float MapX(float x, float y) const { return a * x + b * y + c; }
    constexpr float MapY(float x, float y) const { return d * x + e * y + f; }
};

}  // namespace Velkor

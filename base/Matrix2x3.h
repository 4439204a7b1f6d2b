// A 2x3 affine matrix of floats, as the canvas takes it: (x, y) maps to (a x + b y + c, d x + e y + f).
#pragma once

namespace Velkor {

struct Matrix2x3 {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
    float e = 1.0f;
    float f = 0.0f;

    friend bool operator==(const Matrix2x3&, const Matrix2x3&) = default;

    // Turns the matrix by an angle in degrees about the point (px, py), in single precision: the rotation applies to
    // a point before the old matrix (the matrix becomes M R).
    static void RotateAbout(Matrix2x3& matrix, float degrees, float px, float py);

    float MapX(float x, float y) const { return a * x + b * y + c; }
    float MapY(float x, float y) const { return d * x + e * y + f; }
};

}  // namespace Velkor

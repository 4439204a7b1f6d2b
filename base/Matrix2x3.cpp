#include "base/Matrix2x3.h"

#include <cmath>

namespace Velkor {

void Matrix2x3::RotateAbout(Matrix2x3& matrix, float degrees, float px, float py)
{
    const float t = degrees * 0.017453292f;
    const float cosine = std::cos(t);
    const float sine = std::sin(t);
    // R = [C, -S, px - C px + S py; S, C, py - S px - C py].
    const float rc = px - cosine * px + sine * py;
    const float rf = py - sine * px - cosine * py;
    const Matrix2x3 m = matrix;
    matrix.a = m.a * cosine + m.b * sine;
    matrix.b = -m.a * sine + m.b * cosine;
    matrix.c = m.a * rc + m.b * rf + m.c;
    matrix.d = m.d * cosine + m.e * sine;
    matrix.e = -m.d * sine + m.e * cosine;
    matrix.f = m.d * rc + m.e * rf + m.f;
}

}  // namespace Velkor

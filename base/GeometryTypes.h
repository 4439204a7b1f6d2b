// The small value types of geometry: a geographic position in degrees, and of planar geometry: integer points and rectangles (screen pixels or chart centimetres),
// double rectangles (world metres or screen pixels), and the one rounding rule that turns doubles into integer
// coordinates.
//
// Rectangles are x1, y1, x2, y2: on the screen left, top, right, bottom; in world or chart coordinates west, south,
// east, north.
#pragma once

#include <cstdint>

namespace Velkor {

// A geographic position in degrees (WGS-84), longitude first.
struct GeoPoint {
    double longitude = 0.0;
    double latitude = 0.0;
};

struct IntPoint {
    int32_t x = 0;
    int32_t y = 0;

    friend bool operator==(const IntPoint&, const IntPoint&) = default;
};

struct DoublePoint {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const DoublePoint&, const DoublePoint&) = default;
};

struct IntRect {
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;

    friend bool operator==(const IntRect&, const IntRect&) = default;

    // Inclusive on every side.
    bool Contains(const IntPoint& p) const { return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2; }
    // True when the quadrilateral q[0..3] (a tile or a view footprint) meets this rectangle: a corner inside it, an
    // edge crossing it, or the rectangle inside the quadrilateral. A last corner equal to the first makes a triangle.
    bool IntersectsQuad(const IntPoint (&q)[4]) const;
};

struct DoubleRect {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;

    friend bool operator==(const DoubleRect&, const DoubleRect&) = default;
};

// The largest magnitude an integer coordinate takes: the signed 32-bit range without its lowest value.
constexpr int32_t kCoordinateLimit = 2147483647;

// The program's rounding of a double to an integer coordinate: clamped to [-2147483647, 2147483647], then rounded
// half away from zero (0.5 added when positive, subtracted otherwise, then truncated). NaN gives 0.
inline int32_t RoundToInt32(double value)
{
    if (!(value == value)) {
        return 0;
    }
    if (value >= static_cast<double>(kCoordinateLimit)) {
        return kCoordinateLimit;
    }
    if (value <= -static_cast<double>(kCoordinateLimit)) {
        return -kCoordinateLimit;
    }
    return static_cast<int32_t>(value > 0.0 ? value + 0.5 : value - 0.5);
}

}  // namespace Velkor

// One bit per pixel of a chart pass's viewport, set where a cell drawn earlier in the pass already covers the
// chart, with the scan-line filler that sets or clears the bits inside area rings.
//
// Render thread only: the process-wide mask is reset by each chart pass and read by its label drawing; it has no
// lock.
#pragma once

#include <cstdint>
#include <vector>

#include "base/GeoShape.h"
#include "base/GeometryTypes.h"

namespace Velkor {

class CoverageMask {
public:
    // The one mask of the chart passes.
    static CoverageMask& Instance();

    // Sizes the mask to the viewport (left, top, right, bottom in pixels) with every pixel clear. The pad bits of
    // the last byte past the last pixel are set, so a wholly covered mask holds only 255 bytes. An empty or
    // inverted viewport gives an empty mask.
    void Reset(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    // Sets (clear false) or clears (clear true) the pixels inside the area's rings, even-odd across rings so that
    // an inner ring is a hole. Points are in the viewport's pixel coordinates. A shape of fewer than 3 points, or a
    // ring of fewer than 3 points, fills nothing.
    void FillRings(const GeoShape& shape, bool clear);
    // The same for rings given as arrays: with partCount >= 2 the rings
    // follow one another with partCounts[k] points each, otherwise all points form one ring. Ring counts that are
    // not positive are passed over; a ring reaching past the points is cut at the last point.
    void FillRings(const IntPoint* points, int32_t pointCount, const int32_t* partCounts, int32_t partCount,
                   bool clear);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t OffsetX() const { return offsetX_; }
    int32_t OffsetY() const { return offsetY_; }
    // Pixel (column c, row r) is bit r * width + c, least significant bit first within each byte.
    const std::vector<uint8_t>& Bits() const { return bits_; }

    // Whether the viewport pixel (x, y) is covered; pixels outside the mask are not.
    bool IsCovered(int32_t x, int32_t y) const;
    // Whether every byte is 255 (true for an empty mask: nothing is left to cover).
    bool IsFullyCovered() const;

private:
    // One non-horizontal ring edge in mask rows: x at its top row (then at the current row), x change per row, and
    // the rows it spans, top < bottom.
    struct Edge {
        float x;
        float dxdy;
        int32_t top;
        int32_t bottom;
    };

    void AddRingEdges(const IntPoint* points, int32_t count);
    void FillSpan(int32_t row, int32_t first, int32_t last, bool clear);

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t offsetX_ = 0;
    int32_t offsetY_ = 0;
    std::vector<uint8_t> bits_;
    // Kept with their storage between fills, so that a pass over many areas allocates only for its largest one.
    std::vector<Edge> edges_;
    std::vector<Edge*> active_;
    int64_t maxBottom_ = 0;
};

}  // namespace Velkor

// Stamps of stroked circles: the antialiased coverage of a circle's outline, rasterised once by Cairo exactly as the
// canvas strokes it (Canvas::DrawEllipse) and kept as runs of pixels, so that a circle of the same radii and pen is
// afterwards blended at any whole-pixel centre without rasterising it again (Canvas::StrokeRepeatedCircle). Private
// to render/.
//
// A stamp is made in bands of rows on a small alpha-only scratch surface, so a large circle needs no scratch of its
// size; only the pixels near the outline are read back. Blending repeats what Cairo's compositing does with a solid
// source over premultiplied pixels: the source taken in by the coverage, then over the pixel, in 8-bit steps rounded
// as Cairo rounds them; a circle stamped at the centre it was rasterised at gives Cairo's pixels.
//
// Each thread keeps its own stamps (at most kCircleStampBytes, the least recently used dropped first); nothing is
// shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/CanvasTypes.h"

namespace Velkor {

// What a stamp is made from: the radii (pixels), the pen width and the join and miter limit of the stroke.
struct CircleStampKey {
    double radiusX = 0.0;
    double radiusY = 0.0;
    float lineWidth = 1.0f;
    LineJoin lineJoin = LineJoin::Round;
    float miterLimit = 10.0f;
    friend bool operator==(const CircleStampKey&, const CircleStampKey&) = default;
};

// The coverage of one outline around the pixel (0, 0): runs of pixels along rows, in row order and left to right
// within a row, each with its coverage bytes (0 to 255) in the coverage vector from offset on.
struct CircleStamp {
    struct Run {
        int32_t y = 0;
        int32_t x = 0;
        int32_t length = 0;
        uint32_t offset = 0;
    };
    std::vector<Run> runs;
    std::vector<uint8_t> coverage;

    size_t Bytes() const { return runs.size() * sizeof(Run) + coverage.size(); }
};

// The largest radius stamped; larger circles are stroked by Cairo as they are.
constexpr double kLargestStampedRadius = 16000.0;
// What the stamps of one thread may hold at most, in bytes.
constexpr size_t kCircleStampBytes = size_t{16} << 20;

// Rasterises the outline of the key's circle into the stamp. False (the stamp left empty) for radii that are not
// positive or above kLargestStampedRadius, a pen that is not positive, or a scratch surface that cannot be made.
bool MakeCircleStamp(const CircleStampKey& key, CircleStamp& stamp);

// The thread's stamp of the key, made on first need and kept; null when it cannot be made. Valid until the thread's
// next call.
const CircleStamp* ThreadCircleStamp(const CircleStampKey& key);
// Drops the thread's stamps; how many stamps and bytes it holds.
void ClearThreadCircleStamps();
size_t ThreadCircleStampCount();
size_t ThreadCircleStampBytes();

// Blends the stamp centred on the pixel (cx, cy) into 32-bit premultiplied pixels (rows stride bytes apart) with the
// premultiplied colour word (alpha in the top byte, as the pixels hold it), touching only pixels inside the clip
// (right and bottom exclusive), which the caller keeps inside the pixels.
void BlendCircleStamp(const CircleStamp& stamp, uint32_t colour, int32_t cx, int32_t cy, uint8_t* pixels,
                      int32_t stride, const RectI& clip);

}  // namespace Velkor

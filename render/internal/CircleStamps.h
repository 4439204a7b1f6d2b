// Stamps of circles: the antialiased coverage of a filled or stroked circle, rasterised once by Cairo exactly as the
// canvas fills or strokes it (Canvas::DrawEllipse) and kept as runs of pixels, so that a circle of the same radii
// and paint is afterwards blended at any whole-pixel centre without rasterising it again
// (Canvas::DrawRepeatedCircle). Private to render/.
//
// A stamp is made in bands of rows on a small scratch surface, so a large circle needs no scratch of its size; only
// the pixels near the outline (or inside the disc) are read back. Blending repeats what Cairo's compositing does with
// a solid source over premultiplied pixels, in 8-bit steps rounded as Cairo rounds them: an opaque colour weighed
// against the pixel by the coverage (Cairo's span filler), a translucent one taken in by the coverage and put over
// the pixel (its pixel library). Stamps waiting to be blended are blended together row by row, each pixel in the
// order the stamps came, which reads and writes each row once instead of once per circle.
//
// Each thread keeps its own stamps (at most kCircleStampBytes, the least recently used dropped first); nothing is
// shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/CanvasTypes.h"

namespace Velkor {

// What a stamp is made from: fill or stroke, the radii (pixels), and for strokes the pen width, join and miter limit.
struct CircleStampKey {
    bool fill = false;
    double radiusX = 0.0;
    double radiusY = 0.0;
    float lineWidth = 1.0f;
    LineJoin lineJoin = LineJoin::Round;
    float miterLimit = 10.0f;
    friend bool operator==(const CircleStampKey&, const CircleStampKey&) = default;
};

// The coverage of one circle around the pixel (0, 0): runs of pixels along rows, in row order and left to right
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

// The largest radius stamped; larger circles are drawn by Cairo as they are.
constexpr double kLargestStampedRadius = 16000.0;
// The largest filled radius stamped: a disc's stamp holds every pixel of it.
constexpr double kLargestFilledStampRadius = 64.0;
// What the stamps of one thread may hold at most, in bytes.
constexpr size_t kCircleStampBytes = size_t{16} << 20;

// Rasterises the key's circle into the stamp. False (the stamp left empty) for radii that are not positive or above
// the largest, a stroke's pen that is not positive, or a scratch surface that cannot be made.
bool MakeCircleStamp(const CircleStampKey& key, CircleStamp& stamp);

// The thread's stamp of the key, made on first need and kept; null when it cannot be made.
std::shared_ptr<const CircleStamp> ThreadCircleStamp(const CircleStampKey& key);
// Drops the thread's stamps; how many stamps and bytes it holds.
void ClearThreadCircleStamps();
size_t ThreadCircleStampCount();
size_t ThreadCircleStampBytes();

// A stamp to blend: centred on the pixel (cx, cy), in the premultiplied colour word (alpha in the top byte, as the
// pixels hold it), touching only pixels inside the clip (right and bottom exclusive), which lies inside the pixels.
struct PlacedStamp {
    std::shared_ptr<const CircleStamp> stamp;
    uint32_t colour = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    RectI clip;
};

// Blends the stamps into 32-bit premultiplied pixels (rows stride bytes apart), row by row, each pixel in the order
// of the stamps.
void BlendCircleStamps(const std::vector<PlacedStamp>& stamps, uint8_t* pixels, int32_t stride);

}  // namespace Velkor

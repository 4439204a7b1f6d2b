// Stamps of circles: a filled or stroked circle drawn once by Cairo, in its colour, exactly as the canvas fills or
// strokes it (Canvas::DrawEllipse), on transparent images of bands of rows as wide as the circle, cut by Cairo into
// small images along its outline, which Cairo afterwards paints at any whole-pixel centre (an image source at a
// whole-pixel offset, filled over the boxes near the outline) instead of rasterising the circle anew
// (Canvas::DrawRepeatedCircle). Private to render/.
//
// The square around the circle is cut into cells of kStampCell pixels; the cells that can hold any of the outline's
// coverage (a disc: any of it) are kept, grouped into pieces of at most kStampPiece pixels square, each piece an
// image as large as the box of its cells. A large ring thus keeps a band along its outline, not the square around
// it, and each piece is painted with one fill of its cells' boxes (those inside the clip).
//
// Each thread keeps its own stamps (at most kCircleStampBytes, the least recently used dropped first); nothing is
// shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <cairo.h>

#include "base/Color.h"
#include "render/CanvasTypes.h"

namespace Velkor {

// What a stamp is made from: fill or stroke, the radii (pixels), the colour, and for strokes the pen width, join and
// miter limit.
struct CircleStampKey {
    bool fill = false;
    double radiusX = 0.0;
    double radiusY = 0.0;
    Color colour;
    float lineWidth = 1.0f;
    LineJoin lineJoin = LineJoin::Round;
    float miterLimit = 10.0f;
    friend bool operator==(const CircleStampKey&, const CircleStampKey&) = default;
};

// The side of the cells a stamp keeps, and of its pieces, in pixels.
constexpr int32_t kStampCell = 16;
constexpr int32_t kStampPiece = 128;

// One circle drawn by Cairo around the pixel corner (0, 0): its pieces, each with the boxes of its cells (pixels from
// the centre, right and bottom exclusive) that the outline may cover, their bounds (left to bottom), and the image
// of the circle over those bounds.
class CircleStamp {
public:
    struct Piece {
        cairo_surface_t* surface = nullptr;
        // The surface as a source without filtering, placed at each paint.
        cairo_pattern_t* pattern = nullptr;
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
        std::vector<RectI> boxes;
    };

    CircleStamp() = default;
    ~CircleStamp();
    CircleStamp(const CircleStamp&) = delete;
    CircleStamp& operator=(const CircleStamp&) = delete;

    const std::vector<Piece>& Pieces() const { return pieces_; }
    size_t Bytes() const { return bytes_; }

    // Draws the key's circle into the stamp's pieces. False (the stamp left empty) for radii that are not positive
    // or above the largest, a stroke's pen that is not positive, or an image that cannot be made.
    bool Make(const CircleStampKey& key);
    // The box of every piece (pixels from the centre, right and bottom exclusive).
    const RectI& Bounds() const { return bounds_; }
    // Paints the stamp with Cairo over the context's target (no transform), centred on the pixel corner (cx, cy),
    // only where it meets the visible box (device pixels, right and bottom exclusive). The context's path is left
    // empty and its source may be one of the stamp's: the caller sets another (EndStampPaint) before it frees the
    // stamp.
    void Paint(cairo_t* cr, int32_t cx, int32_t cy, const RectI& visible) const;

private:
    void Free();

    std::vector<Piece> pieces_;
    RectI bounds_;
    size_t bytes_ = 0;
};

// Leaves the context's source transparent after stamps were painted, so that none stays pointing at a stamp's image.
void EndStampPaint(cairo_t* cr);

// The largest radius stamped; larger circles are drawn by Cairo as they are.
constexpr double kLargestStampedRadius = 1500.0;
// The largest filled radius stamped: a disc's stamp holds every pixel of it.
constexpr double kLargestFilledStampRadius = 64.0;
// What the stamps of one thread may hold at most, in bytes.
constexpr size_t kCircleStampBytes = size_t{64} << 20;

// The thread's stamp of the key, made on first need and kept; null when it cannot be made.
std::shared_ptr<const CircleStamp> ThreadCircleStamp(const CircleStampKey& key);
// Drops the thread's stamps; how many stamps and bytes it holds.
void ClearThreadCircleStamps();
size_t ThreadCircleStampCount();
size_t ThreadCircleStampBytes();

}  // namespace Velkor

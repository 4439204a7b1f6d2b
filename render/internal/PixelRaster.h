// Painting straight into the premultiplied pixels of a bound image, for the canvas operations that draw thin figures
// in great numbers (Canvas::StrokeWholePixels, Canvas::FillEachFigure). Private to render/.
//
// Whole-pixel strokes: a segment's band is the rectangle of the line width around it, flat at its ends; a figure's
// joins are bevels. A pixel is covered when its centre lies in a band or a bevel, sampled as the drawing library's
// unantialiased rasteriser samples it (edges met on the centre row a 256th of a pixel above the centre, a centre
// on a left edge inside and on a right edge outside, corners at 256ths of a pixel), and within one figure a gap of
// one pixel between two runs of a row is closed as that rasteriser closes it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/CanvasTypes.h"

namespace Velkor {

// The pixels drawn into: rows of premultiplied blue, green, red, alpha bytes, and the box (right and bottom
// exclusive) that painting keeps to.
struct PixelTarget {
    uint8_t* data = nullptr;
    int stride = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A colour as the pixels hold it: premultiplied blue, green, red, alpha.
struct PremultipliedColour {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    uint8_t a = 0;
};

struct RasterPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// The box (right and bottom exclusive) of the pixels a painting touched; empty when left > right.
struct TouchedBox {
    int left = 1 << 30;
    int top = 1 << 30;
    int right = -(1 << 30);
    int bottom = -(1 << 30);

    void Add(int x1, int y1, int x2, int y2);
    bool Empty() const { return left >= right || top >= bottom; }
};

// Paints the colour over the pixel run [x1, x2) of row y (inside the target): a plain store for an opaque colour,
// else the colour over each pixel.
void PaintRun(const PixelTarget& target, int y, int x1, int x2, PremultipliedColour colour);

// How a colour goes through a coverage mask: as the drawing library fills (an opaque colour by its own blend) or as
// it shows glyphs (through the pixel library's over).
enum class MaskRounding { LibraryFill, Glyphs };

// The colour (premultiplied, a pixel word) through the coverage bytes over the run of pixels.
void PaintRowThroughMask(uint32_t* pixels, const uint8_t* coverage, int count, uint32_t colour, MaskRounding rounding);

// The colour through the coverage mask (one byte a pixel, stride bytes a row) whose top-left pixel lies at (x, y),
// over the pixels, as the drawing library composites a solid colour through a mask; clipped to the target.
void PaintThroughMask(const PixelTarget& target, const uint8_t* mask, int stride, int x, int y, int width, int height,
                      PremultipliedColour colour, MaskRounding rounding, TouchedBox& touched);

// Fills polygons antialiased: each pixel takes the colour by the area of it the polygon covers (by the non-zero
// rule), which is what the drawing library's antialiased fill approximates to within a few 256ths. Keeps its buffer
// between polygons.
class CoverageFiller {
public:
    // Polygons whose box is larger than this each way are not filled (false).
    static constexpr int kLargestSide = 1024;
    // The cells kept between polygons at most (a larger polygon's are let go at the next smaller one).
    static constexpr size_t kKeptCells = 256 * 256;

    // Fills the closed polygon in the colour over the pixels; false (nothing painted) for a polygon too large.
    bool Fill(const PixelTarget& target, std::span<const RasterPoint> polygon, PremultipliedColour colour,
              TouchedBox& touched);

private:
    // Adds the signed area the edge from a to b covers in each cell (points relative to the box, cells stride wide).
    void AddEdge(double ax, double ay, double bx, double by);

    int stride_ = 0;
    std::vector<float> area_;
    // Per row of the box: the first and last cells an edge touched.
    std::vector<int> firstCell_;
    std::vector<int> lastCell_;
    // One row's coverage bytes.
    std::vector<uint8_t> coverage_;
};

// Strokes figures covering whole pixels. Keeps its buffers between figures.
class WholePixelStroker {
public:
    // One figure (closed: its last point joins its first), width pixels wide, in the colour.
    void StrokeFigure(const PixelTarget& target, std::span<const RasterPoint> points, bool closed, float width,
                      PremultipliedColour colour, TouchedBox& touched);

private:
    static constexpr int kRunsPerRow = 6;
    struct Run {
        int x1 = 0;
        int x2 = 0;
    };
    struct Row {
        int count = 0;
        Run runs[kRunsPerRow];
    };
    // The pixels of the convex polygon of Count corners, row by row, each run handed to take(y, x1, x2).
    template <int Count, typename Take>
    void ScanConvex(const double* xs, const double* ys, Take take) const;
    // One segment alone.
    void StrokeSegment(RasterPoint from, RasterPoint to, float width, PremultipliedColour colour, TouchedBox& touched);
    // Adds a run to the figure's row: runs stay sorted and apart by two pixels or more (a run that meets, overlaps or
    // leaves one pixel to another takes it in). A row full of runs paints a further one at once.
    void AddRun(int y, int x1, int x2);

    const PixelTarget* target_ = nullptr;
    PremultipliedColour colour_;
    TouchedBox* touched_ = nullptr;
    int firstRow_ = 0;
    std::vector<Row> rows_;
    std::vector<double> xs_;
    std::vector<double> ys_;
    std::vector<double> normalX_;
    std::vector<double> normalY_;
    std::vector<uint8_t> usable_;
};

}  // namespace Velkor

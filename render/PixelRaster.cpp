/*
 * Draws runs, coverage masks, antialiased polygons and hard-edged strokes straight into the 32-bit
 * premultiplied pixels of a target. CoverageFiller adds up signed edge areas in cells, turns each
 * row of them into coverage bytes and passes these to PaintRowThroughMask, the blend that
 * ready-made masks also go through. WholePixelStroker cuts a line into convex bands and bevels,
 * scans them into pixel runs and joins the runs of each row before painting. Both classes keep
 * their working buffers between calls, so one object can serve only one call at a time. The
 * touched box grows by clipped bounds, which may be larger than what was inked.
 */
#include "render/internal/PixelRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace Velkor {

namespace {

// The colour (premultiplied, in the pixels' byte order) over the pixel word: each byte the colour's plus the
// pixel's times (255 - the colour's alpha) / 255, rounded from the half given, two bytes at a time.
inline uint32_t OverWord(uint32_t source, uint32_t pixel, uint32_t half = 0x80)
{
    const uint32_t rest = 255 - (source >> 24);
    const uint32_t halves = half * 0x00010001u;
    // Bytes 0 and 2 sit in separate 16-bit lanes. The largest lane value, 255 * 255 + 128 plus its
    // own upper byte, stays below 65536, so nothing carries into the neighbour. Adding the upper
    // byte before the shift divides by 255: a pixel byte of 200 under alpha 128 gives 200 * 127 +
    // 128 = 25528, plus 99 is 25627, and shifted by 8 is 100.
    uint32_t even = (pixel & 0x00FF00FFu) * rest + halves;
    even = ((even + ((even >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t odd = ((pixel >> 8) & 0x00FF00FFu) * rest + halves;
    // The odd bytes are already in the upper half of their lanes, so they are masked in place
    // instead of being shifted down and back.
    odd = (odd + ((odd >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    // No byte of the sum passes 255: each is at most the colour's byte plus (255 - its alpha), and a premultiplied
    // colour's bytes are at most its alpha.
    return source + (even | odd);
}

// The colour word times the coverage / 255, rounded from the half given, byte by byte.
inline uint32_t ScaleWord(uint32_t source, uint32_t coverage, uint32_t half = 0x80)
{
    // The alpha is scaled along with the colours, so the result is still premultiplied and can go
    // straight into OverWord. The half decides ties: a product of 128 becomes 1 with 0x80 and 0
    // with 0x7F.
    const uint32_t halves = half * 0x00010001u;
    uint32_t even = (source & 0x00FF00FFu) * coverage + halves;
    even = ((even + ((even >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t odd = ((source >> 8) & 0x00FF00FFu) * coverage + halves;
    odd = (odd + ((odd >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return even | odd;
}

inline uint32_t Word(PremultipliedColour c)
{
    // Blue goes in the lowest byte and alpha in the highest; OverWord and PaintRowThroughMask read
    // the alpha back with a shift by 24.
    return static_cast<uint32_t>(c.b) | (static_cast<uint32_t>(c.g) << 8) | (static_cast<uint32_t>(c.r) << 16) |
           (static_cast<uint32_t>(c.a) << 24);
}

// A coordinate as the drawing library holds it: in 256ths of a pixel, rounded to the nearest (half to even).
inline double ToGrid(double value)
{
    constexpr double kMagic = 6755399441055744.0;  // 1.5 × 2^52: the sum drops the fraction, rounding to nearest
    const double scaled = value * 256.0;
    // Written as a negated comparison so that NaN is returned unchanged too, as are infinities and
    // huge values. Below 1e15 the sum with kMagic stays between 2^52 and 2^53, where doubles are
    // exactly one apart; that spacing does the rounding.
    if (!(std::fabs(scaled) < 1e15)) {
        return value;
    }
    // The two operations must run in this order and in double precision, since simplifying them
    // away would remove the rounding. For 1.3 the scaled value 332.8 becomes 333, and the result
    // is 1.30078125.
    return ((scaled + kMagic) - kMagic) / 256.0;
}

// The smallest whole number not below the value (the value within the range of int).
inline int CeilToInt(double value)
{
    // The cast cuts towards zero, so only a positive fraction needs the extra one: 2.3 gives 2 + 1
    // = 3, while -2.3 gives -2, which is already the ceiling.
    const int whole = static_cast<int>(value);
    return whole + (value > static_cast<double>(whole) ? 1 : 0);
}

}  // namespace

void TouchedBox::Add(int x1, int y1, int x2, int y2)
{
    // The right and bottom sides are exclusive. Empty boxes are not filtered out, so even a box
    // without area would move the sides.
    left = std::min(left, x1);
    top = std::min(top, y1);
    right = std::max(right, x2);
    bottom = std::max(bottom, y2);
}

// Blends one colour over the pixels x1 to x2 - 1 of a row. Nothing is clipped here: the callers
// cut the run to the target first, and x1 must not pass x2.
void PaintRun(const PixelTarget& target, int y, int x1, int x2, PremultipliedColour colour)
{
    uint32_t* pixel = reinterpret_cast<uint32_t*>(target.data + static_cast<ptrdiff_t>(y) * target.stride) + x1;
    const uint32_t word = Word(colour);
    if (colour.a == 255) {
        std::fill(pixel, pixel + (x2 - x1), word);
        return;
    }
    // A word of zero over any pixel gives the same pixel, so the loop would change nothing.
    if (word == 0) {
        return;
    }
    for (int x = x1; x < x2; ++x, ++pixel) {
        *pixel = OverWord(word, *pixel);
    }
}

void PaintThroughMask(const PixelTarget& target, const uint8_t* mask, int stride, int x, int y, int width, int height,
                      PremultipliedColour colour, MaskRounding rounding, TouchedBox& touched)
{
    // The mask's top left corner lies at (x, y) in the target, and the loops run over the
    // intersection of the two. With x = -3 and the target's left at 0, reading starts at column 3
    // of the mask, which is what the x1 - x below adds.
    const int x1 = std::max(x, target.left);
    const int y1 = std::max(y, target.top);
    const int x2 = std::min(x + width, target.right);
    const int y2 = std::min(y + height, target.bottom);
    if (x1 >= x2 || y1 >= y2) {
        return;
    }
    touched.Add(x1, y1, x2, y2);
    const uint32_t word = Word(colour);
    for (int row = y1; row < y2; ++row) {
        const uint8_t* coverage = mask + static_cast<ptrdiff_t>(row - y) * stride + (x1 - x);
        uint32_t* pixel = reinterpret_cast<uint32_t*>(target.data + static_cast<ptrdiff_t>(row) * target.stride) + x1;
        PaintRowThroughMask(pixel, coverage, x2 - x1, word, rounding);
    }
}

// Blends a premultiplied colour word over a row, weighted by one coverage byte per pixel. Both
// arrays must hold count entries; a count of zero does nothing. The scaled colour's own alpha
// decides how much of the pixel remains, so coverage is applied once, to the source.
void PaintRowThroughMask(uint32_t* pixels, const uint8_t* coverage, int count, uint32_t colour, MaskRounding rounding)
{
    const bool opaque = (colour >> 24) == 255;
    // The library fills an opaque colour through coverage by its own blend, each product rounded from a half less
    // one 255th; other colours and glyphs go through the pixel library's over, rounded from a half.
    const uint32_t half = opaque && rounding == MaskRounding::LibraryFill ? 0x7F : 0x80;
    int i = 0;
    // Four pixels at a time, in 16-bit lanes: the same sums and roundings as one at a time.
    const __m128i zero = _mm_setzero_si128();
    const __m128i halves = _mm_set1_epi16(static_cast<int16_t>(half));
    const __m128i full = _mm_set1_epi16(255);
    const __m128i source = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
    // Products reach 65025, which fits a 16-bit lane only as an unsigned number, so the shifts
    // must be the logical ones. The arithmetic is that of ScaleWord and OverWord.
    const auto times = [&](__m128i a, __m128i b) {
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), halves);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    // The alphas of two pixels (lanes 3 and 7) spread over their four lanes.
    const auto alphas = [](__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); };
    // Whole groups of four go through here, and the loop after it takes the remainder: a count of
    // 10 makes two groups and two single pixels.
    for (; i + 4 <= count; i += 4) {
        uint32_t four = 0;
        std::memcpy(&four, coverage + i, 4);
        if (four == 0) {
            continue;
        }
        // Coverage 255 replaces the pixel only under an opaque colour; a translucent one still has
        // to let the pixel through and takes the full blend.
        if (four == 0xFFFFFFFFu && opaque) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), _mm_set1_epi32(static_cast<int>(colour)));
            continue;
        }
        // Each pixel's coverage over its four lanes.
        const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(four));
        // Doubling the bytes and then the pairs repeats every coverage four times (m0 m0 m0 m0 m1
        // m1 m1 m1 and so on), so that it multiplies all four channels of its pixel.
        const __m128i twice = _mm_unpacklo_epi8(bytes, bytes);
        const __m128i each = _mm_unpacklo_epi16(twice, twice);
        const __m128i mLow = _mm_unpacklo_epi8(each, zero);
        const __m128i mHigh = _mm_unpackhi_epi8(each, zero);
        // Unaligned loads and stores, because a row may start at any pixel.
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        const __m128i dLow = _mm_unpacklo_epi8(dst, zero);
        const __m128i dHigh = _mm_unpackhi_epi8(dst, zero);
        const __m128i sLow = times(source, mLow);
        const __m128i sHigh = times(source, mHigh);
        const __m128i rLow = _mm_add_epi16(sLow, times(dLow, _mm_sub_epi16(full, alphas(sLow))));
        const __m128i rHigh = _mm_add_epi16(sHigh, times(dHigh, _mm_sub_epi16(full, alphas(sHigh))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), _mm_packus_epi16(rLow, rHigh));
    }
    for (; i < count; ++i) {
        const uint32_t m = coverage[i];
        if (m == 0) {
            continue;
        }
        if (m == 255 && opaque) {
            pixels[i] = colour;
            continue;
        }
        const uint32_t scaled = ScaleWord(colour, m, half);
        pixels[i] = OverWord(scaled, pixels[i], half);
    }
}

// Adds one polygon edge to the cells, in coordinates relative to the cell area, which must contain
// the edge. In each row it crosses, the edge spreads its signed height over the cells so that a
// running sum from the left gives the area to its right. Edges going down count positive and those
// going up negative, so the two sides of a shape cancel beyond its right side.
void CoverageFiller::AddEdge(double ax, double ay, double bx, double by)
{
    // A level edge has no height to contribute, and the slope below would divide by zero.
    if (ay == by) {
        return;
    }
    double direction = 1.0;
    if (ay > by) {
        std::swap(ax, bx);
        std::swap(ay, by);
        direction = -1.0;
    }
    const double dxdy = (bx - ax) / (by - ay);
    double x = ax;
    const int firstRow = static_cast<int>(std::floor(ay));
    const int endRow = CeilToInt(by);
    for (int row = firstRow; row < endRow; ++row) {
        float* cells = area_.data() + static_cast<ptrdiff_t>(row) * stride_;
        int& first = firstCell_[static_cast<size_t>(row)];
        int& last = lastCell_[static_cast<size_t>(row)];
        // The part of this row's height that the edge spans: an edge from 0.25 to 1.5 gives 0.75
        // in row 0 and 0.5 in row 1.
        const double dy = std::min(row + 1.0, by) - std::max(static_cast<double>(row), ay);
        const double next = x + dxdy * dy;
        const double d = dy * direction;
        const double x0 = std::min(x, next);
        const double x1 = std::max(x, next);
        const double x0Floor = std::floor(x0);
        const int i0 = static_cast<int>(x0Floor);
        const int i1 = CeilToInt(x1);
        first = std::min(first, i0);
        // An upright edge on a whole x has i1 equal to i0, yet cell i0 + 1 is still written, so
        // the last touched cell must be at least that one.
        last = std::max(last, std::max(i1, i0 + 1));
        if (i1 <= i0 + 1) {
            // Within one cell: the part right of the edge's middle.
            const double middle = 0.5 * (x + next) - x0Floor;
            // An upright edge at x = 2.25 through a whole row adds 0.75 to cell 2 and 0.25 to cell
            // 3: the running sum is 0.75 in the pixel it cuts and 1 from the next one on.
            cells[i0] += static_cast<float>(d - d * middle);
            cells[i0 + 1] += static_cast<float>(d * middle);
        } else {
            // Across cells: the area right of the edge in each, the rest carried to the next.
            const double s = 1.0 / (x1 - x0);
            const double f0 = x0 - x0Floor;
            const double a0 = 0.5 * s * (1.0 - f0) * (1.0 - f0);
            const double f1 = x1 - i1 + 1.0;
            const double am = 0.5 * s * f1 * f1;
            cells[i0] += static_cast<float>(d * a0);
            if (i1 == i0 + 2) {
                cells[i0 + 1] += static_cast<float>(d * (1.0 - a0 - am));
            } else {
                const double a1 = s * (1.5 - f0);
                cells[i0 + 1] += static_cast<float>(d * (a1 - a0));
                for (int i = i0 + 2; i < i1 - 1; ++i) {
                    cells[i] += static_cast<float>(d * s);
                }
                const double a2 = a1 + (i1 - i0 - 3) * s;
                cells[i1 - 1] += static_cast<float>(d * (1.0 - a2 - am));
            }
            cells[i1] += static_cast<float>(d * am);
        }
        x = next;
    }
}

// Fills a polygon, closing it from the last point to the first. False means that its box is larger
// than kLargestSide and nothing was drawn or marked as touched; true covers everything else,
// including polygons with fewer than three points, with a coordinate that is not finite, or
// outside the target.
bool CoverageFiller::Fill(const PixelTarget& target, std::span<const RasterPoint> polygon, PremultipliedColour colour,
                          TouchedBox& touched)
{
    if (polygon.size() < 3) {
        return true;
    }
    double left = polygon[0].x;
    double right = left;
    double top = polygon[0].y;
    double bottom = top;
    for (const RasterPoint& p : polygon) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            return true;
        }
        left = std::min<double>(left, p.x);
        right = std::max<double>(right, p.x);
        top = std::min<double>(top, p.y);
        bottom = std::max<double>(bottom, p.y);
    }
    if (right <= target.left || left >= target.right || bottom <= target.top || top >= target.bottom) {
        return true;
    }
    // Comes after the test against the target, so a huge polygon that lies outside still counts as
    // done. Together the two tests keep the coordinates near the target, which the casts to int
    // below rely on.
    if (right - left > kLargestSide || bottom - top > kLargestSide) {
        return false;
    }
    const int x0 = static_cast<int>(std::floor(left));
    const int y0 = static_cast<int>(std::floor(top));
    const int width = CeilToInt(right) - x0 + 1;
    const int height = CeilToInt(bottom) - y0;
    if (width <= 0 || height <= 0) {
        return true;
    }
    // One spare cell per row. A box from 2.0 to 5.0 has width 4, and its right edge, at cell 3,
    // also writes cell 4, which would otherwise be the first cell of the next row.
    stride_ = width + 1;
    const size_t cellCount = static_cast<size_t>(stride_) * static_cast<size_t>(height);
    if (cellCount <= kKeptCells && area_.capacity() > kKeptCells) {
        // A large polygon's cells are not kept for the small ones that follow.
        area_ = std::vector<float>();
    }
    area_.assign(cellCount, 0.0f);
    // A first cell of stride_ and a last of -1 mark a row without edges; the painting loop then
    // finds from >= to and skips it.
    firstCell_.assign(static_cast<size_t>(height), stride_);
    lastCell_.assign(static_cast<size_t>(height), -1);
    coverage_.resize(static_cast<size_t>(stride_));
    const size_t count = polygon.size();
    for (size_t i = 0; i < count; ++i) {
        const RasterPoint& a = polygon[i];
        const RasterPoint& b = polygon[i + 1 == count ? 0 : i + 1];
        AddEdge(static_cast<double>(a.x) - x0, static_cast<double>(a.y) - y0, static_cast<double>(b.x) - x0,
                static_cast<double>(b.y) - y0);
    }
    const int firstRow = std::max(y0, target.top);
    const int endRow = std::min(y0 + height, target.bottom);
    const int firstColumn = std::max(x0, target.left);
    const int endColumn = std::min(x0 + width, target.right);
    if (firstRow >= endRow || firstColumn >= endColumn) {
        return true;
    }
    touched.Add(firstColumn, firstRow, endColumn, endRow);
    const uint32_t word = Word(colour);
    for (int y = firstRow; y < endRow; ++y) {
        // Cells before the row's first touched one hold nothing, and after its last the sum is back to nothing.
        const float* cells = area_.data() + static_cast<ptrdiff_t>(y - y0) * stride_;
        uint8_t* row = target.data + static_cast<ptrdiff_t>(y) * target.stride;
        const int from = std::max(firstColumn, x0 + firstCell_[static_cast<size_t>(y - y0)]);
        const int to = std::min(endColumn, x0 + lastCell_[static_cast<size_t>(y - y0)] + 1);
        if (from >= to) {
            continue;
        }
        float sum = 0.0f;
        // Cells left of the target are not painted but must be summed. For a polygon that starts
        // at -10, the left edge's contribution lies there, and without it the visible pixels would
        // come out uncovered.
        for (int x = x0 + firstCell_[static_cast<size_t>(y - y0)]; x < from; ++x) {
            sum += cells[x - x0];
        }
        uint8_t* coverage = coverage_.data();
        for (int x = from; x < to; ++x) {
            sum += cells[x - x0];
            // The absolute value makes both directions of the outline equal, and the minimum keeps
            // parts wound round twice at full coverage. A sum of 0.75 becomes the byte 191.
            const float covered = std::min(1.0f, std::fabs(sum));
            *coverage++ = static_cast<uint8_t>(covered * 255.0f + 0.5f);
        }
        PaintRowThroughMask(reinterpret_cast<uint32_t*>(row) + from, coverage_.data(), to - from, word,
                            MaskRounding::LibraryFill);
    }
    return true;
}

// Calls take(y, from, to) for each row of a convex polygon that has pixels, with to exclusive.
// Rows are limited to the target, but columns may reach up to two pixels past its sides, so take
// must clip them. The corners may run either way round; target_ must be set.
template <int Count, typename Take>
void WholePixelStroker::ScanConvex(const double* xs, const double* ys, Take take) const
{
    // The rows whose centre lies in [top, bottom); on each, the polygon's two sides met at a 256th of a pixel above
    // the centre, and the pixels whose centre lies in [left, right).
    int topIndex = 0;
    double bottom = ys[0];
    for (int i = 1; i < Count; ++i) {
        if (ys[i] < ys[topIndex]) {
            topIndex = i;
        }
        bottom = std::max(bottom, ys[i]);
    }
    // A centre exactly on the top counts and one exactly on the bottom does not: from 2.5 to 5.5
    // the rows are 2, 3 and 4.
    const int firstRow = std::max(CeilToInt(ys[topIndex] - 0.5), target_->top);
    const int lastRow = std::min(CeilToInt(bottom - 0.5) - 1, target_->bottom - 1);
    if (firstRow > lastRow) {
        return;
    }
    // The two chains of corners from the top corner, one each way round, as lists of edges downwards (edges of no
    // height left out); each row uses the edge of each chain that spans its centre (an edge ends at its lower
    // corner).
    struct Edge {
        double x = 0.0;
        double y = 0.0;
        double bottom = 0.0;
        double slope = 0.0;
    };
    Edge chains[2][Count];
    int lengths[2] = {0, 0};
    for (int c = 0; c < 2; ++c) {
        int from = topIndex;
        for (int k = 0; k < Count - 1; ++k) {
            int to = c == 0 ? from + 1 : from - 1;
            to = to == Count ? 0 : to < 0 ? Count - 1 : to;
            // In a convex polygon each chain goes down until it reaches the bottom, so the first
            // rise ends it.
            if (ys[to] < ys[from]) {
                break;  // past the bottom
            }
            if (ys[to] > ys[from]) {
                chains[c][lengths[c]++] = {xs[from], ys[from], ys[to], (xs[to] - xs[from]) / (ys[to] - ys[from])};
            }
            from = to;
        }
        // Both chains need at least one edge, because the row loop reads them without checking.
        if (lengths[c] == 0) {
            return;
        }
    }
    const Edge* a = chains[0];
    const Edge* b = chains[1];
    const Edge* aLast = chains[0] + lengths[0] - 1;
    const Edge* bLast = chains[1] + lengths[1] - 1;
    const double left = target_->left - 2.0;
    const double right = target_->right + 2.0;
    for (int y = firstRow; y <= lastRow; ++y) {
        const double centre = y + 0.5;
        // Rows go down and so do the edges, so each pointer only moves forwards. It stops at the
        // chain's last edge, which keeps the read inside the array.
        while (a->bottom < centre && a != aLast) {
            ++a;
        }
        while (b->bottom < centre && b != bLast) {
            ++b;
        }
        const double sample = centre - 1.0 / 256.0;
        const double xa = a->x + (sample - a->y) * a->slope;
        const double xb = b->x + (sample - b->y) * b->slope;
        // Keeps the casts to int within range on long, flat edges. The limits lie outside the
        // target, so no visible pixel changes.
        const double x1 = std::clamp(std::min(xa, xb), left, right);
        const double x2 = std::clamp(std::max(xa, xb), left, right);
        // The same half-open rule as for the rows: sides at 2.5 and 5.5 take pixels 2, 3 and 4, so
        // two shapes that share a side neither overlap there nor leave a gap.
        const int from = CeilToInt(x1 - 0.5);
        const int to = CeilToInt(x2 - 0.5);
        if (from < to) {
            take(y, from, to);
        }
    }
}

// Merges a run into its row, whose runs are kept sorted, apart and with exclusive ends. The row
// must lie in the range StrokeFigure prepared from firstRow_ on.
void WholePixelStroker::AddRun(int y, int x1, int x2)
{
    Row& row = rows_[static_cast<size_t>(y - firstRow_)];
    Run run{x1, x2};
    // Takes in every run it meets, overlaps or leaves one pixel to, then goes in sorted.
    int kept = 0;
    for (int i = 0; i < row.count; ++i) {
        const Run& other = row.runs[i];
        // With exclusive ends the + 1 also closes a gap of one pixel: [3, 7) and [8, 12) become
        // [3, 12), and pixel 7 is painted. One pass is enough, because the stored runs are sorted
        // and apart, so growing over a later run cannot reach one already passed.
        if (other.x1 <= run.x2 + 1 && run.x1 <= other.x2 + 1) {
            run.x1 = std::min(run.x1, other.x1);
            run.x2 = std::max(run.x2, other.x2);
        } else {
            row.runs[kept++] = other;
        }
    }
    row.count = kept;
    // Still full after merging means that the new run met none of the stored ones, so it is
    // painted at once, clipped here because it misses the final loop.
    if (row.count == kRunsPerRow) {
        const int from = std::max(run.x1, target_->left);
        const int to = std::min(run.x2, target_->right);
        if (from < to) {
            PaintRun(*target_, y, from, to, colour_);
        }
        return;
    }
    int at = row.count;
    while (at > 0 && row.runs[at - 1].x1 > run.x1) {
        row.runs[at] = row.runs[at - 1];
        --at;
    }
    row.runs[at] = run;
    ++row.count;
}

// Strokes a single segment as one band with square ends at its points. It reads target_, which
// StrokeFigure sets before calling. A segment from (2, 3) to (10, 3) of width 2 gets corners at y
// 2 and 4 and fills columns 2 to 9 of rows 2 and 3.
void WholePixelStroker::StrokeSegment(RasterPoint from, RasterPoint to, float width, PremultipliedColour colour,
                                      TouchedBox& touched)
{
    const PixelTarget& target = *target_;
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y)) {
        return;
    }
    const double ax = ToGrid(from.x);
    const double ay = ToGrid(from.y);
    const double bx = ToGrid(to.x);
    const double by = ToGrid(to.y);
    const double half = width / 2.0;
    const double margin = half + 2.0;
    const double left = std::min(ax, bx) - margin;
    const double right = std::max(ax, bx) + margin;
    const double top = std::min(ay, by) - margin;
    const double bottom = std::max(ay, by) + margin;
    if (right < target.left || left > target.right || bottom < target.top || top > target.bottom) {
        return;
    }
    const double dx = bx - ax;
    const double dy = by - ay;
    const double length = std::sqrt(dx * dx + dy * dy);
    // A segment without length has no direction to move sideways from, so it draws nothing.
    if (!(length > 0.0)) {
        return;
    }
    // The bounds at 1e9 keep the casts within int for far-off ends. Taking one from the ceiling
    // gives a whole number no greater than the floor, so the box errs on the large side.
    touched.Add(std::max(CeilToInt(std::max(left, -1e9)) - 1, target.left),
                std::max(CeilToInt(std::max(top, -1e9)) - 1, target.top),
                std::min(CeilToInt(std::min(right, 1e9)), target.right),
                std::min(CeilToInt(std::min(bottom, 1e9)), target.bottom));
    const double nx = ToGrid(-dy / length * half);
    const double ny = ToGrid(dx / length * half);
    const double xs[4] = {ax + nx, bx + nx, bx - nx, ax - nx};
    const double ys[4] = {ay + ny, by + ny, by - ny, ay - ny};
    const uint32_t word = static_cast<uint32_t>(colour.b) | (static_cast<uint32_t>(colour.g) << 8) |
                          (static_cast<uint32_t>(colour.r) << 16) | (static_cast<uint32_t>(colour.a) << 24);
    const bool opaque = colour.a == 255;
    // One band alone: no run can meet another.
    uint8_t* const data = target.data;
    const ptrdiff_t stride = target.stride;
    const int clipLeft = target.left;
    const int clipRight = target.right;
    ScanConvex<4>(xs, ys, [data, stride, clipLeft, clipRight, word, opaque, &target, colour](int y, int x1, int x2) {
        x1 = std::max(x1, clipLeft);
        x2 = std::min(x2, clipRight);
        if (x1 >= x2) {
            return;
        }
        if (opaque) {
            uint32_t* pixel = reinterpret_cast<uint32_t*>(data + y * stride) + x1;
            for (int x = x1; x < x2; ++x) {
                *pixel++ = word;
            }
        } else {
            PaintRun(target, y, x1, x2, colour);
        }
    });
}

// Strokes a line through the points, with bevelled joins and no caps. Apart from lone segments,
// the bands and bevels are first gathered as runs per row and painted at the end, so that where
// they overlap the joined run is painted as one. Fewer than two points, a width that is not above
// zero or a point that is not finite leaves everything untouched.
void WholePixelStroker::StrokeFigure(const PixelTarget& target, std::span<const RasterPoint> points, bool closed,
                                     float width, PremultipliedColour colour, TouchedBox& touched)
{
    const size_t count = points.size();
    if (count < 2 || !(width > 0.0f)) {
        return;
    }
    // ScanConvex, AddRun and StrokeSegment all read the target through this pointer, so it is set
    // before any of them runs.
    target_ = &target;
    if (count == 2 && !closed) {
        StrokeSegment(points[0], points[1], width, colour, touched);
        return;
    }
    colour_ = colour;
    touched_ = &touched;
    const double half = width / 2.0;
    xs_.resize(count);
    ys_.resize(count);
    double top = 1e300;
    double bottom = -1e300;
    double left = 1e300;
    double right = -1e300;
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) {
            return;
        }
        xs_[i] = ToGrid(points[i].x);
        ys_[i] = ToGrid(points[i].y);
        top = std::min(top, ys_[i]);
        bottom = std::max(bottom, ys_[i]);
        left = std::min(left, xs_[i]);
        right = std::max(right, xs_[i]);
    }
    if (bottom + half < target.top || top - half > target.bottom || right + half < target.left ||
        left - half > target.right) {
        return;
    }
    // What the figure may touch: its points and half the width round them, less what lies outside the target.
    const double margin = half + 2.0;
    touched.Add(std::max(CeilToInt(std::max(left - margin, -1e9)) - 1, target.left),
                std::max(CeilToInt(std::max(top - margin, -1e9)) - 1, target.top),
                std::min(CeilToInt(std::min(right + margin, 1e9)), target.right),
                std::min(CeilToInt(std::min(bottom + margin, 1e9)), target.bottom));
    const bool opaque = colour.a == 255;
    const uint32_t word = static_cast<uint32_t>(colour.b) | (static_cast<uint32_t>(colour.g) << 8) |
                          (static_cast<uint32_t>(colour.r) << 16) | (static_cast<uint32_t>(colour.a) << 24);
    const auto paint = [&](int y, int x1, int x2) {
        x1 = std::max(x1, target.left);
        x2 = std::min(x2, target.right);
        if (x1 >= x2) {
            return;
        }
        if (opaque) {
            uint32_t* pixel = reinterpret_cast<uint32_t*>(target.data + static_cast<ptrdiff_t>(y) * target.stride) + x1;
            for (int x = x1; x < x2; ++x) {
                *pixel++ = word;
            }
        } else {
            PaintRun(target, y, x1, x2, colour);
        }
    };

    // Each segment's band: the segment moved half the width to either side, the offsets in 256ths of a pixel.
    const size_t segments = closed ? count : count - 1;
    normalX_.resize(segments);
    normalY_.resize(segments);
    usable_.assign(segments, 0);
    size_t usableCount = 0;
    for (size_t i = 0; i < segments; ++i) {
        const size_t j = i + 1 == count ? 0 : i + 1;
        const double dx = xs_[j] - xs_[i];
        const double dy = ys_[j] - ys_[i];
        const double length = std::sqrt(dx * dx + dy * dy);
        // Repeated points give segments without length. They stay in the arrays, so indices still
        // match the points, but their normals are not set and must not be read.
        if (!(length > 0.0)) {
            continue;
        }
        usable_[i] = 1;
        ++usableCount;
        normalX_[i] = ToGrid(-dy / length * half);
        normalY_[i] = ToGrid(dx / length * half);
    }
    if (usableCount == 0) {
        return;
    }
    const auto band = [&](size_t i, auto take) {
        const size_t j = i + 1 == count ? 0 : i + 1;
        const double bx[4] = {xs_[i] + normalX_[i], xs_[j] + normalX_[i], xs_[j] - normalX_[i], xs_[i] - normalX_[i]};
        const double by[4] = {ys_[i] + normalY_[i], ys_[j] + normalY_[i], ys_[j] - normalY_[i], ys_[i] - normalY_[i]};
        ScanConvex<4>(bx, by, take);
    };
    if (usableCount == 1 && !closed) {
        // One band alone: no run can meet another.
        for (size_t i = 0; i < segments; ++i) {
            if (usable_[i] != 0) {
                band(i, paint);
            }
        }
        return;
    }

    // The range takes in a spare row on either side, cut to the target, since AddRun indexes rows_
    // by y - firstRow_ without a check.
    firstRow_ = std::max(static_cast<int>(std::floor(top - half)) - 1, target.top);
    const int lastRow = std::min(static_cast<int>(std::ceil(bottom + half)) + 1, target.bottom - 1);
    if (firstRow_ > lastRow) {
        return;
    }
    const size_t rowCount = static_cast<size_t>(lastRow - firstRow_ + 1);
    // The rows only ever grow in number, so older ones may still hold runs of an earlier figure;
    // the counts in use are reset below.
    if (rows_.size() < rowCount) {
        rows_.resize(rowCount);
    }
    for (size_t i = 0; i < rowCount; ++i) {
        rows_[i].count = 0;
    }
    const auto add = [this](int y, int x1, int x2) { AddRun(y, x1, x2); };
    for (size_t i = 0; i < segments; ++i) {
        if (usable_[i] != 0) {
            band(i, add);
        }
    }
    // The bevels: where one segment meets the next (leaving out segments of no length), the triangle of the point
    // and the two band corners on the outside of the turn.
    const auto bevel = [&](size_t in, size_t out) {
        const size_t b = out + 1 == count ? 0 : out + 1;
        // The sign of the cross product tells which way the line turns, and zero means there is no
        // triangle to fill. For (0, 0), (10, 0), (10, 10) at width 4 the turn is 100, so side is
        // -1 and the bevel is (10, 0), (10, -2), (12, 0), on the outer side of the corner.
        const double turn = (xs_[out] - xs_[in]) * (ys_[b] - ys_[out]) - (ys_[out] - ys_[in]) * (xs_[b] - xs_[out]);
        if (turn == 0.0) {
            return;
        }
        const double side = turn > 0.0 ? -1.0 : 1.0;
        const double tx[3] = {xs_[out], xs_[out] + side * normalX_[in], xs_[out] + side * normalX_[out]};
        const double ty[3] = {ys_[out], ys_[out] + side * normalY_[in], ys_[out] + side * normalY_[out]};
        ScanConvex<3>(tx, ty, add);
    };
    // The value segments, one past the last index, stands for "none yet".
    size_t first = segments;
    size_t previous = segments;
    for (size_t i = 0; i < segments; ++i) {
        if (usable_[i] == 0) {
            continue;
        }
        if (previous != segments) {
            bevel(previous, i);
        } else {
            first = i;
        }
        previous = i;
    }
    // Joins the last usable segment to the first one; a segment is never joined to itself.
    if (closed && previous != first) {
        bevel(previous, first);
    }
    for (size_t i = 0; i < rowCount; ++i) {
        const Row& row = rows_[i];
        for (int k = 0; k < row.count; ++k) {
            paint(firstRow_ + static_cast<int>(i), row.runs[k].x1, row.runs[k].x2);
        }
    }
}

}  // namespace Velkor

// Area patterns of the raster chart painter: the pattern's bitmap, the tile image of one cell (linear) or of four
// cells (staggered) with the pattern's spacing, made the canvas's repeating fill and kept while consecutive areas use
// the same pattern, cell and offset.
#include <algorithm>
#include <cmath>
#include <span>

#include "base/Geometry.h"
#include "chart/PresentationLibrary.h"
#include "chart/Symbols.h"
#include "render/Canvas.h"
#include "render/RasterChartPainter.h"

namespace Velkor {

// The cache is asked first. On a miss the symbol is rendered and inserted, so a second call with
// the same index finds it live. Null comes back without a library, without a symbol at the index,
// or when rendering gives no bitmap, and such a failure is not stored. The entry belongs to the
// cache and lasts until it is evicted or the cache is cleared.
const CachedBitmap* RasterChartPainter::PatternTile(uint16_t index)
{
    PixelExtent extent;
    CachedBitmap* entry = PatternCache().Lookup(index, extent);
    if (entry != nullptr) {
        return entry;
    }
    const Symbol* pattern = library_ != nullptr ? library_->patterns.At(index) : nullptr;
    if (pattern == nullptr) {
        return nullptr;
    }
    // The lookup fills extent when it remembers an evicted entry, and then the measuring pass is
    // skipped.
    Image bitmap = extent.Empty() ? MeasureAndRenderSymbol(extent, *pattern, 0.0f, 1.0f)
                                  : RenderSymbol(*pattern, extent, 0.0f, 1.0f);
    if (!bitmap.HasBitmap()) {
        return nullptr;
    }
    return PatternCache().Insert(index, extent, std::move(bitmap));
}

// Makes the pattern's repeating image the canvas's fill, or finds it already there. The box
// matters only to patterns with scale-dependent spacing. False means that the caller must not
// fill.
bool RasterChartPainter::PreparePatternBrush(uint16_t index, const IntRect& box)
{
    if (canvas_ == nullptr) {
        return false;
    }
    // The memo holds only while the canvas still fills with the image the painter gave it.
    if (brushMemo_ && brushMemo_->index >= 0) {
        const CanvasState& state = canvas_->State();
        if (!canvas_->HasImageFill() || !(state.fillImage == brushMemo_->pixels) ||
            !(state.fillImageMatrix == Matrix2x3::Translation(brushMemo_->offsetX, brushMemo_->offsetY))) {
            // No uint16_t index equals -1, so the memo cannot match below and the image is built
            // again.
            brushMemo_->index = -1;
        }
    }
    // An entry that is a symbol but not a Pattern gives null here, and nothing is filled.
    const auto* pattern = library_ != nullptr ? dynamic_cast<const Pattern*>(library_->patterns.At(index)) : nullptr;
    const CachedBitmap* tile = pattern != nullptr ? PatternTile(index) : nullptr;
    if (tile == nullptr) {
        return false;
    }
    // The unclamped width is kept beside w0, because the staggered row is placed by the tile's
    // real width.
    const int64_t tileWidth = int64_t{tile->x2} - tile->x1;
    const int64_t w0 = std::max<int64_t>(1, tileWidth);
    const int64_t h0 = std::max<int64_t>(1, int64_t{tile->y2} - tile->y1);
    auto pixels = [&](int16_t units) {
        // With a symbolScale_ of 1 and a pixelSize_ of 0.25, 500 units give 500 * 0.01 / 0.25 = 20
        // pixels.
        return static_cast<int64_t>(RoundToInt32(units * 0.01 * symbolScale_ / pixelSize_));
    };
    int64_t horizontal = pixels(pattern->horzMin);
    int64_t vertical = pixels(pattern->vertMin);
    if (pattern->spaceType != 0) {
        // Scale-dependent spacing: a sixth of the area's size less the cell, between the minimum and maximum.
        const int64_t wide = (int64_t{box.x2} - box.x1) / 6 - w0;
        // For a cell 20 wide with spacing from 30 to 60, a box 600 wide gives 100 - 20 = 80, cut
        // to 60. A box 120 wide gives 0, so the minimum of 30 stays.
        if (wide >= horizontal) {
            horizontal = std::min(wide, pixels(pattern->horzMax));
        }
        const int64_t tall = (int64_t{box.y2} - box.y1) / 6 - h0;
        if (tall >= vertical) {
            vertical = std::min(tall, pixels(pattern->vertMax));
        }
    }
    // A spacing below one pixel counts as none.
    const int64_t cellWidth = w0 + (horizontal >= 1 ? horizontal : 0);
    const int64_t cellHeight = h0 + (vertical >= 1 ? vertical : 0);
    const bool linear = pattern->fillType == 1;
    const int64_t imageWidth = linear ? cellWidth : 2 * cellWidth;
    const int64_t imageHeight = linear ? cellHeight : 2 * cellHeight;
    // Remainders with the sign of the origin.
    const auto offsetX = static_cast<float>(patternOriginX_ % imageWidth);
    // Origins that differ by whole images give the same offset: 30 and 130 with an image of 100
    // both give 30, and the memo still matches. The divisor is at least 1 because w0 and h0 are.
    const auto offsetY = static_cast<float>(patternOriginY_ % imageHeight);
    if (brushMemo_ && brushMemo_->index == index && brushMemo_->tileWidth == imageWidth &&
        brushMemo_->tileHeight == imageHeight && std::fabs(brushMemo_->offsetX - offsetX) <= 1e-6f &&
        std::fabs(brushMemo_->offsetY - offsetY) <= 1e-6f) {
        return true;
    }
    Image image;
    // Giving up here or at the binding below leaves the canvas's present fill in place.
    if (!MakeScratchImage(image, imageWidth, imageHeight)) {
        return false;
    }
    {
        Canvas canvas;
        if (!canvas.BeginImage(image)) {
            return false;
        }
        canvas.BeginDraw();
        // The spacing around the tiles has to be transparent, so that what lies under the area
        // shows through.
        canvas.Clear(Color{0, 0, 0, 0});
        auto place = [&](int64_t x, int64_t y) {
            const auto left = static_cast<float>(x);
            const auto top = static_cast<float>(y);
            // An empty destination makes DrawImage take the tile's own size, so it is drawn
            // unscaled.
            canvas.DrawImage(tile->bitmap, RectF{left, top, left, top});
        };
        place(0, 0);
        if (!linear) {
            // The second row is shifted so that each of its tiles ends where a tile of the first row begins.
            place(cellWidth, 0);
            // With cells 30 wide and a tile of 20, the first row starts at 0 and 30 and this row
            // at 40 and 10. The tile at 10 ends at 30, and the one at 40 ends at 60, where the
            // image repeats.
            place(2 * cellWidth - tileWidth, cellHeight);
            place(cellWidth - tileWidth, cellHeight);
        }
        canvas.EndDraw();
        canvas.Reset();
    }
    ++stats_.patternImages;
    canvas_->SetImageBrush(image, Matrix2x3::Translation(offsetX, offsetY));
    if (!brushMemo_) {
        brushMemo_ = std::make_unique<PatternBrushMemo>();
    }
    brushMemo_->index = index;
    brushMemo_->tileWidth = static_cast<int32_t>(imageWidth);
    brushMemo_->tileHeight = static_cast<int32_t>(imageHeight);
    brushMemo_->offsetX = offsetX;
    brushMemo_->offsetY = offsetY;
    // The next call compares this with the canvas's fill to notice that something else has
    // replaced it.
    brushMemo_->pixels = image.Pixels();
    return true;
}

void RasterChartPainter::FillPatternRing(const IntPoint* points, int32_t count, uint16_t index)
{
    if (canvas_ == nullptr || points == nullptr || count <= 0) {
        return;
    }
    const IntRect box = BoundingBox(std::span<const IntPoint>(points, static_cast<size_t>(count)));
    if (!PreparePatternBrush(index, box)) {
        return;
    }
    canvas_->MoveTo(static_cast<float>(points[0].x), static_cast<float>(points[0].y));
    for (int32_t i = 1; i < count; ++i) {
        canvas_->LineTo(static_cast<float>(points[i].x), static_cast<float>(points[i].y));
    }
    canvas_->ClosePath();
    canvas_->EndPath(PaintMode::Fill);
}

// The rings lie one after another in points and are filled as one path, so under the canvas's
// even-odd rule a ring inside another cuts a hole. One box around them all gives the whole area a
// single spacing.
void RasterChartPainter::FillPatternParts(const IntPoint* points, const int32_t* ringCounts, int32_t ringCount,
                                          uint16_t index)
{
    if (canvas_ == nullptr || points == nullptr || ringCounts == nullptr || ringCount <= 0) {
        return;
    }
    int64_t total = 0;
    for (int32_t r = 0; r < ringCount; ++r) {
        // A negative count adds nothing, and the 64-bit sum cannot overflow on large counts.
        total += std::max(ringCounts[r], 0);
    }
    if (total <= 0) {
        return;
    }
    const IntRect box = BoundingBox(std::span<const IntPoint>(points, static_cast<size_t>(total)));
    if (!PreparePatternBrush(index, box)) {
        return;
    }
    TraceRings(points, ringCounts, ringCount);
    canvas_->EndPath(PaintMode::Fill);
}

}  // namespace Velkor

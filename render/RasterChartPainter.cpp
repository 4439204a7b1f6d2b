/*
 * Draws chart content on an attached canvas: symbols, solid and dashed lines, filled areas and
 * light sectors. A symbol is first measured by drawing it into a scratch image and looking for the
 * pixels it touched, then rendered into a bitmap cropped to that extent; both go into a cache
 * keyed by symbol and rotation, which later draws use. Line points are cut to a coordinate range
 * and gathered in the shared buffer run_, which is stroked wherever the line is interrupted.
 * Without a canvas nothing is drawn, but symbols can still be measured and cached as long as the
 * library and colour table are set.
 */
#include "render/RasterChartPainter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "base/Geometry.h"
#include "chart/ColorTable.h"
#include "chart/PresentationLibrary.h"
#include "chart/SymbolStroke.h"
#include "chart/Symbols.h"
#include "render/Canvas.h"
#include "render/internal/PainterInternal.h"

namespace Velkor {

namespace {

constexpr double kDegreesToRadians = std::numbers::pi / 180.0;

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would turn it into a
// negative coordinate.
int16_t Clamp16(int32_t value)
{
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

// Where the visible part lies along the segment a-b of the given length: its start's distance from a and its
// length, measured on the larger of the two coordinate differences.
void VisibleSpan(const IntPoint& a, const IntPoint& b, double length, const ClippedSegment& clipped, double& start,
                 double& visible)
{
    // Dividing by the larger difference keeps the divisor away from zero on horizontal and
    // vertical segments; a and b must differ. For a = (0,0), b = (30,40) and length 50 the y
    // difference is used: a visible part from y = 10 to y = 30 gives start 12.5 and visible 25.
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    if (std::fabs(dx) >= std::fabs(dy)) {
        start = (static_cast<double>(clipped.start.x) - a.x) / dx * length;
        visible = (static_cast<double>(clipped.end.x) - clipped.start.x) / dx * length;
    } else {
        start = (static_cast<double>(clipped.start.y) - a.y) / dy * length;
        visible = (static_cast<double>(clipped.end.y) - clipped.start.y) / dy * length;
    }
}

// The point at a distance from a along a-b (of the given length), to the nearest whole pixel.
IntPoint PointAlong(const IntPoint& a, const IntPoint& b, double length, double distance)
{
    // The length must not be zero; the dash loop skips such segments before it gets here.
    const double t = distance / length;
    return IntPoint{RoundToInt32(a.x + (static_cast<double>(b.x) - a.x) * t),
                    RoundToInt32(a.y + (static_cast<double>(b.y) - a.y) * t)};
}

// The coordinates are widened to double before the subtraction, so points far apart cannot
// overflow 32-bit arithmetic.
double SegmentLength(const IntPoint& a, const IntPoint& b)
{
    return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}

}  // namespace

RasterChartPainter::~RasterChartPainter()
{
    Reset();
}

// --- Canvas and caches -------------------------------------------------------------------------------------------

void RasterChartPainter::AttachCanvas(Canvas* canvas)
{
    // A null canvas is ignored and leaves the current one attached; DetachCanvas is the way to let
    // go of it.
    if (canvas == nullptr) {
        return;
    }
    // The memo was filled for the canvas being replaced, so it must not carry over to the new one.
    if (canvasBound_) {
        brushMemo_.reset();
    }
    canvas_ = canvas;
    // Flat caps and round joins are the resting state of the canvas. The line methods that take a
    // cap and join of their own put these two back afterwards, and the other line methods here
    // rely on them without setting them.
    canvas_->SetLineCap(LineCap::Flat);
    canvas_->SetLineJoin(LineJoin::Round);
    canvasBound_ = true;
}

void RasterChartPainter::DetachCanvas()
{
    canvas_ = nullptr;
    canvasBound_ = false;
    brushMemo_.reset();
}

// The three bitmap caches are emptied but the objects stay, so a reference obtained from
// SymbolCache() still refers to a live cache. The complex-line state is destroyed instead, so a
// reference from ComplexLine() must not be held across this call. A cache that was not yet used is
// null and skipped.
void RasterChartPainter::ClearCaches()
{
    brushMemo_.reset();
    for (BitmapLruCache* cache : {symbolCache_.get(), lineStyleCache_.get(), patternCache_.get()}) {
        if (cache != nullptr) {
            cache->Clear();
        }
    }
    lineStyles_.clear();
    complexLine_.reset();
}

// Unlike ClearCaches this also frees the cache objects. The painter stays usable: the accessors
// below make new caches on the next use, and a new canvas can be attached.
void RasterChartPainter::Reset()
{
    DetachCanvas();
    ClearCaches();
    symbolCache_.reset();
    lineStyleCache_.reset();
    patternCache_.reset();
}

// Made on first use, so a painter that draws no symbols holds no symbol cache. The reference is
// good until Reset. The line-style and pattern accessors work the same way with their own limits.
BitmapLruCache& RasterChartPainter::SymbolCache()
{
    if (!symbolCache_) {
        symbolCache_ = std::make_unique<BitmapLruCache>(kSymbolCacheLimit, kSymbolExtentLimit);
    }
    return *symbolCache_;
}

BitmapLruCache& RasterChartPainter::LineStyleCache()
{
    if (!lineStyleCache_) {
        lineStyleCache_ = std::make_unique<BitmapLruCache>(kLineStyleCacheLimit, kLineStyleExtentLimit);
    }
    return *lineStyleCache_;
}

BitmapLruCache& RasterChartPainter::PatternCache()
{
    if (!patternCache_) {
        patternCache_ = std::make_unique<BitmapLruCache>(kPatternCacheLimit, kPatternExtentLimit);
    }
    return *patternCache_;
}

// Made on first use and again after ClearCaches, so the state starts afresh whenever the caches
// are cleared.
ComplexLineState& RasterChartPainter::ComplexLine()
{
    if (!complexLine_) {
        complexLine_ = std::make_unique<ComplexLineState>();
    }
    return *complexLine_;
}

// Takes 64-bit sizes so that callers can pass differences and sums unchecked. Both sides are
// tested before the product is formed, so the pixel count is only computed from bounded numbers,
// and the casts to int follow the checks. Zero and negative sizes fail, which is how an empty or
// inverted extent is turned away.
bool RasterChartPainter::MakeScratchImage(Image& image, int64_t width, int64_t height) const
{
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
        width * height > kMaxImagePixels) {
        return false;
    }
    return image.Create(static_cast<int>(width), static_cast<int>(height));
}

// --- Rasterising -------------------------------------------------------------------------------------------------

PixelExtent RasterChartPainter::MeasureSymbol(int16_t pivotX, int16_t pivotY, float originX, float originY,
                                              StrokeList strokes, float sine, float cosine, const Symbol* root)
{
    // The strokes' boxes only give the size of the scratch image; the result comes from the pixels
    // actually drawn, so pen widths and antialiasing are counted as they appear. The extent is
    // relative to the point that originX and originY are measured from. An empty extent is
    // returned for failure as well as for a symbol that leaves no mark.
    if (library_ == nullptr || colorTable_ == nullptr) {
        return {};
    }
    ++stats_.measures;
    SymbolCallChain chain(root);
    SymbolBox box;
    for (size_t i = 0; i < strokes.size(); ++i) {
        SymbolBox strokeBox = strokes[i]->BoundingBoxWithPen(library_, chain);
        // The first box replaces the default one rather than extending it; otherwise the default
        // box's corner would be drawn into the result.
        if (i == 0) {
            box = strokeBox;
        } else {
            box.Extend(strokeBox);
        }
    }
    // Turns symbol units into pixels: with symbolScale_ 1 and pixelSize_ 0.25 the factor is 0.04,
    // so 300 units become 12 pixels.
    const float unit = symbolScale_ * 0.01f / pixelSize_;
    // The box centre as an offset from the pivot, in pixels and not yet rotated.
    const float cx = ((static_cast<float>(box.x1) + static_cast<float>(box.x2)) / 2.0f - pivotX) * unit;
    const float cy = ((static_cast<float>(box.y1) + static_cast<float>(box.y2)) / 2.0f - pivotY) * unit;
    // The rotation carries the offset (10, 0) with sine 1 and cosine 0 to (0, -10). The centre has
    // to turn with the symbol, or a symbol lying well off its pivot would fall outside the scratch
    // image.
    const float rcx = cx * cosine + originX + cy * sine;
    const float rcy = cy * cosine + originY - cx * sine;
    float width = 0.0f;
    float height = 0.0f;
    // Without rotation the size follows directly from the box, and the corner transform is not
    // needed.
    if (std::fabs(sine) <= 1e-6f && std::fabs(cosine - 1.0f) <= 1e-6f) {
        width = static_cast<float>(box.x2 - box.x1) * 0.01f * symbolScale_ / pixelSize_;
        height = static_cast<float>(box.y2 - box.y1) * 0.01f * symbolScale_ / pixelSize_;
    } else {
        // Four corners as x, y pairs. A rotated box needs the extremes of all four, since which
        // corner is leftmost or topmost depends on the angle.
        const int16_t corners[8] = {box.x1, box.y1, box.x2, box.y1, box.x2, box.y2, box.x1, box.y2};
        float screen[8];
        SymbolToScreen(pivotX, pivotY, corners, 4, screen, originX, originY, symbolScale_, pixelSize_, sine, cosine);
        const float left = std::min({screen[0], screen[2], screen[4], screen[6]});
        const float right = std::max({screen[0], screen[2], screen[4], screen[6]});
        const float top = std::min({screen[1], screen[3], screen[5], screen[7]});
        const float bottom = std::max({screen[1], screen[3], screen[5], screen[7]});
        width = right - left;
        height = bottom - top;
    }
    // Tested while still floating point, because converting a non-finite or far too large float to
    // an integer is undefined.
    if (!std::isfinite(width) || !std::isfinite(height) || width > kMaxImageSide || height > kMaxImageSide) {
        return {};
    }
    // Three pixels of margin on every side, the box centred in the image.
    const int64_t imageWidth = static_cast<int64_t>(std::ceil(width)) + 6;
    // Rounded up, then three pixels per side: a height of 10.2 gives 11 + 6 = 17.
    const int64_t imageHeight = static_cast<int64_t>(std::ceil(height)) + 6;
    Image image;
    if (!MakeScratchImage(image, imageWidth, imageHeight)) {
        return {};
    }
    // The shift that brings the box centre to the middle of the image. It is rounded to whole
    // pixels so that it can be subtracted exactly from the found bounds, and so that strokes
    // measured at origin 0 fall on the same fractions of a pixel when RenderSymbol draws them with
    // its own whole-pixel shift.
    const int32_t dx = RoundToInt32(static_cast<double>(imageWidth) * 0.5 - rcx);
    const int32_t dy = RoundToInt32(static_cast<double>(imageHeight) * 0.5 - rcy);
    {
        // The canvas lives in a scope of its own: drawing is ended and the canvas released before
        // the image's pixels are locked and read.
        Canvas canvas;
        if (!canvas.BeginImage(image)) {
            return {};
        }
        canvas.BeginDraw();
        canvas.Clear(Color{0, 0, 0, 0});
        DrawSymbolStrokes(library_, pivotX, pivotY, &canvas, strokes, colorTable_, static_cast<float>(dx) + originX,
                          static_cast<float>(dy) + originY, symbolScale_, pixelSize_, sine, cosine, root);
        canvas.EndDraw();
        canvas.Reset();
    }
    ImagePixelLock lock;
    RectI bounds;
    if (!lock.Lock(image) || !lock.FindContentBounds(Color{0, 0, 0, 0}, bounds)) {
        return {};
    }
    // Undoes the shift: with dx = 8, content starting at image column 3 has its left edge at -5.
    return PixelExtent{Clamp16(bounds.left - dx), Clamp16(bounds.top - dy), Clamp16(bounds.right - dx),
                       Clamp16(bounds.bottom - dy)};
}

Image RasterChartPainter::RenderSymbol(int16_t pivotX, int16_t pivotY, StrokeList strokes, const PixelExtent& extent,
                                       float sine, float cosine, const Symbol* root)
{
    // The image has exactly the extent's size, and the symbol's origin falls at (-x1, -y1): an
    // extent of (-5, -7) to (6, 8) gives 11 by 15 pixels with the origin at (5, 7). The extent
    // must have been measured with the same strokes, rotation, scale and pixel size, or the symbol
    // is cropped wrongly. Failure returns an image without a bitmap, which callers detect with
    // HasBitmap.
    Image image;
    if (library_ == nullptr || colorTable_ == nullptr ||
        !MakeScratchImage(image, int64_t{extent.x2} - extent.x1, int64_t{extent.y2} - extent.y1)) {
        return image;
    }
    Canvas canvas;
    if (!canvas.BeginImage(image)) {
        // The image was already created at this point, so it is cleared before being returned as a
        // failure.
        image.Clear();
        return image;
    }
    ++stats_.renders;
    canvas.BeginDraw();
    canvas.Clear(Color{0, 0, 0, 0});
    DrawSymbolStrokes(library_, pivotX, pivotY, &canvas, strokes, colorTable_, -static_cast<float>(extent.x1),
                      -static_cast<float>(extent.y1), symbolScale_, pixelSize_, sine, cosine, root);
    canvas.EndDraw();
    canvas.Reset();
    return image;
}

Image RasterChartPainter::RenderSymbol(const Symbol& symbol, const PixelExtent& extent, float sine, float cosine)
{
    std::vector<const Stroke*> strokes = StrokesOf(symbol);
    return RenderSymbol(symbol.pivotX, symbol.pivotY, strokes, extent, sine, cosine, &symbol);
}

Image RasterChartPainter::MeasureAndRenderSymbol(PixelExtent& out, int16_t pivotX, int16_t pivotY, StrokeList strokes,
                                                 float sine, float cosine, const Symbol* root)
{
    // Measured at origin 0, so the extent is relative to the pivot and serves for any position on
    // the chart. out is written only once the measuring succeeded, but before the rendering: a
    // caller can therefore receive a good extent together with an image that has no bitmap, and
    // SymbolExtent makes use of that.
    PixelExtent extent = MeasureSymbol(pivotX, pivotY, 0.0f, 0.0f, strokes, sine, cosine, root);
    if (extent.Empty()) {
        return Image();
    }
    out = extent;
    return RenderSymbol(pivotX, pivotY, strokes, extent, sine, cosine, root);
}

Image RasterChartPainter::MeasureAndRenderSymbol(PixelExtent& out, const Symbol& symbol, float sine, float cosine)
{
    std::vector<const Stroke*> strokes = StrokesOf(symbol);
    return MeasureAndRenderSymbol(out, symbol.pivotX, symbol.pivotY, strokes, sine, cosine, &symbol);
}

// --- Symbols -----------------------------------------------------------------------------------------------------

const Symbol* RasterChartPainter::SymbolAt(uint16_t index) const
{
    return library_ != nullptr ? library_->symbols.At(index) : nullptr;
}

// With cache set, the symbol is also rendered and its bitmap stored, which spares a later
// DrawSymbol the work; without it only the extent is remembered, and DrawSymbol then renders
// without measuring again. out is empty whenever the result is false.
bool RasterChartPainter::SymbolExtent(uint16_t index, uint16_t rotation, PixelExtent& out, bool cache)
{
    out = PixelExtent{};
    // Extents are kept per symbol and rotation in the symbol cache, which is emptied when the symbol scale or the
    // pixel size changes: measured once, whether the symbol was drawn or only measured.
    const uint64_t key = SymbolKey(index, rotation);
    PixelExtent known;
    // An empty known extent counts as unknown and leads to a new measurement.
    if (SymbolCache().KnownExtent(key, known) && !known.Empty()) {
        out = known;
        return true;
    }
    const Symbol* symbol = SymbolAt(index);
    if (symbol == nullptr) {
        return false;
    }
    float sine = 0.0f;
    float cosine = 1.0f;
    RotationSineCosine(rotation, sine, cosine);
    PixelExtent extent;
    if (cache) {
        Image bitmap = MeasureAndRenderSymbol(extent, *symbol, sine, cosine);
        // The extent is tested rather than the bitmap: it stays empty only when measuring failed,
        // while a failed rendering still leaves an extent worth keeping.
        if (extent.Empty()) {
            return false;
        }
        if (bitmap.HasBitmap()) {
            SymbolCache().Insert(key, extent, std::move(bitmap));
        } else {
            // Measured but not rendered: the extent is kept alone, so the next request does not
            // measure again.
            SymbolCache().RememberExtent(key, extent);
        }
    } else {
        std::vector<const Stroke*> strokes = StrokesOf(*symbol);
        extent = MeasureSymbol(symbol->pivotX, symbol->pivotY, 0.0f, 0.0f, strokes, sine, cosine, symbol);
        if (extent.Empty()) {
            return false;
        }
        SymbolCache().RememberExtent(key, extent);
    }
    out = extent;
    return true;
}

// Returns the cache's own entry, which the caller must not free or keep across a clearing of the
// caches. Null means the symbol is unknown or could not be rendered. A missing canvas is no
// failure: the bitmap is still made, cached and returned, and only the drawing is left out.
const CachedBitmap* RasterChartPainter::DrawSymbol(uint16_t index, int32_t x, int32_t y, uint16_t rotation)
{
    const uint64_t key = SymbolKey(index, rotation);
    PixelExtent extent;
    CachedBitmap* entry = SymbolCache().Lookup(key, extent);
    if (entry == nullptr) {
        const Symbol* symbol = SymbolAt(index);
        if (symbol == nullptr) {
            return nullptr;
        }
        float sine = 0.0f;
        float cosine = 1.0f;
        RotationSineCosine(rotation, sine, cosine);
        // A lookup that finds no bitmap may still have supplied a remembered extent; in that case
        // the measuring pass, which draws the whole symbol once more, is saved.
        Image bitmap = extent.Empty() ? MeasureAndRenderSymbol(extent, *symbol, sine, cosine)
                                      : RenderSymbol(*symbol, extent, sine, cosine);
        if (!bitmap.HasBitmap()) {
            return nullptr;
        }
        entry = SymbolCache().Insert(key, extent, std::move(bitmap));
    }
    DrawSymbolBitmap(x, y, entry);
    return entry;
}

// Turns a bearing into the opposite sense of rotation, in whole degrees from 0 to 359: 90 becomes
// 270, and -30 is first brought to 330 and becomes 30. Whole degrees also limit how many rotated
// bitmaps of one symbol the cache can be asked for.
void RasterChartPainter::DrawSymbolAtBearing(int32_t x, int32_t y, uint16_t index, double bearing)
{
    double b = std::fmod(bearing, 360.0);
    if (b >= 360.0) {
        b -= 360.0;
    }
    if (b < 0.0) {
        b += 360.0;
    }
    const int32_t degrees = RoundToInt32(b);
    // Rounding can yield 360, as for 359.7; 360 - 360 is 0, so that case shares the key of the
    // unrotated symbol.
    const int32_t rotation = degrees != 0 ? 360 - degrees : 0;
    DrawSymbol(index, x, y, static_cast<uint16_t>(rotation));
}

void RasterChartPainter::DrawSymbolBitmap(int32_t x, int32_t y, const CachedBitmap* entry)
{
    if (canvas_ == nullptr || entry == nullptr || !entry->bitmap.HasBitmap()) {
        return;
    }
    // x1 and y1 are the bitmap's offset from the symbol's pivot, so (x, y) is where the pivot
    // lands. The sum is formed in 64 bits because a position near the 32-bit limit could overflow.
    const float left = static_cast<float>(static_cast<int64_t>(x) + entry->x1);
    const float top = static_cast<float>(static_cast<int64_t>(y) + entry->y1);
    // The rectangle carries a position only; its right and bottom repeat left and top.
    canvas_->DrawImage(entry->bitmap, RectF{left, top, left, top});
}

// --- Simple lines ------------------------------------------------------------------------------------------------

void RasterChartPainter::StrokePath(const IntPoint* points, int32_t count)
{
    // Strokes with whatever width, colour, cap and join the canvas currently has; callers set them
    // first.
    if (canvas_ == nullptr || points == nullptr || count <= 0) {
        return;
    }
    // A single segment needs no path and goes to the canvas directly.
    if (count == 2) {
        canvas_->DrawLine(static_cast<float>(points[0].x), static_cast<float>(points[0].y),
                          static_cast<float>(points[1].x), static_cast<float>(points[1].y));
        return;
    }
    canvas_->MoveTo(static_cast<float>(points[0].x), static_cast<float>(points[0].y));
    for (int32_t i = 1; i < count; ++i) {
        canvas_->LineTo(static_cast<float>(points[i].x), static_cast<float>(points[i].y));
    }
    // A line that returns to its first point is closed, so the two ends meet in a join instead of
    // two flat caps with a notch between them.
    if (points[count - 1] == points[0]) {
        canvas_->ClosePath();
    }
    canvas_->EndPath(PaintMode::Stroke);
}

// Ends the run being gathered. One point alone makes no line and is dropped; the buffer is emptied
// in either case, so the next run cannot pick up old points.
void RasterChartPainter::StrokeRun()
{
    if (run_.size() >= 2) {
        StrokePath(run_.data(), static_cast<int32_t>(run_.size()));
    }
    run_.clear();
}

void RasterChartPainter::DrawClippedPolyline(const IntPoint* points, int32_t count)
{
    // Visible segments are chained into one path as long as the line stays in range, so the
    // corners between them get proper joins. For A inside, B outside and C inside, the first run
    // goes from A to the cut and the second from the next cut to C.
    if (canvas_ == nullptr || points == nullptr || count < 2) {
        return;
    }
    run_.clear();
    for (int32_t i = 0; i + 1 < count; ++i) {
        ClippedSegment clipped;
        if (!ClipToRange(points[i], points[i + 1], clipped)) {
            // An unseen segment breaks the chain; the next visible one starts a new run.
            run_.clear();
            continue;
        }
        // The line comes back into range here: whatever was gathered is finished, and the new run
        // starts at the cut, not at the vertex outside.
        if (clipped.startCut) {
            StrokeRun();
            run_.push_back(clipped.start);
        } else if (run_.empty()) {
            run_.push_back(points[i]);
        }
        run_.push_back(clipped.end);
        // The line leaves the range, so the run ends at the cut.
        if (clipped.endCut) {
            StrokeRun();
        }
    }
    StrokeRun();
}

void RasterChartPainter::DrawDashedPolyline(const IntPoint* points, int32_t count, int32_t dashLength,
                                            int32_t gapLength)
{
    // The pattern runs on through the corners, and a dash that spans a corner is stroked as one
    // path with a join. A dash length of zero or less draws nothing, while a gap of zero or less
    // means a solid line.
    if (canvas_ == nullptr || points == nullptr || count < 2 || dashLength <= 0) {
        return;
    }
    if (gapLength <= 0) {
        DrawClippedPolyline(points, count);
        return;
    }
    // In pixels; absorbs rounding in the summed lengths, which would otherwise leave specks of
    // dashes at the turns.
    constexpr double kTolerance = 1e-6;
    const double dash = dashLength;
    const double gap = gapLength;
    const double period = dash + gap;
    // Length of the segments already passed, their unseen parts included, so that the dashes keep
    // their place along the line however much of it is clipped.
    double cumulative = 0.0;
    bool open = false;  // a dash runs on from the previous segment
    run_.clear();
    for (int32_t i = 0; i + 1 < count; ++i) {
        const IntPoint& a = points[i];
        const IntPoint& b = points[i + 1];
        const bool last = i + 2 == count;
        const double length = SegmentLength(a, b);
        // Repeated points have no direction, and the divisions by length and by coordinate
        // difference would fail on them.
        if (length == 0.0) {
            continue;
        }
        ClippedSegment clipped;
        double start = 0.0;
        double visible = 0.0;
        if (ClipToRange(a, b, clipped)) {
            VisibleSpan(a, b, length, clipped, start, visible);
        }
        if (visible < kTolerance) {
            // Nothing of it shows: the pattern runs on unseen and a dash that was open is dropped.
            open = false;
            run_.clear();
            cumulative += length;
            continue;
        }
        // The dash carried over ended at the previous vertex, but this segment only becomes
        // visible further on; joining the two would draw a line across the unseen part.
        if (clipped.startCut && open) {
            StrokeRun();
            open = false;
        }
        // Where in the pattern the visible part begins. With dash 6, gap 4 and a distance of 23
        // the phase is 3: inside a dash with 3 left. At 28 the phase is 8: inside a gap with 2
        // left.
        const double phase = std::fmod(cumulative + start, period);
        bool inDash = phase < dash;
        double remaining = inDash ? dash - phase : period - phase;
        // The phase lies a rounding error before a turn, so the pattern moves on to the whole next
        // dash or gap instead of producing a sliver.
        if (remaining <= kTolerance) {
            inDash = !inDash;
            remaining = inDash ? dash : gap;
        }
        // A dash still open from the previous segment keeps its points; only a new one starts at
        // the visible start.
        if (inDash && !open) {
            run_.clear();
            run_.push_back(clipped.start);
            open = true;
        }
        double position = start;  // distance from a
        const double visibleEnd = start + visible;
        for (;;) {
            const double rest = visibleEnd - position;
            // Three cases: the turn lies inside the visible part, at its end, or beyond it. With
            // dash 6 and gap 4 on a first segment of length 15, turns fall at 6 and 10; the next
            // dash needs 6 but only 5 are left, so it takes the segment's end point and stays
            // open. The following segment starts at phase 5 and draws the last 1.
            if (remaining < rest - kTolerance) {
                position += remaining;
                const IntPoint turn = PointAlong(a, b, length, position);
                if (inDash) {
                    run_.push_back(turn);
                    StrokeRun();
                    open = false;
                } else {
                    run_.clear();
                    run_.push_back(turn);
                    open = true;
                }
                inDash = !inDash;
                remaining = inDash ? dash : gap;
            } else if (remaining <= rest + kTolerance) {
                // The dash or gap ends with the visible part.
                if (inDash) {
                    run_.push_back(clipped.end);
                    StrokeRun();
                    open = false;
                }
                break;
            } else {
                if (inDash) {
                    run_.push_back(clipped.end);
                    // Only a cut or the end of the line finishes the dash here; otherwise it stays
                    // open and the next segment continues it around the corner.
                    if (clipped.endCut || last) {
                        StrokeRun();
                        open = false;
                    }
                }
                break;
            }
        }
        cumulative += length;
    }
    // A dash still open when the line ends in segments of no length.
    if (open) {
        StrokeRun();
    }
    run_.clear();
}

void RasterChartPainter::DrawStyledPolyline(const IntPoint* points, int32_t count, uint8_t kind, float width,
                                            uint32_t colour)
{
    // Kind 0 is solid and 1 dashed; every other value takes the dot lengths. Width and colour stay
    // set on the canvas afterwards.
    if (canvas_ == nullptr) {
        return;
    }
    canvas_->SetLineWidth(width);
    canvas_->SetStrokeColor(Color(colour));
    if (kind == 0) {
        DrawClippedPolyline(points, count);
    } else if (kind == 1) {
        DrawDashedPolyline(points, count, dashLength_, dashGap_);
    } else {
        DrawDashedPolyline(points, count, dotLength_, dotGap_);
    }
}

void RasterChartPainter::DrawStyledPolylineParts(const IntPoint* points, const int32_t* partCounts, int32_t partCount,
                                                 uint8_t kind, float width, uint32_t colour)
{
    if (canvas_ == nullptr || points == nullptr || partCounts == nullptr) {
        return;
    }
    // The parts lie back to back in points. Counts of zero or less are skipped without advancing:
    // counts 3, 0, 2 draw from points 0 and 3. The counts must not add up to more than the points
    // supplied, which is not checked here. Each part begins its dash pattern anew.
    const IntPoint* part = points;
    for (int32_t i = 0; i < partCount; ++i) {
        if (partCounts[i] <= 0) {
            continue;
        }
        DrawStyledPolyline(part, partCounts[i], kind, width, colour);
        part += partCounts[i];
    }
}

void RasterChartPainter::DrawPolyline(const IntPoint* points, int32_t count, float width, uint32_t colour, uint8_t cap,
                                      uint8_t join)
{
    if (canvas_ == nullptr) {
        return;
    }
    canvas_->SetLineWidth(width);
    canvas_->SetStrokeColor(Color(colour));
    canvas_->SetLineCap(PenCap(cap));
    canvas_->SetLineJoin(PenJoin(join));
    DrawClippedPolyline(points, count);
    // Back to the resting cap and join, which the styled lines and light sectors use without
    // setting them.
    canvas_->SetLineCap(LineCap::Flat);
    canvas_->SetLineJoin(LineJoin::Round);
}

void RasterChartPainter::DrawPolylineParts(const IntPoint* points, const int32_t* partCounts, int32_t partCount,
                                           float width, uint32_t colour, uint8_t cap, uint8_t join)
{
    if (canvas_ == nullptr || points == nullptr || partCounts == nullptr) {
        return;
    }
    // The pen is the same for all parts, so it is set once before the loop and put back once after
    // it.
    canvas_->SetLineWidth(width);
    canvas_->SetStrokeColor(Color(colour));
    canvas_->SetLineCap(PenCap(cap));
    canvas_->SetLineJoin(PenJoin(join));
    const IntPoint* part = points;
    for (int32_t i = 0; i < partCount; ++i) {
        if (partCounts[i] <= 0) {
            continue;
        }
        DrawClippedPolyline(part, partCounts[i]);
        part += partCounts[i];
    }
    canvas_->SetLineCap(LineCap::Flat);
    canvas_->SetLineJoin(LineJoin::Round);
}

// --- Fills -------------------------------------------------------------------------------------------------------

void RasterChartPainter::FillPolygon(const IntPoint* points, int32_t count, uint32_t colour)
{
    // The ring is closed whether or not its last point repeats the first. Stroke and fill get the
    // same colour because the outline is meant to widen the area, not to frame it.
    if (canvas_ == nullptr || points == nullptr || count < 1) {
        return;
    }
    canvas_->SetLineWidth(2.0f);
    canvas_->SetStrokeColor(Color(colour));
    canvas_->SetColor(Color(colour));
    canvas_->MoveTo(static_cast<float>(points[0].x), static_cast<float>(points[0].y));
    for (int32_t i = 1; i < count; ++i) {
        canvas_->LineTo(static_cast<float>(points[i].x), static_cast<float>(points[i].y));
    }
    canvas_->ClosePath();
    FillAndCloseGaps();
}

void RasterChartPainter::FillPolygonParts(const IntPoint* points, const int32_t* ringCounts, int32_t ringCount,
                                          uint32_t colour)
{
    if (canvas_ == nullptr || points == nullptr || ringCounts == nullptr || ringCount < 1) {
        return;
    }
    canvas_->SetLineWidth(2.0f);
    canvas_->SetStrokeColor(Color(colour));
    canvas_->SetColor(Color(colour));
    // All rings go into one path and are painted by a single fill, so that outer and inner rings
    // are seen together; filling them one by one would paint over the holes.
    TraceRings(points, ringCounts, ringCount);
    FillAndCloseGaps();
}

// Paints the path traced just before, so the caller must have set both colours and the line width
// by then. Antialiasing is switched on again at once, since the lines drawn afterwards share the
// canvas.
void RasterChartPainter::FillAndCloseGaps()
{
    // The 2-pixel outline in the fill colour closes the hairline gaps between neighbouring areas; drawn over whole
    // pixels only, as the gaps it closes are whole pixels, and an antialiased wide pen would cost a third of a
    // chart's drawing.
    canvas_->SetStrokeAntialias(false);
    canvas_->EndPath(PaintMode::FillStroke);
    canvas_->SetStrokeAntialias(true);
}

// Adds each ring as a closed figure to the current path without painting it. The caller checks the
// pointers and the canvas; rings with a count of zero or less take up no points.
void RasterChartPainter::TraceRings(const IntPoint* points, const int32_t* ringCounts, int32_t ringCount)
{
    const IntPoint* ring = points;
    for (int32_t r = 0; r < ringCount; ++r) {
        if (ringCounts[r] <= 0) {
            continue;
        }
        canvas_->MoveTo(static_cast<float>(ring[0].x), static_cast<float>(ring[0].y));
        for (int32_t i = 1; i < ringCounts[r]; ++i) {
            canvas_->LineTo(static_cast<float>(ring[i].x), static_cast<float>(ring[i].y));
        }
        canvas_->ClosePath();
        ring += ringCounts[r];
    }
}

void RasterChartPainter::FillArea(const AreaGeometry& area, const AreaColour& instruction)
{
    if (colorTable_ == nullptr || area.points == nullptr) {
        return;
    }
    const uint32_t colour = ColourAt(instruction.colourIndex, instruction.alpha);
    // With fewer than two rings the ring counts are not consulted: all the points form one
    // polygon.
    if (area.ringCount < 2) {
        FillPolygon(area.points, area.pointCount, colour);
        return;
    }
    if (area.ringCounts == nullptr) {
        return;
    }
    // The rings must lie within the points given.
    int64_t total = 0;
    // Summed in 64 bits, with negative counts taken as 0 just as TraceRings skips them. Counts 5
    // and 4 with only 8 points draw nothing, since the second ring would read past the end; points
    // left over are ignored.
    for (int32_t r = 0; r < area.ringCount; ++r) {
        total += std::max(area.ringCounts[r], 0);
    }
    if (total > area.pointCount) {
        return;
    }
    FillPolygonParts(area.points, area.ringCounts, area.ringCount, colour);
}

// --- Light sectors -----------------------------------------------------------------------------------------------

void RasterChartPainter::DrawLightSectorLeg(double viewRotation, int32_t x, int32_t y, const LightSector& sector)
{
    // Adding 90 degrees points the leg away from the bearing, as canvas angles start at the right
    // and y grows downwards: bearing 0 in an unrotated view gives 90 degrees, a leg straight down
    // from the light. The leg is 25 mm long at symbol scale 1, the same conversion that the arc's
    // radiusMm goes through.
    if (colorTable_ == nullptr || canvas_ == nullptr) {
        return;
    }
    const double length = static_cast<double>(symbolScale_) * 25.0 / pixelSize_;
    const double angle = (sector.startBearing + 90.0 - viewRotation) * kDegreesToRadians;
    // The offset is rounded by itself and added in double, so a leg of one bearing has the same
    // shape at every position and the sum cannot overflow.
    const double endX = static_cast<double>(x) + RoundToInt32(length * std::cos(angle));
    const double endY = static_cast<double>(y) + RoundToInt32(length * std::sin(angle));
    const IntPoint leg[2] = {{x, y}, {RoundToInt32(endX), RoundToInt32(endY)}};
    // At least half a pixel wide, so that the leg does not fade out on coarse pixels.
    canvas_->SetLineWidth(std::max(0.5f, symbolScale_ * 0.25f / pixelSize_));
    canvas_->SetStrokeColor(Color(TokenColour("CHBLK")));
    DrawDashedPolyline(leg, 2, dashLength_, dashGap_);
}

void RasterChartPainter::DrawLightSectorArc(double viewRotation, int32_t x, int32_t y, const LightSector& sector)
{
    if (canvas_ == nullptr || library_ == nullptr || colorTable_ == nullptr) {
        return;
    }
    // The index is needed, not just the colour, because it is compared with the sector's colour
    // index below.
    const int32_t black = library_->colorTokens.IndexOf("CHBLK");
    if (black < 0) {
        return;
    }
    const float thin = std::max(0.5f, symbolScale_ * 0.25f / pixelSize_);
    const float medium = std::max(0.5f, symbolScale_ * 0.5f / pixelSize_);
    const float wide = std::max(0.5f, symbolScale_ * 1.0f / pixelSize_);
    // DrawLightSectorLeg reads only the start bearing, so a copy with the end bearing in its place
    // draws the second leg.
    LightSector end = sector;
    end.startBearing = sector.endBearing;
    // The legs come first, so the arc is painted over them where they meet.
    DrawLightSectorLeg(viewRotation, x, y, sector);
    DrawLightSectorLeg(viewRotation, x, y, end);

    const double radius = static_cast<double>(sector.radiusMm) * symbolScale_ / pixelSize_;
    // The sweep from start to end, also across north: from 350 to 20 the difference is -330, which
    // becomes 30.
    double sweep = std::fmod(static_cast<double>(sector.endBearing) - sector.startBearing, 360.0);
    if (sweep < 0.0) {
        sweep += 360.0;
    }
    // Adding 360 to a tiny negative remainder can round to exactly 360, which is brought back to
    // 0.
    if (sweep >= 360.0) {
        sweep -= 360.0;
    }
    const double startAngle = sector.startBearing + 90.0 - viewRotation;
    const Color blackColour(colorTable_->ColorAt(black));
    // A black sector gets a thin dashed arc without the outline. The dashes are made by
    // DrawDashedPolyline, so the arc is first turned into points.
    if (sector.colourIndex == black) {
        std::vector<IntPoint> arc;
        ArcPoints(x, y, radius, startAngle, sweep, 30, arc);
        canvas_->SetLineWidth(thin);
        canvas_->SetStrokeColor(blackColour);
        DrawDashedPolyline(arc.data(), static_cast<int32_t>(arc.size()), dashLength_, dashGap_);
        return;
    }
    // The arc's ends stay unrounded, so they lie on the circle of the given radius.
    const double a0 = startAngle * kDegreesToRadians;
    const double a1 = (startAngle + sweep) * kDegreesToRadians;
    const float x0 = static_cast<float>(x + radius * std::cos(a0));
    const float y0 = static_cast<float>(y + radius * std::sin(a0));
    const float x1 = static_cast<float>(x + radius * std::cos(a1));
    const float y1 = static_cast<float>(y + radius * std::sin(a1));
    const auto r = static_cast<float>(radius);
    const struct {
        float width;
        Color colour;
    } passes[] = {{wide, Color(TokenColour("OUTLW"))}, {medium, Color(colorTable_->ColorAt(sector.colourIndex))}};
    // The wide pass goes first and the sector colour on top, leaving a border on both sides: with
    // symbolScale_ 1 and pixelSize_ 0.25 the widths are 4 and 2 pixels, so 1 pixel shows on each
    // side.
    for (const auto& pass : passes) {
        canvas_->SetLineWidth(pass.width);
        canvas_->SetStrokeColor(pass.colour);
        canvas_->MoveTo(x0, y0);
        // Two end points and a radius fit a short and a long arc; a sweep above 180 degrees asks
        // for the long one.
        canvas_->ArcTo(x1, y1, r, r, sweep > 180.0, false);
        canvas_->EndPath(PaintMode::Stroke);
    }
}

}  // namespace Velkor

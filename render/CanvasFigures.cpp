// The canvas's operations for thin figures in great numbers: whole-pixel strokes and fills of each figure on its
// own, painted straight into the bound image's pixels where the state allows it, else through the drawing library.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <unordered_map>
#include <vector>

#include "render/internal/CanvasImpl.h"
#include "render/internal/PixelRaster.h"

namespace Velkor {

namespace {

// Figures larger than this (pixels each way) are filled by the drawing library itself.
constexpr int kLargestStamp = 128;
// Coverage stamps kept for figures of the same shape at the same place within a pixel.
constexpr size_t kStampsKept = 16;
// Glyph coverages kept, and the side of the scratch mask they are shown on.
constexpr size_t kGlyphsKept = 1024;
// Half of this, 128, is the whole-pixel origin Glyph shows a glyph at, so a glyph has about that
// much room on each side of its origin.
constexpr int kGlyphScratch = 256;

// True when the path holds nothing but moves, lines and closes, which is all ForEachFigure can
// turn into points. An empty path also counts as straight; the callers that take a whole path
// return before asking about one.
bool StraightOnly(const CanvasPath& path)
{
    return std::all_of(path.Elements().begin(), path.Elements().end(), [](const PathElement& e) {
        return e.op == PathOp::Move || e.op == PathOp::Line || e.op == PathOp::Close;
    });
}

// Calls visit(points, closed) for each figure of a straight path, its points moved by (dx, dy).
template <typename Visit>
void ForEachFigure(const CanvasPath& path, float dx, float dy, std::vector<RasterPoint>& points, Visit visit)
{
    // The caller lends the vector so that its storage serves call after call. The span given to
    // visit points into it and holds only until visit returns, as flush then clears it.
    points.clear();
    bool closed = false;
    const auto flush = [&] {
        if (!points.empty()) {
            visit(std::span<const RasterPoint>(points), closed);
        }
        // Both are reset even when there was nothing to visit, so a figure cannot inherit the
        // closed flag of the one before it.
        points.clear();
        closed = false;
    };
    for (const PathElement& e : path.Elements()) {
        switch (e.op) {
        case PathOp::Move:
            flush();
            points.push_back({e.v[0] + dx, e.v[1] + dy});
            break;
        case PathOp::Line:
            // A line counts only once a move has begun a figure. After a close the list is empty,
            // so in move A, line B, close, line C the point C is dropped.
            if (!points.empty()) {
                points.push_back({e.v[0] + dx, e.v[1] + dy});
            }
            break;
        case PathOp::Close:
            if (!points.empty()) {
                // Set before the flush, which passes it to visit and then resets it. The closing
                // edge is told by this flag alone; the first point is not repeated at the end.
                closed = true;
                flush();
            }
            break;
        default: break;
        }
    }
    // The last figure has no later move to end it; if it was not closed, it is visited here as an
    // open one.
    flush();
}

struct CoverageStamp {
    uint64_t hash = 0;
    std::vector<int32_t> shape;  // the figure's points less its whole-pixel corner, x and y in 256ths of a pixel
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;
    // The state's clock at the last use. The entry with the smallest value is the one replaced
    // when all places are taken.
    uint64_t used = 0;
};

// Mixes the values in their order, so the same numbers in another order normally give another
// hash. It is a quick first test: Stamp still compares the whole shape, since different shapes may
// share a hash.
uint64_t ShapeHash(std::span<const int32_t> shape)
{
    uint64_t hash = 1469598103934665603ull;
    for (const int32_t value : shape) {
        hash = (hash ^ static_cast<uint32_t>(value)) * 1099511628211ull;
    }
    return hash;
}

// The value in 256ths of a pixel, rounded to the nearest (halves to even), as the drawing library takes positions.
int64_t ToFixed(double value)
{
    // In the default rounding mode 1.3 gives 332.8 and so 333, while a value falling on 2.5 after
    // the multiplication gives 2 and one on 3.5 gives 4.
    return static_cast<int64_t>(std::nearbyint(value * 256.0));
}

}  // namespace

// A glyph's coverage as the drawing library composites it: the mask and where its top-left pixel lies from the
// glyph's origin rounded to a whole pixel. The entry holds a reference to its font, so that no other font takes its
// place.
struct GlyphCoverage {
    cairo_scaled_font_t* font = nullptr;
    unsigned long index = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;
    uint64_t used = 0;
    bool usable = false;  // false: the glyph is shown through the library
};

// What a canvas keeps between calls to paint figures and glyphs fast: the rasterizers, buffers
// used again and again, and caches of colours, figure stamps and glyph coverages. It is created by
// FigureState on first need. The pointers Stamp and Glyph return lead into its vectors, so they
// must not be kept beyond the painting they were asked for.
struct CanvasFigureState {
    WholePixelStroker stroker;
    CoverageFiller filler;
    // Lent to ForEachFigure by the strokes and fills, and filled directly by FillFigureAt; each
    // use clears it first.
    std::vector<RasterPoint> points;
    std::vector<int32_t> shape;
    // The scratch image the stamps are filled in.
    cairo_surface_t* scratch = nullptr;
    cairo_t* scratchContext = nullptr;
    std::vector<CoverageStamp> stamps;
    // Goes up by one with each lookup of a stamp or glyph, so a larger value in an entry's used
    // field means a later use. Stamps and glyphs share the one clock.
    uint64_t clock = 0;
    // The last colours turned into pixels.
    struct KnownColour {
        uint32_t word = 0;
        PremultipliedColour pixel;
    };
    // At most eight, in the order they were added, searched from the front.
    std::vector<KnownColour> colours;
    // The coverage of glyphs shown lately, found by font and glyph.
    std::vector<GlyphCoverage> glyphs;
    // Maps GlyphKey to a place in glyphs. An entry's key must be erased before its font and index
    // are overwritten, as the key is worked out from them.
    std::unordered_map<uint64_t, size_t> glyphIndex;
    std::vector<const GlyphCoverage*> foundGlyphs;
    cairo_surface_t* glyphScratch = nullptr;
    cairo_t* glyphContext = nullptr;

    // The glyph entries never move: their addresses are handed out while a text is painted.
    CanvasFigureState() { glyphs.reserve(kGlyphsKept); }

    ~CanvasFigureState()
    {
        // Each entry owns the one font reference taken in Glyph, whether or not its coverage
        // turned out usable.
        for (GlyphCoverage& glyph : glyphs) {
            cairo_scaled_font_destroy(glyph.font);
        }
        // A cairo context holds its own reference to the surface it draws on, so both the context
        // and the surface have to be released for the memory to go.
        if (glyphContext != nullptr) {
            cairo_destroy(glyphContext);
        }
        if (glyphScratch != nullptr) {
            cairo_surface_destroy(glyphScratch);
        }
        if (scratchContext != nullptr) {
            cairo_destroy(scratchContext);
        }
        if (scratch != nullptr) {
            cairo_surface_destroy(scratch);
        }
    }

    // The colour as the drawing library puts it into pixels.
    PremultipliedColour Pixel(const Color& colour)
    {
        const uint32_t word = colour.Word();
        for (const KnownColour& known : colours) {
            if (known.word == word) {
                return known.pixel;
            }
        }
        // Rather than repeat the library's arithmetic, the colour is painted on a single pixel and
        // read back, so that directly painted pixels get the same premultiplied and rounded values
        // as those the library paints.
        PremultipliedColour pixel;
        cairo_surface_t* one = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(one);
        cairo_pattern_t* source = NewSolidPattern(colour);
        if (source != nullptr && cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
            // SOURCE replaces the pixel, so a translucent colour lands with its own alpha and
            // nothing is blended into it.
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source(cr, source);
            cairo_paint(cr);
            cairo_surface_flush(one);
            const uint8_t* data = cairo_image_surface_get_data(one);
            if (data != nullptr) {
                // The four bytes are taken in memory order, the order they have in an ARGB32
                // image, which is the only format DirectTarget accepts.
                pixel = {data[0], data[1], data[2], data[3]};
            }
        }
        if (source != nullptr) {
            cairo_pattern_destroy(source);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(one);
        // The colour added first goes, even if it was used a moment ago: a hit does not move an
        // entry. With eight kept, the ninth new colour drops the first.
        if (colours.size() >= 8) {
            colours.erase(colours.begin());
        }
        colours.push_back({word, pixel});
        return pixel;
    }

    // Spreads the font's address over 64 bits and mixes in the glyph index. Two pairs may still
    // give the same key, so Glyph checks the font and index of the entry it finds.
    static uint64_t GlyphKey(cairo_scaled_font_t* font, unsigned long index)
    {
        return (reinterpret_cast<uintptr_t>(font) * 0x9E3779B97F4A7C15ull) ^ index;
    }

    // The glyph's coverage, made on first need by showing the glyph alone on a scratch mask; null when it cannot be
    // made (a glyph too large, a failing surface).
    const GlyphCoverage* Glyph(cairo_scaled_font_t* font, unsigned long index)
    {
        ++clock;
        const uint64_t key = GlyphKey(font, index);
        auto found = glyphIndex.find(key);
        if (found != glyphIndex.end() && glyphs[found->second].font == font && glyphs[found->second].index == index) {
            GlyphCoverage& glyph = glyphs[found->second];
            glyph.used = clock;
            // An entry that is present but unusable is a remembered failure: the glyph is refused
            // at once, without being measured or shown again.
            return glyph.usable ? &glyph : nullptr;
        }
        if (glyphScratch == nullptr) {
            glyphScratch = cairo_image_surface_create(CAIRO_FORMAT_A8, kGlyphScratch, kGlyphScratch);
            glyphContext = cairo_create(glyphScratch);
            if (cairo_status(glyphContext) != CAIRO_STATUS_SUCCESS) {
                return nullptr;
            }
        }
        size_t slot = glyphs.size();
        if (glyphs.size() >= kGlyphsKept) {
            // With all places taken, the entry used longest ago is given up. The vector stays
            // within its reserved size, so the other entries keep their addresses.
            slot = static_cast<size_t>(
                std::min_element(glyphs.begin(), glyphs.end(),
                                 [](const GlyphCoverage& a, const GlyphCoverage& b) { return a.used < b.used; }) -
                glyphs.begin());
            // The key has to be computed while the old font and index are still in the entry, and
            // the old font released before its pointer is overwritten below.
            glyphIndex.erase(GlyphKey(glyphs[slot].font, glyphs[slot].index));
            cairo_scaled_font_destroy(glyphs[slot].font);
        } else {
            glyphs.emplace_back();
        }
        GlyphCoverage& glyph = glyphs[slot];
        glyph.font = cairo_scaled_font_reference(font);
        glyph.index = index;
        glyph.used = clock;
        // Stays false until the coverage has been found, so each early return below leaves an
        // entry that says the glyph must go through the library.
        glyph.usable = false;
        glyph.coverage.clear();
        glyphIndex[key] = slot;
        // Shown at a whole-pixel origin in the middle of the scratch mask, then cut to what it covers.
        cairo_t* cr = glyphContext;
        // Save and restore confine the CLEAR operator to this one paint; the glyph below is then
        // shown with the context's usual operator.
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_restore(cr);
        constexpr int kOrigin = kGlyphScratch / 2;
        cairo_glyph_t one{index, static_cast<double>(kOrigin), static_cast<double>(kOrigin)};
        cairo_text_extents_t extents{};
        cairo_scaled_font_glyph_extents(font, &one, 1, &extents);
        // The distance from the origin to the near edge plus the glyph's size must stay within 128
        // - 4 = 124 pixels both ways, so the glyph and its soft edges do not run off the mask. A
        // bearing of -3 with a width of 20 gives 23 and passes; a width of 130 is refused whatever
        // the bearing.
        if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS || !std::isfinite(extents.x_bearing) ||
            !std::isfinite(extents.y_bearing) || std::fabs(extents.x_bearing) + extents.width > kOrigin - 4 ||
            std::fabs(extents.y_bearing) + extents.height > kOrigin - 4) {
            return nullptr;
        }
        cairo_set_scaled_font(cr, font);
        // An opaque source on a cleared mask that has alpha alone: the byte left in each pixel is
        // the glyph's coverage there, 0 to 255.
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_show_glyphs(cr, &one, 1);
        cairo_surface_flush(glyphScratch);
        const uint8_t* data = cairo_image_surface_get_data(glyphScratch);
        const int stride = cairo_image_surface_get_stride(glyphScratch);
        if (data == nullptr || cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            return nullptr;
        }
        // The box starts inside out, so the first covered pixel sets all four sides. The pixels
        // themselves are searched because the extents only estimate which ones antialiasing
        // reaches.
        int left = kGlyphScratch;
        int top = kGlyphScratch;
        int right = -1;
        int bottom = -1;
        for (int y = 0; y < kGlyphScratch; ++y) {
            const uint8_t* row = data + static_cast<ptrdiff_t>(y) * stride;
            for (int x = 0; x < kGlyphScratch; ++x) {
                if (row[x] != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        glyph.usable = true;
        // Nothing was covered, as with a space. The glyph still counts as usable, with a width of
        // 0 that tells PaintGlyphs to pass over it.
        if (right < 0) {
            glyph.width = 0;
            glyph.height = 0;
            return &glyph;
        }
        // Kept relative to the origin so that the mask can be put anywhere. Covered columns 126 to
        // 133 give left = -2 and width = 133 - 126 + 1 = 8.
        glyph.left = left - kOrigin;
        glyph.top = top - kOrigin;
        glyph.width = right - left + 1;
        glyph.height = bottom - top + 1;
        glyph.coverage.resize(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height));
        for (int y = 0; y < glyph.height; ++y) {
            // The rows are packed without padding, so the stride of the kept coverage is its
            // width, not the stride of the scratch mask.
            std::memcpy(glyph.coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(glyph.width),
                        data + static_cast<ptrdiff_t>(top + y) * stride + left, static_cast<size_t>(glyph.width));
        }
        return &glyph;
    }

    // The coverage of the shape (points in 256ths of a pixel from a whole-pixel corner, within width × height
    // pixels) as the drawing library's antialiased fill gives it; null when the scratch surface cannot be made.
    const CoverageStamp* Stamp(std::span<const int32_t> figure, int width, int height)
    {
        const uint64_t hash = ShapeHash(figure);
        ++clock;
        for (CoverageStamp& stamp : stamps) {
            // The cheap tests come first; the comparison of all points then decides, so two shapes
            // with the same hash cannot be taken for each other.
            if (stamp.hash == hash && stamp.width == width && stamp.height == height &&
                std::equal(stamp.shape.begin(), stamp.shape.end(), figure.begin(), figure.end())) {
                stamp.used = clock;
                return &stamp;
            }
        }
        if (scratch == nullptr) {
            // Filled in opaque white on a clear image of the target's kind, the alpha of each pixel is the coverage
            // the library paints with there.
            scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kLargestStamp, kLargestStamp);
            scratchContext = cairo_create(scratch);
            if (cairo_status(scratchContext) != CAIRO_STATUS_SUCCESS) {
                return nullptr;
            }
            cairo_set_antialias(scratchContext, CAIRO_ANTIALIAS_DEFAULT);
            cairo_set_fill_rule(scratchContext, CAIRO_FILL_RULE_EVEN_ODD);
        }
        cairo_t* cr = scratchContext;
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        // Only the part this shape uses is cleared. Older shapes may remain outside it, but
        // nothing beyond width × height is read back below. Both must be at most kLargestStamp,
        // which FillFigureAt sees to by its size limit.
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_fill(cr);
        cairo_restore(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_new_path(cr);
        cairo_move_to(cr, figure[0] / 256.0, figure[1] / 256.0);
        for (size_t i = 2; i + 1 < figure.size(); i += 2) {
            cairo_line_to(cr, figure[i] / 256.0, figure[i + 1] / 256.0);
        }
        // The points become one closed polygon, filled even-odd by the rule set when the scratch
        // context was made.
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_surface_flush(scratch);
        const uint8_t* data = cairo_image_surface_get_data(scratch);
        const int stride = cairo_image_surface_get_stride(scratch);
        if (data == nullptr) {
            return nullptr;
        }
        CoverageStamp* slot = nullptr;
        if (stamps.size() < kStampsKept) {
            slot = &stamps.emplace_back();
        } else {
            // The stamp used longest ago is overwritten in place, and its vectors keep their
            // storage for the new shape.
            slot = &*std::min_element(stamps.begin(), stamps.end(),
                                      [](const CoverageStamp& a, const CoverageStamp& b) { return a.used < b.used; });
        }
        slot->hash = hash;
        slot->shape.assign(figure.begin(), figure.end());
        slot->width = width;
        slot->height = height;
        slot->used = clock;
        slot->coverage.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = data + static_cast<ptrdiff_t>(y) * stride;
            uint8_t* coverage = slot->coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int x = 0; x < width; ++x) {
                // The fourth byte of an ARGB32 pixel is its alpha on a little-endian machine.
                coverage[x] = row[x * 4 + 3];
            }
        }
        // Good until the next call of Stamp, which may overwrite this entry or move it as the
        // vector grows. FillFigureAt paints with it before asking for another.
        return slot;
    }
};

// Deletes the state here, where its type is complete and the destructor can run; a null state does
// nothing.
void FreeCanvasFigureState(CanvasFigureState* state)
{
    delete state;
}

namespace {

// Makes the state on the first call and returns the same one afterwards, so its caches last from
// one painting call to the next.
CanvasFigureState& FigureState(std::unique_ptr<CanvasFigureState, CanvasFigureStateDeleter>& state)
{
    if (state == nullptr) {
        state.reset(new CanvasFigureState);
    }
    return *state;
}

}  // namespace

// Tells whether pixels can be written straight into the bound image, and if so gives its memory,
// the whole-pixel rectangle that may be painted and the shift from path to image coordinates. On
// true the library's pending drawing has been flushed; whoever writes must then report the changed
// box through MarkPainted before the library draws there again.
bool Canvas::Impl::DirectTarget(PixelTarget& target, float& dx, float& dy)
{
    Impl& d = *this;
    const Matrix2x3& m = d.state.transform;
    // The points are only ever shifted on the direct route, so any scaling, rotation or skew is
    // left to the library.
    if (m.a != 1.0f || m.b != 0.0f || m.d != 0.0f || m.e != 1.0f) {
        return false;
    }
    cairo_surface_t* surface = cairo_get_target(d.cr);
    if (surface == nullptr || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        return false;
    }
    int left = 0;
    int top = 0;
    int right = cairo_image_surface_get_width(surface);
    int bottom = cairo_image_surface_get_height(surface);
    for (const RectF& clip : d.clips) {
        // A clip edge within a pixel, such as 10.5, would need that pixel painted in part, which a
        // whole-pixel rectangle cannot express.
        if (clip.left != std::floor(clip.left) || clip.top != std::floor(clip.top) ||
            clip.right != std::floor(clip.right) || clip.bottom != std::floor(clip.bottom)) {
            return false;
        }
        left = std::max(left, static_cast<int>(clip.left));
        top = std::max(top, static_cast<int>(clip.top));
        right = std::min(right, static_cast<int>(clip.right));
        bottom = std::min(bottom, static_cast<int>(clip.bottom));
    }
    // Cairo requires a flush before an image's memory is touched directly, so that drawing it
    // still holds back is in the pixels.
    cairo_surface_flush(surface);
    target.data = cairo_image_surface_get_data(surface);
    target.stride = cairo_image_surface_get_stride(surface);
    target.left = left;
    target.top = top;
    // Clips that do not meet would leave the sides crossed: 0 to 10 with 20 to 30 gives left 20
    // and right 10. Raising right to 20 makes the target empty instead of negative in size.
    target.right = std::max(left, right);
    target.bottom = std::max(top, bottom);
    // The shift may have a fraction; it is not rounded here, so the callers' points keep their
    // place within a pixel.
    dx = m.c;
    dy = m.f;
    return target.data != nullptr;
}

// Tells cairo which pixels were changed behind its back, the counterpart of the flush in
// DirectTarget. Right and bottom lie one past the last touched pixel, so the differences are the
// size.
void Canvas::Impl::MarkPainted(const TouchedBox& touched)
{
    if (!touched.Empty()) {
        cairo_surface_mark_dirty_rectangle(cairo_get_target(cr), touched.left, touched.top,
                                           touched.right - touched.left, touched.bottom - touched.top);
    }
}

// The library's route for any kind of path: each figure is cut out at its move and painted by
// itself. Painting the path in one go would merge the figures, so that overlapping ones no longer
// cover one another as separate paints do.
void Canvas::Impl::PaintEachFigure(const CanvasPath& source, PaintMode mode)
{
    Impl& d = *this;
    CanvasPath figure;
    const auto paint = [&] {
        // The first move of the path finds nothing gathered yet, so there is nothing to paint.
        if (!figure.Empty()) {
            cairo_new_path(d.cr);
            d.AppendPath(figure);
            d.PaintCurrentPath(mode);
            figure.Clear();
        }
    };
    // A new figure begins at a move alone; a close is added to the current figure and does not
    // paint it.
    for (const PathElement& e : source.Elements()) {
        switch (e.op) {
        case PathOp::Move:
            paint();
            figure.MoveTo(e.v[0], e.v[1]);
            break;
        case PathOp::Line: figure.LineTo(e.v[0], e.v[1]); break;
        case PathOp::Arc: figure.ArcTo(e.v[0], e.v[1], e.v[2], e.v[3], e.largeArc, e.counterClockwise); break;
        case PathOp::Cubic: figure.BezierTo(e.v[0], e.v[1], e.v[2], e.v[3], e.v[4], e.v[5]); break;
        case PathOp::Quadratic: figure.QuadraticBezierTo(e.v[0], e.v[1], e.v[2], e.v[3]); break;
        case PathOp::Close: figure.ClosePath(); break;
        }
    }
    // The last figure is not followed by a move and would be lost without this call.
    paint();
}

void Canvas::StrokeWholePixels(const CanvasPath& path)
{
    Impl& d = *impl_;
    if (!d.Drawable() || path.Empty()) {
        return;
    }
    // Recorded before the route is chosen, so the record is the same whether the pixels are
    // painted directly or through the library.
    if (d.recorder != nullptr) {
        CanvasRecord record = d.MakeRecord(CanvasOp::WholePixelStrokes);
        record.path = path;
        record.mode = PaintMode::Stroke;
        d.recorder->Add(std::move(record));
    }
    PixelTarget target;
    float dx = 0.0f;
    float dy = 0.0f;
    // The direct stroker is used for flat caps, bevel joins and a positive width alone.
    // DirectTarget comes last because it flushes the surface, which is wasted work if one of the
    // cheaper tests fails.
    const bool direct = d.state.lineCap == LineCap::Flat && d.state.lineJoin == LineJoin::Bevel && StraightOnly(path) &&
                        d.state.lineWidth > 0.0f && d.DirectTarget(target, dx, dy);
    if (!direct) {
        // Whole-pixel strokes must not be smoothed, so antialiasing is off while the library
        // paints and the caller's setting is put back afterwards.
        const bool antialias = d.state.strokeAntialias;
        d.state.strokeAntialias = false;
        d.PaintEachFigure(path, PaintMode::Stroke);
        d.state.strokeAntialias = antialias;
        return;
    }
    CanvasFigureState& state = FigureState(d.figureState);
    const PremultipliedColour colour = state.Pixel(d.state.strokeColor);
    TouchedBox touched;
    // The points arrive already shifted into image pixels. The touched box gathers all the
    // figures, so the library is told once at the end instead of once for each of them.
    ForEachFigure(path, dx, dy, state.points, [&](std::span<const RasterPoint> points, bool closed) {
        state.stroker.StrokeFigure(target, points, closed, d.state.lineWidth, colour, touched);
    });
    d.MarkPainted(touched);
}

void Canvas::FillEachFigure(const CanvasPath& path)
{
    Impl& d = *impl_;
    if (!d.Drawable() || path.Empty()) {
        return;
    }
    if (d.recorder != nullptr) {
        CanvasRecord record = d.MakeRecord(CanvasOp::FigureFills);
        record.path = path;
        record.mode = PaintMode::Fill;
        d.recorder->Add(std::move(record));
    }
    PixelTarget target;
    float dx = 0.0f;
    float dy = 0.0f;
    // An image fill has no single colour to write, so it goes through the library, as do curved
    // paths and targets that cannot be written directly.
    if (d.state.fillImage || !StraightOnly(path) || !d.DirectTarget(target, dx, dy)) {
        d.PaintEachFigure(path, PaintMode::Fill);
        return;
    }
    CanvasFigureState& state = FigureState(d.figureState);
    const PremultipliedColour colour = state.Pixel(d.state.fillColor);
    TouchedBox touched;
    ForEachFigure(path, dx, dy, state.points, [&](std::span<const RasterPoint> points, bool /*closed*/) {
        if (state.filler.Fill(target, points, colour, touched)) {
            return;
        }
        // A figure too large for the filler through the drawing library, after what was painted straight.
        d.MarkPainted(touched);
        // The box starts afresh, as what it held has just been reported; later figures painted
        // directly gather a new one.
        touched = TouchedBox();
        CanvasPath figure;
        // The points already include the shift, which the library applies itself, so it is taken
        // off again. With dx = 10 a point at 15 goes back to 5 and lands at 15 once more.
        figure.MoveTo(points[0].x - dx, points[0].y - dy);
        for (size_t i = 1; i < points.size(); ++i) {
            figure.LineTo(points[i].x - dx, points[i].y - dy);
        }
        figure.ClosePath();
        cairo_new_path(d.cr);
        d.AppendPath(figure);
        d.PaintCurrentPath(PaintMode::Fill);
        // The next figure may be written directly again, over this one, so the library's drawing
        // has to be in the pixels first.
        cairo_surface_flush(cairo_get_target(d.cr));
    });
    d.MarkPainted(touched);
}

// Fills copies of one figure, one at each offset. On the direct route the coverage of the shape is
// made once for each place within a pixel and then painted as a mask, so many copies cost little
// more than the painting of their pixels. Otherwise each copy is built as a path and filled by the
// library.
void Canvas::FillFigureAt(const CanvasPath& figure, std::span<const PointF> offsets)
{
    Impl& d = *impl_;
    if (!d.Drawable() || figure.Empty() || offsets.empty()) {
        return;
    }
    if (d.recorder != nullptr) {
        CanvasRecord record = d.MakeRecord(CanvasOp::FigureCopies);
        record.path = figure;
        record.mode = PaintMode::Fill;
        record.coords.reserve(offsets.size() * 2);
        for (const PointF& offset : offsets) {
            record.coords.push_back(offset.x);
            record.coords.push_back(offset.y);
        }
        d.recorder->Add(std::move(record));
    }
    PixelTarget target;
    float dx = 0.0f;
    float dy = 0.0f;
    const bool direct = !d.state.fillImage && StraightOnly(figure) && d.DirectTarget(target, dx, dy);
    CanvasFigureState& state = FigureState(d.figureState);
    std::vector<RasterPoint>& points = state.points;
    points.clear();
    for (const PathElement& e : figure.Elements()) {
        if (e.op == PathOp::Move || e.op == PathOp::Line) {
            points.push_back({e.v[0], e.v[1]});
        }
    }
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        left = i == 0 ? points[i].x : std::min(left, points[i].x);
        right = i == 0 ? points[i].x : std::max(right, points[i].x);
        top = i == 0 ? points[i].y : std::min(top, points[i].y);
        bottom = i == 0 ? points[i].y : std::max(bottom, points[i].y);
    }
    const bool finite = std::isfinite(left) && std::isfinite(right) && std::isfinite(top) && std::isfinite(bottom);
    // The limit of 126 leaves two pixels for a copy that starts within a pixel. One 126 pixels
    // wide starting at 255/256 ends at 32511 in 256ths, which the size computed below turns into
    // 127 + 1 = 128, the side of the scratch image.
    if (!direct || !finite || right - left > kLargestStamp - 2 || bottom - top > kLargestStamp - 2) {
        CanvasPath copy;
        for (const PointF& offset : offsets) {
            copy.Clear();
            for (const PathElement& e : figure.Elements()) {
                switch (e.op) {
                case PathOp::Move: copy.MoveTo(e.v[0] + offset.x, e.v[1] + offset.y); break;
                case PathOp::Line: copy.LineTo(e.v[0] + offset.x, e.v[1] + offset.y); break;
                case PathOp::Arc:
                    // The end point alone moves; the other arc values do not depend on where the
                    // arc lies.
                    copy.ArcTo(e.v[0] + offset.x, e.v[1] + offset.y, e.v[2], e.v[3], e.largeArc, e.counterClockwise);
                    break;
                case PathOp::Cubic:
                    copy.BezierTo(e.v[0] + offset.x, e.v[1] + offset.y, e.v[2] + offset.x, e.v[3] + offset.y,
                                  e.v[4] + offset.x, e.v[5] + offset.y);
                    break;
                case PathOp::Quadratic:
                    copy.QuadraticBezierTo(e.v[0] + offset.x, e.v[1] + offset.y, e.v[2] + offset.x, e.v[3] + offset.y);
                    break;
                case PathOp::Close: copy.ClosePath(); break;
                }
            }
            cairo_new_path(d.cr);
            d.AppendPath(copy);
            d.PaintCurrentPath(PaintMode::Fill);
        }
        return;
    }
    const PremultipliedColour colour = state.Pixel(d.state.fillColor);
    TouchedBox touched;
    for (const PointF& offset : offsets) {
        // Copies more than a pixel outside the target are passed over, as are offsets that are not
        // finite. With right = 4, offset -10 and dx = 2 the copy ends at -4, beyond a target
        // starting at 0. What remains lies near the image, which keeps its positions in 256ths
        // small enough for 32 bits.
        if (!std::isfinite(offset.x) || !std::isfinite(offset.y) ||
            right + offset.x + dx < static_cast<float>(target.left) - 1.0f ||
            left + offset.x + dx > static_cast<float>(target.right) + 1.0f ||
            bottom + offset.y + dy < static_cast<float>(target.top) - 1.0f ||
            top + offset.y + dy > static_cast<float>(target.bottom) + 1.0f) {
            continue;
        }
        // The copy's points as a path moved there would hold them (in single precision), on the screen in 256ths of
        // a pixel as the library takes them; the coverage depends only on those less a whole-pixel corner, so
        // copies at the same place within the pixel grid share it.
        state.shape.clear();
        int64_t minX = INT64_MAX;
        int64_t minY = INT64_MAX;
        int64_t maxX = INT64_MIN;
        int64_t maxY = INT64_MIN;
        for (const RasterPoint& p : points) {
            const int64_t fx = ToFixed(static_cast<double>(p.x + offset.x) + dx);
            const int64_t fy = ToFixed(static_cast<double>(p.y + offset.y) + dy);
            minX = std::min(minX, fx);
            minY = std::min(minY, fy);
            maxX = std::max(maxX, fx);
            maxY = std::max(maxY, fy);
            state.shape.push_back(static_cast<int32_t>(fx));
            state.shape.push_back(static_cast<int32_t>(fy));
        }
        // A point at x = 0 moved by 10.25 is 2624, corner 10 and remainder 64; moved by 37.25 it
        // is 9536, corner 37 and again 64, so both find the same stamp. Flooring keeps remainders
        // from going negative: -10 has corner -1 and remainder 246.
        const int64_t cornerX = minX >> 8;  // floors
        const int64_t cornerY = minY >> 8;
        for (size_t i = 0; i < state.shape.size(); i += 2) {
            state.shape[i] = static_cast<int32_t>(state.shape[i] - cornerX * 256);
            state.shape[i + 1] = static_cast<int32_t>(state.shape[i + 1] - cornerY * 256);
        }
        // The far edge is rounded up to a whole pixel and one more is added. From 576 to 1408 the
        // corner is 2, the far edge lies at 1408 - 512 = 896, and (896 + 255) >> 8 = 4 gives a
        // width of 5.
        const int width = static_cast<int>(((maxX - cornerX * 256) + 255) >> 8) + 1;
        const int height = static_cast<int>(((maxY - cornerY * 256) + 255) >> 8) + 1;
        const CoverageStamp* stamp = state.Stamp(state.shape, width, height);
        if (stamp == nullptr) {
            continue;
        }
        PaintThroughMask(target, stamp->coverage.data(), stamp->width, static_cast<int>(cornerX),
                         static_cast<int>(cornerY), stamp->width, stamp->height, colour, MaskRounding::LibraryFill,
                         touched);
    }
    d.MarkPainted(touched);
}

// Paints a run of glyphs of one font straight into the image from their cached coverages. False
// means that nothing was painted, so the caller can still show the whole run another way without
// painting any glyph twice.
bool Canvas::Impl::PaintGlyphs(std::span<const cairo_glyph_t> shown, cairo_scaled_font_t* font, const Color& colour)
{
    PixelTarget target;
    float tx = 0.0f;
    float ty = 0.0f;
    // The null test has to come first, as the type is asked of the font itself. DirectTarget
    // stands last because it flushes the surface.
    if (font == nullptr || cairo_scaled_font_get_type(font) == CAIRO_FONT_TYPE_USER || !DirectTarget(target, tx, ty)) {
        return false;
    }
    CanvasFigureState& figures = FigureState(figureState);
    // Every glyph's coverage first, so that nothing is painted when one cannot be had.
    std::vector<const GlyphCoverage*>& found = figures.foundGlyphs;
    found.clear();
    for (const cairo_glyph_t& glyph : shown) {
        const GlyphCoverage* coverage = figures.Glyph(font, glyph.index);
        if (coverage == nullptr) {
            return false;
        }
        found.push_back(coverage);
    }
    const PremultipliedColour pixel = figures.Pixel(colour);
    TouchedBox touched;
    for (size_t i = 0; i < shown.size(); ++i) {
        const GlyphCoverage& coverage = *found[i];
        if (coverage.width == 0) {
            continue;
        }
        // The library puts the glyph's coverage at its origin rounded to the nearest whole pixel (halves up).
        const double x = std::floor(shown[i].x + tx + 0.5);
        // Rounding up at halves holds below zero too: 10.5 gives 11 and -2.5 gives -2. The shift
        // is added before rounding, so 10.4 with a shift of 0.3 gives 11, where rounding first
        // would give 10.
        const double y = std::floor(shown[i].y + ty + 0.5);
        // Written as a negated comparison so that NaN fails it as well. The limit keeps the
        // conversion to int and the adding of the glyph's left and top within range.
        if (!(std::fabs(x) < 1e8) || !(std::fabs(y) < 1e8)) {
            continue;
        }
        PaintThroughMask(target, coverage.coverage.data(), coverage.width, static_cast<int>(x) + coverage.left,
                         static_cast<int>(y) + coverage.top, coverage.width, coverage.height, pixel,
                         MaskRounding::Glyphs, touched);
    }
    MarkPainted(touched);
    // Also true when no pixel changed, as for a run of spaces or one outside the clip: the run is
    // dealt with and needs no other route.
    return true;
}

}  // namespace Velkor

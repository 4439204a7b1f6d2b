// The canvas's polygons of whole-pixel corners, painted through the coverage Cairo gave the first polygon of their
// shape (DrawPixelPolygon).
//
// Cairo paints a fill or a stroke in two steps: its scan converter finds the coverage of every pixel, and the
// compositor blends the colour into the pixel by that coverage. The coverage of a polygon whose corners lie on whole
// pixels does not change when the polygon moves by whole pixels, so Cairo is asked for it once, into an A8 image,
// and the colour is then painted through that image with cairo_mask_surface. A shape's coverage is made the second
// time the shape comes; a shape that comes once is painted as a path. For a translucent colour Cairo blends
// a fill, a stroke and a mask alike; an opaque colour it blends into partly covered pixels of a fill or stroke with
// a rounding of its own, so only coverages of whole pixels (strokes without antialiasing) are reused with it. The
// render tests check each case pixel for pixel against DrawPath.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "render/internal/CanvasImpl.h"

namespace Velkor {

namespace {

// Coverages kept at most, and their pixels at most. When they are full, the least recently used goes for a new one
// only once it has gone unused for kStaleAfter paints; until then the new shape is painted as a path, so that more
// shapes in use than there is room for do not drive each other out in turn.
constexpr size_t kMostCoverages = 4096;
constexpr size_t kMostCoveragePixels = size_t{4} << 20;
constexpr uint64_t kStaleAfter = 4 * kMostCoverages;
// Shapes remembered as met once, at most.
constexpr size_t kMostSeenShapes = 4 * kMostCoverages;
// A polygon whose coverage would be wider or higher than this many pixels is painted as DrawPath paints it.
constexpr int kLargestCoverage = 32;
// Corners this far from the origin are painted as DrawPath paints them.
constexpr int32_t kFarthestCorner = 1 << 24;

bool WholePixel(float value)
{
    return std::isfinite(value) && std::fabs(value) < static_cast<float>(kFarthestCorner) && value == std::floor(value);
}

template <typename T>
void AppendBytes(std::string& key, const T& value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    key.append(bytes, sizeof(T));
}

// The polygon through the corners, moved by (dx, dy), as the canvas adds a path of them to a context.
void TracePolygon(cairo_t* cr, std::span<const IntPoint> corners, double dx, double dy)
{
    cairo_new_path(cr);
    cairo_move_to(cr, corners[0].x + dx, corners[0].y + dy);
    for (size_t i = 1; i < corners.size(); ++i) {
        cairo_line_to(cr, corners[i].x + dx, corners[i].y + dy);
    }
    cairo_close_path(cr);
}

// Gives the context the canvas's way of filling, or of stroking with the state's pen.
void ApplyPaint(cairo_t* cr, bool stroke, const CanvasState& state)
{
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    if (!stroke) {
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
        return;
    }
    cairo_set_antialias(cr, state.strokeAntialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, state.lineWidth);
    cairo_set_line_cap(cr, CairoCap(state.lineCap));
    cairo_set_line_join(cr, CairoJoin(state.lineJoin));
    cairo_set_miter_limit(cr, std::max(1.0f, state.miterLimit));
}

}  // namespace

// The coverages of the polygons filled or outlined lately, found by the paint (fill, or outline and its pen) and
// the corners' places from the top-left corner of their bounding box.
struct PolygonCoverages {
    struct Entry {
        std::string key;
        // A8 image of the coverage; null for a polygon too large to keep, which is painted as DrawPath paints it.
        cairo_surface_t* mask = nullptr;
        // Where the image's top-left pixel lies from the polygon's top-left corner.
        int left = 0;
        int top = 0;
        size_t pixels = 0;
        uint64_t used = 0;  // the count of paints when it was last used
    };

    std::list<Entry> entries;  // the most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index;
    size_t pixels = 0;
    uint64_t clock = 0;  // paints looked up so far
    std::string key;     // kept for its storage
    // The shapes met once (hashes of their keys), forgotten all together when there are many.
    std::unordered_set<size_t> seen;
    // A context over a one-pixel image, on which Cairo measures the extents of a paint.
    cairo_surface_t* probeImage = nullptr;
    cairo_t* probe = nullptr;

    PolygonCoverages() = default;
    PolygonCoverages(const PolygonCoverages&) = delete;
    PolygonCoverages& operator=(const PolygonCoverages&) = delete;

    ~PolygonCoverages()
    {
        for (Entry& entry : entries) {
            if (entry.mask != nullptr) {
                cairo_surface_destroy(entry.mask);
            }
        }
        if (probe != nullptr) {
            cairo_destroy(probe);
        }
        if (probeImage != nullptr) {
            cairo_surface_destroy(probeImage);
        }
    }

    // The entry of the polygon (corners less their top-left corner (x, y)) filled, or outlined with the state's pen;
    // made through Cairo the second time its shape comes. Null when it is not made (yet); made is set when its image
    // was made now.
    const Entry* Find(std::span<const IntPoint> corners, int32_t x, int32_t y, bool stroke, const CanvasState& state,
                      bool& made)
    {
        made = false;
        key.clear();
        key.push_back(stroke ? 'S' : 'F');
        if (stroke) {
            AppendBytes(key, state.lineWidth);
            AppendBytes(key, std::max(1.0f, state.miterLimit));
            key.push_back(static_cast<char>(state.lineCap));
            key.push_back(static_cast<char>(state.lineJoin));
            key.push_back(state.strokeAntialias ? 'A' : 'N');
        }
        for (const IntPoint& corner : corners) {
            AppendBytes(key, corner.x - x);
            AppendBytes(key, corner.y - y);
        }
        ++clock;
        if (auto found = index.find(key); found != index.end()) {
            entries.splice(entries.begin(), entries, found->second);
            found->second->used = clock;
            return &*found->second;
        }
        // Made when the shape comes a second time: a shape met once (a large hull at a place of its own within the
        // pixel grid) costs less painted as a path than through a coverage made for it alone.
        if (seen.size() >= kMostSeenShapes) {
            seen.clear();
        }
        if (seen.insert(std::hash<std::string>{}(key)).second) {
            return nullptr;
        }
        Entry entry;
        if (!Make(corners, x, y, stroke, state, entry)) {
            return nullptr;
        }
        made = entry.mask != nullptr;
        entry.key = key;
        entry.used = clock;
        pixels += entry.pixels;
        entries.push_front(std::move(entry));
        index.emplace(entries.front().key, entries.begin());
        return &entries.front();
    }

private:
    bool Make(std::span<const IntPoint> corners, int32_t x, int32_t y, bool stroke, const CanvasState& state,
              Entry& entry)
    {
        if (!MakeRoom(0)) {
            return false;
        }
        if (probe == nullptr) {
            probeImage = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
            probe = cairo_create(probeImage);
        }
        if (cairo_status(probe) != CAIRO_STATUS_SUCCESS) {
            return false;
        }
        // The extents of the paint with the polygon's top-left corner at the origin.
        ApplyPaint(probe, stroke, state);
        TracePolygon(probe, corners, -x, -y);
        double x1 = 0.0;
        double y1 = 0.0;
        double x2 = 0.0;
        double y2 = 0.0;
        if (stroke) {
            cairo_stroke_extents(probe, &x1, &y1, &x2, &y2);
        } else {
            cairo_fill_extents(probe, &x1, &y1, &x2, &y2);
        }
        cairo_new_path(probe);
        if (cairo_status(probe) != CAIRO_STATUS_SUCCESS || !std::isfinite(x1) || !std::isfinite(y1) ||
            !std::isfinite(x2) || !std::isfinite(y2)) {
            return false;
        }
        // Cairo's extents, and the corners' box widened by the reach of the pen's joins and caps, a pixel wider.
        double cornerRight = 0.0;
        double cornerBottom = 0.0;
        for (const IntPoint& corner : corners) {
            cornerRight = std::max(cornerRight, static_cast<double>(corner.x) - x);
            cornerBottom = std::max(cornerBottom, static_cast<double>(corner.y) - y);
        }
        // Beyond Cairo's extents (which hold mitred joins), the pen's reach past a corner: half its width, a cap's
        // corner somewhat more.
        const double reach = stroke ? std::ceil(state.lineWidth) : 0.0;
        const double left = std::min(std::floor(x1), -reach) - 1.0;
        const double top = std::min(std::floor(y1), -reach) - 1.0;
        const double width = std::max(std::ceil(x2), cornerRight + reach) + 1.0 - left;
        const double height = std::max(std::ceil(y2), cornerBottom + reach) + 1.0 - top;
        if (!(width <= kLargestCoverage) || !(height <= kLargestCoverage) || !(width > 0.0) || !(height > 0.0)) {
            return MakeRoom(0);  // kept without an image: painted as DrawPath paints it
        }
        if (!MakeRoom(static_cast<size_t>(width) * static_cast<size_t>(height))) {
            return false;
        }
        entry.left = static_cast<int>(left);
        entry.top = static_cast<int>(top);
        cairo_surface_t* mask =
            cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(width), static_cast<int>(height));
        cairo_t* cr = cairo_create(mask);
        ApplyPaint(cr, stroke, state);
        TracePolygon(cr, corners, -x - left, -y - top);
        cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 1.0);
        if (stroke) {
            cairo_stroke(cr);
        } else {
            cairo_fill(cr);
        }
        const bool painted = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        cairo_surface_flush(mask);
        if (!painted || cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(mask);
            return false;
        }
        entry.mask = mask;
        entry.pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
        return true;
    }

    // Makes room for a coverage of the pixels: lets go of the least recently used while they have gone unused
    // long enough; false when there is still no room.
    bool MakeRoom(size_t needed)
    {
        while (!entries.empty() && (entries.size() >= kMostCoverages || pixels + needed > kMostCoveragePixels)) {
            Entry& last = entries.back();
            if (clock - last.used < kStaleAfter) {
                return false;
            }
            pixels -= last.pixels;
            index.erase(last.key);
            if (last.mask != nullptr) {
                cairo_surface_destroy(last.mask);
            }
            entries.pop_back();
        }
        return needed <= kMostCoveragePixels;
    }
};

namespace {

// True when the coverage placed at (x, y) lies wholly inside the whole target image and its clips: at their edges
// Cairo clips a fill or stroke on the way and blends the pixels along them otherwise than through the whole coverage.
// A band of an image (Canvas::DrawInBands) takes the coverage wherever the image would: the band's own edges cut the
// coverage as they cut the path, pixel by pixel.
bool InsideTarget(cairo_t* cr, const RectI& image, const Matrix2x3& transform, const std::vector<RectF>& clips,
                  int32_t x, int32_t y, cairo_surface_t* mask)
{
    if (cairo_surface_get_type(cairo_get_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE) {
        return false;
    }
    const int width = cairo_image_surface_get_width(mask);
    const int height = cairo_image_surface_get_height(mask);
    // The transform only moves, by whole pixels.
    const double left = static_cast<double>(x) + transform.c;
    const double top = static_cast<double>(y) + transform.f;
    const double right = left + width;
    const double bottom = top + height;
    bool inside = left >= image.left && top >= image.top && right <= image.right && bottom <= image.bottom;
    for (const RectF& clip : clips) {
        inside = inside && left >= clip.left && top >= clip.top && right <= clip.right && bottom <= clip.bottom;
    }
    return inside;
}

}  // namespace

void FreePolygonCoverages(PolygonCoverages* coverages)
{
    delete coverages;
}

void Canvas::DrawPixelPolygon(std::span<const IntPoint> corners, PaintMode mode)
{
    Impl& d = *impl_;
    const bool fill = mode == PaintMode::Fill || mode == PaintMode::FillStroke;
    const bool stroke = mode == PaintMode::Stroke || mode == PaintMode::FillStroke;
    if (!d.Drawable() || corners.empty() || (!fill && !stroke)) {
        return;
    }
    CanvasPath path;
    path.MoveTo(static_cast<float>(corners[0].x), static_cast<float>(corners[0].y));
    for (size_t i = 1; i < corners.size(); ++i) {
        path.LineTo(static_cast<float>(corners[i].x), static_cast<float>(corners[i].y));
    }
    path.ClosePath();
    if (d.recorder != nullptr) {
        CanvasRecord record = d.MakeRecord(CanvasOp::Path);
        record.path = path;
        record.mode = mode;
        d.recorder->Add(std::move(record));
    }
    if (d.dryRun) {
        return;
    }

    // The kept coverage gives Cairo's own pixels only under a move by whole pixels, with clips on whole pixels, where
    // it lies wholly inside the target and the clips.
    const Matrix2x3& m = d.state.transform;
    bool wholePixels = m.a == 1.0f && m.b == 0.0f && m.d == 0.0f && m.e == 1.0f && WholePixel(m.c) && WholePixel(m.f);
    for (const RectF& clip : d.clips) {
        wholePixels = wholePixels && WholePixel(clip.left) && WholePixel(clip.top) && WholePixel(clip.right) &&
                      WholePixel(clip.bottom);
    }
    int32_t x = corners[0].x;
    int32_t y = corners[0].y;
    for (const IntPoint& corner : corners) {
        wholePixels = wholePixels && corner.x > -kFarthestCorner && corner.x < kFarthestCorner &&
                      corner.y > -kFarthestCorner && corner.y < kFarthestCorner;
        x = std::min(x, corner.x);
        y = std::min(y, corner.y);
    }
    const bool keptFill = wholePixels && fill && !d.state.fillImage && d.state.fillColor.a < 255;
    const bool keptStroke = wholePixels && stroke && (!d.state.strokeAntialias || d.state.strokeColor.a < 255) &&
                            d.state.lineWidth > 0.0f;

    // Each part in turn, the fill before the outline, through its coverage where it is kept.
    const auto paint = [&](bool strokePart, bool kept) {
        const PolygonCoverages::Entry* entry = nullptr;
        if (kept) {
            if (d.polygonCoverages == nullptr) {
                d.polygonCoverages.reset(new PolygonCoverages);
            }
            bool made = false;
            entry = d.polygonCoverages->Find(corners, x, y, strokePart, d.state, made);
            d.stats.polygonCoverages += made ? 1 : 0;
        }
        const bool ready = strokePart ? d.EnsureStrokeStyle() : d.EnsureBrush();
        if (!ready) {
            return;
        }
        if (entry != nullptr && entry->mask != nullptr &&
            !InsideTarget(d.cr, d.WholeTarget(), d.state.transform, d.clips, x + entry->left, y + entry->top,
                          entry->mask)) {
            entry = nullptr;
        }
        if (entry == nullptr || entry->mask == nullptr) {
            cairo_new_path(d.cr);
            d.AppendPath(path);
            d.PaintCurrentPath(strokePart ? PaintMode::Stroke : PaintMode::Fill);
            return;
        }
        cairo_set_source(d.cr, strokePart ? d.strokeBrush : d.fillBrush);
        cairo_mask_surface(d.cr, entry->mask, static_cast<double>(x) + entry->left,
                           static_cast<double>(y) + entry->top);
    };
    if (fill) {
        paint(false, keptFill);
    }
    if (stroke) {
        paint(true, keptStroke);
    }
}

}  // namespace Velkor

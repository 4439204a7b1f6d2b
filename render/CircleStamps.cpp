/*
 * Paints a circle, outlined or filled, by copying pixels drawn once beforehand. ThreadCircleStamp
 * looks the key up on the calling thread's shelf, where a miss has Make draw the circle in
 * horizontal bands and cut these into pieces, leaving out cells the ink cannot reach. Paint then
 * places the pieces around a whole-pixel centre, limited to the visible rectangle, and
 * EndStampPaint takes the last pattern off the context again. Coordinates inside a stamp are
 * pixels counted from the circle's centre, so they are negative to the left and above. The shelf
 * stays within kCircleStampBytes by dropping the least recently used stamps.
 */
#include "render/internal/CircleStamps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "render/internal/GraphicsInternal.h"

namespace Velkor {

namespace {

// How far beyond the pen's half width the outline's coverage is looked for: a pixel of antialiasing and Cairo's
// flattening tolerance and joins, with room to spare.
constexpr double kCoverageMargin = 2.0;
cairo_line_join_t StampJoin(LineJoin join)
{
    switch (join) {
    case LineJoin::Bevel: return CAIRO_LINE_JOIN_BEVEL;
    case LineJoin::Round: return CAIRO_LINE_JOIN_ROUND;
    default: return CAIRO_LINE_JOIN_MITER;
    }
}

// The nearest and farthest distances from the origin to the box [left, right) x [top, bottom).
void BoxDistances(double left, double top, double right, double bottom, double& nearest, double& farthest)
{
    // On an axis where the box spans the origin the nearest distance is 0. The box [16, 32) x
    // [-16, 0) has nx = 16 and ny = 0, so nearest is 16, and farthest is hypot(32, 16), about
    // 35.8.
    const double nx = left > 0.0 ? left : (right < 0.0 ? -right : 0.0);
    const double ny = top > 0.0 ? top : (bottom < 0.0 ? -bottom : 0.0);
    nearest = std::hypot(nx, ny);
    farthest = std::hypot(std::max(std::fabs(left), std::fabs(right)), std::max(std::fabs(top), std::fabs(bottom)));
}

// Draws the key's circle on a transparent image of the band of rows [top, top + rows) from the centre, side pixels
// wide around it: the circle is as wide as the band, so that only the band's top and bottom edges cut it (where an
// image's left or right edge cuts a path, Cairo cuts the path before rasterising it, which moves the coverage of
// pixels near the cut; a cut across the rows leaves every row's coverage as it was). Null on failure.
cairo_surface_t* DrawBand(const CircleStampKey& key, int32_t side, int32_t top, int32_t rows)
{
    cairo_surface_t* band = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, rows);
    if (cairo_surface_status(band) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(band);
        return nullptr;
    }
    cairo_t* cr = cairo_create(band);
    cairo_pattern_t* source = NewSolidPattern(key.colour);
    bool drawn = false;
    if (source != nullptr && cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
        // The image's row 0 is row top from the centre, so the centre lies at y = -top: for a band
        // starting at -64 it is drawn at y = 64, outside the image if the band has fewer rows.
        AddEllipsePath(cr, side / 2.0, -static_cast<double>(top), key.radiusX, key.radiusY);
        cairo_set_source(cr, source);
        if (key.fill) {
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(cr);
        } else {
            cairo_set_line_width(cr, key.lineWidth);
            cairo_set_line_join(cr, StampJoin(key.lineJoin));
            cairo_set_miter_limit(cr, key.miterLimit);
            cairo_stroke(cr);
        }
        cairo_surface_flush(band);
        drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    }
    if (source != nullptr) {
        cairo_pattern_destroy(source);
    }
    cairo_destroy(cr);
    if (!drawn) {
        cairo_surface_destroy(band);
        return nullptr;
    }
    return band;
}

// Copies the piece's bounds out of the band's image (its top-left pixel at (x, y) from the centre) with Cairo.
bool CopyPiece(cairo_surface_t* band, int32_t x, int32_t y, CircleStamp::Piece& piece)
{
    // A failure may leave piece.surface or piece.pattern set. They are not released here: the
    // caller puts the piece into pieces_ first, where Free finds them.
    piece.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, piece.right - piece.left, piece.bottom - piece.top);
    if (cairo_surface_status(piece.surface) != CAIRO_STATUS_SUCCESS) {
        return false;
    }
    cairo_t* cr = cairo_create(piece.surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Moves the band so that the piece's top-left pixel lands on (0, 0): with x = -64 and
    // piece.left = -32 the band is shifted by -32, and its column 32 becomes column 0.
    cairo_set_source_surface(cr, band, static_cast<double>(x - piece.left), static_cast<double>(y - piece.top));
    cairo_paint(cr);
    cairo_surface_flush(piece.surface);
    const bool copied = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (!copied) {
        return false;
    }
    piece.pattern = cairo_pattern_create_for_surface(piece.surface);
    // Pieces are placed at whole-pixel offsets, so nearest sampling hands the stored pixels on
    // unblended.
    cairo_pattern_set_filter(piece.pattern, CAIRO_FILTER_NEAREST);
    return cairo_pattern_status(piece.pattern) == CAIRO_STATUS_SUCCESS;
}

// Hashes the raw bits of the key's numbers. The miter limit is left out, so keys that differ only
// there share a hash and are told apart by the map's equality test.
struct KeyHash {
    size_t operator()(const CircleStampKey& key) const
    {
        uint64_t bits[4] = {};
        std::memcpy(&bits[0], &key.radiusX, sizeof(double));
        std::memcpy(&bits[1], &key.radiusY, sizeof(double));
        uint32_t width = 0;
        std::memcpy(&width, &key.lineWidth, sizeof(float));
        bits[2] = (uint64_t{width} << 9) ^ (static_cast<uint64_t>(key.lineJoin) << 1) ^ (key.fill ? 1U : 0U);
        bits[3] = key.colour.Word();
        uint64_t h = 1469598103934665603ULL;
        for (uint64_t b : bits) {
            h = (h ^ b) * 1099511628211ULL;
            // Multiplying carries changes only towards the high bits; the shift folds them back
            // into the low ones.
            h ^= h >> 29;
        }
        return static_cast<size_t>(h);
    }
};

// Owns one thread's stamps by key. bytes_ is kept equal to the sum of Bytes() over stamps_, so
// code that adds or erases an entry must change both. Stamps are shared pointers: one dropped here
// lives on while a caller still holds it.
class StampShelf {
public:
    std::shared_ptr<const CircleStamp> Find(const CircleStampKey& key)
    {
        auto found = stamps_.find(key);
        if (found != stamps_.end()) {
            found->second.lastUse = ++uses_;
            return found->second.stamp;
        }
        auto stamp = std::make_shared<CircleStamp>();
        // A failure is not remembered, so the same key is tried again at the next call.
        if (!stamp->Make(key)) {
            return nullptr;
        }
        const size_t size = stamp->Bytes();
        if (size > kCircleStampBytes) {
            // Too large to keep: only its caller holds it.
            return stamp;
        }
        while (bytes_ + size > kCircleStampBytes && !stamps_.empty()) {
            DropLeastRecentlyUsed();
        }
        bytes_ += size;
        stamps_.emplace(key, Entry{stamp, ++uses_});
        return stamp;
    }

    void Clear()
    {
        stamps_.clear();
        bytes_ = 0;
    }
    size_t Count() const { return stamps_.size(); }
    size_t Bytes() const { return bytes_; }

private:
    struct Entry {
        std::shared_ptr<const CircleStamp> stamp;
        uint64_t lastUse = 0;
    };

    void DropLeastRecentlyUsed()
    {
        // Needs at least one entry, which Find checks before calling. uses_ grows with each use,
        // so no two entries tie; the scan is linear in the number of stamps.
        auto oldest = stamps_.begin();
        for (auto it = stamps_.begin(); it != stamps_.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse) {
                oldest = it;
            }
        }
        bytes_ -= oldest->second.stamp->Bytes();
        stamps_.erase(oldest);
    }

    std::unordered_map<CircleStampKey, Entry, KeyHash> stamps_;
    size_t bytes_ = 0;
    uint64_t uses_ = 0;
};

StampShelf& ThreadShelf()
{
    thread_local StampShelf shelf;
    return shelf;
}

}  // namespace

CircleStamp::~CircleStamp()
{
    Free();
}

// Also returns the stamp to its empty state, which lets Make start with it and fall back on it
// after a failure.
void CircleStamp::Free()
{
    for (Piece& piece : pieces_) {
        if (piece.pattern != nullptr) {
            cairo_pattern_destroy(piece.pattern);
        }
        if (piece.surface != nullptr) {
            cairo_surface_destroy(piece.surface);
        }
    }
    pieces_.clear();
    bounds_ = RectI{};
    bytes_ = 0;
}

// Works band by band: first picks the cells that may carry ink and gathers them into boxes per
// piece, then draws the band once and copies the pieces out. False leaves the stamp empty,
// whatever it held before.
bool CircleStamp::Make(const CircleStampKey& key)
{
    Free();
    const double rx = key.radiusX;
    const double ry = key.radiusY;
    const double largest = key.fill ? kLargestFilledStampRadius : kLargestStampedRadius;
    // The comparisons are written as negations so that NaN, which fails them all, is refused too.
    // The line's width and miter limit are checked for outlines only.
    if (!(rx > 0.0) || !(ry > 0.0) || !(rx <= largest) || !(ry <= largest) ||
        (!key.fill && (!(key.lineWidth > 0.0f) || !std::isfinite(key.lineWidth) || !std::isfinite(key.miterLimit) ||
                       !(key.lineWidth <= largest)))) {
        return false;
    }
    const double half = key.fill ? 0.0 : key.lineWidth / 2.0;
    const double outer = std::max(rx, ry) + half + kCoverageMargin;
    // A disc has no hole.
    const double inner = key.fill ? 0.0 : std::min(rx, ry) - half - kCoverageMargin;
    // The square of whole cells around the circle: cells from -reach to reach - 1 on both axes.
    const auto reach = static_cast<int32_t>(std::ceil(outer / kStampCell));
    const int32_t side = 2 * reach * kStampCell;
    // Has to be at least 1, or the two loops over the pieces would not advance.
    constexpr int32_t kCellsPerPiece = kStampPiece / kStampCell;
    for (int32_t pieceTop = -reach; pieceTop < reach; pieceTop += kCellsPerPiece) {
        // The pieces of this band, then the band drawn and cut into them.
        const int32_t bandEnd = std::min(reach, pieceTop + kCellsPerPiece);
        std::vector<Piece> band;
        for (int32_t pieceLeft = -reach; pieceLeft < reach; pieceLeft += kCellsPerPiece) {
            const int32_t pieceEnd = std::min(reach, pieceLeft + kCellsPerPiece);
            Piece piece;
            // An inside-out rectangle, so that the first run sets all four edges through min and
            // max.
            piece.left = piece.top = INT32_MAX;
            piece.right = piece.bottom = INT32_MIN;
            for (int32_t cy = pieceTop; cy < bandEnd; ++cy) {
                RectI run{0, 0, 0, 0};
                bool open = false;
                for (int32_t cx = pieceLeft; cx < pieceEnd; ++cx) {
                    const RectI cell{cx * kStampCell, cy * kStampCell, (cx + 1) * kStampCell, (cy + 1) * kStampCell};
                    double nearest = 0.0;
                    double farthest = 0.0;
                    BoxDistances(cell.left, cell.top, cell.right, cell.bottom, nearest, farthest);
                    // Keeps cells that touch the ring between inner and outer. An outline of
                    // radius 100 and width 4 has outer 104 and inner 96: the box [0, 16) x [0, 16)
                    // reaches only 22.6 and is left out, while [96, 112) x [0, 16) is kept. For an
                    // ellipse the ring spans both radii; a negative inner means no hole.
                    const bool inked = nearest <= outer && farthest >= inner;
                    if (inked && open) {
                        run.right = cell.right;
                    } else if (inked) {
                        run = cell;
                        open = true;
                    }
                    // A run closes at the first cell without ink or at the piece's last cell,
                    // which has already been added above. A row that crosses both sides of the
                    // ring within one piece therefore gives two boxes.
                    if (open && (!inked || cx + 1 == pieceEnd)) {
                        // Adjacent cells of a row make one box.
                        piece.boxes.push_back(run);
                        piece.left = std::min(piece.left, run.left);
                        piece.top = std::min(piece.top, run.top);
                        piece.right = std::max(piece.right, run.right);
                        piece.bottom = std::max(piece.bottom, run.bottom);
                        open = false;
                    }
                }
            }
            if (!piece.boxes.empty()) {
                band.push_back(std::move(piece));
            }
        }
        if (band.empty()) {
            continue;
        }
        const int32_t top = pieceTop * kStampCell;
        cairo_surface_t* image = DrawBand(key, side, top, (bandEnd - pieceTop) * kStampCell);
        for (Piece& piece : band) {
            // The piece is stored before the result is looked at, so that Free also releases a
            // half-made one. As band is not empty, a null image is caught here and never reaches
            // the destroy after the loop.
            const bool copied = image != nullptr && CopyPiece(image, -side / 2, top, piece);
            pieces_.push_back(std::move(piece));
            if (!copied) {
                if (image != nullptr) {
                    cairo_surface_destroy(image);
                }
                Free();
                return false;
            }
            const Piece& kept = pieces_.back();
            bounds_ = pieces_.size() == 1
                          ? RectI{kept.left, kept.top, kept.right, kept.bottom}
                          : RectI{std::min(bounds_.left, kept.left), std::min(bounds_.top, kept.top),
                                  std::max(bounds_.right, kept.right), std::max(bounds_.bottom, kept.bottom)};
            bytes_ += static_cast<size_t>(cairo_image_surface_get_stride(pieces_.back().surface)) *
                          static_cast<size_t>(pieces_.back().bottom - pieces_.back().top) +
                      pieces_.back().boxes.size() * sizeof(RectI) + sizeof(Piece);
        }
        cairo_surface_destroy(image);
    }
    return true;
}

// Fills just the parts of the boxes inside visible, one fill per piece, as each has its own
// pattern. The offsets are 64-bit so that a far-off centre cannot overflow. Although const, this
// changes the patterns' matrices, so two threads must not paint the same stamp at once. The
// context's current path is lost.
void CircleStamp::Paint(cairo_t* cr, int32_t cx, int32_t cy, const RectI& visible) const
{
    const int64_t vl = int64_t{visible.left} - cx;
    const int64_t vt = int64_t{visible.top} - cy;
    const int64_t vr = int64_t{visible.right} - cx;
    const int64_t vb = int64_t{visible.bottom} - cy;
    for (const Piece& piece : pieces_) {
        if (piece.right <= vl || piece.left >= vr || piece.bottom <= vt || piece.top >= vb) {
            continue;
        }
        cairo_new_path(cr);
        bool any = false;
        for (const RectI& box : piece.boxes) {
            const int64_t l = std::max<int64_t>(box.left, vl);
            const int64_t t = std::max<int64_t>(box.top, vt);
            const int64_t r = std::min<int64_t>(box.right, vr);
            const int64_t b = std::min<int64_t>(box.bottom, vb);
            if (l >= r || t >= b) {
                continue;
            }
            cairo_rectangle(cr, static_cast<double>(cx + l), static_cast<double>(cy + t), static_cast<double>(r - l),
                            static_cast<double>(b - t));
            any = true;
        }
        if (!any) {
            continue;
        }
        cairo_matrix_t place;
        // A pattern's matrix maps from user space to the pattern, hence the minus signs: with cx =
        // 100 and piece.left = -32 the piece appears at x = 68, and the shift of -68 makes x = 68
        // read column 0.
        cairo_matrix_init_translate(&place, -static_cast<double>(int64_t{cx} + piece.left),
                                    -static_cast<double>(int64_t{cy} + piece.top));
        cairo_pattern_set_matrix(piece.pattern, &place);
        cairo_set_source(cr, piece.pattern);
        cairo_fill(cr);
    }
    cairo_new_path(cr);
}

// The context holds a reference to its source pattern, and through it to the piece's surface.
// Setting another source lets go of both, so a stamp dropped later is not kept in memory by the
// context.
void EndStampPaint(cairo_t* cr)
{
    // The brushes set the source again before they paint.
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
}

std::shared_ptr<const CircleStamp> ThreadCircleStamp(const CircleStampKey& key)
{
    return ThreadShelf().Find(key);
}

// Affects the calling thread's shelf alone; stamps already handed out stay valid for their
// holders.
void ClearThreadCircleStamps()
{
    ThreadShelf().Clear();
}

size_t ThreadCircleStampCount()
{
    return ThreadShelf().Count();
}

size_t ThreadCircleStampBytes()
{
    return ThreadShelf().Bytes();
}

}  // namespace Velkor

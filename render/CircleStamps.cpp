#include "render/internal/CircleStamps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>
#include <unordered_map>
#include <utility>

#include "render/internal/GraphicsInternal.h"

namespace Velkor {

namespace {

// Rows rasterised at a time.
constexpr int32_t kBandRows = 256;
// How far beyond the pen's half width the outline's coverage is looked for: a pixel of antialiasing and Cairo's
// flattening tolerance, with room to spare.
constexpr double kCoverageMargin = 2.0;
// A gap of at most this many uncovered pixels inside a row stays inside one run.
constexpr int32_t kLargestGapInRun = 8;
// Zero coverages kept after each run's.
constexpr size_t kRunPadding = 3;

cairo_line_join_t StampJoin(LineJoin join)
{
    switch (join) {
    case LineJoin::Bevel: return CAIRO_LINE_JOIN_BEVEL;
    case LineJoin::Round: return CAIRO_LINE_JOIN_ROUND;
    default: return CAIRO_LINE_JOIN_MITER;
    }
}

// The band the stamps are rasterised in, in the pixels of the canvases' targets so that Cairo composites the
// coverage as it does there: all zero between uses.
class StampScratch {
public:
    StampScratch() = default;
    StampScratch(const StampScratch&) = delete;
    StampScratch& operator=(const StampScratch&) = delete;
    ~StampScratch() { Release(); }

    // A context on a band at least this wide, kept with its band and its opaque source for the thread's stamps (no
    // context or pattern made and freed per stamp); null when it cannot be made.
    cairo_t* Band(int32_t width)
    {
        if (cr_ != nullptr && width_ >= width) {
            return cr_;
        }
        Release();
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, kBandRows);
        cairo_t* cr = cairo_create(surface);
        cairo_pattern_t* opaque = cairo_pattern_create_rgba(0.0, 0.0, 0.0, 1.0);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || cairo_status(cr) != CAIRO_STATUS_SUCCESS ||
            cairo_pattern_status(opaque) != CAIRO_STATUS_SUCCESS) {
            cairo_pattern_destroy(opaque);
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
            return nullptr;
        }
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
        cairo_set_source(cr, opaque);
        surface_ = surface;
        cr_ = cr;
        opaque_ = opaque;
        width_ = width;
        return cr_;
    }
    cairo_surface_t* Surface() const { return surface_; }
    // Drops a context that has failed, so that the next stamp makes a new one.
    void Release()
    {
        if (cr_ != nullptr) {
            cairo_destroy(std::exchange(cr_, nullptr));
        }
        if (opaque_ != nullptr) {
            cairo_pattern_destroy(std::exchange(opaque_, nullptr));
        }
        if (surface_ != nullptr) {
            cairo_surface_destroy(std::exchange(surface_, nullptr));
        }
        width_ = 0;
    }

private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    cairo_pattern_t* opaque_ = nullptr;
    int32_t width_ = 0;
};

StampScratch& ThreadScratch()
{
    thread_local StampScratch scratch;
    return scratch;
}

// The coverage of a scratch pixel: the alpha of the opaque colour the outline was stroked with.
inline uint8_t CoverageAt(const uint32_t* row, int32_t x)
{
    return static_cast<uint8_t>(row[x] >> 24);
}

// Appends the runs of covered pixels among columns [from, to) of the row and clears those columns again.
void TakeRow(uint32_t* row, int32_t from, int32_t to, int32_t y, int32_t centre, CircleStamp& stamp)
{
    int32_t x = from;
    while (x < to) {
        if (CoverageAt(row, x) == 0) {
            ++x;
            continue;
        }
        // A run from x to the last covered pixel before a gap longer than kLargestGapInRun.
        int32_t end = x + 1;
        int32_t last = x;
        while (end < to && end - last <= kLargestGapInRun) {
            if (CoverageAt(row, end) != 0) {
                last = end;
            }
            ++end;
        }
        stamp.runs.push_back({y, x - centre, last + 1 - x, static_cast<uint32_t>(stamp.coverage.size())});
        for (int32_t k = x; k <= last; ++k) {
            stamp.coverage.push_back(CoverageAt(row, k));
        }
        // Blending reads four coverages at a time: past a run's end they read nothing.
        stamp.coverage.insert(stamp.coverage.end(), kRunPadding, 0);
        x = last + 1;
    }
    if (to > from) {
        std::memset(row + from, 0, static_cast<size_t>(to - from) * sizeof(uint32_t));
    }
}

// The premultiplied channels of x, each times a / 255, rounded with the half given: Cairo's own blending of opaque
// colours rounds with 0x7f, its pixel library (every other blend) with 0x80.
template <uint32_t Half>
inline uint32_t MultiplyChannels(uint32_t x, uint32_t a)
{
    constexpr uint32_t kHalves = Half | (Half << 16);
    uint32_t rb = (x & 0xff00ffU) * a + kHalves;
    rb = ((rb + ((rb >> 8) & 0xff00ffU)) >> 8) & 0xff00ffU;
    uint32_t ag = ((x >> 8) & 0xff00ffU) * a + kHalves;
    ag = (ag + ((ag >> 8) & 0xff00ffU)) & 0xff00ff00U;
    return rb | ag;
}

// The channel sums of x and y, each at most 255.
inline uint32_t AddChannels(uint32_t x, uint32_t y)
{
    uint32_t rb = (x & 0xff00ffU) + (y & 0xff00ffU);
    rb |= 0x1000100U - ((rb >> 8) & 0xff00ffU);
    uint32_t ag = ((x >> 8) & 0xff00ffU) + ((y >> 8) & 0xff00ffU);
    ag |= 0x1000100U - ((ag >> 8) & 0xff00ffU);
    return (rb & 0xff00ffU) | ((ag & 0xff00ffU) << 8);
}

// An opaque colour over the pixel by the coverage, as Cairo fills opaque spans: the two weighted parts added.
inline uint32_t BlendOpaque(uint32_t colour, uint32_t coverage, uint32_t pixel)
{
    if (coverage == 255U) {
        return colour;
    }
    return AddChannels(MultiplyChannels<0x7fU>(colour, coverage), MultiplyChannels<0x7fU>(pixel, 255U - coverage));
}

// A translucent colour taken in by the coverage, over the pixel, as the pixel library composites it.
inline uint32_t BlendTranslucent(uint32_t colour, uint32_t coverage, uint32_t pixel)
{
    const uint32_t source = coverage == 255U ? colour : MultiplyChannels<0x80U>(colour, coverage);
    return AddChannels(source, MultiplyChannels<0x80U>(pixel, 255U - (source >> 24)));
}

// One stamp's runs still to blend, inside its clip.
struct StampCursor {
    const CircleStamp::Run* next = nullptr;
    const CircleStamp::Run* end = nullptr;
    const uint8_t* coverage = nullptr;
    int64_t cx = 0;
    int64_t cy = 0;
    RectI clip;
    uint32_t colour = 0;
    bool opaque = false;
};

#if defined(__SSE2__)
// The channels of x (16-bit lanes) each times a / 255, rounded with the half.
inline __m128i MultiplyLanes(__m128i x, __m128i a, __m128i half)
{
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, a), half);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Four pixels blended as BlendOpaque or BlendTranslucent blends each; a coverage of 0 leaves its pixel as it was.
template <bool Opaque>
inline __m128i BlendFour(__m128i pixels, uint32_t coverages, __m128i colour)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(Opaque ? 0x7f : 0x80);
    __m128i m = _mm_cvtsi32_si128(static_cast<int>(coverages));
    m = _mm_unpacklo_epi8(m, m);
    m = _mm_unpacklo_epi16(m, m);
    __m128i out[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i mh = h == 0 ? _mm_unpacklo_epi8(m, zero) : _mm_unpackhi_epi8(m, zero);
        const __m128i dh = h == 0 ? _mm_unpacklo_epi8(pixels, zero) : _mm_unpackhi_epi8(pixels, zero);
        const __m128i source = MultiplyLanes(colour, mh, half);
        __m128i weight = mh;
        if (!Opaque) {
            // The source's alpha in each pixel's four lanes.
            weight = _mm_shufflehi_epi16(_mm_shufflelo_epi16(source, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        }
        out[h] = _mm_add_epi16(source, MultiplyLanes(dh, _mm_sub_epi16(full, weight), half));
    }
    return _mm_packus_epi16(out[0], out[1]);
}

// Four pixels at a time while they lie inside the clip (lanes past the run's end have coverage 0); the index of
// the first pixel left.
template <bool Opaque>
int64_t BlendRunFours(uint32_t colour, const uint8_t*& coverage, int64_t x, int64_t end, int64_t clipRight,
                      uint32_t* row)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lanes = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(colour)), zero);
    const __m128i colourLanes = _mm_unpacklo_epi64(lanes, lanes);
    for (; x < end && x + 4 <= clipRight; x += 4, coverage += 4) {
        uint32_t coverages = 0;
        std::memcpy(&coverages, coverage, sizeof coverages);
        if (coverages == 0U) {
            continue;
        }
        auto* at = reinterpret_cast<__m128i*>(row + x);
        _mm_storeu_si128(at, BlendFour<Opaque>(_mm_loadu_si128(at), coverages, colourLanes));
    }
    return x;
}
#endif

void BlendRun(const StampCursor& c, const CircleStamp::Run& run, uint32_t* row)
{
    const int64_t start = c.cx + run.x;
    int64_t x0 = std::max<int64_t>(start, c.clip.left);
    const int64_t x1 = std::min<int64_t>(start + run.length, c.clip.right);
    const uint8_t* coverage = c.coverage + run.offset + (x0 - start);
#if defined(__SSE2__)
    x0 = c.opaque ? BlendRunFours<true>(c.colour, coverage, x0, x1, c.clip.right, row)
                  : BlendRunFours<false>(c.colour, coverage, x0, x1, c.clip.right, row);
#endif
    if (c.opaque) {
        for (int64_t x = x0; x < x1; ++x) {
            const uint32_t m = *coverage++;
            if (m != 0U) {
                row[x] = BlendOpaque(c.colour, m, row[x]);
            }
        }
    } else {
        for (int64_t x = x0; x < x1; ++x) {
            const uint32_t m = *coverage++;
            if (m != 0U) {
                row[x] = BlendTranslucent(c.colour, m, row[x]);
            }
        }
    }
}

struct KeyHash {
    size_t operator()(const CircleStampKey& key) const
    {
        uint64_t bits[3] = {};
        std::memcpy(&bits[0], &key.radiusX, sizeof(double));
        std::memcpy(&bits[1], &key.radiusY, sizeof(double));
        uint32_t width = 0;
        std::memcpy(&width, &key.lineWidth, sizeof(float));
        bits[2] = (uint64_t{width} << 9) ^ (static_cast<uint64_t>(key.lineJoin) << 1) ^ (key.fill ? 1U : 0U);
        uint64_t h = 1469598103934665603ULL;
        for (uint64_t b : bits) {
            h = (h ^ b) * 1099511628211ULL;
            h ^= h >> 29;
        }
        return static_cast<size_t>(h);
    }
};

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
        if (!MakeCircleStamp(key, *stamp)) {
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

bool MakeCircleStamp(const CircleStampKey& key, CircleStamp& stamp)
{
    stamp = CircleStamp{};
    const double rx = key.radiusX;
    const double ry = key.radiusY;
    const double largest = key.fill ? kLargestFilledStampRadius : kLargestStampedRadius;
    if (!(rx > 0.0) || !(ry > 0.0) || !(rx <= largest) || !(ry <= largest) ||
        (!key.fill && (!(key.lineWidth > 0.0f) || !std::isfinite(key.lineWidth) || !std::isfinite(key.miterLimit)))) {
        return false;
    }
    const double half = key.fill ? 0.0 : key.lineWidth / 2.0;
    const double outer = std::max(rx, ry) + half + kCoverageMargin;
    // A disc has no hole.
    const double inner = key.fill ? 0.0 : std::min(rx, ry) - half - kCoverageMargin;
    const auto reach = static_cast<int32_t>(std::ceil(outer));
    const int32_t side = 2 * reach + 1;
    StampScratch& scratch = ThreadScratch();
    cairo_t* cr = scratch.Band(side);
    if (cr == nullptr) {
        return false;
    }
    cairo_surface_t* band = scratch.Surface();
    for (int32_t top = 0; top < side; top += kBandRows) {
        const int32_t rows = std::min(kBandRows, side - top);
        cairo_save(cr);
        cairo_translate(cr, 0.0, -static_cast<double>(top));
        AddEllipsePath(cr, reach, reach, rx, ry);
        if (key.fill) {
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(cr);
        } else {
            cairo_set_line_width(cr, key.lineWidth);
            cairo_set_line_join(cr, StampJoin(key.lineJoin));
            cairo_set_miter_limit(cr, std::max(1.0f, key.miterLimit));
            cairo_stroke(cr);
        }
        cairo_restore(cr);
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            scratch.Release();
            stamp = CircleStamp{};
            return false;
        }
        cairo_surface_flush(band);
        uint8_t* data = cairo_image_surface_get_data(band);
        const int32_t stride = cairo_image_surface_get_stride(band);
        for (int32_t j = 0; j < rows; ++j) {
            auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(j) * stride);
            // The row covers [y, y + 1) below the centre: the outline can only lie between the inner and outer
            // circles of the margin there.
            const int32_t y = top + j - reach;
            const double nearest = y <= 0 && y + 1 >= 0 ? 0.0 : std::min(std::abs(y), std::abs(y + 1));
            const double farthest = std::max(std::abs(y), std::abs(y + 1));
            if (nearest >= outer) {
                continue;
            }
            const auto out = static_cast<int32_t>(std::ceil(std::sqrt(outer * outer - nearest * nearest)));
            const int32_t from = std::max(0, reach - out - 1);
            const int32_t to = std::min(side, reach + out + 2);
            int32_t holeFrom = to;
            int32_t holeTo = to;
            if (inner > farthest) {
                const auto in = static_cast<int32_t>(std::floor(std::sqrt(inner * inner - farthest * farthest)));
                if (in > 2) {
                    holeFrom = reach - in + 2;
                    holeTo = reach + in - 1;
                }
            }
            if (holeFrom < holeTo) {
                TakeRow(row, from, holeFrom, y, reach, stamp);
                TakeRow(row, holeTo, to, y, reach, stamp);
            } else {
                TakeRow(row, from, to, y, reach, stamp);
            }
        }
        cairo_surface_mark_dirty(band);
    }
    return true;
}

std::shared_ptr<const CircleStamp> ThreadCircleStamp(const CircleStampKey& key)
{
    return ThreadShelf().Find(key);
}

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

void BlendCircleStamps(const std::vector<PlacedStamp>& stamps, uint8_t* pixels, int32_t stride)
{
    if (pixels == nullptr) {
        return;
    }
    std::vector<StampCursor> cursors;
    cursors.reserve(stamps.size());
    int64_t top = std::numeric_limits<int64_t>::max();
    for (const PlacedStamp& placed : stamps) {
        if (placed.stamp == nullptr || placed.clip.right <= placed.clip.left || placed.clip.bottom <= placed.clip.top) {
            continue;
        }
        const std::vector<CircleStamp::Run>& runs = placed.stamp->runs;
        const auto byRow = [](const CircleStamp::Run& r, int64_t row) { return r.y < row; };
        StampCursor c;
        c.next =
            runs.data() +
            (std::lower_bound(runs.begin(), runs.end(), int64_t{placed.clip.top} - placed.cy, byRow) - runs.begin());
        c.end =
            runs.data() +
            (std::lower_bound(runs.begin(), runs.end(), int64_t{placed.clip.bottom} - placed.cy, byRow) - runs.begin());
        if (c.next >= c.end) {
            continue;
        }
        c.coverage = placed.stamp->coverage.data();
        c.cx = placed.cx;
        c.cy = placed.cy;
        c.clip = placed.clip;
        c.colour = placed.colour;
        c.opaque = (placed.colour >> 24) == 255U;
        top = std::min(top, c.cy + c.next->y);
        cursors.push_back(c);
    }
    // Row by row; within a row, the stamps in their order.
    int64_t y = top;
    while (y != std::numeric_limits<int64_t>::max()) {
        auto* row = reinterpret_cast<uint32_t*>(pixels + y * stride);
        // The row after next is asked for while this one is blended.
        int64_t following = std::numeric_limits<int64_t>::max();
        for (StampCursor& c : cursors) {
            while (c.next < c.end && c.cy + c.next->y == y) {
                BlendRun(c, *c.next, row);
                ++c.next;
            }
            if (c.next < c.end) {
                following = std::min(following, c.cy + c.next->y);
                const CircleStamp::Run* ahead = c.next + std::min<ptrdiff_t>(2, c.end - c.next - 1);
                const int64_t ax = std::clamp<int64_t>(c.cx + ahead->x, c.clip.left, c.clip.right - 1);
                __builtin_prefetch(pixels + (c.cy + ahead->y) * stride + ax * 4, 1);
            }
        }
        y = following;
    }
}

}  // namespace Velkor

/*
 * Works out colours, fill alpha, symbol choice, label positions, dot layers and bracket strokes
 * for targets as plain values, leaving the painting to the caller. Label placement walks the eight
 * candidates in a fixed order and asks either a list or a BoxGrid whether a box is free. The grid
 * must be Reset for the area before boxes are added, and the caller adds a chosen label's box
 * itself, since placing does not record it. The functions share no state beyond the containers
 * passed in.
 */
#include "overlays/TargetDrawing.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "overlays/OverlayRules.h"

namespace Velkor {

namespace {

constexpr uint8_t kFreshAlpha = 160;
constexpr double kShortestOutlineMm = 3.0;
// Tracks of up to this many dots are layered by testing each pair of dots.
constexpr size_t kPairwiseDots = 96;

// Strict comparisons, so boxes that just share an edge count as free of each other and labels may
// sit flush.
bool BoxesOverlap(const RectF& a, const RectF& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const RectF& box, const RectF& viewport)
{
    return box.left >= viewport.left && box.top >= viewport.top && box.right <= viewport.right &&
           box.bottom <= viewport.bottom;
}

// The first free candidate wholly inside the viewport; else the last free one; else none.
template <typename IsFree>
LabelPlacement PlaceLabel(float x, float y, float tw, float th, float gap, const RectF& viewport, IsFree isFree)
{
    // Starts with candidate -1, which is what the caller gets when every candidate is taken.
    LabelPlacement lastFree;
    for (const LabelPlacement& candidate : LabelCandidates(x, y, tw, th, gap)) {
        if (!isFree(candidate.box)) {
            continue;
        }
        if (Inside(candidate.box, viewport)) {
            return candidate;
        }
        // Overwritten by each later free candidate, so the fallback outside the viewport is the
        // last in the order, not the first.
        lastFree = candidate;
    }
    return lastFree;
}

}  // namespace

uint32_t PaletteTargetColour(uint8_t palette)
{
    switch (palette) {
    case 1: return 0xFF7D4D17u;
    case 2: return 0xFF4C2C0Fu;
    default: return 0xFFB36F23u;
    }
}

// The plan colour is tested first and therefore hides the danger colour for a planned target.
uint32_t TargetColour(uint8_t palette, bool danger, bool planned, uint32_t dangerColour, uint32_t planColour)
{
    if (planned) {
        return planColour;
    }
    return danger ? dangerColour : PaletteTargetColour(palette);
}

uint8_t TargetFillAlpha(int64_t fixTime, int64_t now, int64_t deleteTime)
{
    // Tested before the delete time, so a fix from now or later gets the full alpha even when the
    // delete time is 0.
    if (fixTime < 1 || fixTime >= now) {
        return kFreshAlpha;
    }
    const int64_t age = now - fixTime;
    if (deleteTime <= 0 || age >= deleteTime) {
        return 0;
    }
    // With a delete time of 600 and an age of 150 this is 0.75 × 160 = 120.
    const double alpha = (1.0 - static_cast<double>(age) / static_cast<double>(deleteTime)) * kFreshAlpha;
    return static_cast<uint8_t>(std::clamp(RoundHalfAway(alpha), 0, 255));
}

bool IsOutlinedHull(uint32_t length, uint32_t beam)
{
    constexpr uint64_t kLongestHull = 5000;  // decimetres
    // Widened to 64 bits so that 2 * b and 20 * b cannot wrap for a large 32-bit beam. A hull of
    // 1000 by 150 passes, as 300 < 1000 < 3000; one of 1000 by 50 fails, because 1000 is not below
    // 1000.
    const uint64_t l = length;
    const uint64_t b = beam;
    return l != 0 && b != 0 && 2 * b < l && l < kLongestHull && l < 20 * b;
}

ShipSymbolKind ChooseShipSymbol(uint32_t length, uint32_t beam, double lengthOnScreenMm, bool directionKnown)
{
    return directionKnown && IsOutlinedHull(length, beam) && lengthOnScreenMm >= kShortestOutlineMm
               ? ShipSymbolKind::HullOutline
               : ShipSymbolKind::Symbol;
}

std::array<LabelPlacement, 8> LabelCandidates(float x, float y, float tw, float th, float gap)
{
    // Moves the leader's end in from the box corner by the gap, but no further than the middle of
    // a narrow text. At (100, 100) with a text of 40 by 12 and a gap of 10, candidate 0 spans
    // (100, 78) to (140, 90) and its anchor is (110, 90).
    const float side = std::min(tw / 2.0f, gap);
    return {{
        {0, {x, y - gap - th, x + tw, y - gap}, x + side, y - gap},
        {1, {x - tw / 2.0f, y - gap - th, x + tw / 2.0f, y - gap}, x, y - gap},
        {2, {x - tw, y - gap - th, x, y - gap}, x - side, y - gap},
        {3, {x - gap - tw, y - th / 2.0f, x - gap, y + th / 2.0f}, x - gap, y},
        {4, {x - tw, y + gap, x, y + gap + th}, x - side, y + gap},
        {5, {x - tw / 2.0f, y + gap, x + tw / 2.0f, y + gap + th}, x, y + gap},
        {6, {x, y + gap, x + tw, y + gap + th}, x + side, y + gap},
        {7, {x + gap, y - th / 2.0f, x + gap + tw, y + th / 2.0f}, x + gap, y},
    }};
}

LabelPlacement PlaceTargetLabel(float x, float y, float tw, float th, float gap, const std::vector<RectF>& placed,
                                const RectF& viewport)
{
    return PlaceLabel(x, y, tw, th, gap, viewport, [&](const RectF& box) {
        return std::none_of(placed.begin(), placed.end(), [&](const RectF& other) { return BoxesOverlap(box, other); });
    });
}

LabelPlacement PlaceTargetLabel(float x, float y, float tw, float th, float gap, const BoxGrid& placed,
                                const RectF& viewport)
{
    return PlaceLabel(x, y, tw, th, gap, viewport, [&](const RectF& box) { return !placed.Overlaps(box); });
}

void BoxGrid::Reset(const RectF& area, float cellSize)
{
    left_ = area.left;
    top_ = area.top;
    // A size of zero, below zero or NaN becomes 1, which keeps the divisions below and in
    // CellRange valid.
    cellSize_ = cellSize > 0.0f ? cellSize : 1.0f;
    columns_ = std::clamp(static_cast<int32_t>(std::ceil(area.Width() / cellSize_)), 1, 4096);
    rows_ = std::clamp(static_cast<int32_t>(std::ceil(area.Height() / cellSize_)), 1, 4096);
    entries_.clear();
    const size_t count = static_cast<size_t>(columns_) * static_cast<size_t>(rows_);
    // The cell array grows but never shrinks, so the inner vectors keep their memory from one
    // Reset to the next. Cells past count may still hold old indexes; CellRange cannot reach them,
    // as it stays within columns_ and rows_.
    if (cells_.size() < count) {
        cells_.resize(count);
    }
    for (size_t i = 0; i < count; ++i) {
        cells_[i].clear();
    }
}

// Add and Overlaps must both take their cells from here. The mapping never decreases with the
// coordinate, so two overlapping boxes share at least one cell even when both lie outside the
// area. With cells of 50 from origin 0 and 10 columns, a box from 120 to 260 covers columns 2 to
// 5, and one at 9999 lands in column 9.
void BoxGrid::CellRange(const RectF& box, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) const
{
    // Clamped in floating point first, so that a box far away (or not finite) still lands in a border cell.
    const auto cell = [this](float value, float origin, int32_t count) {
        const float index = std::floor((value - origin) / cellSize_);
        // Written as a negation so that NaN, which fails every comparison, goes to cell 0 instead
        // of reaching the integer cast.
        if (!(index > 0.0f)) {
            return 0;
        }
        return index >= static_cast<float>(count - 1) ? count - 1 : static_cast<int32_t>(index);
    };
    x1 = cell(box.left, left_, columns_);
    x2 = cell(box.right, left_, columns_);
    y1 = cell(box.top, top_, rows_);
    y2 = cell(box.bottom, top_, rows_);
}

// The box is stored once and its index goes into each cell it covers. A query may therefore meet
// the same box several times, which costs time but cannot change a yes or no answer.
void BoxGrid::Add(const RectF& box, int32_t tag)
{
    const auto index = static_cast<uint32_t>(entries_.size());
    entries_.push_back({box, tag});
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
    CellRange(box, x1, y1, x2, y2);
    for (int32_t row = y1; row <= y2; ++row) {
        for (int32_t column = x1; column <= x2; ++column) {
            cells_[static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(column)].push_back(
                index);
        }
    }
}

bool BoxGrid::Overlaps(const RectF& box, int32_t tag) const
{
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
    CellRange(box, x1, y1, x2, y2);
    for (int32_t row = y1; row <= y2; ++row) {
        for (int32_t column = x1; column <= x2; ++column) {
            for (const uint32_t index :
                 cells_[static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(column)]) {
                const Entry& entry = entries_[index];
                if (entry.tag == tag && BoxesOverlap(box, entry.box)) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Gives each dot the layer one above the highest layer among the earlier dots it shares a pixel
// with, or 0 when there are none. For a radius of 2.5 the reach is 3, so dots at x = 0, 5, 10 and
// 30 on one row get layers 0, 1, 2 and 0, and the result is 3. The order of centres matters, as it
// is the painting order. A radius that is not positive or not finite gives reach 0, where no dots
// share a pixel and all stay in layer 0.
size_t DotLayers(std::span<const IntPoint> centres, float radius, std::vector<uint16_t>& layers)
{
    layers.assign(centres.size(), 0);
    // A dot about a pixel corner touches the pixels within reach whole pixels of it each way; two dots share a
    // pixel when their centres are less than twice that apart on both axes.
    const int32_t reach =
        std::isfinite(radius) && radius > 0.0f ? static_cast<int32_t>(std::ceil(std::min(radius, 64.0f))) : 0;
    // Stops at the largest 16-bit value; wrapping to 0 would put a late dot under the earlier
    // ones.
    const auto next = [](uint16_t layer) { return static_cast<uint16_t>(std::min<uint32_t>(layer + 1u, UINT16_MAX)); };
    size_t count = centres.empty() ? 0 : 1;
    if (centres.size() <= kPairwiseDots) {
        for (size_t i = 1; i < centres.size(); ++i) {
            uint16_t layer = 0;
            for (size_t j = 0; j < i; ++j) {
                // Subtracted in 64 bits, as the difference of two far apart 32-bit coordinates can
                // overflow.
                const int64_t dx = static_cast<int64_t>(centres[i].x) - centres[j].x;
                const int64_t dy = static_cast<int64_t>(centres[i].y) - centres[j].y;
                if (dx < 2 * reach && -dx < 2 * reach && dy < 2 * reach && -dy < 2 * reach && layers[j] >= layer) {
                    layer = next(layers[j]);
                }
            }
            layers[i] = layer;
            count = std::max(count, static_cast<size_t>(layer) + 1);
        }
        return count;
    }
    // Long tracks: the next free layer of each pixel touched so far.
    std::unordered_map<uint64_t, uint16_t> free;
    // Packs x into the high half and y into the low half. The cast of y to 32 bits unsigned keeps
    // the sign of a negative y from spreading into the bits of x.
    const auto key = [](int64_t x, int64_t y) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
    };
    for (size_t i = 0; i < centres.size(); ++i) {
        const int64_t cx = centres[i].x;
        const int64_t cy = centres[i].y;
        uint16_t layer = 0;
        // The centre is a pixel corner, so the half-open range covers reach pixels on either side,
        // the same square the pairwise test assumes. The whole square is read before it is
        // written, because the layer must clear its highest value.
        for (int64_t y = cy - reach; y < cy + reach; ++y) {
            for (int64_t x = cx - reach; x < cx + reach; ++x) {
                const auto found = free.find(key(x, y));
                if (found != free.end()) {
                    layer = std::max(layer, found->second);
                }
            }
        }
        for (int64_t y = cy - reach; y < cy + reach; ++y) {
            for (int64_t x = cx - reach; x < cx + reach; ++x) {
                // The new value is above what the pixel held, short of the 16-bit limit, so one
                // number per pixel is enough to stand for all dots so far.
                free[key(x, y)] = next(layer);
            }
        }
        layers[i] = layer;
        count = std::max(count, static_cast<size_t>(layer) + 1);
    }
    return count;
}

// The sign of arm flips at the right and bottom corners so that the strokes run inwards along the
// sides.
std::array<BracketStroke, 8> CornerBrackets(float cx, float cy, float half, float arm)
{
    const float l = cx - half;
    const float r = cx + half;
    const float t = cy - half;
    const float b = cy + half;
    return {{
        {l, t, l + arm, t},
        {l, t, l, t + arm},
        {r, t, r - arm, t},
        {r, t, r, t + arm},
        {r, b, r - arm, b},
        {r, b, r, b - arm},
        {l, b, l + arm, b},
        {l, b, l, b - arm},
    }};
}

std::array<BracketStroke, 8> SelectionBrackets(const IntRect& box, float margin)
{
    const float width = static_cast<float>(box.x2 - box.x1);
    const float height = static_cast<float>(box.y2 - box.y1);
    // Taking the longer side gives a square even around a flat box. For (100, 100) to (140, 120)
    // and a margin of 6, half is 6 + 20 = 26 and arm is 26 / 3, about 8.7, around (120, 110).
    const float half = margin + std::max(width, height) / 2.0f;
    // The margin is the shortest arm and takes effect while the longer side is below four margins.
    // For a box of no size arm equals half, and the strokes meet in the middle of each side.
    const float arm = std::max(half / 3.0f, margin);
    const float cx = static_cast<float>(box.x1 + box.x2) / 2.0f;
    const float cy = static_cast<float>(box.y1 + box.y2) / 2.0f;
    return CornerBrackets(cx, cy, half, arm);
}

}  // namespace Velkor

#include "overlays/TargetDrawing.h"

#include <algorithm>

#include "overlays/OverlayRules.h"

namespace Velkor {

namespace {

constexpr uint8_t kFreshAlpha = 160;

bool Overlaps(const RectF& a, const RectF& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const RectF& box, const RectF& viewport)
{
    return box.left >= viewport.left && box.top >= viewport.top && box.right <= viewport.right &&
           box.bottom <= viewport.bottom;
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

uint32_t TargetColour(uint8_t palette, bool danger, bool planned, uint32_t dangerColour, uint32_t planColour)
{
    if (planned) {
        return planColour;
    }
    return danger ? dangerColour : PaletteTargetColour(palette);
}

uint8_t TargetFillAlpha(int64_t fixTime, int64_t now, int64_t deleteTime)
{
    if (fixTime < 1 || fixTime >= now) {
        return kFreshAlpha;
    }
    const int64_t age = now - fixTime;
    if (deleteTime <= 0 || age >= deleteTime) {
        return 0;
    }
    const double alpha = (1.0 - static_cast<double>(age) / static_cast<double>(deleteTime)) * kFreshAlpha;
    return static_cast<uint8_t>(std::clamp(RoundHalfAway(alpha), 0, 255));
}

std::array<LabelPlacement, 8> LabelCandidates(float x, float y, float tw, float th, float gap)
{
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
    LabelPlacement lastFree;
    for (const LabelPlacement& candidate : LabelCandidates(x, y, tw, th, gap)) {
        const bool free = std::none_of(placed.begin(), placed.end(),
                                       [&](const RectF& other) { return Overlaps(candidate.box, other); });
        if (!free) {
            continue;
        }
        if (Inside(candidate.box, viewport)) {
            return candidate;
        }
        lastFree = candidate;
    }
    return lastFree;
}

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
    const float half = margin + std::max(width, height) / 2.0f;
    const float arm = std::max(half / 3.0f, margin);
    const float cx = static_cast<float>(box.x1 + box.x2) / 2.0f;
    const float cy = static_cast<float>(box.y1 + box.y2) / 2.0f;
    return CornerBrackets(cx, cy, half, arm);
}

}  // namespace Velkor

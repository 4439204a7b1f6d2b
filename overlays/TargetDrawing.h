// The rules of the target layer's drawing that need no canvas: the target colour, the fading fill, the label
// placement among eight candidate boxes, and the corner brackets around a picked target. Pure functions, any
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/GeometryTypes.h"
#include "render/CanvasTypes.h"

namespace Velkor {

// Target colours by palette: 1 and 2 the dusk and night colours, any other the day colour.
uint32_t PaletteTargetColour(uint8_t palette);

// The colour a target is drawn in: the plan list's colour for a target in the plan list; else the danger colour
// while its danger flag is set; else the palette's target colour.
uint32_t TargetColour(uint8_t palette, bool danger, bool planned, uint32_t dangerColour, uint32_t planColour);

// The fill alpha of a target symbol: 160 for a fix time below 1 or not older than now; else 0 when the delete time
// is 0 or less or the age reached it; else (1 - age / delete time) × 160, rounded half away from zero.
uint8_t TargetFillAlpha(int64_t fixTime, int64_t now, int64_t deleteTime);

struct LabelPlacement {
    int32_t candidate = -1;  // 0 to 7 in the table's order, -1 for no label
    RectF box;
    float anchorX = 0.0f;  // where the leader meets the box
    float anchorY = 0.0f;
};

// The eight candidate boxes around a target at (x, y) for a text of width tw and height th with the gap g, in the
// order above right, above, above left, left, below left, below, below right, right, and their anchors.
std::array<LabelPlacement, 8> LabelCandidates(float x, float y, float tw, float th, float gap);

// The first candidate that overlaps no placed box and lies wholly inside the viewport; else the last free one;
// else none.
LabelPlacement PlaceTargetLabel(float x, float y, float tw, float th, float gap, const std::vector<RectF>& placed,
                                const RectF& viewport);

struct BracketStroke {
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
    friend bool operator==(const BracketStroke&, const BracketStroke&) = default;
};

// Four corner brackets of the square of half-size half around (cx, cy): at each corner a horizontal and a vertical
// stroke of length arm running from the corner along the square's sides (top-left, top-right, bottom-right,
// bottom-left; horizontal stroke first).
std::array<BracketStroke, 8> CornerBrackets(float cx, float cy, float half, float arm);

// The brackets around a picked target's symbol box (left, top, right, bottom): with o the margin in whole pixels,
// half = o + max(width, height) / 2 and arm = max(half / 3, o), about the box's centre.
std::array<BracketStroke, 8> SelectionBrackets(const IntRect& box, float margin);

}  // namespace Velkor

// The rules of the target layer's drawing that need no canvas: the target colour, the fading fill, whether a ship is
// drawn as her hull outline (the own-ship layer's rule too), the label placement among eight candidate boxes, and
// the corner brackets around a picked target. Pure functions, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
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

// What stands for a ship on the chart: the symbol of a ship too small to draw to scale (a target's triangle, the own
// ship's two circles), or her hull outline to scale.
enum class ShipSymbolKind : uint8_t { Symbol, HullOutline };

// True when a ship's length and beam (decimetres) describe a hull that can be outlined: both set, the length above
// twice the beam, below 5000 (500 m) and below twenty beams.
bool IsOutlinedHull(uint32_t length, uint32_t beam);

// How a ship is drawn: her hull outline when her length and beam describe a hull that can be outlined, its length
// on the screen is at least 3 mm (lengthOnScreenMm), and which way it lies is known (directionKnown: her
// heading, else her course). Without either she has her symbol however large she is on the screen: an outline laid
// along the 0 a missing heading reads as would lie across quays she lies alongside.
ShipSymbolKind ChooseShipSymbol(uint32_t length, uint32_t beam, double lengthOnScreenMm, bool directionKnown);

struct LabelPlacement {
    int32_t candidate = -1;  // 0 to 7 in the table's order, -1 for no label
    RectF box;
    float anchorX = 0.0f;  // where the leader meets the box
    float anchorY = 0.0f;
};

// The eight candidate boxes around a target at (x, y) for a text of width tw and height th with the gap g, in the
// order above right, above, above left, left, below left, below, below right, right, and their anchors.
std::array<LabelPlacement, 8> LabelCandidates(float x, float y, float tw, float th, float gap);

// Boxes on the screen found through the cells of a uniform grid they cover, so that a box is tested only against
// the boxes that share a cell with it. Each box carries a tag; a query looks at the boxes of one tag. Boxes beyond
// the grid's area fall into its border cells, so the answers hold for any box. Reset keeps the storage.
class BoxGrid {
public:
    // An empty grid over the area with square cells of the size in pixels (at least one cell each way).
    void Reset(const RectF& area, float cellSize);
    void Add(const RectF& box, int32_t tag = 0);
    // True when a box of the tag overlaps the box: their interiors meet (touching edges do not overlap).
    bool Overlaps(const RectF& box, int32_t tag = 0) const;

private:
    struct Entry {
        RectF box;
        int32_t tag = 0;
    };
    void CellRange(const RectF& box, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) const;

    float left_ = 0.0f;
    float top_ = 0.0f;
    float cellSize_ = 1.0f;
    int32_t columns_ = 1;
    int32_t rows_ = 1;
    std::vector<Entry> entries_;
    std::vector<std::vector<uint32_t>> cells_;  // indexes into entries_
};

// The first candidate that overlaps no placed box and lies wholly inside the viewport; else the last free one;
// else none.
LabelPlacement PlaceTargetLabel(float x, float y, float tw, float th, float gap, const std::vector<RectF>& placed,
                                const RectF& viewport);
// The same with the placed boxes in a grid (tag 0): the grid only finds the boxes a candidate could overlap, so the
// choice is the one the list of every placed box gives.
LabelPlacement PlaceTargetLabel(float x, float y, float tw, float th, float gap, const BoxGrid& placed,
                                const RectF& viewport);

// Layers for dots of the radius (pixels) centred on whole pixel corners, filled layer by layer with one path each,
// so that every dot paints what it paints filled on its own in turn: no two dots of a layer touch a common pixel,
// and a dot touching a pixel of an earlier dot lies in a later layer than that dot. layers gets each dot's layer (0
// first); the result is the number of layers.
size_t DotLayers(std::span<const IntPoint> centres, float radius, std::vector<uint16_t>& layers);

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

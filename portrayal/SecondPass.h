// The second chart pass of one cell over one raster tile: area fills and patterns, lines and area boundaries (every
// feature's line on a shared edge, in display-priority order), point symbols, the per-feature procedure items and
// the soundings, decluttered across the tile's borders: of overlapping soundings the shoalest is drawn, shoal or
// deep, so that no two drawn soundings overlap. The tile pass (render/) calls BuildSecondPassLineAndAreaItems and
// DrawSecondPassItems on SecondPassDrawList for every cell it draws, then clears the builder.
//
// Render thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "base/GeometryTypes.h"
#include "portrayal/S57Draw.h"

namespace Velkor {

class ZNCFile;
struct CellReadState;

void BuildSecondPassLineAndAreaItems(S57DrawT& builder, const ZNCFile& cell, CellReadState& state);
void DrawSecondPassItems(S57DrawT& builder);

// One sounding that reaches over a tile border.
struct BorderSounding {
    int32_t ordinal = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t depth = 0;
};
using BorderMap = std::map<int32_t, BorderSounding>;

// Keeps the sounding in the edge's map (keyed by y on the left and right edges, x on the top and bottom ones) when it
// crosses only that edge, else in the corner map under its edge bits; of two on one key the shallower, then the
// smaller x, then the smaller y stays.
void KeepBorderSounding(uint8_t edgeBit, uint8_t allBits, const BorderSounding& sounding, BorderMap& edgeMap,
                        BorderMap& cornerMap);

}  // namespace Velkor

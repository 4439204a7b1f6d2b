// The restriction procedures. RESTRN (restriction) values fall into groups, tested in this order: entry
// (7, 8, 14), anchoring (1, 2), fishing (3, 4, 5, 6, 24), caution (13, 16, 17, 23, 25, 26, 27), information (9, 10,
// 11, 12, 15, 18, 19, 20, 21, 22). The first four pick a member of their symbol family (ENTRES, ACHRES, FSHRES,
// CTYARE) by further tests: the 61-member where other restrictions are combined with it, the 71-member where
// information accompanies it, else the 51-member. A restricted area also weighs its category (CATREA), and gets a
// boundary: the line style CTYARE51 with symbolized boundaries, else a dashed magenta line.
//
// Render thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "chart/InstList.h"

namespace Velkor {

class S57Draw;

// A restricted area (the feature read last into the builder's read state): appends at most one centred SY to the
// list and submits the boundary for the area's edges (second pass only). priority is raised to 6 for the entry,
// anchoring, fishing and caution groups; the boundary is offered at the resulting priority. Nothing without a
// dictionary.
void CsResareArea(S57Draw& builder, InstList& list, uint8_t& priority);

// The centred restriction symbol of a RESTRN value set; null when the library lacks the chosen symbol.
std::unique_ptr<InstBS> CsRestrn(const std::array<bool, 32>& restrictions);

}  // namespace Velkor

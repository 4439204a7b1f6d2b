// Topmarks, shoreline constructions and the quality of position.
//
// CsTopmar picks a topmark's symbol from its shape (TOPSHP), from one table for topmarks on floating objects and one
// for rigid ones. CsSlcons and CsSlconsArea line shoreline constructions in the coastline colour, dashed or heavier
// by their condition, category and water level; CsQualin lines other line features (radar-conspicuous coastline in
// two lines). Both replace the line edge by edge with the low-accuracy line style LOWACC21 where the edge's
// position is of low accuracy. CsQuaposPoint gives the low-accuracy symbol LOWACC01 to a point or area of low
// accuracy while the viewing group 31011 is switched on.
//
// Render thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "chart/Instructions.h"

namespace Velkor {

class CurrentFeature;
class S57Draw;
struct CellReadState;

// The topmark symbol of the feature; QUESMRK1 without TOPSHP; null without a dictionary or when the library lacks
// the symbol.
std::unique_ptr<InstBS> CsTopmar(const CurrentFeature& feature);

// A shoreline construction drawn as a line (the feature read last into the builder's read state): the lists of its
// line edges, each the shoreline line (or LC(LOWACC21) for an edge of low accuracy) with copies of the feature's own
// instructions, offered in both passes with the feature's record offset as order key.
void CsSlcons(S57Draw& builder, uint8_t priority, std::span<const InstBS* const> ownInstructions, int32_t recordOffset);
// The boundary of a shoreline construction drawn as an area, offered to the second pass only.
void CsSlconsArea(S57Draw& builder, uint8_t priority);

// SY(LOWACC01) for a point (geometry 1) whose entry flag byte (CurrentPointEntry) or an area (geometry 3) one of
// whose edges is of low accuracy, while the viewing group 31011 is present and on; null otherwise.
std::unique_ptr<InstBS> CsQuaposPoint(const CellReadState& state, uint8_t geometry);

// A line feature of the object class: LS(SOLD,1,CSTLN), or for a radar-conspicuous coastline (CONRAD 1)
// LS(SOLD,3,CHMGF) and LS(SOLD,1,CSTLN), per edge replaced by LC(LOWACC21) where it is of low accuracy; with
// copies of the feature's own instructions, offered in both passes.
void CsQualin(S57Draw& builder, int32_t objectClass, uint8_t priority, std::span<const InstBS* const> ownInstructions,
              int32_t recordOffset);

}  // namespace Velkor

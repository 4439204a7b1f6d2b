// Soundings as rows of digit symbols, the swept and low-accuracy flags of a sounding, and the portrayal of a feature
// by the instruction text of its SYMINS attribute.
//
// The digit symbols come from the ten-symbol families whose first indices CsContext caches (SOUNDS00 to SOUNDS50
// for soundings at or shallower than the safety depth, SOUNDG00 to SOUNDG50 for deeper ones); the symbol of digit d
// is the family's first index + d. A family the library lacks draws no digits at all: a partial number would show
// a wrong depth.
//
// Render thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "chart/InstList.h"

namespace Velkor {

class CurrentFeature;

// The symbols that portray a depth in metres (negative: a drying height), replacing out: the swept symbol when
// swept, the low-accuracy symbol when lowAccuracy, the drying symbol for a negative depth, then the digits. Nothing
// without the procedures' context.
void SoundingSymbols(double depth, bool swept, bool lowAccuracy, std::vector<uint16_t>& out);

// The swept and low-accuracy flags of the feature's sounding: swept when TECSOU holds 6; of low accuracy when the
// position is, or QUASOU holds 3, 4, 5, 8 or 9, or STATUS holds 18. Both false without a dictionary.
void CsQuasou(const CurrentFeature& feature, bool positionLowAccuracy, bool& swept, bool& lowAccuracy);

// Appends the instructions of the feature's SYMINS text (procedure calls left out) to out and sorts all of out by
// drawing rank, equal ranks keeping their order. Nothing without a library, a dictionary or a SYMINS text.
void CsSymins(const CurrentFeature& feature, InstList& out);

}  // namespace Velkor

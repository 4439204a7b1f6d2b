// The procedures that portray depths against the mariner's depth settings: depth and dredged areas with their
// shade and the safety contour along their edges (CsDepare, CsSeabed), depth contours with their value labels
// (CsDepcnt, SafetyContourLabels), and the depth under a hazard taken from the depth areas it lies in (CsDepval).
//
// The depth areas' per-edge values (contour value and neighbour depth, in a packed value block) and a hazard's
// least depths (a doubles value block) are prepared when the cell is built; the procedures only read them. The
// feature is the one read last into the builder's read state; its line or area geometry is the one read there.
//
// Render thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "chart/InstList.h"

namespace Velkor {

class CurrentFeature;
class S57Draw;

// The restriction symbol of a dredged area from the values of its RESTRN attribute, or null. Installed by the
// restricted-area procedures; without one a dredged area gets no restriction symbol.
using RestrictionSymbolProcedure = std::unique_ptr<InstBS> (*)(const std::array<bool, 32>& restrictions);
void SetRestrictionSymbolProcedure(RestrictionSymbolProcedure procedure);

// A depth area (DEPARE) or dredged area (DRGARE). With ownVisible: its shade (CsSeabed) into out, and for a dredged
// area the pattern DRGARE01, a dashed CHGRF boundary for the second pass and its restriction symbol. With
// contourVisible: the safety contour (DEPSC, width 2, dashed on edges of low accuracy, with the contour's value
// labels) on every edge that the packed per-edge values show to divide water shallower than the safety contour
// from deeper water, at priority 8.
void CsDepare(bool ownVisible, uint8_t priority, bool contourVisible, S57Draw& builder, int32_t objectCode,
              InstList& out);

// The shade of a depth range: AC of DEPIT, DEPVS, DEPMS, DEPMD or DEPDW by the two- or four-shade setting and the
// shallow, safety and deep contours, then the pattern DIAMOND1 on the shallow side when the settings ask for it.
void CsSeabed(double drval1, double drval2, InstList& out);

// The current line feature as a depth contour: each drawn edge gets LS(SOLD,1,DEPCN) (dashed on low accuracy), with
// the VALDCO labels while viewing group 33021 is switched on.
void CsDepcnt(S57Draw& builder, uint8_t priority);

// The label symbols of a contour value in metres (none below 0 or from 100 on), replacing out.
void SafetyContourLabels(double value, std::vector<uint16_t>& out);

// The least depth of the depth areas a hazard lies in (from its doubles value block with flag 0), and that depth as
// the seabed depth; the least depth counts only for a hazard covered and uncovered by the tide (WATLEV 3) that is
// awash or always below the surface (EXPSOU 1 or 3).
struct DepthValue {
    double least = 0.0;
    bool leastUnknown = true;
    double seabed = 0.0;
    bool seabedUnknown = true;
};
DepthValue CsDepval(const CurrentFeature& feature);

}  // namespace Velkor

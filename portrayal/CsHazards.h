// The procedures for dangers to navigation: obstructions and underwater rocks (CsObstrn), wrecks (CsWrecks), and
// the isolated-danger test both use (CsUdwhaz). A hazard whose depth is not deeper than the safety contour and that
// lies in water at least as deep as the safety contour (from the least depths of the depth areas around it,
// prepared when the cell was built) is an isolated danger: it gets the symbol ISODGR01 in the display base, at
// priority 8. With shallow-water dangers shown, the same holds for hazards in shallower water (standard display).
//
// Point instructions go to the request's list, line and boundary styles are submitted to the builder as edges.
// Render thread only.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "chart/InstList.h"

namespace Velkor {

class CurrentFeature;
class S57Draw;

// What the hazard step hands in and gets back: the group's display fields, which the procedures may change, and
// the list that receives the point or area instructions (owned by the caller).
struct HazardRequest {
    uint8_t priority = 0;
    uint8_t displayCategory = 0;  // 1 display base, 2 standard, other: other
    int32_t viewingGroup = 0;
    int32_t scale = 0;  // SCAMIN denominator
    InstList* out = nullptr;
};

// A field holding its keep value leaves the request's field unchanged.
struct UdwhazResult {
    static constexpr uint8_t kKeep8 = 255;
    static constexpr int32_t kKeep32 = std::numeric_limits<int32_t>::max();

    uint8_t isolatedDanger = 0;
    uint8_t priority = kKeep8;
    uint8_t displayCategory = kKeep8;
    int32_t viewingGroup = kKeep32;
    int32_t scale = kKeep32;
    std::unique_ptr<InstBS> symbol;  // SY(ISODGR01) or none
};

// The isolated-danger test of a hazard of the depth in metres on the feature.
void CsUdwhaz(const CurrentFeature& feature, double depth, UdwhazResult& result);

// An obstruction or underwater rock of the object class as a point (1), line (2) or area (3). False: draw nothing
// (no dictionary, another class or geometry, or hidden by the display filters once the danger test changed the
// request).
bool CsObstrn(S57Draw& builder, int32_t objectCode, uint8_t geometry, HazardRequest& request);
// A wreck as a point (1) or area (3).
bool CsWrecks(S57Draw& builder, uint8_t geometry, HazardRequest& request);

}  // namespace Velkor

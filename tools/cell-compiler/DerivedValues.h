// What the portrayal needs of a feature beyond its S-57 attributes, which only the compiler can work out from the
// whole cell:
//
//   value blocks (kind byte first, see chart/ZNCFeature.h)
//     kind 1, topmarks (TOPMAR): 1 when the topmark is carried by a floating object (a buoy, light float or light
//       vessel): one that names the topmark as its slave, or, for a topmark no feature names, one at its position;
//       else 0.
//     kind 2, lights (LIGHTS): the sector limits of the other lights at the light's position, one pair each: the
//       limits SECTR1 and SECTR2 brought into [0, 360), or 1.7e308 twice for a light without both limits (an
//       all-round light).
//     kind 3, dangers (OBSTRN, UWTROC, WRECKS), flag 0: DRVAL1 of every depth area (DEPARE, DRGARE) that the
//       danger lies in or meets, in the cell's order; areas without DRVAL1 give nothing.
//     kind 4, depth areas (DEPARE, DRGARE): one 4-bit group per edge of the area's geometry block, in block order,
//       with the doubles the groups announce:
//         bit 0 and a contour value: a depth contour (DEPCNT) runs along the edge; its VALDCO, or 1.7e308 unknown;
//         bit 1 and a neighbour depth: another depth area lies across the edge; its DRVAL1 (the least of several),
//           or 1.7e308 unknown;
//         bit 2: no depth area lies across the edge (land, or something else that is not water of known depth);
//         bit 3 with bit 2: nothing of the cell's surface lies across the edge (no other skin-of-the-earth area
//           uses it, or the area marks it as truncated by the data limit): the edge of the data, where no safety
//           contour is drawn.
//   flag bytes
//     edges of lines and areas: the edge's spatial quality QUAPOS in the low four bits; 0x10 masked (MASK 1);
//       0x20 the feature runs along the edge backwards (ORNT 2); 0x80, areas only, truncated by the data limit
//       (USAG 3).
//     point entries: the node's QUAPOS in the low four bits; 0x10 the feature carries dates (DATSTA, DATEND,
//       PERSTA or PEREND with a value).
//     sounding entries: the node's QUAPOS in the low four bits; 0x40 swept (TECSOU holds 6); 0x80 of low accuracy
//       (QUASOU holds 3, 4, 5, 8 or 9, STATUS holds 18, or the node's QUAPOS is 2 to 9).
//     the feature flags of a geometry block: 0x10 the feature carries dates.
//   coverage
//     a cell without a coverage area (M_COVR) gets one with CATCOV 1 made of the edges that bound its
//     skin-of-the-earth areas (the edges that only one of them uses, ring by ring); when those do not close into
//     rings, the rectangle around the cell's data.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "chart/ZNCFeature.h"
#include "tools/cell-compiler/CellModel.h"

namespace Velkor::Compiler {

// The value written for an unknown depth or contour value.
constexpr double kUnknownValue = 1.7e308;

bool HasDateAttributes(const ModelFeature& feature);
uint8_t PointEntryFlags(const ModelFeature& feature);
uint8_t SoundingEntryFlags(const ModelFeature& feature, const ModelSounding& sounding);
uint8_t GeometryFeatureFlags(const ModelFeature& feature);
uint8_t EdgeFlags(const CellModel& model, const ModelFeature& feature, const EdgeUse& use);

// The value blocks of a cell's features, worked out over the whole cell once.
class DerivedValues {
public:
    explicit DerivedValues(const CellModel& model);

    // The block the feature carries, or null.
    std::unique_ptr<FeatureValueBlock> ValueBlock(size_t feature) const;

    // The pieces, for features of the classes that carry them.
    bool TopmarkOnFloatingObject(size_t topmark) const;
    std::vector<std::pair<double, double>> OtherLightSectors(size_t light) const;
    std::vector<double> DepthsUnderDanger(size_t danger) const;
    std::unique_ptr<FeatureValuePacked> EdgeDepthValues(size_t depthArea) const;

private:
    struct AreaShape {
        size_t feature;
        std::vector<std::vector<IntPoint>> rings;
    };

    const CellModel& model_;
    std::vector<AreaShape> depthAreas_;
    // Edge id -> features using it.
    std::map<int32_t, std::vector<size_t>> contoursByEdge_;
    std::map<int32_t, std::vector<size_t>> depthAreasByEdge_;
    std::map<int32_t, std::vector<size_t>> surfaceAreasByEdge_;
};

// Adds a coverage area when the model has none; false when it added nothing because the cell has one (or no
// data). The area's edges are the cell's own where they close into rings, else new ones (negative ids).
bool AddCoverageArea(CellModel& model);

// Geometry helpers (chart centimetres). A point on a ring's boundary counts as inside.
bool PointInRings(const IntPoint& p, const std::vector<std::vector<IntPoint>>& rings);
bool PolylineMeetsRings(const std::vector<IntPoint>& line, const std::vector<std::vector<IntPoint>>& rings);

}  // namespace Velkor::Compiler

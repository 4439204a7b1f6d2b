// A cell on its way from S-57 to ZNC: the edges projected to chart centimetres, and every feature the cell can
// hold with its geometry in the form of the ZNC format (a point, soundings, or a list of edge uses; areas with
// their edges ordered ring by ring). Features that cannot be held are listed with the reason.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/GeometryTypes.h"
#include "base/MercatorProjection.h"
#include "tools/cell-compiler/S57Source.h"

namespace Velkor::Compiler {

// Object classes the compiler itself looks at.
namespace ObjectClass {
constexpr int32_t ACHARE = 4, BOYCAR = 14, BOYINB = 15, BOYISD = 16, BOYLAT = 17, BOYSAW = 18, BOYSPP = 19;
constexpr int32_t DEPARE = 42, DEPCNT = 43, DRGARE = 46, LIGHTS = 75, LITFLT = 69, LITVES = 70;
constexpr int32_t OBSTRN = 86, SOUNDG = 129, TOPMAR = 144, UWTROC = 153, WRECKS = 159, M_COVR = 302;
}  // namespace ObjectClass

// One edge of a line or area feature.
struct EdgeUse {
    int32_t edge = 0;  // the S-57 edge record id; synthetic edges of the compiler have negative ids
    bool reversed = false;
    int32_t usage = 255;  // S-57 USAG: 3 = truncated by the data limit
    int32_t mask = 255;   // S-57 MASK: 1 = masked
};

struct ModelSounding {
    IntPoint position;
    double depth = 0.0;
    int32_t quapos = 0;
};

struct ModelFeature {
    // The S-57 feature, or null for a feature the compiler made (a coverage area).
    const S57Feature* source = nullptr;
    int32_t objectClass = 0;
    std::string acronym;
    uint8_t geometry = 0;  // 1 point, 2 line, 3 area
    // Points.
    IntPoint point;
    int32_t quapos = 0;
    // Soundings (object class SOUNDG): one entry each.
    std::vector<ModelSounding> soundings;
    // Lines: the edges in the feature's order. Areas: ring by ring, each ring's edges chained end to start.
    std::vector<EdgeUse> edges;
    std::vector<int32_t> ringEdgeCounts;
    IntRect box;
    // Attributes of a feature the compiler made (acronym, text), sorted by acronym.
    std::vector<std::pair<std::string, std::string>> ownAttributes;

    // The attribute's text, or null.
    const std::string* Attribute(const std::string& name) const;
};

struct CellModel {
    MercatorProjection projection;  // WGS-84, reference latitude 0
    // Projected edge points by edge id, from the begin node to the end node.
    std::map<int32_t, std::vector<IntPoint>> edgePoints;
    // Begin and end node of each edge (0 when unknown).
    std::map<int32_t, std::pair<int32_t, int32_t>> edgeNodes;
    // Edge spatial quality (QUAPOS) by edge id.
    std::map<int32_t, int32_t> edgeQuality;
    std::vector<ModelFeature> features;
    // Everything written, in chart centimetres and in world metres.
    IntRect extent;
    DoubleRect extentMetres;
    bool hasExtent = false;
    std::vector<std::string> problems;
};

// Projects a position to chart centimetres with the model's projection.
IntPoint ToChart(const MercatorProjection& projection, const GeoPoint& point);

// Builds the model of a dataset. Features without a geometry the cell can hold (collection objects, links to
// missing records) are reported in problems and left out; an area whose edges do not close into rings is kept with
// its edges in the order found and reported.
CellModel BuildCellModel(const S57Dataset& dataset);

// Orders the edge uses of an area ring by ring: each ring starts with the first unused edge in the given order and
// follows, from its end node, the next edge in order when it starts there, else any unused edge that does. Adds
// one count per ring. False when a ring does not close; the remaining edges are then appended as they come.
bool ChainRings(const CellModel& model, std::vector<EdgeUse>& uses, std::vector<int32_t>& ringEdgeCounts);

// The rings of an area as closed point lists (the points of its edges, joined as the cell reader joins them).
std::vector<std::vector<IntPoint>> AreaRings(const CellModel& model, const ModelFeature& feature);

}  // namespace Velkor::Compiler

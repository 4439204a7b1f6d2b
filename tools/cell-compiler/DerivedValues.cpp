/*
 * Works out, from a whole cell, the values a feature's attributes cannot give: what carries a
 * topmark, which lights share a position, the depths around a danger and what lies across each
 * edge of a depth area. The constructor scans the features once and keeps the depth areas' rings
 * and three maps from edge id to feature; ValueBlock picks the search by object class. Features
 * are named by their position in the model's list, and the model is held by reference, so it must
 * outlive the object and keep its order. The flag functions use none of this state.
 */
#include "tools/cell-compiler/DerivedValues.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace Velkor::Compiler {

namespace {

const std::set<int32_t> kFloatingClasses = {ObjectClass::BOYCAR, ObjectClass::BOYINB, ObjectClass::BOYISD,
                                            ObjectClass::BOYLAT, ObjectClass::BOYSAW, ObjectClass::BOYSPP,
                                            ObjectClass::LITFLT, ObjectClass::LITVES};

bool IsDepthArea(const ModelFeature& feature)
{
    return feature.geometry == 3 &&
           (feature.objectClass == ObjectClass::DEPARE || feature.objectClass == ObjectClass::DRGARE);
}

bool IsDanger(const ModelFeature& feature)
{
    return feature.objectClass == ObjectClass::OBSTRN || feature.objectClass == ObjectClass::UWTROC ||
           feature.objectClass == ObjectClass::WRECKS;
}

// A feature without an S-57 source record does not count as surface, whatever its class.
bool IsSurfaceArea(const ModelFeature& feature)
{
    return feature.geometry == 3 && feature.source != nullptr && feature.source->group == 1;
}

// The attribute read as a number; none when absent, empty or not a number.
std::optional<double> Number(const ModelFeature& feature, const char* acronym)
{
    const std::string* text = feature.Attribute(acronym);
    if (text == nullptr || text->empty()) {
        return std::nullopt;
    }
    // strtod takes the longest numeric start, so "12.5 m" reads as 12.5; only a text with no
    // number at its start gives none.
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    if (end == text->c_str()) {
        return std::nullopt;
    }
    return value;
}

// Whether a list attribute (values separated by "," or "/") holds the value.
bool ListHolds(const ModelFeature& feature, const char* acronym, int value)
{
    const std::string* text = feature.Attribute(acronym);
    if (text == nullptr) {
        return false;
    }
    size_t start = 0;
    // The bound includes the end of the text, so the empty piece after a closing separator is
    // still looked at; empty pieces parse to nothing and are passed over. "3,6/18" is tried as 3,
    // 6 and 18.
    while (start <= text->size()) {
        const size_t separator = text->find_first_of(",/", start);
        const std::string piece =
            text->substr(start, separator == std::string::npos ? std::string::npos : separator - start);
        char* end = nullptr;
        const long parsed = std::strtol(piece.c_str(), &end, 10);
        if (end != piece.c_str() && parsed == value) {
            return true;
        }
        if (separator == std::string::npos) {
            break;
        }
        start = separator + 1;
    }
    return false;
}

bool IsLowAccuracy(int32_t quapos)
{
    return quapos >= 2 && quapos <= 9;
}

// The sector limit brought into [0, 360) as the lights procedure does.
double NormaliseSector(double value)
{
    // fmod keeps the sign of the value, so negative limits need a full turn added: 725 gives 5,
    // and -30 stays -30 and becomes 330.
    double v = std::fmod(value, 360.0);
    if (v >= 360.0) {
        v -= 360.0;
    } else if (v < 0.0) {
        v += 360.0;
    }
    return v;
}

// Twice the signed area of the triangle o, a, b: positive when b lies left of the direction from o
// to a, 0 when the three are in line. For (0,0), (2,0), (1,3) it is 6. The operands are widened
// before the subtraction, so the differences do not overflow 32 bits.
int64_t Cross(const IntPoint& o, const IntPoint& a, const IntPoint& b)
{
    return (static_cast<int64_t>(a.x) - o.x) * (static_cast<int64_t>(b.y) - o.y) -
           (static_cast<int64_t>(a.y) - o.y) * (static_cast<int64_t>(b.x) - o.x);
}

// The zero cross product puts p on the endless line through a and b, and the box test keeps it
// between them. When a equals b the cross product is 0 for every p, and the box test alone leaves
// just that one point.
bool OnSegment(const IntPoint& p, const IntPoint& a, const IntPoint& b)
{
    return Cross(a, b, p) == 0 && p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
           p.y <= std::max(a.y, b.y);
}

// SegmentsMeet multiplies these signs; the products of the raw cross products could overflow 64
// bits.
int Sign(int64_t v)
{
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// Two segments cross when the ends of each lie on opposite sides of the other. (0,0)-(4,4) and
// (0,4)-(4,0) give the signs -1, 1, 1, -1, so both products are negative. A zero sign means an end
// in line with the other segment, which counts only if it lies on it; this covers touching ends
// and overlapping segments.
bool SegmentsMeet(const IntPoint& a, const IntPoint& b, const IntPoint& c, const IntPoint& d)
{
    const int d1 = Sign(Cross(c, d, a));
    const int d2 = Sign(Cross(c, d, b));
    const int d3 = Sign(Cross(a, b, c));
    const int d4 = Sign(Cross(a, b, d));
    if (d1 * d2 < 0 && d3 * d4 < 0) {
        return true;
    }
    return (d1 == 0 && OnSegment(a, c, d)) || (d2 == 0 && OnSegment(b, c, d)) || (d3 == 0 && OnSegment(c, a, b)) ||
           (d4 == 0 && OnSegment(d, a, b));
}

// Boxes that only share a border meet, in keeping with the rule that a boundary point is inside.
bool BoxesMeet(const IntRect& a, const IntRect& b)
{
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

}  // namespace

// Even-odd count over all rings together: a point in a hole is inside two rings, is toggled twice
// and ends outside. The direction of the rings therefore does not matter, nor does which of them
// is the outer one.
bool PointInRings(const IntPoint& p, const std::vector<std::vector<IntPoint>>& rings)
{
    bool inside = false;
    for (const auto& ring : rings) {
        const size_t n = ring.size();
        // j trails i, starting at the last point, so the closing segment is tested too. A ring
        // that repeats its first point gives a segment of no length there, which changes nothing.
        // For an empty ring n - 1 wraps round, but the loop body does not run.
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const IntPoint& a = ring[i];
            const IntPoint& b = ring[j];
            if (OnSegment(p, a, b)) {
                return true;
            }
            // One end is strictly above p and the other is not, so a corner at p's own height is
            // not counted twice, and level segments are left out. This also keeps den from being
            // 0.
            if ((a.y > p.y) != (b.y > p.y)) {
                // The crossing's x against p.x, exactly: (p.y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x > p.x.
                const int64_t num = (static_cast<int64_t>(p.y) - a.y) * (static_cast<int64_t>(b.x) - a.x);
                const int64_t den = static_cast<int64_t>(b.y) - a.y;
                // The comparison is multiplied through by den to stay in whole numbers, so its
                // direction turns when den is negative. For p (1,1) and the segment from a (4,0)
                // to b (4,4), num is 0, den is 4 and lhs is 12: a crossing to the right. With a
                // and b exchanged, den is -4 and lhs -12, the same answer.
                const int64_t lhs = num + (static_cast<int64_t>(a.x) - p.x) * den;
                if ((den > 0) ? lhs > 0 : lhs < 0) {
                    inside = !inside;
                }
            }
        }
    }
    return inside;
}

// The corner test finds a line that lies wholly inside; the segment test finds one that passes
// through with all its corners outside. Unlike PointInRings, the segment loop adds no closing
// segment, so rings must repeat their first point. Rings lying wholly within a closed line are not
// found here; DepthsUnderDanger tests for that itself.
bool PolylineMeetsRings(const std::vector<IntPoint>& line, const std::vector<std::vector<IntPoint>>& rings)
{
    for (const IntPoint& p : line) {
        if (PointInRings(p, rings)) {
            return true;
        }
    }
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        for (const auto& ring : rings) {
            for (size_t k = 0; k + 1 < ring.size(); ++k) {
                if (SegmentsMeet(line[i], line[i + 1], ring[k], ring[k + 1])) {
                    return true;
                }
            }
        }
    }
    return false;
}

bool HasDateAttributes(const ModelFeature& feature)
{
    for (const char* acronym : {"DATSTA", "DATEND", "PERSTA", "PEREND"}) {
        const std::string* value = feature.Attribute(acronym);
        if (value != nullptr && !value->empty()) {
            return true;
        }
    }
    return false;
}

uint8_t PointEntryFlags(const ModelFeature& feature)
{
    uint8_t flags = static_cast<uint8_t>(feature.quapos & 0x0F);
    if (HasDateAttributes(feature)) {
        flags |= 0x10;
    }
    return flags;
}

// The quality comes from the single sounding, while the technique, status and sounding quality
// come from the feature and so apply to all its soundings alike.
uint8_t SoundingEntryFlags(const ModelFeature& feature, const ModelSounding& sounding)
{
    uint8_t flags = static_cast<uint8_t>(sounding.quapos & 0x0F);
    if (ListHolds(feature, "TECSOU", 6)) {
        flags |= 0x40;
    }
    bool low = IsLowAccuracy(sounding.quapos) || ListHolds(feature, "STATUS", 18);
    for (int quality : {3, 4, 5, 8, 9}) {
        low = low || ListHolds(feature, "QUASOU", quality);
    }
    if (low) {
        flags |= 0x80;
    }
    return flags;
}

uint8_t GeometryFeatureFlags(const ModelFeature& feature)
{
    return HasDateAttributes(feature) ? 0x10 : 0;
}

uint8_t EdgeFlags(const CellModel& model, const ModelFeature& feature, const EdgeUse& use)
{
    const auto quality = model.edgeQuality.find(use.edge);
    // An edge without a recorded quality gets 0. The mask to four bits keeps the quality out of
    // the flag bits above it.
    uint8_t flags = quality != model.edgeQuality.end() ? static_cast<uint8_t>(quality->second & 0x0F) : 0;
    if (use.mask == 1) {
        flags |= 0x10;
    }
    if (use.reversed) {
        flags |= 0x20;
    }
    if (feature.geometry == 3 && use.usage == 3) {
        flags |= 0x80;
    }
    return flags;
}

// Positions are added in ascending order, so each list, and the depths DepthsUnderDanger returns,
// follow the cell's order. A feature that uses an edge twice is listed twice under it, so readers
// of the maps must compare positions and not count entries.
DerivedValues::DerivedValues(const CellModel& model) : model_(model)
{
    for (size_t i = 0; i < model.features.size(); ++i) {
        const ModelFeature& feature = model.features[i];
        if (IsDepthArea(feature)) {
            depthAreas_.push_back({i, AreaRings(model, feature)});
        }
        for (const EdgeUse& use : feature.edges) {
            if (feature.objectClass == ObjectClass::DEPCNT && feature.geometry == 2) {
                contoursByEdge_[use.edge].push_back(i);
            }
            if (IsDepthArea(feature)) {
                depthAreasByEdge_[use.edge].push_back(i);
            }
            if (IsSurfaceArea(feature)) {
                surfaceAreasByEdge_[use.edge].push_back(i);
            }
        }
    }
}

bool DerivedValues::TopmarkOnFloatingObject(size_t topmark) const
{
    const ModelFeature& mark = model_.features[topmark];
    if (mark.source == nullptr) {
        return false;
    }
    // The features linked with the topmark: those naming it as their slave, and those it names as its master.
    bool linked = false;
    for (size_t i = 0; i < model_.features.size(); ++i) {
        const ModelFeature& other = model_.features[i];
        if (i == topmark || other.source == nullptr) {
            continue;
        }
        // The relation may be recorded on either side: as a slave link (2) in the carrier or as a
        // master link (1) in the topmark.
        bool master = false;
        for (const S57FeatureLink& link : other.source->links) {
            master = master || (link.indicator == 2 && link.name == mark.source->name);
        }
        for (const S57FeatureLink& link : mark.source->links) {
            master = master || (link.indicator == 1 && link.name == other.source->name);
        }
        if (master) {
            linked = true;
            if (kFloatingClasses.count(other.objectClass) != 0) {
                return true;
            }
        }
    }
    // A link to something that does not float settles the matter: a topmark linked to a fixed
    // structure stays 0 even with a buoy at the same position.
    if (linked || mark.geometry != 1) {
        return false;
    }
    for (const ModelFeature& other : model_.features) {
        if (other.geometry == 1 && kFloatingClasses.count(other.objectClass) != 0 && other.soundings.empty() &&
            other.point == mark.point) {
            return true;
        }
    }
    return false;
}

std::vector<std::pair<double, double>> DerivedValues::OtherLightSectors(size_t light) const
{
    std::vector<std::pair<double, double>> items;
    const ModelFeature& self = model_.features[light];
    for (size_t i = 0; i < model_.features.size(); ++i) {
        const ModelFeature& other = model_.features[i];
        if (i == light || other.objectClass != ObjectClass::LIGHTS || other.geometry != 1 ||
            !(other.point == self.point)) {
            continue;
        }
        const std::optional<double> s1 = Number(other, "SECTR1");
        const std::optional<double> s2 = Number(other, "SECTR2");
        // One limit alone is not a sector, so SECTR1 45 without SECTR2 gives the unknown pair.
        // Limits of -10 and 370 give 350 and 10.
        if (s1 && s2) {
            items.emplace_back(NormaliseSector(*s1), NormaliseSector(*s2));
        } else {
            items.emplace_back(kUnknownValue, kUnknownValue);
        }
    }
    return items;
}

std::vector<double> DerivedValues::DepthsUnderDanger(size_t danger) const
{
    std::vector<double> depths;
    const ModelFeature& feature = model_.features[danger];
    std::vector<std::vector<IntPoint>> shapes;  // the danger's lines or rings
    if (feature.geometry == 3) {
        shapes = AreaRings(model_, feature);
    } else if (feature.geometry == 2) {
        for (const EdgeUse& use : feature.edges) {
            // The points are taken in stored order even for reversed use, since direction has no
            // bearing on whether shapes meet. at() throws if the edge has no points in the model.
            shapes.push_back(model_.edgePoints.at(use.edge));
        }
    }
    for (const AreaShape& area : depthAreas_) {
        const ModelFeature& depthArea = model_.features[area.feature];
        // A cheap test that spares the exact one for depth areas far from the danger.
        if (!BoxesMeet(depthArea.box, feature.box)) {
            continue;
        }
        bool meets = false;
        if (feature.geometry == 1) {
            meets = PointInRings(feature.point, area.rings);
        } else {
            for (const auto& shape : shapes) {
                meets = meets || PolylineMeetsRings(shape, area.rings);
            }
            // A danger area can enclose the whole depth area, with no corner inside it and no
            // segments crossing. One point of the depth area is then enough to tell.
            if (!meets && feature.geometry == 3 && !area.rings.empty() && !area.rings.front().empty()) {
                meets = PointInRings(area.rings.front().front(), shapes);
            }
        }
        if (!meets) {
            continue;
        }
        // Equal depths are kept as often as they occur, one for each area met.
        if (const std::optional<double> drval1 = Number(depthArea, "DRVAL1")) {
            depths.push_back(*drval1);
        }
    }
    return depths;
}

// The doubles carry no edge number; a reader finds them by walking the groups, so for each edge
// the contour value must come before the neighbour's depth. An edge with a 10 m contour and
// neighbours of DRVAL1 5 and 10 gives group 3 and the values 10, 5. With land beyond it the group
// is 4, with nothing beyond it 12, and neither adds a value.
std::unique_ptr<FeatureValuePacked> DerivedValues::EdgeDepthValues(size_t depthArea) const
{
    const ModelFeature& area = model_.features[depthArea];
    std::vector<uint8_t> groups;
    std::vector<double> values;
    for (const EdgeUse& use : area.edges) {
        uint8_t group = 0;
        const auto contours = contoursByEdge_.find(use.edge);
        if (contours != contoursByEdge_.end()) {
            group |= 1;
            values.push_back(Number(model_.features[contours->second.front()], "VALDCO").value_or(kUnknownValue));
        }
        std::optional<double> neighbour;
        // Kept apart from the depth, because a neighbour without DRVAL1 is still water across the
        // edge: it sets bit 1 with the unknown value, not bit 2.
        bool hasNeighbour = false;
        const auto neighbours = depthAreasByEdge_.find(use.edge);
        if (neighbours != depthAreasByEdge_.end()) {
            for (size_t other : neighbours->second) {
                if (other == depthArea) {
                    continue;
                }
                hasNeighbour = true;
                const std::optional<double> depth = Number(model_.features[other], "DRVAL1");
                if (depth && (!neighbour || *depth < *neighbour)) {
                    neighbour = depth;
                }
            }
        }
        if (hasNeighbour) {
            group |= 2;
            values.push_back(neighbour.value_or(kUnknownValue));
        } else {
            group |= 4;
            bool surfaceBeyond = false;
            const auto surfaces = surfaceAreasByEdge_.find(use.edge);
            if (surfaces != surfaceAreasByEdge_.end()) {
                for (size_t other : surfaces->second) {
                    // The area's own entry is skipped, as it is normally listed under its own
                    // edges as surface.
                    surfaceBeyond = surfaceBeyond || other != depthArea;
                }
            }
            if (!surfaceBeyond || use.usage == 3) {
                group |= 8;
            }
        }
        groups.push_back(group);
    }
    return std::make_unique<FeatureValuePacked>(groups, std::move(values));
}

// Null means the feature carries no block: a light alone at its position, a danger that meets no
// depth area with a DRVAL1, or a depth area without edges. A topmark gets a block even when the
// answer is 0.
std::unique_ptr<FeatureValueBlock> DerivedValues::ValueBlock(size_t index) const
{
    const ModelFeature& feature = model_.features[index];
    if (feature.objectClass == ObjectClass::TOPMAR) {
        return std::make_unique<FeatureValueByte>(TopmarkOnFloatingObject(index) ? 1 : 0);
    }
    if (feature.objectClass == ObjectClass::LIGHTS && feature.geometry == 1) {
        std::vector<std::pair<double, double>> items = OtherLightSectors(index);
        return items.empty() ? nullptr : std::make_unique<FeatureValueItems>(std::move(items));
    }
    if (IsDanger(feature)) {
        std::vector<double> depths = DepthsUnderDanger(index);
        return depths.empty() ? nullptr : std::make_unique<FeatureValueDoubles>(0, std::move(depths));
    }
    if (IsDepthArea(feature) && !feature.edges.empty()) {
        return EdgeDepthValues(index);
    }
    return nullptr;
}

bool AddCoverageArea(CellModel& model)
{
    if (!model.hasExtent) {
        return false;
    }
    for (const ModelFeature& feature : model.features) {
        if (feature.objectClass == ObjectClass::M_COVR) {
            return false;
        }
    }
    // The edges that only one skin-of-the-earth area uses bound the surface the cell covers.
    std::map<int32_t, int32_t> uses;
    for (const ModelFeature& feature : model.features) {
        if (IsSurfaceArea(feature)) {
            for (const EdgeUse& use : feature.edges) {
                // An edge between two areas reaches 2 and drops out, as does one that a single
                // area uses twice.
                ++uses[use.edge];
            }
        }
    }
    std::vector<EdgeUse> boundary;
    for (const ModelFeature& feature : model.features) {
        if (IsSurfaceArea(feature)) {
            for (const EdgeUse& use : feature.edges) {
                if (uses[use.edge] == 1) {
                    EdgeUse out = use;
                    // These values set neither the masked nor the truncated bit in EdgeFlags,
                    // whatever the area the edge came from had. The direction of use is kept from
                    // that area.
                    out.mask = 255;
                    out.usage = 1;
                    boundary.push_back(out);
                }
            }
        }
    }
    ModelFeature coverage;
    coverage.objectClass = ObjectClass::M_COVR;
    coverage.acronym = "M_COVR";
    coverage.geometry = 3;
    coverage.ownAttributes = {{"CATCOV", "1"}};
    std::vector<int32_t> rings;
    if (!boundary.empty() && ChainRings(model, boundary, rings)) {
        coverage.edges = std::move(boundary);
        coverage.ringEdgeCounts = std::move(rings);
    } else {
        const IntRect& e = model.extent;
        // The rectangle is a single edge that repeats its first corner and has the same node at
        // both ends, so it closes into a ring by itself. The negative id marks it as not one of
        // the cell's own edges.
        model.edgePoints[-1] = {{e.x1, e.y1}, {e.x1, e.y2}, {e.x2, e.y2}, {e.x2, e.y1}, {e.x1, e.y1}};
        model.edgeNodes[-1] = {0, 0};
        coverage.edges = {EdgeUse{-1, false, 1, 255}};
        coverage.ringEdgeCounts = {1};
    }
    bool first = true;
    for (const EdgeUse& use : coverage.edges) {
        for (const IntPoint& p : model.edgePoints.at(use.edge)) {
            // The first point seeds the box; otherwise the box's starting values would be taken in
            // as if they were data.
            if (first) {
                coverage.box = {p.x, p.y, p.x, p.y};
                first = false;
            }
            coverage.box = {std::min(coverage.box.x1, p.x), std::min(coverage.box.y1, p.y),
                            std::max(coverage.box.x2, p.x), std::max(coverage.box.y2, p.y)};
        }
    }
    // Appending leaves the positions of the other features unchanged, but references to them may
    // become invalid.
    model.features.push_back(std::move(coverage));
    return true;
}

}  // namespace Velkor::Compiler

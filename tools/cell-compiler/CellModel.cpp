#include "tools/cell-compiler/CellModel.h"

#include <algorithm>
#include <climits>

namespace Velkor::Compiler {

namespace {

void AddToBox(IntRect& box, bool& empty, const IntPoint& p)
{
    if (empty) {
        box = {p.x, p.y, p.x, p.y};
        empty = false;
        return;
    }
    box.x1 = std::min(box.x1, p.x);
    box.y1 = std::min(box.y1, p.y);
    box.x2 = std::max(box.x2, p.x);
    box.y2 = std::max(box.y2, p.y);
}

// The end of an edge use: node id (0 when unknown) and point.
struct UseEnd {
    int32_t node = 0;
    IntPoint point;
};

UseEnd StartOf(const CellModel& model, const EdgeUse& use)
{
    const auto& points = model.edgePoints.at(use.edge);
    const auto nodes = model.edgeNodes.count(use.edge) ? model.edgeNodes.at(use.edge) : std::pair<int32_t, int32_t>{};
    return use.reversed ? UseEnd{nodes.second, points.back()} : UseEnd{nodes.first, points.front()};
}

UseEnd EndOf(const CellModel& model, const EdgeUse& use)
{
    const auto& points = model.edgePoints.at(use.edge);
    const auto nodes = model.edgeNodes.count(use.edge) ? model.edgeNodes.at(use.edge) : std::pair<int32_t, int32_t>{};
    return use.reversed ? UseEnd{nodes.first, points.front()} : UseEnd{nodes.second, points.back()};
}

bool SameEnd(const UseEnd& a, const UseEnd& b)
{
    if (a.node != 0 && b.node != 0) {
        return a.node == b.node;
    }
    return a.point == b.point;
}

}  // namespace

const std::string* ModelFeature::Attribute(const std::string& name) const
{
    if (source != nullptr) {
        return source->Attribute(name);
    }
    for (const auto& [key, value] : ownAttributes) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

IntPoint ToChart(const MercatorProjection& projection, const GeoPoint& point)
{
    double x = 0, y = 0;
    projection.Forward(point.lon, point.lat, x, y);
    IntPoint out;
    MetresToCentimetres(x, y, out.x, out.y);
    return out;
}

bool ChainRings(const CellModel& model, std::vector<EdgeUse>& uses, std::vector<int32_t>& ringEdgeCounts)
{
    ringEdgeCounts.clear();
    std::vector<EdgeUse> ordered;
    std::vector<bool> used(uses.size(), false);
    bool closed = true;
    size_t next = 0;  // the first unused use in the given order
    while (ordered.size() < uses.size()) {
        while (used[next]) {
            ++next;
        }
        const size_t ringStart = ordered.size();
        size_t current = next;
        used[current] = true;
        ordered.push_back(uses[current]);
        const UseEnd start = StartOf(model, uses[current]);
        while (!SameEnd(EndOf(model, uses[current]), start)) {
            const UseEnd end = EndOf(model, uses[current]);
            size_t found = uses.size();
            if (current + 1 < uses.size() && !used[current + 1] && SameEnd(StartOf(model, uses[current + 1]), end)) {
                found = current + 1;
            } else {
                for (size_t i = 0; i < uses.size(); ++i) {
                    if (!used[i] && SameEnd(StartOf(model, uses[i]), end)) {
                        found = i;
                        break;
                    }
                }
            }
            if (found == uses.size()) {
                closed = false;
                break;
            }
            current = found;
            used[current] = true;
            ordered.push_back(uses[current]);
        }
        if (!closed) {
            // Keep what is left as it comes, as one more ring.
            for (size_t i = 0; i < uses.size(); ++i) {
                if (!used[i]) {
                    used[i] = true;
                    ordered.push_back(uses[i]);
                }
            }
        }
        ringEdgeCounts.push_back(static_cast<int32_t>(ordered.size() - ringStart));
    }
    uses = std::move(ordered);
    return closed;
}

std::vector<std::vector<IntPoint>> AreaRings(const CellModel& model, const ModelFeature& feature)
{
    std::vector<std::vector<IntPoint>> rings;
    size_t at = 0;
    std::vector<int32_t> counts = feature.ringEdgeCounts;
    if (counts.empty()) {
        counts.push_back(static_cast<int32_t>(feature.edges.size()));
    }
    for (int32_t count : counts) {
        std::vector<IntPoint> ring;
        for (int32_t k = 0; k < count && at < feature.edges.size(); ++k, ++at) {
            const EdgeUse& use = feature.edges[at];
            const auto& points = model.edgePoints.at(use.edge);
            std::vector<IntPoint> oriented(points.begin(), points.end());
            if (use.reversed) {
                std::reverse(oriented.begin(), oriented.end());
            }
            ring.insert(ring.end(), oriented.begin() + (ring.empty() ? 0 : 1), oriented.end());
        }
        if (!ring.empty()) {
            rings.push_back(std::move(ring));
        }
    }
    return rings;
}

CellModel BuildCellModel(const S57Dataset& dataset)
{
    CellModel model;
    bool extentEmpty = true;
    for (const auto& [id, edge] : dataset.edges) {
        std::vector<IntPoint> points;
        for (const GeoPoint& p : edge.points) {
            points.push_back(ToChart(model.projection, p));
        }
        if (points.size() < 2) {
            model.problems.push_back("edge " + std::to_string(id) +
                                     " has fewer than two points; features using it "
                                     "are left out");
            continue;
        }
        model.edgePoints[id] = std::move(points);
        model.edgeNodes[id] = {edge.beginNode, edge.endNode};
        model.edgeQuality[id] = edge.quapos;
    }

    for (const S57Feature& source : dataset.features) {
        ModelFeature feature;
        feature.source = &source;
        feature.objectClass = source.objectClass;
        feature.acronym = source.acronym;
        const std::string label = source.acronym + " " + std::to_string(source.recordId);
        bool boxEmpty = true;
        if (source.primitive == 1) {
            feature.geometry = 1;
            if (!source.soundings.empty()) {
                for (const S57Sounding& sounding : source.soundings) {
                    ModelSounding out;
                    out.position = ToChart(model.projection, sounding.position);
                    out.depth = sounding.depth;
                    const auto node = dataset.isolatedNodes.find(sounding.node);
                    out.quapos = node != dataset.isolatedNodes.end() ? node->second.quapos : 0;
                    AddToBox(feature.box, boxEmpty, out.position);
                    feature.soundings.push_back(out);
                }
            } else if (source.hasPoint) {
                feature.point = ToChart(model.projection, source.point);
                AddToBox(feature.box, boxEmpty, feature.point);
                for (const S57SpatialLink& link : source.spatial) {
                    const auto& nodes = link.recordName == kConnectedNode ? dataset.connectedNodes
                                                                          : dataset.isolatedNodes;
                    const auto node = nodes.find(link.recordId);
                    if (node != nodes.end()) {
                        feature.quapos = node->second.quapos;
                        break;
                    }
                }
            } else {
                model.problems.push_back(label + " left out: a point feature without a position");
                continue;
            }
        } else if (source.primitive == 2 || source.primitive == 3) {
            feature.geometry = static_cast<uint8_t>(source.primitive);
            bool complete = !source.spatial.empty();
            for (const S57SpatialLink& link : source.spatial) {
                if (link.recordName != kEdgeRecord || model.edgePoints.count(link.recordId) == 0) {
                    complete = false;
                    break;
                }
                EdgeUse use;
                use.edge = link.recordId;
                use.reversed = link.orientation == 2;
                use.usage = link.usage;
                use.mask = link.mask;
                feature.edges.push_back(use);
            }
            if (!complete) {
                model.problems.push_back(label + " left out: " +
                                         (source.spatial.empty() ? std::string("it has no spatial links")
                                                                 : std::string("it links to a missing edge")));
                continue;
            }
            if (feature.geometry == 3 && !ChainRings(model, feature.edges, feature.ringEdgeCounts)) {
                model.problems.push_back(label + ": its edges do not close into rings; written as they come");
            }
            for (const EdgeUse& use : feature.edges) {
                for (const IntPoint& p : model.edgePoints.at(use.edge)) {
                    AddToBox(feature.box, boxEmpty, p);
                }
            }
        } else {
            model.problems.push_back(label + " left out: it has no geometry (a collection or meta object without "
                                             "position)");
            continue;
        }
        if (!boxEmpty) {
            if (extentEmpty) {
                model.extent = feature.box;
                extentEmpty = false;
            } else {
                model.extent = {std::min(model.extent.x1, feature.box.x1), std::min(model.extent.y1, feature.box.y1),
                                std::max(model.extent.x2, feature.box.x2), std::max(model.extent.y2, feature.box.y2)};
            }
        }
        model.features.push_back(std::move(feature));
    }
    model.hasExtent = !extentEmpty;
    model.extentMetres = {model.extent.x1 / 100.0, model.extent.y1 / 100.0, model.extent.x2 / 100.0,
                          model.extent.y2 / 100.0};
    return model;
}

}  // namespace Velkor::Compiler

// Reads arbitrary bytes as one row of a route list file from the cloud space: the first two bytes give the length
// of the GEOM blob that follows, the rest is the Json text. The row reader
// must take whole 8-byte records only, name a waypoint only from a text "tgname" of its element, and leave the
// document null for a text that does not parse; the legs computed over any positions stay finite or zero, and the
// writer's padding of the document either makes an array long enough or refuses without a change.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/MercatorProjection.h"
#include "overlays/RouteFile.h"
#include "overlays/RouteProgress.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velkor;
    if (size < 2 || size > (size_t{1} << 16)) {
        return 0;
    }
    // Bytes 0 and 1: the GEOM length (little-endian, cut to what follows); then the GEOM bytes, then the Json text.
    const size_t body = size - 2;
    const size_t geometrySize = std::min<size_t>(body, static_cast<size_t>(data[0]) | (static_cast<size_t>(data[1]) << 8));
    const uint8_t* geometry = data + 2;
    const std::string_view json(reinterpret_cast<const char*>(data + 2 + geometrySize), body - geometrySize);

    std::vector<RouteWaypoint> waypoints;
    nlohmann::json document = 1;
    ReadRouteRow(geometry, geometrySize, json, DefaultProjection(), waypoints, document);
    Check(waypoints.size() == std::min(geometrySize / kRouteRecordSize, kMaxRouteWaypoints));
    Check(!document.is_discarded());
    if (json.empty()) {
        Check(document.is_null());
    }
    for (size_t k = 0; k < waypoints.size(); ++k) {
        std::string name;
        if (RouteDocumentName(document, k, name)) {
            Check(waypoints[k].name == name);
        } else {
            Check(waypoints[k].name.empty());
        }
    }

    ComputeRouteLegs(waypoints, CurrentRouteGeometry());
    for (const RouteWaypoint& waypoint : waypoints) {
        Check(std::isfinite(waypoint.x) && std::isfinite(waypoint.y));
        Check(std::isfinite(waypoint.course) && std::isfinite(waypoint.distance));
    }
    if (!waypoints.empty()) {
        Check(waypoints.back().course == 0.0 && waypoints.back().distance == 0.0);
    }

    nlohmann::json padded = document;
    if (PadRouteDocument(padded, waypoints.size())) {
        Check(padded.is_array() && padded.size() >= waypoints.size());
        Check(!RouteDocumentText(padded).empty());
    } else {
        Check(padded == document && !document.is_null() && !document.is_array());
    }
    return 0;
}

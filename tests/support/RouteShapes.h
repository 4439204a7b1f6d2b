// Route waypoints for fixtures: positions in degrees turned into the chart centimetres of the route list files
// (GEOM, Writers::PackRouteGeometry) on the default projection.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/MercatorProjection.h"

namespace Velkor::TestSupport {

// Each (latitude, longitude) pair in degrees as chart centimetres (x, y).
inline std::vector<std::pair<int32_t, int32_t>> RouteCentimetres(
    const std::vector<std::pair<double, double>>& positions)
{
    std::vector<std::pair<int32_t, int32_t>> points;
    for (const auto& [latitude, longitude] : positions) {
        double x = 0.0;
        double y = 0.0;
        DefaultProjection().Forward(longitude, latitude, x, y);
        int32_t cx = 0;
        int32_t cy = 0;
        MetresToCentimetres(x, y, cx, cy);
        points.emplace_back(cx, cy);
    }
    return points;
}

}  // namespace Velkor::TestSupport

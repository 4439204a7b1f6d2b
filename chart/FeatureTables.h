// The chart set's tables of features to hide ("global.ftb" in memory). Cells refer to these features by key in
// their reference blocks; ZNCFile::LoadIndex matches a cell's references against the tables.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/GeometryTypes.h"

namespace Velkor {

enum class TableLoadError : uint8_t;

// An 8-byte feature identifier: a signed 32-bit number, then two unsigned 16-bit numbers. Keys order as the
// unsigned triple (the first number read as unsigned).
struct FeatureKey {
    int32_t id = 0;
    uint16_t part1 = 0;
    uint16_t part2 = 0;

    friend bool operator==(const FeatureKey&, const FeatureKey&) = default;
    friend bool operator<(const FeatureKey& a, const FeatureKey& b)
    {
        return std::make_tuple(static_cast<uint32_t>(a.id), a.part1, a.part2) <
               std::make_tuple(static_cast<uint32_t>(b.id), b.part1, b.part2);
    }
};

// A list of positions, shared by the tables and the open cells that refer to it and never changed once made: a
// reload of the tables makes new lists and leaves the cells' lists alive until the cells let go of them.
using PositionList = std::shared_ptr<const std::vector<IntPoint>>;

inline PositionList MakePositionList(std::vector<IntPoint> positions)
{
    return std::make_shared<const std::vector<IntPoint>>(std::move(positions));
}

struct FeatureTables {
    // Point features that are not drawn.
    std::set<FeatureKey> HiddenPoints;
    // Per feature, the positions (in the cells' integer coordinates) at which a point of the feature is not drawn.
    std::map<FeatureKey, PositionList> HiddenPointPositions;
    // Line features that are not drawn.
    std::set<FeatureKey> HiddenLines;
    // Area features that are not drawn.
    std::set<FeatureKey> HiddenAreas;

    bool IsEmpty() const
    {
        return HiddenPoints.empty() && HiddenPointPositions.empty() && HiddenLines.empty() && HiddenAreas.empty();
    }

    // Reads "global.ftb" (see chart/ChartSetTables.h): all four members are emptied first and stay empty when the
    // file is missing (only a regular file is read), older than the minimum version or malformed.
    bool Load(const std::string& path, TableLoadError* error = nullptr);

    void Clear()
    {
        HiddenPoints.clear();
        HiddenPointPositions.clear();
        HiddenLines.clear();
        HiddenAreas.clear();
    }
};

}  // namespace Velkor

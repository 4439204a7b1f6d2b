// A writer of tool files ("UserTool.lst") for tests and fuzz seeds, built from the file layout alone: a data source
// with the attribute-only layers "EBL" (Distance, Azi, GEOM, Reserved1, Reserved2) and "FRM" (Radius, Center, Count,
// Reserved1, Reserved2). Numbers of the text columns are written as SQLite stores a bound double; the point blobs are
// packed here, byte by byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Velkor::Writers {

struct ToolLineRow {
    int64_t id = 0;  // 0: the next id
    std::optional<double> distance;
    std::optional<double> azimuth;
    std::optional<std::vector<uint8_t>> geometry;  // none writes NULL
};

struct ToolMarkerRow {
    int64_t id = 0;
    std::optional<double> radius;
    std::optional<std::vector<uint8_t>> centre;
    std::optional<int64_t> count;
};

// Little-endian int32 x, y pairs.
std::vector<uint8_t> PackToolPoints(const std::vector<std::pair<int32_t, int32_t>>& points);

// Writes a new tool file (an existing one is replaced). False, with the reason in error, when SQLite refuses.
bool WriteToolFile(const std::string& path, const std::vector<ToolLineRow>& lines,
                   const std::vector<ToolMarkerRow>& markers, std::string* error = nullptr);

}  // namespace Velkor::Writers

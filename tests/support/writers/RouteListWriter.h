// A writer of list files ("route.lst", "localRoute.lst", "announce.lst", "correct.lst") for tests and fuzz seeds,
// built from the file layout alone: a data source whose attribute-only layer "Default" has the eight list fields, one
// row per route, notice or correction with its order number, name, PRIM, GEOM blob, Last, Json text and Reserved2
// blob. It shares nothing with the program's reader: the rows go
// through the data-source writer (DataSourceWriter.h) and the GEOM records are packed here, byte by byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Velkor::Writers {

struct RouteListRow {
    int32_t order = 0;
    std::string name;
    // GEOM bytes; none writes NULL.
    std::optional<std::vector<uint8_t>> geometry;
    // Json text; none writes NULL.
    std::optional<std::string> json;
    int32_t prim = 2;
    int64_t last = 0;
    // Reserved2 bytes; none writes NULL.
    std::optional<std::vector<uint8_t>> reserved2 = std::nullopt;
};

// GEOM: one 8-byte record per point, int32 x then int32 y (chart centimetres), little-endian, no header.
std::vector<uint8_t> PackRouteGeometry(const std::vector<std::pair<int32_t, int32_t>>& points);

// Reserved2 of a point correction: u16 text length L, L bytes of text, f32 size, u8 italic, u8 bold, u8 horizontal
// and u8 vertical justification, i8 x and i8 y offset, little-endian.
std::vector<uint8_t> PackCorrectionText(const std::string& text, float size, bool italic, bool bold,
                                        uint8_t horizontal, uint8_t vertical, int8_t xOffset, int8_t yOffset);

// The Json text of waypoint names, one {"maxv":0,"tgname":name,"xte":0} per name (names must need no escaping).
std::string RouteDocumentOfNames(const std::vector<std::string>& names);

// Writes a new route list file (an existing one is replaced). False, with the reason in error, when SQLite refuses
// a statement.
bool WriteRouteList(const std::string& path, const std::vector<RouteListRow>& rows, std::string* error = nullptr);

}  // namespace Velkor::Writers

// The rows of the route list files ("route.lst" of the cloud space, "userdb/localRoute.lst"): user list files
// (chart/UserListFile.h) whose row per route holds
//   - Name: the route's name;
//   - GEOM: the waypoints, a run of 8-byte little-endian records (int32 x, int32 y: chart Mercator centimetres),
//     no header and no count; trailing bytes short of a record are ignored;
//   - Json: the route document, an array with one object per waypoint in GEOM order, {"maxv": speed limit,
//     "tgname": waypoint name, "xte": cross-track limit}, written compact with the keys in ascending order, in UTF-8;
//   - PRIM 2 and Last (the write time, calendar seconds), written and never read.
//
// Everything here works on values: no lock, any thread. The GEOM and Json readers take the bytes of files that
// come from elsewhere (the cloud space): any bytes give a result, never a read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/MercatorProjection.h"
#include "overlays/ListPointBlob.h"

namespace Velkor {

// One waypoint of a route, in route order.
struct RouteWaypoint {
    double latitude = 0.0;   // degrees, north positive
    double longitude = 0.0;  // degrees, east positive
    double x = 0.0;          // Mercator metres of the chart projection
    double y = 0.0;
    double course = 0.0;    // rhumb course to the next waypoint, degrees true; 0 on the last waypoint
    double distance = 0.0;  // rhumb distance to the next waypoint, metres; 0 on the last waypoint
    std::string name;       // UTF-8
};

// A waypoint as the GEOM column and the editors hand it over: chart Mercator centimetres.
using RoutePoint = std::pair<int32_t, int32_t>;

// Bytes of one GEOM record (overlays/ListPointBlob.h).
constexpr size_t kRouteRecordSize = 8;
// Waypoints read from one GEOM blob at most; records past them are ignored (no planned route comes near it).
constexpr size_t kMaxRouteWaypoints = kMaxListBlobPoints;
// The name the store gives a waypoint whose document element holds none, and that of the element it adds.
constexpr std::string_view kUnnamedWaypoint = "未命名";

// The waypoints of a GEOM blob: positions from the records (centimetres / 100, then the projection's inverse), the
// names empty and the leg fields 0. An empty or null blob gives none.
std::vector<RouteWaypoint> DecodeRouteGeometry(const uint8_t* blob, size_t size, const MercatorProjection& projection);
// The whole 8-byte records of a GEOM blob as points, at most maxCount; a null blob gives none.
std::vector<RoutePoint> DecodeRoutePoints(const uint8_t* blob, size_t size, size_t maxCount = kMaxRouteWaypoints);
// The GEOM blob of the points.
std::vector<uint8_t> EncodeRouteGeometry(const std::vector<RoutePoint>& points);
// The position of a GEOM point: centimetres / 100 through the projection's inverse.
void RoutePointPosition(const RoutePoint& point, const MercatorProjection& projection, double& latitude,
                        double& longitude);

// The document of a Json text: null for an empty text or one that does not parse.
nlohmann::json ParseRouteDocument(std::string_view text);
// The "tgname" text of element k of the document: true when the document is an array, element k an object and
// its "tgname" a string; otherwise false and name untouched.
bool RouteDocumentName(const nlohmann::json& document, size_t k, std::string& name);
// The element the store adds for a waypoint without one: {"maxv":0,"tgname":"未命名","xte":0}.
nlohmann::json DefaultWaypointElement();
// Makes the document hold at least count elements: null becomes an array, its null elements become default
// elements, and default elements are appended to an array until it has count. False, and the document unchanged,
// when it is neither null nor an array.
bool PadRouteDocument(nlohmann::json& document, size_t count);
// The compact text of a document: no spaces, keys in ascending order, UTF-8 (bytes that are not UTF-8 replaced).
std::string RouteDocumentText(const nlohmann::json& document);

// One row of a route file read: the waypoints of the GEOM blob, named from the document parsed from the Json text
// (waypoints without a named element keep the empty name). document receives the parsed document (null when the
// text is empty or does not parse).
void ReadRouteRow(const uint8_t* geometry, size_t geometrySize, std::string_view json,
                  const MercatorProjection& projection, std::vector<RouteWaypoint>& waypoints,
                  nlohmann::json& document);

}  // namespace Velkor

/*
 * Converts a stored route row to waypoints and a JSON document, and both back to bytes and text.
 * On reading, the geometry alone decides how many waypoints there are, and the document then
 * supplies names by index. Unusable JSON becomes null, which the name lookup refuses and the
 * padding turns into an array.
 */
#include "overlays/RouteFile.h"

#include <algorithm>

#include "base/JsonFields.h"
#include "base/LittleEndian.h"

namespace Velkor {

void RoutePointPosition(const RoutePoint& point, const MercatorProjection& projection, double& latitude,
                        double& longitude)
{
    // The inverse gives longitude first, the reverse of this function's own order. A stored 12345
    // enters it as 123.45 metres.
    projection.Inverse(point.first / 100.0, point.second / 100.0, longitude, latitude);
}

std::vector<RoutePoint> DecodeRoutePoints(const uint8_t* blob, size_t size, size_t maxCount)
{
    std::vector<IntPoint> unpacked;
    // The cap is applied in bytes: with maxCount 2, at most 16 bytes are unpacked, however long
    // the blob is.
    UnpackListPoints(blob, std::min(size, maxCount * kRouteRecordSize), unpacked);
    std::vector<RoutePoint> points(unpacked.size());
    for (size_t k = 0; k < unpacked.size(); ++k) {
        points[k] = {unpacked[k].x, unpacked[k].y};
    }
    return points;
}

std::vector<RouteWaypoint> DecodeRouteGeometry(const uint8_t* blob, size_t size, const MercatorProjection& projection)
{
    const std::vector<RoutePoint> points = DecodeRoutePoints(blob, size);
    std::vector<RouteWaypoint> waypoints(points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        // Only latitude and longitude are set here; x and y stay 0 although the record held them
        // in centimetres.
        RoutePointPosition(points[k], projection, waypoints[k].latitude, waypoints[k].longitude);
    }
    return waypoints;
}

std::vector<uint8_t> EncodeRouteGeometry(const std::vector<RoutePoint>& points)
{
    std::vector<uint8_t> blob(points.size() * kRouteRecordSize);
    for (size_t k = 0; k < points.size(); ++k) {
        // Record k starts at byte 8k with x, and y follows 4 bytes later: for k = 2, bytes 16 and
        // 20.
        StoreLittleEndian(blob.data() + k * kRouteRecordSize, points[k].first);
        StoreLittleEndian(blob.data() + k * kRouteRecordSize + 4, points[k].second);
    }
    return blob;
}

nlohmann::json ParseRouteDocument(std::string_view text)
{
    if (text.empty()) {
        return nullptr;
    }
    // With exceptions turned off, a syntax error comes back as a discarded value, replaced below
    // by null so that callers have one case to test.
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        return nullptr;
    }
    return document;
}

bool RouteDocumentName(const nlohmann::json& document, size_t k, std::string& name)
{
    // Both checks must come before the indexing, since a const JSON array does not check its
    // bounds.
    if (!document.is_array() || k >= document.size()) {
        return false;
    }
    return JsonGetString(document[k], "tgname", name);
}

nlohmann::json DefaultWaypointElement()
{
    nlohmann::json element = nlohmann::json::object();
    element["maxv"] = 0;
    element["tgname"] = std::string(kUnnamedWaypoint);
    element["xte"] = 0;
    return element;
}

bool PadRouteDocument(nlohmann::json& document, size_t count)
{
    if (document.is_null()) {
        document = nlohmann::json::array();
    }
    if (!document.is_array()) {
        return false;
    }
    // A null element stands for a waypoint without data (the waypoint editor extends its copy of the document with
    // nulls up to the waypoint it shows): it is written as the default element, so the file names the waypoint as
    // the store's memory does and a restart reads the same names.
    for (nlohmann::json& element : document) {
        if (element.is_null()) {
            element = DefaultWaypointElement();
        }
    }
    // A document already longer than count keeps its extra elements.
    while (document.size() < count) {
        document.push_back(DefaultWaypointElement());
    }
    return true;
}

// The replace handler matters because the default one throws on invalid UTF-8. Other non-ASCII
// text is written as it is, not as escapes.
std::string RouteDocumentText(const nlohmann::json& document)
{
    // Objects keep their keys ordered, so the compact dump has them ascending.
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void ReadRouteRow(const uint8_t* geometry, size_t geometrySize, std::string_view json,
                  const MercatorProjection& projection, std::vector<RouteWaypoint>& waypoints,
                  nlohmann::json& document)
{
    document = ParseRouteDocument(json);
    waypoints = DecodeRouteGeometry(geometry, geometrySize, projection);
    for (size_t k = 0; k < waypoints.size(); ++k) {
        // The result can be ignored: on failure the name stays empty. Three points with two named
        // elements leave the third waypoint unnamed.
        RouteDocumentName(document, k, waypoints[k].name);
    }
}

}  // namespace Velkor

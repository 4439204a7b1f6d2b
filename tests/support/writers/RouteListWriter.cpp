/*
 * Packs the blobs and Json text of list rows, and writes the rows as one attribute-only layer.
 * WriteRouteList turns each row into a feature whose values follow the field list, then returns
 * the result of WriteDataSource with its error reason. Rows carry their blobs ready made, so the
 * Pack functions are called before it, not by it.
 */
#include "tests/support/writers/RouteListWriter.h"

#include <bit>

#include "tests/support/writers/DataSourceWriter.h"
#include "tests/support/writers/UserListWriter.h"

namespace Velkor::Writers {


std::vector<uint8_t> PackCorrectionText(const std::string& text, float size, bool italic, bool bold,
                                        uint8_t horizontal, uint8_t vertical, int8_t xOffset, int8_t yOffset)
{
    // The length field has 16 bits, so the text may be at most 65535 bytes long for the two to
    // agree.
    const auto length = static_cast<uint16_t>(text.size());
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(length & 0xff), static_cast<uint8_t>(length >> 8)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    // The float's bit pattern is written as an integer: 1.0 is 0x3F800000 and becomes 00 00 80 3F.
    PutListInt32(bytes, std::bit_cast<int32_t>(size));
    bytes.push_back(italic ? 1 : 0);
    bytes.push_back(bold ? 1 : 0);
    bytes.push_back(horizontal);
    bytes.push_back(vertical);
    bytes.push_back(std::bit_cast<uint8_t>(xOffset));
    bytes.push_back(std::bit_cast<uint8_t>(yOffset));
    return bytes;
}

std::vector<uint8_t> PackRouteGeometry(const std::vector<std::pair<int32_t, int32_t>>& points)
{
    std::vector<uint8_t> bytes;
    for (const auto& [x, y] : points) {
        PutListInt32(bytes, x);
        PutListInt32(bytes, y);
    }
    return bytes;
}

std::string RouteDocumentOfNames(const std::vector<std::string>& names)
{
    std::string text = "[";
    for (size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : ",");
        text += "{\"maxv\":0,\"tgname\":\"" + names[i] + "\",\"xte\":0}";
    }
    return text + "]";
}

bool WriteRouteList(const std::string& path, const std::vector<RouteListRow>& rows, std::string* error)
{
    WriterLayer layer;
    layer.name = "Default";
    // 100 isn't among the geometric kinds, so the layer gets neither a shape column nor an R*Tree.
    layer.kind = 100;
    layer.fields = {{"OrderNumber", 1}, {"Name", 4}, {"PRIM", 1},      {"GEOM", 5},
                    {"Last", 2},        {"Json", 4}, {"Reserved1", 4}, {"Reserved2", 5}};
    for (const RouteListRow& row : rows) {
        WriterFeature feature;
        // Values pair with fields by position: indexes 3, 5 and 7, filled below, are GEOM, Json
        // and Reserved2. Reserved1 stays NULL.
        feature.values = {int64_t{row.order}, row.name, int64_t{row.prim}, std::monostate{}, row.last,
                          std::monostate{}, std::monostate{}, std::monostate{}};
        if (row.geometry) {
            feature.values[3] = *row.geometry;
        }
        if (row.json) {
            feature.values[5] = *row.json;
        }
        if (row.reserved2) {
            feature.values[7] = *row.reserved2;
        }
        layer.features.push_back(feature);
    }
    WriterDataSource source;
    source.layers.push_back(layer);
    return WriteDataSource(path, source, error);
}

}  // namespace Velkor::Writers

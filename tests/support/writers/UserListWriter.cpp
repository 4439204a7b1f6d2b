/*
 * Writes rows of already typed column values as one attribute-only layer, and offers the packing
 * of point blobs that callers put into those rows. WriteUserList checks and converts nothing, so
 * SQLite's column affinity alone may alter a value.
 */
#include "tests/support/writers/UserListWriter.h"

namespace Velkor::Writers {

void PutListInt32(std::vector<uint8_t>& bytes, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>(bits >> shift));
    }
}

std::vector<uint8_t> PackListGeometry(const std::vector<WriterPoint>& points)
{
    std::vector<uint8_t> bytes;
    for (const WriterPoint& point : points) {
        PutListInt32(bytes, point.x);
        PutListInt32(bytes, point.y);
    }
    return bytes;
}

bool WriteUserList(const std::string& path, const std::vector<UserListRow>& rows, std::string* error)
{
    WriterLayer layer;
    layer.name = "Default";
    layer.kind = 100;
    layer.fields = {{"OrderNumber", 1}, {"Name", 4}, {"PRIM", 1},      {"GEOM", 5},
                    {"Last", 2},        {"Json", 4}, {"Reserved1", 4}, {"Reserved2", 5}};
    for (const UserListRow& row : rows) {
        WriterFeature feature;
        feature.id = row.id;
        // The order must match the field list, since values pair with columns by position. In an
        // INTEGER column the text 12 becomes a number, while a text that doesn't read as a number
        // stays text.
        feature.values = {row.orderNumber, row.name, row.prim,      row.geometry,
                          row.last,        row.json, row.reserved1, row.reserved2};
        layer.features.push_back(std::move(feature));
    }
    WriterDataSource source;
    source.layers.push_back(std::move(layer));
    return WriteDataSource(path, source, error);
}

}  // namespace Velkor::Writers

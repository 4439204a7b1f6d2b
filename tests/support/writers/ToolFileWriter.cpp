/*
 * Maps two kinds of rows to the features of two attribute-only layers and writes both into one
 * data source. An absent optional becomes NULL through ValueOf; a present one keeps its type until
 * SQLite applies the column's affinity. Both layers are created even when their row lists are
 * empty.
 */
#include "tests/support/writers/ToolFileWriter.h"

#include <utility>

#include "tests/support/writers/DataSourceWriter.h"

namespace Velkor::Writers {

namespace {

template <class T>
WriterValue ValueOf(const std::optional<T>& value)
{
    if (!value) {
        return std::monostate{};
    }
    return WriterValue{*value};
}

}  // namespace

std::vector<uint8_t> PackToolPoints(const std::vector<std::pair<int32_t, int32_t>>& points)
{
    std::vector<uint8_t> bytes;
    for (const auto& [x, y] : points) {
        for (const int32_t value : {x, y}) {
            // Shifting an unsigned copy writes the two's complement bytes, low one first: -2
            // becomes FE FF FF FF.
            const uint32_t bits = static_cast<uint32_t>(value);
            for (int shift = 0; shift < 32; shift += 8) {
                bytes.push_back(static_cast<uint8_t>(bits >> shift));
            }
        }
    }
    return bytes;
}

bool WriteToolFile(const std::string& path, const std::vector<ToolLineRow>& lines,
                   const std::vector<ToolMarkerRow>& markers, std::string* error)
{
    WriterLayer lineLayer;
    lineLayer.name = "EBL";
    lineLayer.kind = 100;
    // Kind 4 makes a TEXT column, so a bound double of 2.5 is stored as the text 2.5.
    lineLayer.fields = {{"Distance", 4}, {"Azi", 4}, {"GEOM", 5}, {"Reserved1", 4}, {"Reserved2", 5}};
    for (const ToolLineRow& row : lines) {
        WriterFeature feature;
        feature.id = row.id;
        // Three values serve five fields, because the data-source writer fills the missing
        // Reserved1 and Reserved2 with NULL.
        feature.values = {ValueOf(row.distance), ValueOf(row.azimuth), ValueOf(row.geometry)};
        lineLayer.features.push_back(std::move(feature));
    }
    WriterLayer markerLayer;
    markerLayer.name = "FRM";
    markerLayer.kind = 100;
    markerLayer.fields = {{"Radius", 4}, {"Center", 5}, {"Count", 1}, {"Reserved1", 4}, {"Reserved2", 5}};
    for (const ToolMarkerRow& row : markers) {
        WriterFeature feature;
        feature.id = row.id;
        feature.values = {ValueOf(row.radius), ValueOf(row.centre), ValueOf(row.count)};
        markerLayer.features.push_back(std::move(feature));
    }
    WriterDataSource source;
    source.layers = {std::move(lineLayer), std::move(markerLayer)};
    return WriteDataSource(path, source, error);
}

}  // namespace Velkor::Writers

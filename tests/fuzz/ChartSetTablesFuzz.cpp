// Loads arbitrary bytes as the chart set's scale table ("global.smc") and as its feature tables ("global.ftb").
// Nothing may read out of bounds, crash or allocate beyond what the bytes hold; a failed load leaves its table empty.
#include <cstddef>
#include <cstdint>

#include "chart/ByteReader.h"
#include "chart/ChartSetTables.h"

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
    const int32_t length = static_cast<int32_t>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size);

    MemReader scaleReader(data, length);
    ScaleTable scales{{{1, 1}, 1}};
    TableLoadError scaleError = TableLoadError::None;
    const bool scalesLoaded = LoadScaleTable(scaleReader, scales, &scaleError);
    Check(scalesLoaded == (scaleError == TableLoadError::None));
    Check(scalesLoaded || scales.empty());
    // Every record is 9 bytes after the 12-byte header.
    Check(!scalesLoaded || scales.size() <= (size - 12) / 9);

    MemReader featureReader(data, length);
    FeatureTables tables;
    tables.HiddenAreas.insert({1, 2, 3});
    TableLoadError featureError = TableLoadError::None;
    const bool featuresLoaded = LoadFeatureTables(featureReader, tables, &featureError);
    Check(featuresLoaded == (featureError == TableLoadError::None));
    Check(featuresLoaded || tables.IsEmpty());
    if (featuresLoaded) {
        size_t positions = 0;
        for (const auto& [key, list] : tables.HiddenPointPositions) {
            Check(list != nullptr && !list->empty());
            positions += list->size();
        }
        Check(positions * 8 + tables.HiddenPointPositions.size() * 12 + 24 <= size);
    }
    return 0;
}

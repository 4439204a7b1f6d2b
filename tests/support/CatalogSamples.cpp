/*
 * Builds synthetic chart catalogues from a seed and turns records into the bytes of a catalogue
 * file. A table of levels gives each usage band its scale, typical size and share; for each entry
 * the code draws a level, then a jittered rectangle, then the optional limits, order and flags.
 * All draws come from one generator in a fixed sequence, so adding, removing or moving a draw
 * changes every later value for the same seed. The byte form is left to the catalogue writer.
 */
#include "tests/support/CatalogSamples.h"

#include <algorithm>
#include <random>
#include <string>

namespace Velkor::TestSupport {

namespace {

struct Level {
    uint8_t band;
    uint32_t compilationScale;
    double size;   // typical side, metres
    double share;  // of all entries
};

// The shares add up to 1, so a draw between 0 and 1 falls into one level; changing one share means
// adjusting another.
constexpr Level kLevels[] = {
    {1, 3000000, 2.0e6, 0.002}, {2, 1000000, 7.0e5, 0.010}, {3, 200000, 1.5e5, 0.05},
    {4, 50000, 4.0e4, 0.20},    {5, 12000, 1.0e4, 0.35},    {6, 4000, 3.0e3, 0.388},
};

}  // namespace

std::vector<Writers::CatalogRecord> ChartLikeCatalog(uint32_t seed, size_t count, const DoubleRect& region)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Writers::CatalogRecord> records;
    records.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Pick the level by its share.
        double pick = unit(random);
        const Level* level = &kLevels[0];
        for (const Level& candidate : kLevels) {
            // Taken before the comparison, so that the last level is kept if rounding carries the
            // draw past every share. A draw of 0.05 loses 0.002 and 0.010, and the remaining 0.038
            // is below 0.05: band 3.
            level = &candidate;
            if (pick < candidate.share) {
                break;
            }
            pick -= candidate.share;
        }
        Writers::CatalogRecord record;
        record.name = "C" + std::to_string(i);
        record.usageBand = level->band;
        record.compilationScale = level->compilationScale;
        const double width = level->size * (0.5 + unit(random));
        const double height = level->size * (0.5 + unit(random));
        // A cell wider than the region gets no room to move: it starts at the region's edge and
        // reaches beyond the other side.
        const double x = region.x1 + unit(random) * std::max(0.0, region.x2 - region.x1 - width);
        const double y = region.y1 + unit(random) * std::max(0.0, region.y2 - region.y1 - height);
        record.x1 = x;
        record.y1 = y;
        record.x2 = x + width;
        record.y2 = y + height;
        const double kind = unit(random);
        if (level->band >= 5 && kind < 0.05) {
            record.kind = 1;
            record.transparent = unit(random) < 0.7 ? 1 : 0;
        }
        if (unit(random) < 0.1) {
            // Two to seven times the compilation scale: 8000 to 28000 for a 1:4000 cell.
            record.minimumScale =
                static_cast<int32_t>(level->compilationScale * (2 + static_cast<uint32_t>(unit(random) * 6)));
        }
        if (unit(random) < 0.05) {
            record.maximumScale = static_cast<int32_t>(level->compilationScale / 4);
        }
        if (unit(random) < 1.0 / 15.0) {
            // Gives -1, 0, 1 or 2.
            record.order = static_cast<int32_t>(unit(random) * 4.0) - 1;
        }
        if (unit(random) < 0.02) {
            record.hidden = 1;
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<uint8_t> CatalogBytes(const std::vector<Writers::CatalogRecord>& records, uint8_t projectionKind)
{
    Writers::CatalogFile file;
    file.projectionKind = projectionKind;
    file.records = records;
    std::vector<uint8_t> bytes;
    Writers::WriteCatalogBytes(file, bytes);
    return bytes;
}

}  // namespace Velkor::TestSupport

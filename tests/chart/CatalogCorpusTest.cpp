// The seed corpus of the catalogue fuzz target is made by the writer. This test keeps the committed files equal to
// what the writer makes now; run it with HELMWARD_UPDATE_CATALOG_CORPUS=1 to write them afresh.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/CatalogSamples.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/CellCatalogWriter.h"

namespace Velkor {
namespace {

using Writers::CatalogRecord;

CatalogRecord Square(const std::string& name, double x, double y, double side)
{
    CatalogRecord record;
    record.name = name;
    record.x1 = x;
    record.y1 = y;
    record.x2 = x + side;
    record.y2 = y + side;
    record.usageBand = 3;
    record.compilationScale = 50000;
    return record;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    seeds.emplace_back("empty.cat", TestSupport::CatalogBytes({}));
    seeds.emplace_back("chart-like.cat",
                       TestSupport::CatalogBytes(TestSupport::ChartLikeCatalog(3, 40, {1e7, 3e6, 1.3e7, 6e6})));

    // A sphere catalogue with every kind of field set: data sources, unknown kinds, hidden and transparent entries,
    // display-scale limits and orders.
    std::vector<CatalogRecord> mixed;
    for (int i = 0; i < 12; ++i) {
        CatalogRecord record = Square("M" + std::to_string(i), i * 2e4, -i * 1e4, 1e5 / (1 + i));
        record.kind = static_cast<uint8_t>(i % 3);
        record.usageBand = static_cast<uint8_t>(i % 7);
        record.hidden = i % 5 == 0;
        record.transparent = i % 4 == 0;
        record.compilationScale = static_cast<uint32_t>(1000000 / (1 + i));
        record.minimumScale = i % 3 == 0 ? 400000 : 0;
        record.maximumScale = i % 4 == 1 ? 2000 : -1;
        record.order = i % 6 - 2;
        mixed.push_back(record);
    }
    seeds.emplace_back("sphere-mixed.cat", TestSupport::CatalogBytes(mixed, 1));

    // Twenty entries of one extent: a chain of nodes.
    std::vector<CatalogRecord> same;
    for (int i = 0; i < 20; ++i) {
        same.push_back(Square("S" + std::to_string(i), 1000, 1000, 500));
    }
    seeds.emplace_back("equal-extents.cat", TestSupport::CatalogBytes(same));

    // Records longer than their fields (the extra bytes are ignored).
    std::vector<uint8_t> padded = Writers::CatalogHeader(0, 2);
    for (const char* name : {"P1", "P2"}) {
        std::vector<uint8_t> body = Writers::CatalogRecordBody(Square(name, 0, 0, 1e4));
        body.insert(body.end(), 5, 0xEE);
        Writers::AppendLengthPrefixed(padded, static_cast<uint32_t>(body.size()), body);
    }
    seeds.emplace_back("padded-records.cat", padded);
    return seeds;
}

TEST(CatalogCorpus, CommittedSeedsAreTheWritersCatalogues)
{
    const std::string folder = HELMWARD_SOURCE_DIR "/tests/fuzz/corpus/catalog/";
    const bool update = std::getenv("HELMWARD_UPDATE_CATALOG_CORPUS") != nullptr;
    for (const auto& [name, bytes] : Seeds()) {
        const std::string contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (update) {
            std::ofstream(folder + name, std::ios::binary) << contents;
        }
        EXPECT_EQ(TestSupport::ReadWholeFile(folder + name), contents) << name;
    }
}

}  // namespace
}  // namespace Velkor

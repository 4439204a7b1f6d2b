// The seed corpus of the cell fuzz target is made by the writer. This test keeps the committed files equal to what
// the writer makes now; run it with HELMWARD_UPDATE_ZNC_CORPUS=1 to write them afresh.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/chart/ZncSamples.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using namespace TestSupport;

std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    seeds.emplace_back("mixed-tree.znc", WriteZncCell(MixedCell(ZncIndex::Tree, ZncIndex::Tree)));
    seeds.emplace_back("mixed-flat.znc", WriteZncCell(MixedCell(ZncIndex::Flat, ZncIndex::Flat)));
    ZncCell old = MixedCell();
    old.dateStamp = 20170810;
    old.references.clear();
    seeds.emplace_back("no-reference-block.znc", WriteZncCell(old));
    seeds.emplace_back("no-groups.znc", WriteZncCell(ZncCell{}));
    seeds.emplace_back("portrayal-records.znc", WriteZncCell(PortrayalCell()));
    return seeds;
}

TEST(ZncCorpus, CommittedSeedsAreTheWritersCells)
{
    const std::string folder = HELMWARD_SOURCE_DIR "/tests/fuzz/corpus/znc/";
    const bool update = std::getenv("HELMWARD_UPDATE_ZNC_CORPUS") != nullptr;
    for (const auto& [name, bytes] : Seeds()) {
        const std::string contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (update) {
            std::ofstream(folder + name, std::ios::binary) << contents;
        }
        EXPECT_EQ(ReadWholeFile(folder + name), contents) << name;
    }
}

}  // namespace
}  // namespace Velkor

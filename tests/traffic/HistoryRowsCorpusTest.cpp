// The seed of a long list of rows of the history fuzz target (tests/fuzz/corpus/history/rows-many) is made with the
// ship record's own block writers: the statics of sixteen ships, then twenty rounds of an own fix and a fix of every
// ship, a few hundred rows in some eight kilobytes, so that a fuzz run starts from a day of many rows rather than
// growing one from the short seeds. This test checks that the committed seed, read as the fuzz target reads its
// input, is a list of that many rows within the target's length limit, and that the day the target writes of it plays
// every own and target row and names every ship; run it with HELMWARD_UPDATE_HISTORY_ROWS_CORPUS=1 to write the seed
// afresh.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/traffic/HistoryFuzzSupport.h"
#include "tests/traffic/HistoryFixture.h"

namespace Velkor {
namespace {

using FuzzSupport::InputRowKind;
using TestSupport::HistoryTest;
using TestSupport::OwnGpsBlock;
using TestSupport::StaticBlock;
using TestSupport::TargetBlock;

const char* const kRowsSeed = HELMWARD_SOURCE_DIR "/tests/fuzz/corpus/history/rows-many";
constexpr int kSeedShips = 16;
constexpr int kSeedRounds = 20;

// The seed's bytes. The target takes a ship's MMSI from the first four bytes of its block modulo 16: a target block
// starts with the latitude in millionths of a degree, and a static block with the length in tenths of a metre, so
// ship s gets a latitude and a length that are s modulo 16.
std::string MakeRowsSeed()
{
    std::string input(1, '\x01');
    for (int ship = 0; ship < kSeedShips; ++ship) {
        const std::string name = "SHIP " + std::to_string(ship);
        FuzzSupport::AppendInputRow(input, InputRowKind::Static,
                                    StaticBlock(name.c_str(), static_cast<uint16_t>(1600 + ship)));
    }
    for (int round = 0; round < kSeedRounds; ++round) {
        FuzzSupport::AppendInputRow(input, InputRowKind::Own, OwnGpsBlock(31.2 + round * 1e-4, 121.5));
        for (int ship = 0; ship < kSeedShips; ++ship) {
            const int micro = 31250000 + 16 * (100 * ship + 10 * round) + ship;
            FuzzSupport::AppendInputRow(input, InputRowKind::Target,
                                        TargetBlock(micro * 1e-6, 121.55 + round * 1e-4, 1000));
        }
    }
    return input;
}

class HistoryRowsCorpusTest : public HistoryTest {};

TEST_F(HistoryRowsCorpusTest, TheSeedOfManyRowsReachesThePlayer)
{
    if (std::getenv("HELMWARD_UPDATE_HISTORY_ROWS_CORPUS") != nullptr) {
        const std::string made = MakeRowsSeed();
        std::ofstream(kRowsSeed, std::ios::binary | std::ios::trunc)
            .write(made.data(), static_cast<std::streamsize>(made.size()));
    }
    const std::string seed = TestSupport::ReadWholeFile(kRowsSeed);
    ASSERT_FALSE(seed.empty()) << "no seed " << kRowsSeed;
    const auto* data = reinterpret_cast<const uint8_t*>(seed.data());
    ASSERT_TRUE(FuzzSupport::IsRowsInput(data, seed.size()));
    // Far longer than the short seeds (at most 247 bytes), within the limit the target reads and asks for.
    EXPECT_GT(seed.size(), 4096u);
    EXPECT_LE(seed.size(), FuzzSupport::kHistoryInputLimit);

    const std::vector<FuzzSupport::InputRow> rows = FuzzSupport::RowsOfInput(data, seed.size());
    size_t own = 0;
    size_t targets = 0;
    std::set<uint32_t> ships;
    for (const FuzzSupport::InputRow& row : rows) {
        own += row.kind == InputRowKind::Own ? 1 : 0;
        targets += row.kind == InputRowKind::Target ? 1 : 0;
        if (row.kind == InputRowKind::Target) {
            ships.insert(row.mmsi);
        }
    }
    EXPECT_EQ(rows.size(), static_cast<size_t>(kSeedShips + kSeedRounds * (1 + kSeedShips)));
    EXPECT_EQ(own, static_cast<size_t>(kSeedRounds));
    EXPECT_EQ(targets, static_cast<size_t>(kSeedRounds * kSeedShips));
    EXPECT_EQ(ships.size(), static_cast<size_t>(kSeedShips));

    // The day the target writes: every own and target row is played, and every ship has her static's name.
    const std::string day = "20240309";
    {
        HistoryDb db;
        ASSERT_TRUE(db.Create(HistoryFilePath(day), true));
        ASSERT_TRUE(db.Source().Begin());
        FuzzSupport::WriteInputRows(db, rows);
        ASSERT_TRUE(db.Source().Commit());
    }
    HistoryPlayer& player = HistoryPlayer::Instance();
    player.ReloadNames();
    ASSERT_TRUE(player.Open(day, 0, 0));
    EXPECT_EQ(FuzzSupport::ApplyEveryRow(player), static_cast<size_t>(kSeedRounds * (1 + kSeedShips)));
    player.Close();
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    EXPECT_EQ(table.Targets().size(), static_cast<size_t>(kSeedShips));
    std::set<std::string> names;
    for (const auto& target : table.Targets()) {
        names.insert(target->name);
    }
    std::set<std::string> expected;
    for (int ship = 0; ship < kSeedShips; ++ship) {
        expected.insert("SHIP " + std::to_string(ship));
    }
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace Velkor

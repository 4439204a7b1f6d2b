// The seeds of whole day files of the day-file fuzz target (tests/fuzz/corpus/history_day_file/day-*) are made by
// the day files' own writer (HistoryDb) with rows of every kind. Three are then packed by SQLite into its smallest
// pages (512 bytes), so that a seed of a few kilobytes holds every page of a real day file; one keeps the page size
// the writer uses. This test checks that every committed seed, read as the fuzz target reads its input, is a whole
// day file within the target's length limit that opens with every page checked and plays its rows; run it with
// HELMWARD_UPDATE_HISTORY_DAY_FILE_CORPUS=1 to write the seeds afresh (SQLite's own version stands in their header,
// so they are not compared byte for byte).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/traffic/HistoryFuzzSupport.h"
#include "tests/traffic/HistoryFixture.h"

namespace Velkor {
namespace {

using TestSupport::HistoryTest;
using TestSupport::LocalTime;
using TestSupport::OwnAisBlock;
using TestSupport::OwnGpsBlock;
using TestSupport::StaticBlock;
using TestSupport::TargetBlock;

const char* const kSeedFolder = HELMWARD_SOURCE_DIR "/tests/fuzz/corpus/history_day_file/";
constexpr uint32_t kSeedOwnMmsi = 413000001;

// One seed day: its rows, and the page size SQLite packs it into (0 keeps the writer's).
struct SeedDay {
    const char* name;
    int pageSize;
    int ownGpsRows;      // own rows of source mode 1, one every 10 s
    int ownAisRows;      // own rows of source mode 3, after them
    bool oddOwnRows;     // and a row of mode 2 and one of the single byte 0
    int targetShips;     // targets, each with
    int targetFixes;     // this many fixes
    bool interiorPages;  // the target table is deep enough for interior pages
};

const SeedDay kSeedDays[] = {
    {"day-gps-512", 512, 5, 0, false, 3, 4, false},
    {"day-own-ais-512", 512, 0, 4, true, 2, 3, false},
    {"day-many-rows-512", 512, 12, 0, false, 5, 8, true},
    {"day-writer-pages", 0, 3, 2, true, 2, 2, false},
};

int OwnRows(const SeedDay& day)
{
    return day.ownGpsRows + day.ownAisRows + (day.oddOwnRows ? 2 : 0);
}

// Statics: one per target, and the own ship's when it reports by AIS.
int StaticRows(const SeedDay& day)
{
    return day.targetShips + (day.ownAisRows > 0 ? 1 : 0);
}

// Writes the day with the day files' own writer to the path and packs it; the file's bytes.
std::string WriteSeedDay(const SeedDay& day, const std::string& path, int64_t start)
{
    {
        HistoryDb db;
        EXPECT_TRUE(db.Create(path, true));
        EXPECT_TRUE(db.Source().Begin());
        int64_t t = start;
        for (int k = 0; k < day.ownGpsRows; ++k, t += 10) {
            EXPECT_TRUE(db.AppendOwn(t, OwnGpsBlock(31.2 + k * 1e-4, 121.5 + k * 1e-4)));
        }
        for (int k = 0; k < day.ownAisRows; ++k, t += 10) {
            EXPECT_TRUE(db.AppendOwn(t, OwnAisBlock(kSeedOwnMmsi, 31.2 + k * 1e-4, 121.5)));
        }
        if (day.oddOwnRows) {
            EXPECT_TRUE(db.AppendOwn(t, OwnGpsBlock(31.2, 121.5, SourceMode::Recorded)));
            EXPECT_TRUE(db.AppendOwn(t + 10, std::vector<uint8_t>{0}));
        }
        for (int fix = 0; fix < day.targetFixes; ++fix) {
            for (int ship = 0; ship < day.targetShips; ++ship) {
                const auto mmsi = static_cast<uint32_t>(412000100 + ship);
                const auto sog = static_cast<uint16_t>(1000 + ship);
                EXPECT_TRUE(db.AppendTarget(mmsi, start + fix * 10 + ship,
                                            TargetBlock(31.25 + ship * 1e-3 + fix * 1e-4, 121.55, sog)));
            }
        }
        for (int ship = 0; ship < day.targetShips; ++ship) {
            db.WriteStatic(static_cast<uint32_t>(412000100 + ship), StaticBlock("TARGET"));
        }
        if (day.ownAisRows > 0) {
            db.WriteStatic(kSeedOwnMmsi, StaticBlock("OWN SHIP"));
        }
        EXPECT_TRUE(db.Source().Commit());
    }
    if (day.pageSize != 0) {
        SqliteBase packed;
        EXPECT_TRUE(packed.Open(path));
        EXPECT_TRUE(packed.Exec("PRAGMA page_size=" + std::to_string(day.pageSize)));
        EXPECT_TRUE(packed.Exec("VACUUM"));
    }
    return TestSupport::ReadWholeFile(path);
}

int64_t CountOf(const std::string& name, const std::string& query)
{
    const std::vector<std::string> rows = TestSupport::DayRows(name, query);
    return rows.size() == 1 ? std::stoll(rows[0]) : -1;
}

class HistoryDayFileCorpusTest : public HistoryTest {
protected:
    const int64_t start_ = LocalTime(2024, 3, 9, 12, 0, 0);
};

TEST_F(HistoryDayFileCorpusTest, SeedsOfWholeDayFilesReachTheReader)
{
    if (std::getenv("HELMWARD_UPDATE_HISTORY_DAY_FILE_CORPUS") != nullptr) {
        for (const SeedDay& day : kSeedDays) {
            const std::string made = WriteSeedDay(day, folder_ + day.name + ".hdb", start_);
            // The whole-file mode: an even first byte, then the file.
            std::ofstream(std::string(kSeedFolder) + day.name, std::ios::binary) << '\0' << made;
        }
    }
    for (const SeedDay& day : kSeedDays) {
        SCOPED_TRACE(day.name);
        const std::string seed = TestSupport::ReadWholeFile(std::string(kSeedFolder) + day.name);
        ASSERT_FALSE(seed.empty()) << "no seed " << kSeedFolder << day.name;
        const auto* data = reinterpret_cast<const uint8_t*>(seed.data());
        ASSERT_LE(seed.size(), FuzzSupport::kDayFileInputLimit);
        ASSERT_TRUE(FuzzSupport::IsWholeDayFileInput(data, seed.size()));
        const std::string file = FuzzSupport::WholeDayFileOfInput(data, seed.size());

        // Whole pages of the size the seed asks for: the page size stands big-endian at offset 16 of the header.
        ASSERT_GE(file.size(), 100u);
        const int pageSize = (static_cast<uint8_t>(file[16]) << 8) | static_cast<uint8_t>(file[17]);
        EXPECT_EQ(pageSize, day.pageSize != 0 ? day.pageSize : 4096);
        EXPECT_EQ(file.size() % static_cast<size_t>(pageSize), 0u);
        EXPECT_GE(file.size() / static_cast<size_t>(pageSize), 6u);  // the schema, the registry, sta, sta_i, own, oth

        // A day file that the recorder opens with every page checked, holding the rows written.
        const std::string name = "20240309";
        std::ofstream(HistoryFilePath(name), std::ios::binary | std::ios::trunc) << file;
        {
            HistoryDb db;
            ASSERT_TRUE(db.Create(HistoryFilePath(name), false, true));
            EXPECT_EQ(db.LastFault(), DayFileFault::None);
        }
        EXPECT_EQ(CountOf(name, "SELECT count(*) FROM own"), OwnRows(day));
        EXPECT_EQ(CountOf(name, "SELECT count(*) FROM oth"), day.targetShips * day.targetFixes);
        EXPECT_EQ(CountOf(name, "SELECT count(*) FROM sta"), StaticRows(day));
        EXPECT_EQ(CountOf(name, "SELECT count(*) FROM dbstat WHERE name='oth' AND pagetype='internal'") > 0,
                  day.interiorPages);

        // The player opens it and plays every row, as the fuzz target does.
        HistoryPlayer& player = HistoryPlayer::Instance();
        player.ReloadNames();
        ASSERT_TRUE(player.Open(name, 0, 0));
        EXPECT_EQ(FuzzSupport::ApplyEveryRow(player),
                  static_cast<size_t>(OwnRows(day) + day.targetShips * day.targetFixes));
        player.Close();
        {
            TargetTable& table = TargetTable::Instance();
            std::lock_guard lock(table.Mutex());
            EXPECT_EQ(table.Targets().size(), static_cast<size_t>(day.targetShips));
            for (const auto& target : table.Targets()) {
                EXPECT_STREQ(target->name, "TARGET");
            }
        }
        TestSupport::ResetTrafficState();
        std::filesystem::remove(HistoryFilePath(name));
    }
}

}  // namespace
}  // namespace Velkor

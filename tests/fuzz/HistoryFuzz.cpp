// History files of arbitrary content. With an even first byte the rest of the input is a day's companion, which
// the day's description reads. With an odd first byte the input is a list of rows (FuzzSupport::RowsOfInput: each a
// kind byte, a length byte and that many block bytes) written into a day file; the player then opens the day and
// applies every own and target row. Nothing may crash, and the target table's list and index must agree afterwards.
//
// Inputs up to FuzzSupport::kHistoryInputLimit are read, and a libFuzzer run is given that length limit unless its
// command line sets one, so that it reaches lists of some hundreds of rows; the seed rows-many is such a list, made
// with the ship record's own block writers (HistoryRowsCorpusTest in tests/traffic writes it afresh and checks it).
// When the process ends it says on standard error how many inputs it ran, the longest, and the most rows one list
// held and how many rows the player applied.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/FileSystem.h"
#include "tests/support/traffic/HistoryFuzzSupport.h"
#include "traffic/HistoryDb.h"
#include "traffic/HistoryEntryPoints.h"
#include "traffic/HistoryPlayer.h"
#include "traffic/TargetTable.h"

namespace {

using namespace Velkor;

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

const char* const kDay = "20240309";

void RunCompanion(const uint8_t* data, size_t size)
{
    const std::string path = HistoryCompanionPath(kDay);
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    HistoryCompanion companion;
    const bool loaded = LoadJsonArrayFile(companion, path);
    Check(companion.entries.size() <= size / 2);
    // A day is described exactly when its companion lists a ship.
    Check(AppCore::DescribeHistory(kDay).empty() == (!loaded || companion.entries.empty()));
}

// What the run reached, said when the process ends.
struct Tally : FuzzSupport::InputTally {
    uint64_t rowLists = 0;     // inputs of rows
    size_t mostRows = 0;       // the most rows one of them held
    size_t longestList = 0;    // the longest of them, bytes
    uint64_t rowsApplied = 0;  // own and target rows the player applied, in all
    size_t mostApplied = 0;    // ... at most from one day

    void Say() const
    {
        std::fprintf(stderr,
                     "fuzz_history: %llu inputs, the longest %zu bytes; %llu lists of rows, the longest %zu bytes, "
                     "the most rows in one %zu; %llu rows applied by the player, the most from one day %zu\n",
                     static_cast<unsigned long long>(inputs), longest, static_cast<unsigned long long>(rowLists),
                     longestList, mostRows, static_cast<unsigned long long>(rowsApplied), mostApplied);
    }
};

void RunRows(const uint8_t* data, size_t size, Tally& tally)
{
    const std::vector<FuzzSupport::InputRow> rows = FuzzSupport::RowsOfInput(data, size);
    ++tally.rowLists;
    tally.mostRows = std::max(tally.mostRows, rows.size());
    tally.longestList = std::max(tally.longestList, size);
    // The day file is made once and emptied for every input.
    const std::string path = HistoryFilePath(kDay);
    {
        HistoryDb db;
        if (!db.Create(path, true)) {
            return;
        }
        db.Source().Exec("PRAGMA synchronous=OFF");
        db.Source().Begin();
        db.Source().Exec("DELETE FROM own");
        db.Source().Exec("DELETE FROM oth");
        db.Source().Exec("DELETE FROM sta");
        FuzzSupport::WriteInputRows(db, rows);
        db.Source().Commit();
    }

    HistoryPlayer& player = HistoryPlayer::Instance();
    player.ReloadNames();
    if (!player.Open(kDay, 0, 0)) {
        return;
    }
    const size_t applied = FuzzSupport::ApplyEveryRow(player);
    tally.rowsApplied += applied;
    tally.mostApplied = std::max(tally.mostApplied, applied);
    player.SetClock(player.EndTime());
    Check(player.progress.load() >= 0 && player.progress.load() <= 100);
    player.Close();

    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    for (const auto& target : table.Targets()) {
        Check(table.Find(target->mmsi) == target.get());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSupport::AskForInputLimit(argc, argv, FuzzSupport::kHistoryInputLimit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > FuzzSupport::kHistoryInputLimit) {
        return 0;
    }
    FuzzSupport::PrepareHistoryFolder();
    Tally& tally = FuzzSupport::CountInput<Tally>(size);
    FuzzSupport::ClearTraffic();
    if (FuzzSupport::IsRowsInput(data, size)) {
        RunRows(data, size, tally);
    } else {
        RunCompanion(data + 1, size - 1);
    }
    return 0;
}

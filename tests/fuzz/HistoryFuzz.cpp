// History files of arbitrary content. With an even first byte the rest of the input is a day's companion, which
// the day's description reads. With an odd first byte the rest is a list of rows written into a day file, each a
// kind byte (0 own, 1 target, 2 static), a length byte and that many block bytes, with a 32-bit MMSI taken from the
// block's first bytes; the player then opens the day and applies every own and target row. Nothing may crash, and
// the target table's list and index must agree afterwards.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/FileSystem.h"
#include "tests/support/traffic/HistoryFuzzSupport.h"
#include "traffic/HistoryDb.h"
#include "traffic/HistoryEntryPoints.h"
#include "traffic/HistoryPlayer.h"
#include "traffic/OwnShipState.h"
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

void RunRows(const uint8_t* data, size_t size)
{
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
        int64_t t = 1709913600;
        size_t at = 0;
        while (at + 2 <= size) {
            const uint8_t kind = data[at] % 3;
            const size_t length = data[at + 1];
            at += 2;
            const size_t take = length < size - at ? length : size - at;
            const std::vector<uint8_t> block(data + at, data + at + take);
            at += take;
            uint32_t mmsi = 0;
            if (!block.empty()) {
                std::memcpy(&mmsi, block.data(), block.size() < 4 ? block.size() : 4);
            }
            mmsi %= 16;
            t += static_cast<int64_t>(length % 7);
            if (kind == 0) {
                db.AppendOwn(t, block);
            } else if (kind == 1) {
                db.AppendTarget(mmsi, t, block);
            } else {
                db.WriteStatic(mmsi, block);
            }
        }
        db.Source().Commit();
    }

    HistoryPlayer& player = HistoryPlayer::Instance();
    player.ReloadNames();
    if (!player.Open(kDay, 0, 0)) {
        return;
    }
    FuzzSupport::ApplyEveryRow(player);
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (size_t{1} << 14)) {
        return 0;
    }
    FuzzSupport::PrepareHistoryFolder();
    TargetTable::Instance().Clear();
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.Reset();
    }
    if (data[0] % 2 == 0) {
        RunCompanion(data + 1, size - 1);
    } else {
        RunRows(data + 1, size - 1);
    }
    return 0;
}

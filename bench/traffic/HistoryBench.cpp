// The history: what a notification costs the thread that updates a ship while the recorder runs (a target already
// noted since the recorder's last cycle, and one it has not seen), how fast a recorder transaction writes target
// rows into a day file, how fast playback reads target rows back into the target table, and what a fast feed costs
// the recorder and its day file.
//
// Reported: ns per notification; rows_per_second for writing and for playback (a day file in a temporary folder);
// for the fast feed the process's processor time per second of the feed, and the day file's target rows per target
// and second and its bytes per second of the feed.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/Clock.h"
#include "base/FileSystem.h"
#include "base/SqliteBase.h"
#include "tests/traffic/HistoryFixture.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/HistoryDb.h"
#include "traffic/HistoryNotifications.h"
#include "traffic/HistoryPlayer.h"
#include "traffic/HistoryRecorder.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipRecord.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace {

using namespace Velkor;

constexpr int kRows = 10000;

// A temporary history folder for one benchmark.
class Folder {
public:
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "helmward-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern + "/";
        }
        SetHistoryFolder(path_);
    }
    ~Folder()
    {
        SetHistoryFolder("");
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

private:
    std::string path_;
};

std::vector<uint8_t> TargetBlock(int row)
{
    ShipRecord record;
    record.latitude = 31000000 + row;
    record.longitude = 122000000 - row;
    record.sog = 2000;
    std::vector<uint8_t> bytes;
    record.WriteTargetBlock(bytes);
    return bytes;
}

void BM_HistoryNotification(benchmark::State& state)
{
    const bool repeated = state.range(0) != 0;
    Folder folder;
    FakeClock clock;
    ScopedClock scoped(clock);
    HistoryRecorder& recorder = HistoryRecorder::Instance();
    recorder.Start();
    RecordOwnShipUpdate(ShipRecord());
    ShipRecord target(100000000);
    target.time = 1710000000;
    for (auto _ : state) {
        if (!repeated) {
            ++target.mmsi;
        }
        RecordTargetUpdate(target);
    }
    state.SetItemsProcessed(state.iterations());
    recorder.Stop();
    SetHistoryNotificationReceiver(nullptr);
}
BENCHMARK(BM_HistoryNotification)->Arg(1)->Arg(0)->ArgNames({"repeated"});

void BM_HistoryWriteTargetRows(benchmark::State& state)
{
    Folder folder;
    std::vector<std::vector<uint8_t>> blocks;
    for (int row = 0; row < kRows; ++row) {
        blocks.push_back(TargetBlock(row));
    }
    HistoryDb db;
    if (!db.Create(HistoryFilePath("20240309"), true)) {
        state.SkipWithError("cannot create the day file");
        return;
    }
    int64_t t = 1710000000;
    for (auto _ : state) {
        db.Source().Begin();
        for (int row = 0; row < kRows; ++row) {
            db.AppendTarget(static_cast<uint32_t>(413000000 + row % 500), ++t, blocks[static_cast<size_t>(row)]);
        }
        db.Source().Commit();
    }
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kRows, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HistoryWriteTargetRows)->Unit(benchmark::kMillisecond);

void BM_HistoryPlayTargetRows(benchmark::State& state)
{
    Folder folder;
    {
        HistoryDb db;
        if (!db.Create(HistoryFilePath("20240309"), true)) {
            state.SkipWithError("cannot create the day file");
            return;
        }
        db.Source().Begin();
        for (int row = 0; row < kRows; ++row) {
            db.AppendTarget(static_cast<uint32_t>(413000000 + row % 500), 1710000000 + row, TargetBlock(row));
        }
        db.Source().Commit();
    }
    HistoryPlayer& player = HistoryPlayer::Instance();
    player.ReloadNames();
    if (!player.Open("20240309", 0, 0)) {
        state.SkipWithError("cannot open the day file");
        return;
    }
    for (auto _ : state) {
        TestSupport::ResetTrafficState();
        player.TakeStores();
        SqlCursor cursor;
        player.QueryTargets(0, cursor);
        while (cursor.Next()) {
            player.ApplyTargetRow(cursor.GetInt64("t"), cursor);
        }
    }
    player.Close();
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kRows, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HistoryPlayTargetRows)->Unit(benchmark::kMillisecond);

// A fast feed, as 10 s of 50,000 lines a second bring it: 500 targets each report 100 times within every second of
// fix time, each report a little further on, through the ship records as the dispatch moves them (the target table's
// mutex taken for each). After each round of reports the recorder's thread writes what was noted, as it keeps up with
// such a feed in the program (some 40 cycles a second). An iteration is one such second; its time is the processor
// time of the whole process (the moves and the recorder's cycles). One row per target and second is what the player
// uses.
double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_HistoryTargetBurst(benchmark::State& state)
{
    constexpr uint32_t kTargets = 500;
    constexpr int kReportsPerSecond = 100;
    Folder folder;
    FakeClock clock;
    ScopedClock scoped(clock);
    TestSupport::ResetTrafficState();
    const MercatorProjection projection = CurrentTrafficProjection();
    int64_t t = 1710000000;
    clock.SetCalendarSeconds(t);
    HistoryRecorder& recorder = HistoryRecorder::Instance();
    recorder.Start();
    OwnShipState& own = OwnShipState::Instance();
    const auto moveOwn = [&] {
        std::lock_guard lock(own.Mutex());
        own.ownShip.sog = 100;
        own.ownShip.MoveTo(true, t, 122000000, 31000000, projection);
    };
    moveOwn();
    if (!TestSupport::WaitRecorderIdle()) {
        state.SkipWithError("the recorder did not write the own ship");
        return;
    }
    TargetTable& table = TargetTable::Instance();
    int iterations = 0;
    for (auto _ : state) {
        const double start = ProcessSeconds();
        clock.SetCalendarSeconds(++t);
        moveOwn();
        bool keptUp = true;
        for (int report = 0; keptUp && report < kReportsPerSecond; ++report) {
            for (uint32_t k = 0; k < kTargets; ++k) {
                // The table's mutex for each report, as the dispatch takes it for each sentence.
                std::lock_guard lock(table.Mutex());
                ShipRecord* target = table.FindOrAdd(413000000 + k);
                target->sog = 100;
                target->MoveTo(false, t, 122000000 + static_cast<int32_t>(k) * 20,
                               31002000 + static_cast<int32_t>((t - 1710000000) * kReportsPerSecond + report),
                               projection);
            }
            keptUp = TestSupport::WaitRecorderIdle();
        }
        state.SetIterationTime(ProcessSeconds() - start);
        if (!keptUp) {
            state.SkipWithError("the recorder did not keep up");
            break;
        }
        ++iterations;
    }
    recorder.Stop();
    SetHistoryNotificationReceiver(nullptr);
    int64_t rows = 0;
    {
        SqliteBase file;
        if (file.Open(HistoryFilePath(DayFileName(LocalMidnight(t))))) {
            SqlStatement count(file, "SELECT count(*) FROM oth");
            rows = count.Step() == kSqlRow ? count.ColumnInt64(0) : 0;
        }
    }
    std::error_code error;
    const auto bytes = std::filesystem::file_size(HistoryFilePath(DayFileName(LocalMidnight(t))), error);
    TestSupport::ResetTrafficState();
    if (iterations > 0) {
        state.counters["rows_per_target_second"] =
            static_cast<double>(rows) / (kTargets * static_cast<double>(iterations));
        state.counters["day_file_bytes_per_second"] = error ? 0.0 : static_cast<double>(bytes) / iterations;
    }
}
BENCHMARK(BM_HistoryTargetBurst)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

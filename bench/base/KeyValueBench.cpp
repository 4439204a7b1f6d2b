// Settings reads and writes per second on a real file, and the cache's batched writes.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "base/KeyValueTable.h"
#include "base/KvCache.h"

namespace {

using namespace Velkor;

// A temporary folder removed with its contents at the end.
class BenchFolder {
public:
    BenchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "helmward-bench-XXXXXX").string();
        // mkdtemp replaces the six X's in the string's own buffer and creates the folder, so the
        // pattern must be writable. The slash added next lets Join build a path by plain
        // concatenation.
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern + "/";
        }
    }
    ~BenchFolder()
    {
        std::error_code error;
        // The overload with an error code reports a failed removal without throwing; an exception
        // leaving a destructor would end the program.
        std::filesystem::remove_all(path_, error);
    }
    std::string Join(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

void SettingsGet(benchmark::State& state)
{
    // Declared before the table, and so destroyed after it: the folder is removed only once the
    // table is gone.
    BenchFolder folder;
    KeyValueTable table;
    if (!table.OpenFile(folder.Join(".velkor.cfg"), "config")) {
        state.SkipWithError("cannot open the store");
        return;
    }
    for (int i = 0; i < 500; ++i) {
        table.Set("setting/" + std::to_string(i), std::to_string(i * 3));
    }
    int i = 0;
    for (auto _ : state) {
        // The index wraps at 500, so each read asks for a key written above: i = 501 reads
        // "setting/1", set to "3". Building the key is part of the measured time.
        benchmark::DoNotOptimize(table.Get("setting/" + std::to_string(i++ % 500)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SettingsGet)->UseRealTime();

// Every write is its own transaction, synced to the disk.
void SettingsSet(benchmark::State& state)
{
    BenchFolder folder;
    KeyValueTable table;
    if (!table.OpenFile(folder.Join(".velkor.cfg"), "config")) {
        state.SkipWithError("cannot open the store");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        table.SetDouble("setting/" + std::to_string(i % 500), i * 0.5);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SettingsSet)->UseRealTime();

// Tile-sized values written through the cache, which gathers them into long transactions.
void CacheBatchedSet(benchmark::State& state)
{
    BenchFolder folder;
    KeyValueTable table;
    if (!table.OpenFile(folder.Join("tiles.db"), "tiles")) {
        state.SkipWithError("cannot open the store");
        return;
    }
    KvWriteBatch batch;
    // The batch and the cache hold pointers to these locals, so the table must outlive the batch
    // and the batch the cache; the order of declaration gives that.
    batch.table = &table;
    KvCache cache;
    cache.table = &table;
    cache.batch = &batch;
    auto tile = std::make_shared<FixedBuffer>();
    tile->Resize(static_cast<int32_t>(state.range(0)));
    for (int32_t b = 0; b < tile->Size(); ++b) {
        tile->Data()[b] = static_cast<uint8_t>(b * 31);
    }
    uint32_t i = 0;
    for (auto _ : state) {
        // Each value of i makes its own key, so writes do not replace earlier ones: i = 5 gives
        // "12/5/0" and i = 4097 gives "12/1/1". All of them pass the same buffer.
        cache.SetAsync(std::to_string(12) + "/" + std::to_string(i % 4096) + "/" + std::to_string(i / 4096), tile,
                       nullptr);
        ++i;
    }
    cache.CommitBatch();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(CacheBatchedSet)->Arg(256)->Arg(16384)->UseRealTime();

// Opening an existing settings store of about 1 MB, with the full integrity check (index contents included) that
// the open runs, against the quick structural check alone.
void SettingsOpenCheck(benchmark::State& state)
{
    BenchFolder folder;
    const std::string path = folder.Join(".velkor.cfg");
    {
        // The inner scope destroys this table before the file size is read and the timed opens
        // begin.
        KeyValueTable table;
        if (!table.OpenFile(path, "config")) {
            state.SkipWithError("cannot open the store");
            return;
        }
        auto store = table.GetStore();
        // One transaction around all 4,000 writes spares a disk sync for each. The values alone
        // come to 4,000 x 220 = 880,000 bytes.
        store->Begin();
        for (int i = 0; i < 4000; ++i) {
            table.Set("setting/" + std::to_string(i), std::string(220, static_cast<char>('a' + i % 26)));
        }
        store->Commit();
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    for (auto _ : state) {
        // Argument 0 times the table's whole open; 1 and 2 time a bare store's open plus the quick
        // or the full check. Destroying the object counts in each case.
        if (state.range(0) == 0) {
            KeyValueTable table;
            benchmark::DoNotOptimize(table.OpenFile(path, "config"));
        } else {
            SqliteBase store;
            store.Open(path);
            benchmark::DoNotOptimize(store.IsIntact(state.range(0) == 2));
        }
    }
}
BENCHMARK(SettingsOpenCheck)->ArgName("open0_quick1_full2")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

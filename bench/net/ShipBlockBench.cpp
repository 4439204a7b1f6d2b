// The ship particulars blocks: decoding a block of a few thousand ships (inflate and msgpack), and storing it into
// the ship database, first into an empty file (every ship a new row) and then over its own rows (every ship found
// by its id and edited), as a second run of the block list does.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "net/ShipBlockReader.h"
#include "tests/support/TempDir.h"
#include "tests/support/net/ShipBlockWriter.h"
#include "traffic/ShipDatabase.h"

namespace {

Velkor::ShipBatch MakeBatch(int32_t ships)
{
    Velkor::ShipBatch batch{42, {}};
    for (int32_t i = 0; i < ships; ++i) {
        Velkor::ShipEntry entry;
        entry.id = 1 + i * 3;  // ids with gaps
        entry.mmsi = 412000000u + static_cast<uint32_t>(i);
        entry.length = 1500;
        entry.width = 250;
        entry.left = 120;
        entry.trail = 1300;
        entry.name = "SHIP NAME " + std::to_string(i);
        entry.callSign = "B" + std::to_string(i % 100000);
        entry.imo = 9000000u + static_cast<uint32_t>(i);
        entry.shipType = 70;
        entry.source = 1;
        batch.entries.push_back(entry);
    }
    return batch;
}

void DecodeBlock(benchmark::State& state)
{
    const std::string body = Velkor::TestSupport::ShipBlockBody(MakeBatch(static_cast<int32_t>(state.range(0))));
    for (auto _ : state) {
        Velkor::ShipBatch batch;
        benchmark::DoNotOptimize(Velkor::DecodeShipBlock(body, batch));
        benchmark::DoNotOptimize(batch.entries.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.counters["body_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(DecodeBlock)->Arg(5000)->Unit(benchmark::kMillisecond);

// One store of the block per iteration; `again` stores it over the rows of a first store.
void StoreBlock(benchmark::State& state, bool again)
{
    const Velkor::ShipBatch batch = MakeBatch(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        Velkor::TestSupport::TempDir dir;
        Velkor::ShipDatabase db;
        db.Open(dir.Join("cache.db"), true);
        if (again) {
            db.StoreShips(batch, 0);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(db.StoreShips(batch, 0));
        state.PauseTiming();
        db.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
void StoreNewBlock(benchmark::State& state)
{
    StoreBlock(state, false);
}
void StoreBlockAgain(benchmark::State& state)
{
    StoreBlock(state, true);
}
BENCHMARK(StoreNewBlock)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(StoreBlockAgain)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The AIS server client taking a target batch of 10,000 ships with static and voyage data and 500 aids: LZ4
// decompression, the walk that checks every count against the bytes, and the records written into the target
// table under its lock. Reported: the time per batch frame and per record (per_record), and the frame's size.
// The same batch is taken again and again, so after the first pass every ship is updated in place.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/Clock.h"
#include "net/AISClient.h"
#include "net/HostCache.h"
#include "net/NetManager.h"
#include "tests/support/AisServerWriter.h"
#include "tests/traffic/TrafficState.h"

namespace {

using namespace Velkor;
using namespace Velkor::TestSupport;

constexpr int kShips = 10000;
constexpr int kAids = 500;

void TargetBatchFrameTaken(benchmark::State& state)
{
    FakeClock clock;
    ScopedClock installed(clock);
    ResetTrafficState();
    std::vector<BatchShip> ships;
    for (int index = 0; index < kShips; ++index) {
        BatchShip ship;
        ship.mmsi = 412000000 + static_cast<uint32_t>(index);
        ship.record.dynamicFlag = 1;
        ship.record.age = static_cast<uint64_t>(index % 60);
        ship.record.longitude = 121000000 + index * 97;
        ship.record.latitude = 31000000 + index * 53;
        ship.record.sog = static_cast<uint16_t>(index % 8000);
        ship.record.cog = static_cast<uint16_t>(index % 36000);
        ship.record.staticFlag = 1;
        ship.record.length = 1800;
        ship.record.beam = 300;
        ship.record.callSign = "BQ" + std::to_string(index);
        ship.record.name = "VESSEL " + std::to_string(index);
        ship.record.shipType = 70;
        ship.record.voyageFlag = 1;
        ship.record.destination = "SHANGHAI";
        ships.push_back(ship);
    }
    std::vector<BatchAid> aids;
    for (int index = 0; index < kAids; ++index) {
        PackedAid aid;
        aid.kind = 1;
        aid.longitude = 121500000 + index * 311;
        aid.latitude = 31500000 + index * 173;
        aid.name = "BUOY " + std::to_string(index);
        aids.push_back({992000000 + static_cast<uint32_t>(index), aid});
    }
    const Bytes frame = TargetBatchFrame(TargetBatch(1, ships, aids));
    HostCache cache;
    NetManager manager(cache);
    AISClient client(manager);
    for (auto _ : state) {
        client.OnData(frame.data(), static_cast<int32_t>(frame.size()));
    }
    state.counters["per_record"] = benchmark::Counter(static_cast<double>(state.iterations()) * (kShips + kAids),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frame_bytes"] = static_cast<double>(frame.size());
    ResetTrafficState();
}
BENCHMARK(TargetBatchFrameTaken)->Unit(benchmark::kMillisecond);

}  // namespace

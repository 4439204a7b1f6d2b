// The traffic monitor's cycle over a busy harbour: 5,000 moving targets within 15 km of a moving own ship, about
// half of them within the 10 km of the collision rating, each with a short past track. Reported: the time of one
// whole cycle (the per-target lock passes, the purges and the CPA rating outside the lock) and alarms, the targets
// the cycle left in alarm. The clock is a fake one that stands still, so nothing ages out between cycles.
//
// A second benchmark frames a stream of 8,191-byte reads of sentences and noise, as the serial source reads them,
// into a sink that only counts: the framing loop's cost alone.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/Clock.h"
#include "base/Ellipsoid.h"
#include "base/MercatorProjection.h"
#include "tests/support/AisWriter.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/OwnShipState.h"
#include "traffic/SentenceFraming.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficMonitor.h"

namespace {

using namespace Velkor;

constexpr int kTargets = 5000;
constexpr double kLatitude = 31.0;
constexpr double kLongitude = 122.0;

void MonitorCycle(benchmark::State& state)
{
    FakeClock clock;
    ScopedClock installed(clock);
    TestSupport::ResetTrafficState();
    const MercatorProjection& projection = DefaultProjection();
    OwnShipState& own = OwnShipState::Instance();
    own.sourceMode.store(SourceMode::OwnGps);
    {
        std::lock_guard lock(own.Mutex());
        own.ownShip.MoveToQuiet(true, clock.CalendarSeconds(), 122000000, 31000000, projection);
        own.ownShip.sog = 5144;
        own.ownShip.cog = 4500;
        own.alarms.dcpa = 500.0;
        own.alarms.tcpa = 600.0;
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<double> bearing(0.0, 360.0);
    std::uniform_real_distribution<double> distance(100.0, 15000.0);
    std::uniform_int_distribution<int> course(0, 35999);
    TargetTable& table = TargetTable::Instance();
    {
        std::lock_guard lock(table.Mutex());
        for (int index = 0; index < kTargets; ++index) {
            double latitude = 0.0;
            double longitude = 0.0;
            DefaultEllipsoid().RhumbDirect(kLatitude, kLongitude, bearing(random), distance(random), latitude,
                                           longitude);
            ShipRecord* target = table.FindOrAdd(412000000 + static_cast<uint32_t>(index));
            for (int step = 0; step < 6; ++step) {
                target->MoveToQuiet(false, clock.CalendarSeconds() - 50 + step * 10,
                                    static_cast<int32_t>(std::lround(longitude * 1e6)) + step * 50,
                                    static_cast<int32_t>(std::lround(latitude * 1e6)), projection);
            }
            target->sog = 3000;
            target->cog = static_cast<uint16_t>(course(random));
            target->shipType = 70;
        }
    }
    TrafficMonitor monitor;
    for (auto _ : state) {
        monitor.RunCycle();
    }
    size_t rated = 0;
    {
        std::lock_guard lock(table.Mutex());
        for (const auto& target : table.Targets()) {
            rated += target->alarm;
        }
    }
    state.counters["alarms"] = static_cast<double>(rated);
    state.counters["targets"] = kTargets;
    TestSupport::ResetTrafficState();
}
BENCHMARK(MonitorCycle)->Unit(benchmark::kMillisecond);

void FramingLoop(benchmark::State& state)
{
    std::string stream;
    std::mt19937 random(3);
    while (stream.size() < (1u << 20)) {
        stream += TestSupport::NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
        stream += "\r\n";
        stream += TestSupport::NmeaSentence("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00");
        stream += "\r\n";
        if (random() % 8 == 0) {
            stream += std::string(static_cast<size_t>(random() % 300), '#');
        }
    }
    size_t sentences = 0;
    SentenceFramer framer([&sentences](std::string_view) { ++sentences; });
    constexpr size_t kRead = 8191;
    for (auto _ : state) {
        for (size_t offset = 0; offset < stream.size(); offset += kRead) {
            const size_t count = std::min(kRead, stream.size() - offset);
            framer.Append(reinterpret_cast<const uint8_t*>(stream.data() + offset), count);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
    state.counters["sentences"] = benchmark::Counter(static_cast<double>(sentences), benchmark::Counter::kIsRate);
}
BENCHMARK(FramingLoop)->Unit(benchmark::kMillisecond);

}  // namespace

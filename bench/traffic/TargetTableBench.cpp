// The target table under a busy harbour's traffic: 4,000 targets report at the AIS rates of their kind for a
// simulated hour, every report a framed sentence through DispatchSentence (decoding, the table lookup, the record
// update with its track and light mirror). A stand-in for the traffic monitor trims the tracks to 360 s every
// 10 s, as the default settings have it.
//
// Reported: ns_per_update (dispatch time only, the monitor pass excluded), updates, and the heap the table holds
// after the hour (held_bytes, held_bytes_per_target) as the C allocator counts it (run a build without
// AddressSanitizer for that figure). A second benchmark picks at a screen point among the 4,000 targets.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include "base/Clock.h"
#include "base/MercatorProjection.h"
#include "base/ViewTransform.h"
#include "tests/support/AisWriter.h"
#include "tests/traffic/TrafficState.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/TargetTable.h"

namespace {

using namespace Velkor;

constexpr int kTargets = 4000;
constexpr int kRing = 16;             // position sentences built per target, used in turn
constexpr int kTickMs = 100;          // simulation step
constexpr int kHourTicks = 36000;     // an hour of steps
constexpr int kTrimEveryTicks = 100;  // 10 s
constexpr int64_t kTrackSeconds = 360;
constexpr int kStaticEveryTicks = 3600;  // class A static and voyage data every 6 minutes

// One simulated vessel: its report interval and the sentences it sends.
struct Vessel {
    int intervalTicks = 100;
    std::vector<std::string> positions;  // kRing reports along its track
    std::vector<std::string> statics;    // the fragments of its message 5 (class A only)
    int sent = 0;
};

// The reporting classes of a harbour: moored, slow, manoeuvring, fast and very fast class A ships, and class B.
struct Kind {
    int share;       // of 100
    int intervalMs;  // report interval
    double speed;    // metres per second
    bool classB;
};
constexpr Kind kKinds[] = {
    {25, 180000, 0.0, false},  // at anchor or moored: every 3 minutes
    {45, 10000, 5.0, false},   // 0-14 knots: every 10 s
    {10, 3300, 4.0, false},    // 0-14 knots changing course: every 3 1/3 s
    {8, 6000, 9.0, false},     // 14-23 knots: every 6 s
    {2, 2000, 14.0, false},    // above 23 knots: every 2 s
    {10, 30000, 4.0, true},    // class B: every 30 s
};

std::vector<Vessel> BuildVessels()
{
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> latitude(30.5, 31.5);
    std::uniform_real_distribution<double> longitude(121.5, 122.5);
    std::uniform_int_distribution<int> course(0, 359);
    std::vector<Vessel> vessels;
    vessels.reserve(kTargets);
    for (const Kind& kind : kKinds) {
        const int count = kTargets * kind.share / 100;
        for (int n = 0; n < count; ++n) {
            Vessel vessel;
            vessel.intervalTicks = kind.intervalMs / kTickMs;
            const auto mmsi = static_cast<uint32_t>(412000000 + vessels.size());
            const double lat0 = latitude(random);
            const double lon0 = longitude(random);
            const int cog = course(random);
            const double metresPerDegree = 111320.0;
            for (int k = 0; k < kRing; ++k) {
                const double run = kind.speed * kind.intervalMs / 1000.0 * k;
                const double lat = lat0 + run * std::cos(cog * kDegreesToRadians) / metresPerDegree;
                const double lon = lon0 + run * std::sin(cog * kDegreesToRadians) / metresPerDegree / 0.857;
                if (kind.classB) {
                    TestSupport::RawClassBPosition raw;
                    raw.mmsi = mmsi;
                    raw.sog = static_cast<uint32_t>(kind.speed * 19.4384);
                    raw.latitude = TestSupport::AisAngle(lat);
                    raw.longitude = TestSupport::AisAngle(lon);
                    raw.cog = static_cast<uint32_t>(cog * 10);
                    raw.heading = static_cast<uint32_t>(cog);
                    raw.second = 10;
                    vessel.positions.push_back(TestSupport::AisSentence(TestSupport::EncodeClassBPosition(raw)));
                } else {
                    vessel.positions.push_back(
                        TestSupport::PositionSentence(mmsi, false, lat, lon, static_cast<uint32_t>(cog), 0,
                                                      static_cast<uint32_t>(kind.speed * 19.4384)));
                }
            }
            if (!kind.classB) {
                TestSupport::RawStaticVoyage raw;
                raw.mmsi = mmsi;
                char text[24];
                std::snprintf(text, sizeof(text), "VESSEL %u", mmsi % 100000);
                raw.name = text;
                std::snprintf(text, sizeof(text), "B%u", mmsi % 10000);
                raw.callSign = text;
                raw.a = 100;
                raw.b = 30;
                raw.c = 10;
                raw.d = 12;
                raw.destination = "SHANGHAI";
                vessel.statics = TestSupport::AisSentences(TestSupport::EncodeStaticVoyage(raw));
            }
            vessels.push_back(std::move(vessel));
        }
    }
    return vessels;
}

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

void BM_TargetTableHour(benchmark::State& state)
{
    const std::vector<Vessel> prototype = BuildVessels();
    for (auto _ : state) {
        std::vector<Vessel> vessels = prototype;
        FakeClock clock;
        ScopedClock scoped(clock);
        clock.AdvanceMilliseconds(3600000);
        TestSupport::ResetTrafficState();
        TargetTable& table = TargetTable::Instance();
        const size_t heapBefore = HeapInUse();

        // Reports due per step; each vessel starts at a random offset within its interval.
        std::vector<std::vector<int>> due(kHourTicks + 1);
        std::mt19937 random(7);
        for (int i = 0; i < static_cast<int>(vessels.size()); ++i) {
            std::uniform_int_distribution<int> offset(0, vessels[static_cast<size_t>(i)].intervalTicks - 1);
            due[static_cast<size_t>(offset(random))].push_back(i);
        }

        std::chrono::steady_clock::duration dispatching{};
        int64_t updates = 0;
        for (int tick = 0; tick < kHourTicks; ++tick) {
            clock.AdvanceMilliseconds(kTickMs);
            std::vector<int>& now = due[static_cast<size_t>(tick)];
            const auto start = std::chrono::steady_clock::now();
            for (int index : now) {
                Vessel& vessel = vessels[static_cast<size_t>(index)];
                DispatchSentence(vessel.positions[static_cast<size_t>(vessel.sent % kRing)]);
                ++updates;
                if (!vessel.statics.empty() &&
                    (vessel.sent * vessel.intervalTicks) % kStaticEveryTicks < vessel.intervalTicks) {
                    for (const std::string& fragment : vessel.statics) {
                        DispatchSentence(fragment);
                    }
                }
                ++vessel.sent;
            }
            dispatching += std::chrono::steady_clock::now() - start;
            for (int index : now) {
                const size_t next = static_cast<size_t>(tick + vessels[static_cast<size_t>(index)].intervalTicks);
                if (next < due.size()) {
                    due[next].push_back(index);
                }
            }
            std::vector<int>().swap(now);
            if (tick % kTrimEveryTicks == 0) {
                const int64_t seconds = clock.CalendarSeconds();
                std::lock_guard lock(table.Mutex());
                for (const auto& target : table.Targets()) {
                    if (target->track) {
                        target->track->DropOlderThan(seconds, kTrackSeconds);
                    }
                }
            }
        }
        due.clear();
        due.shrink_to_fit();
        const size_t heapAfter = HeapInUse();

        size_t trackPoints = 0;
        size_t targets = 0;
        {
            std::lock_guard lock(table.Mutex());
            targets = table.Targets().size();
            for (const auto& target : table.Targets()) {
                trackPoints += target->track ? target->track->Size() : 0;
            }
        }
        const double seconds = std::chrono::duration<double>(dispatching).count();
        state.SetIterationTime(seconds);
        state.counters["updates"] = static_cast<double>(updates);
        state.counters["ns_per_update"] = seconds * 1e9 / static_cast<double>(updates);
        state.counters["targets"] = static_cast<double>(targets);
        state.counters["track_points"] = static_cast<double>(trackPoints);
        const double held = heapAfter > heapBefore ? static_cast<double>(heapAfter - heapBefore) : 0.0;
        state.counters["held_bytes"] = held;
        state.counters["held_bytes_per_target"] = held / static_cast<double>(targets);
        TestSupport::ResetTrafficState();
    }
}
BENCHMARK(BM_TargetTableHour)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PickAmongTargets(benchmark::State& state)
{
    TestSupport::ResetTrafficState();
    TargetTable& table = TargetTable::Instance();
    const MercatorProjection& projection = DefaultProjection();
    std::mt19937 random(11);
    std::uniform_real_distribution<double> latitude(30.9, 31.1);
    std::uniform_real_distribution<double> longitude(121.9, 122.1);
    {
        std::lock_guard lock(table.Mutex());
        for (uint32_t i = 0; i < kTargets; ++i) {
            ShipRecord* target = table.FindOrAdd(412000000 + i);
            target->latitude = static_cast<int32_t>(latitude(random) * 1e6);
            target->longitude = static_cast<int32_t>(longitude(random) * 1e6);
            projection.Forward(target->longitude / 1e6, target->latitude / 1e6, target->x, target->y);
            target->heading = static_cast<uint16_t>(i % 36000);
            target->length = 1500;
            target->beam = 250;
            target->portOffset = 120;
            target->sternOffset = 300;
        }
    }
    ViewTransform view;
    view.width = 1920;
    view.height = 1080;
    view.snapToWorldWidth = false;
    view.scale = 1000.0 / 0.2 / 50000.0;  // 1:50,000
    double x = 0.0;
    double y = 0.0;
    projection.Forward(122.0, 31.0, x, y);
    view.SetCenter(x, y);
    int32_t px = 0;
    for (auto _ : state) {
        bool changed = false;
        benchmark::DoNotOptimize(table.PickAt(view, 400 + px, 540, changed));
        px = (px + 37) % 1100;
    }
    TestSupport::ResetTrafficState();
}
BENCHMARK(BM_PickAmongTargets)->Unit(benchmark::kMicrosecond);

}  // namespace

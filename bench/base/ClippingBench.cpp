// Clipping a million-point polyline and ring to the screen, offsetting a long polyline, and filling a full-screen
// coverage mask from a few thousand rings, as the chart passes do on every redraw.
//
// The benchmarks also report the allocations of one call after the first (outputs, edge and active arrays are
// reused, so none are expected, except the offset's one list of kept indices per call).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/CoverageMask.h"
#include "base/OffsetPolyline.h"
#include "base/PolygonClipper.h"

namespace {

std::atomic<int64_t> g_newCalls{0};

}  // namespace

// Counting the allocations made through operator new (the vectors of the mask and the offset lists).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size)
{
    g_newCalls.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace Velkor {
namespace {

constexpr int32_t kScreenWidth = 1920;
constexpr int32_t kScreenHeight = 1080;

// A random walk that wanders in and out of a screen-sized rectangle, like a long coastline at a close zoom.
std::vector<IntPoint> Walk(int32_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> step(-40, 40);
    std::vector<IntPoint> points;
    points.reserve(static_cast<size_t>(count));
    IntPoint p{kScreenWidth / 2, kScreenHeight / 2};
    for (int32_t k = 0; k < count; ++k) {
        p.x = std::clamp(p.x + step(random), -kScreenWidth, 2 * kScreenWidth);
        p.y = std::clamp(p.y + step(random), -kScreenHeight, 2 * kScreenHeight);
        points.push_back(p);
    }
    return points;
}

void BM_ClipPolylineMillion(benchmark::State& state)
{
    std::vector<IntPoint> line = Walk(1000000, 7);
    PolygonClipper clipper;
    clipper.SetClipRect(0, 0, kScreenWidth, kScreenHeight);
    clipper.ClipPolylineParts(line.data(), static_cast<int32_t>(line.size()));
    const IntPoint* storage = clipper.Output().Points();
    int64_t reallocations = 0;
    for (auto _ : state) {
        clipper.ClipPolylineParts(line.data(), static_cast<int32_t>(line.size()));
        benchmark::DoNotOptimize(clipper.Output().PointCount());
        reallocations += clipper.Output().Points() != storage;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(line.size()));
    state.counters["kept_points"] = clipper.Output().PointCount();
    state.counters["parts"] = clipper.Output().PartCount();
    state.counters["output_reallocations"] = static_cast<double>(reallocations);
}
BENCHMARK(BM_ClipPolylineMillion)->Unit(benchmark::kMillisecond);

void BM_ClipRingMillion(benchmark::State& state)
{
    std::vector<IntPoint> ring = Walk(1000000, 11);
    PolygonClipper clipper;
    clipper.SetClipRect(0, 0, kScreenWidth, kScreenHeight);
    clipper.ClipRing(ring.data(), static_cast<int32_t>(ring.size()));
    const IntPoint* storage = clipper.Output().Points();
    int64_t reallocations = 0;
    for (auto _ : state) {
        clipper.ClipRing(ring.data(), static_cast<int32_t>(ring.size()));
        benchmark::DoNotOptimize(clipper.Output().PointCount());
        reallocations += clipper.Output().Points() != storage;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ring.size()));
    state.counters["kept_points"] = clipper.Output().PointCount();
    state.counters["output_reallocations"] = static_cast<double>(reallocations);
}
BENCHMARK(BM_ClipRingMillion)->Unit(benchmark::kMillisecond);

void BM_OffsetPolyline(benchmark::State& state)
{
    std::vector<IntPoint> line = Walk(100000, 13);
    std::vector<IntPoint> out;
    std::vector<int32_t> parts;
    OffsetPolyline(line.data(), static_cast<int32_t>(line.size()), 6.0, out, parts);
    int64_t before = g_newCalls.load();
    OffsetPolyline(line.data(), static_cast<int32_t>(line.size()), 6.0, out, parts);
    int64_t allocations = g_newCalls.load() - before;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OffsetPolyline(line.data(), static_cast<int32_t>(line.size()), 6.0, out, parts));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(line.size()));
    state.counters["parts"] = static_cast<double>(parts.size());
    state.counters["allocations_per_call"] = static_cast<double>(allocations);
}
BENCHMARK(BM_OffsetPolyline)->Unit(benchmark::kMillisecond);

// A few thousand coverage rings over a full-screen view: star-shaped rings of 8 to 40 points, from a few pixels to
// a third of the screen across, some reaching past its edges.
struct CoverageRings {
    std::vector<IntPoint> points;
    std::vector<int32_t> counts;
};

CoverageRings MakeCoverageRings(int count)
{
    std::mt19937 random(2024);
    std::uniform_int_distribution<int32_t> cx(-100, kScreenWidth + 100), cy(-100, kScreenHeight + 100);
    std::uniform_int_distribution<int32_t> size(8, 40);
    std::uniform_real_distribution<double> radius(3, 350), wobble(0.6, 1.0);
    CoverageRings rings;
    for (int r = 0; r < count; ++r) {
        int32_t n = size(random);
        double centreX = cx(random), centreY = cy(random), reach = radius(random);
        for (int32_t k = 0; k < n; ++k) {
            double angle = 2 * 3.14159265358979323846 * k / n;
            double distance = reach * wobble(random);
            rings.points.push_back({RoundToInt32(centreX + distance * std::cos(angle)),
                                    RoundToInt32(centreY + distance * std::sin(angle))});
        }
        rings.counts.push_back(n);
    }
    return rings;
}

void BM_FillFullScreenMask(benchmark::State& state)
{
    CoverageRings rings = MakeCoverageRings(static_cast<int>(state.range(0)));
    CoverageMask mask;
    auto fillAll = [&] {
        mask.Reset(0, 0, kScreenWidth, kScreenHeight);
        size_t start = 0;
        for (size_t r = 0; r < rings.counts.size(); ++r) {
            // Every tenth ring is an area marked as not covered, cleared again.
            mask.FillRings(rings.points.data() + start, rings.counts[r], nullptr, 0, r % 10 == 9);
            start += static_cast<size_t>(rings.counts[r]);
        }
    };
    fillAll();
    int64_t before = g_newCalls.load();
    fillAll();
    int64_t allocations = g_newCalls.load() - before;
    for (auto _ : state) {
        fillAll();
        benchmark::DoNotOptimize(mask.Bits().data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rings.counts.size()));
    state.counters["allocations_per_pass"] = static_cast<double>(allocations);
    int64_t covered = 0;
    for (int32_t y = 0; y < kScreenHeight; ++y) {
        for (int32_t x = 0; x < kScreenWidth; ++x) {
            covered += mask.IsCovered(x, y);
        }
    }
    state.counters["covered_share"] = static_cast<double>(covered) / (double(kScreenWidth) * kScreenHeight);
}
BENCHMARK(BM_FillFullScreenMask)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Velkor

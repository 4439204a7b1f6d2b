// Forward and inverse Mercator projection and the view matrix's point transform on a million points, beside PROJ's
// ellipsoidal Mercator ("+proj=merc +ellps=WGS84") on the same points in the same run.
//
// PROJ gets its most favourable path: one proj_trans_generic call over arrays in radians (it converts nothing);
// ours takes degrees point by point. Each benchmark reports the largest difference between the two results as the
// counter "max_diff" (metres, or degrees for the inverse) so that a fast wrong answer cannot pass unnoticed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <proj.h>

#include "base/MercatorProjection.h"
#include "base/ViewMatrix.h"
#include "base/ViewTransform.h"

namespace {

using namespace Velkor;

constexpr size_t kPointCount = 1000000;

// Four parallel arrays: index i is the same point in each. The x and y come from our own Forward,
// so they are the reference that PROJ's forward results are compared with.
struct Points {
    std::vector<double> longitude;  // degrees
    std::vector<double> latitude;
    std::vector<double> x;  // world metres
    std::vector<double> y;
};

const Points& SamplePoints()
{
    // Built once, on the first call, and shared by the benchmarks that follow. They call this
    // before their timed loops, so the million projections made here are not measured. The fixed
    // seed gives the same points in every run.
    static const Points points = [] {
        Points p;
        std::mt19937_64 random(20240611);
        std::uniform_real_distribution<double> longitude(-180.0, 180.0);
        // Mercator's y grows without bound towards the poles, so the latitudes stop short of them.
        std::uniform_real_distribution<double> latitude(-85.0, 85.0);
        for (size_t i = 0; i < kPointCount; ++i) {
            p.longitude.push_back(longitude(random));
            p.latitude.push_back(latitude(random));
            double x = 0, y = 0;
            DefaultProjection().Forward(p.longitude.back(), p.latitude.back(), x, y);
            p.x.push_back(x);
            p.y.push_back(y);
        }
        return p;
    }();
    return points;
}

// Owns a PROJ context and the operation created in it. Copying is deleted because two owners would
// destroy the same handles twice. Check Valid before calling Transform, since the creation can
// fail.
class ProjMercator {
public:
    ProjMercator() : context_(proj_context_create()), operation_(proj_create(context_, "+proj=merc +ellps=WGS84")) {}
    ~ProjMercator()
    {
        // The operation belongs to the context, so it has to go first.
        proj_destroy(operation_);
        proj_context_destroy(context_);
    }
    ProjMercator(const ProjMercator&) = delete;
    ProjMercator& operator=(const ProjMercator&) = delete;

    bool Valid() const { return operation_ != nullptr; }

    // In place over arrays of radians (forward) or metres (inverse).
    void Transform(PJ_DIRECTION direction, std::vector<double>& a, std::vector<double>& b) const
    {
        // The strides are one double because each array is packed. Height and time are passed as
        // null with a count of 0. The results overwrite the inputs, so callers must refill the
        // arrays before every call.
        proj_trans_generic(operation_, direction, a.data(), sizeof(double), a.size(), b.data(), sizeof(double),
                           b.size(), nullptr, 0, 0, nullptr, 0, 0);
    }

private:
    // Must stay declared before operation_: members are initialised in the order of declaration,
    // and proj_create needs the context.
    PJ_CONTEXT* context_;
    PJ* operation_;
};

// Has no "max_diff" of its own: the stored x and y came from this same Forward, so the comparison
// is left to ForwardProj.
void ForwardOurs(benchmark::State& state)
{
    const Points& points = SamplePoints();
    const MercatorProjection& projection = DefaultProjection();
    std::vector<double> x(kPointCount), y(kPointCount);
    for (auto _ : state) {
        for (size_t i = 0; i < kPointCount; ++i) {
            projection.Forward(points.longitude[i], points.latitude[i], x[i], y[i]);
        }
        // These calls and ClobberMemory make the compiler treat the arrays as read, so it cannot
        // drop the stores as unused.
        benchmark::DoNotOptimize(x.data());
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPointCount));
}

void ForwardProj(benchmark::State& state)
{
    const Points& points = SamplePoints();
    const ProjMercator proj;
    if (!proj.Valid()) {
        state.SkipWithError("PROJ could not create the Mercator operation");
        return;
    }
    std::vector<double> a(kPointCount), b(kPointCount);
    for (auto _ : state) {
        // The previous pass left metres in both arrays, so the radians are written anew each time,
        // with the clock stopped to keep the conversion out of PROJ's figure.
        state.PauseTiming();
        for (size_t i = 0; i < kPointCount; ++i) {
            a[i] = points.longitude[i] * kDegreesToRadians;
            b[i] = points.latitude[i] * kDegreesToRadians;
        }
        state.ResumeTiming();
        proj.Transform(PJ_FWD, a, b);
        benchmark::ClobberMemory();
    }
    // The arrays still hold the last pass's output, in metres like the reference. The largest
    // error on either axis over all points is kept.
    double worst = 0.0;
    for (size_t i = 0; i < kPointCount; ++i) {
        worst = std::max({worst, std::fabs(a[i] - points.x[i]), std::fabs(b[i] - points.y[i])});
    }
    state.counters["max_diff"] = worst;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPointCount));
}

void InverseOurs(benchmark::State& state)
{
    const Points& points = SamplePoints();
    const MercatorProjection& projection = DefaultProjection();
    std::vector<double> longitude(kPointCount), latitude(kPointCount);
    for (auto _ : state) {
        for (size_t i = 0; i < kPointCount; ++i) {
            projection.Inverse(points.x[i], points.y[i], longitude[i], latitude[i]);
        }
        benchmark::DoNotOptimize(longitude.data());
        benchmark::DoNotOptimize(latitude.data());
        benchmark::ClobberMemory();
    }
    // The inputs were made by Forward from these same degrees, so this is the error of our full
    // round trip.
    double worst = 0.0;
    for (size_t i = 0; i < kPointCount; ++i) {
        worst = std::max(
            {worst, std::fabs(longitude[i] - points.longitude[i]), std::fabs(latitude[i] - points.latitude[i])});
    }
    state.counters["max_diff"] = worst;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPointCount));
}

void InverseProj(benchmark::State& state)
{
    const Points& points = SamplePoints();
    const ProjMercator proj;
    if (!proj.Valid()) {
        state.SkipWithError("PROJ could not create the Mercator operation");
        return;
    }
    std::vector<double> a(kPointCount), b(kPointCount);
    for (auto _ : state) {
        state.PauseTiming();
        // Transform works in place, so the metres are restored before each pass, untimed.
        std::copy(points.x.begin(), points.x.end(), a.begin());
        std::copy(points.y.begin(), points.y.end(), b.begin());
        state.ResumeTiming();
        proj.Transform(PJ_INV, a, b);
        benchmark::ClobberMemory();
    }
    double worst = 0.0;
    for (size_t i = 0; i < kPointCount; ++i) {
        // PROJ's inverse returns radians, which are turned into degrees before the comparison.
        worst = std::max({worst, std::fabs(a[i] * kRadiansToDegrees - points.longitude[i]),
                          std::fabs(b[i] * kRadiansToDegrees - points.latitude[i])});
    }
    state.counters["max_diff"] = worst;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPointCount));
}

// A million chart points (centimetres) of one long polyline, transformed to the screen of a 1920 x 1080 view.
// Argument 0: rotation in hundredths of a degree; argument 1: thinning spacing in pixels.
void TransformPoints(benchmark::State& state)
{
    std::vector<IntPoint> chart(kPointCount);
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> step(-40, 40);
    // Leaves room for the walk in 32 bits: a million steps of at most 40 move a coordinate by
    // 40,000,000 at most, so x stays below 1,390,000,001, under the limit of 2,147,483,647.
    IntPoint p{1350000000, 310000000};
    for (IntPoint& point : chart) {
        p.x += step(random);
        p.y += step(random);
        point = p;
    }
    ViewTransform view;
    view.width = 1920;
    view.height = 1080;
    view.SetScale(4096.0);  // about 0.01 px per centimetre
    // p is now the walk's last point; dividing by 100 turns centimetres into metres. The rotation
    // centre is the same point, so turning the view keeps it in the middle.
    view.SetCenter(p.x / 100.0, p.y / 100.0);
    view.SetRotationCenter(p.x / 100.0, p.y / 100.0);
    view.SetRotation(static_cast<int32_t>(state.range(0)));
    ViewMatrix matrix;
    BuildViewMatrix(matrix, view, static_cast<double>(state.range(1)));
    // Sized for every input point, as without thinning as many may be written as were given. The
    // "written" counter shows how many were.
    std::vector<IntPoint> screen(kPointCount);
    int32_t written = 0;
    for (auto _ : state) {
        written = matrix.TransformPoints(chart.data(), static_cast<int32_t>(chart.size()), screen.data());
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    state.counters["written"] = written;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPointCount));
}

BENCHMARK(ForwardOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(ForwardProj)->Unit(benchmark::kMillisecond);
BENCHMARK(InverseOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(InverseProj)->Unit(benchmark::kMillisecond);
// The three runs are unturned, turned by 30 degrees (3000 hundredths), and turned with 1 pixel
// thinning, so neighbouring results differ by one setting.
BENCHMARK(TransformPoints)->Args({0, 0})->Args({3000, 0})->Args({3000, 1})->Unit(benchmark::kMillisecond);

}  // namespace

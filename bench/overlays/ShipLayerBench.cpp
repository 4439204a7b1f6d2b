// The target layer drawing 4,000 targets into a 1920 × 1080 image: at 1:20,000 in full detail (tracks of 180 s,
// heading lines, vectors, labels up to the cap of 1000), at 1:700,000 (triangles) and at 1:2,000,000 (dots of the
// light targets). The full-detail case also runs with one part switched off at a time (arg 1: 1 no labels, 2 no
// tracks, 3 no heading lines or vectors), which tells what each part costs.
#include <cmath>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "bench/overlays/BenchView.h"
#include "chart/ChartPainter.h"
#include "chart/PresentationLibrary.h"
#include "overlays/ShipLayer.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/OffscreenLayer.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"
#include "render/ViewRenderState.h"
#include "tests/overlays/ShipLayerLibrary.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kTargets = 4000;
constexpr int64_t kNow = 1800000000;

ViewTransform ViewAt(double denominator)
{
    return BenchView(kWidth, kHeight, denominator, PixelSizeMm(), DefaultProjection(), 122.0, 31.0);
}

// 4,000 named targets spread over the view (80 columns, 50 rows), each with a 180 s track of 19 points and its
// light record; the picked one in the middle.
void FillTable(const ViewTransform& view)
{
    TargetTable& table = TargetTable::Instance();
    table.Clear();
    std::lock_guard lock(table.Mutex());
    const double metresPerPixel = 1.0 / view.scale;
    for (int i = 0; i < kTargets; ++i) {
        const uint32_t mmsi = 400000000u + static_cast<uint32_t>(i);
        ShipRecord* target = table.FindOrAdd(mmsi);
        view.ScreenToWorld(12.0 + 24.0 * (i % 80), 10.0 + 21.0 * (i / 80), target->x, target->y);
        double longitude = 0.0;
        double latitude = 0.0;
        DefaultProjection().Inverse(target->x, target->y, longitude, latitude);
        target->longitude = static_cast<int32_t>(std::lround(longitude * 1e6));
        target->latitude = static_cast<int32_t>(std::lround(latitude * 1e6));
        target->time = kNow - (i % 600);
        target->sog = static_cast<uint16_t>(2000 + (i % 7) * 500);
        target->cog = static_cast<uint16_t>((i * 1300) % 36000);
        target->heading = target->cog;
        target->rot = static_cast<int16_t>((i % 5) * 100 - 200);
        target->length = static_cast<uint16_t>(i % 3 == 0 ? 1800 : 600);
        target->beam = static_cast<uint16_t>(i % 3 == 0 ? 300 : 120);
        target->portOffset = target->beam / 2;
        target->sternOffset = target->length / 2;
        const std::string name = "SHIP " + std::to_string(i);
        std::copy(name.begin(), name.end(), target->name);
        target->track = std::make_unique<TrackPoints>();
        for (int k = 18; k >= 0; --k) {
            target->track->Append(kNow - 10 * k, target->x - 3.0 * metresPerPixel * k, target->y);
        }
        LightRecord* light = table.FindOrAddLight(mmsi);
        light->x = target->x;
        light->y = target->y;
    }
    table.pickedMmsi = 400000000u + kTargets / 2 + 40;
}

void BM_ShipLayerDraw(benchmark::State& state)
{
    const double denominator = static_cast<double>(state.range(0));
    const int64_t without = state.range(1);
    auto library = std::make_unique<PresentationLibrary>();
    if (!PresentationLibraryFromJson(TestSupport::kShipLayerLibraryJson, *library)) {
        state.SkipWithError("library");
        return;
    }
    InstallChartPainters(std::make_unique<RasterChartPainter>(), std::make_unique<RasterChartTextPainter>());
    TheChartPainter()->SyncPresentationLibrary(library.get(), PixelSizeMm(), 1.0f, 0);
    TheChartTextPainter()->SetPixelSize(PixelSizeMm());
    ShipDisplaySettings& settings = ShipDisplaySettings::Instance();
    settings.labelType.store(without == 1 ? 0 : 1);
    settings.targetPastTrack.store(without == 2 ? 0 : 1);
    settings.targetHeadingLine.store(without == 3 ? 0 : 1);
    settings.targetVectorLine.store(without == 3 ? 0 : 1);
    settings.targetDeleteTime.store(1200);

    const ViewTransform view = ViewAt(denominator);
    FillTable(view);
    OffscreenLayer image(kWidth, kHeight);
    Canvas& canvas = image.Canvas();
    ChartView chartView;
    ShipLayer layer;
    for (auto _ : state) {
        canvas.BeginDraw();
        canvas.Clear(Color(0, 0, 0, 0));
        layer.Draw(canvas, chartView, view);
        canvas.EndDraw();
    }
    TargetTable::Instance().Clear();
    FreeChartPainters();
    settings.labelType.store(1);
    settings.targetPastTrack.store(1);
    settings.targetHeadingLine.store(1);
    settings.targetVectorLine.store(1);
}

BENCHMARK(BM_ShipLayerDraw)
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Args({20000, 2})
    ->Args({20000, 3})
    ->Args({700000, 0})
    ->Args({2000000, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Velkor

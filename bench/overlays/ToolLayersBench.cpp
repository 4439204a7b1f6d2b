// One paint of the bearing-line and range-marker layers into a 1920 × 1080 image at 1:50,000 near 122 E 31 N: 20
// bearing lines from fixed starts to ends that follow 20 targets, and 20 range markers of 10 rings 0.2 nm apart
// whose centres follow the same targets (each paint looks every anchor up in the target table and moves it). Arg 0
// paints both layers, 1 the bearing lines alone, 2 the range markers alone. The image is not cleared between paints:
// only the layers' own work is measured.
#include <cstdint>
#include <memory>
#include <mutex>

#include <benchmark/benchmark.h>

#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "bench/overlays/BenchView.h"
#include "chart/PresentationLibraryLoader.h"
#include "overlays/EBLLyer.h"
#include "overlays/FRMLyer.h"
#include "overlays/MeasuringTools.h"
#include "overlays/RouteProgress.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/OffscreenLayer.h"
#include "render/ViewRenderState.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

constexpr int kToolBenchWidth = 1920;
constexpr int kToolBenchHeight = 1080;
constexpr int kToolBenchCount = 20;
constexpr uint32_t kToolBenchFirstMmsi = 413500000;

IntPoint ToolBenchCentimetres(double longitude, double latitude)
{
    double x = 0.0;
    double y = 0.0;
    CurrentRouteGeometry().projection.Forward(longitude, latitude, x, y);
    IntPoint point;
    MetresToCentimetres(x, y, point.x, point.y);
    return point;
}

// 20 targets spread over the view, and the lines and markers that follow them.
void SetUpAnchoredTools()
{
    TargetTable& table = TargetTable::Instance();
    EBLs& lines = EBLs::Instance();
    FRMs& markers = FRMs::Instance();
    for (int i = 0; i < kToolBenchCount; ++i) {
        const uint32_t mmsi = kToolBenchFirstMmsi + static_cast<uint32_t>(i);
        const double longitude = 121.92 + 0.008 * i;
        const double latitude = 30.97 + 0.003 * (i % 7);
        {
            std::lock_guard<std::mutex> lock(table.Mutex());
            ShipRecord* ship = table.FindOrAdd(mmsi);
            ship->longitude = static_cast<int32_t>(longitude * 1e6);
            ship->latitude = static_cast<int32_t>(latitude * 1e6);
        }
        auto line = std::make_unique<EBL>();
        line->id = i + 1;
        const IntPoint start = ToolBenchCentimetres(121.95, 31.03);
        const IntPoint end = ToolBenchCentimetres(longitude, latitude);
        line->startX = start.x;
        line->startY = start.y;
        line->endX = end.x;
        line->endY = end.y;
        line->distance = 1000.0;
        line->endTarget = static_cast<int32_t>(mmsi);
        lines.records.push_back(std::move(line));

        auto marker = std::make_unique<FRM>(10, 0.2f);
        marker->id = i + 1;
        marker->centreX = end.x;
        marker->centreY = end.y;
        marker->centreTarget = static_cast<int32_t>(mmsi);
        markers.records.push_back(std::move(marker));
    }
}

void TearDownAnchoredTools()
{
    EBLs::Instance().records.clear();
    FRMs::Instance().records.clear();
    TargetTable& table = TargetTable::Instance();
    std::lock_guard<std::mutex> lock(table.Mutex());
    for (int i = 0; i < kToolBenchCount; ++i) {
        table.Remove(kToolBenchFirstMmsi + static_cast<uint32_t>(i));
    }
}

void BM_ToolLayersPaint(benchmark::State& state)
{
    LoadPresentationLibrary({{}, [](const PresentationLibrary&) { return true; }, {}, {}});
    if (!PresentationLibraryLoaded()) {
        state.SkipWithError("no presentation library");
        return;
    }
    SetUpAnchoredTools();

    const ViewTransform view = BenchView(kToolBenchWidth, kToolBenchHeight, 50000.0, PixelSizeMm(),
                                         CurrentRouteGeometry().projection, 122.0, 31.0);

    OffscreenLayer image(kToolBenchWidth, kToolBenchHeight);
    Canvas& canvas = image.Canvas();
    ChartView chartView;
    EBLLyer lineLayer;
    FRMLyer markerLayer;
    const int64_t layers = state.range(0);
    for (auto _ : state) {
        canvas.BeginDraw();
        if (layers == 0 || layers == 1) {
            lineLayer.Draw(canvas, chartView, view);
        }
        if (layers == 0 || layers == 2) {
            markerLayer.Draw(canvas, chartView, view);
        }
        canvas.EndDraw();
    }

    TearDownAnchoredTools();
    FreePresentationLibraryGlobals();
}

BENCHMARK(BM_ToolLayersPaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Velkor

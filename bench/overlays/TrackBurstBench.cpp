// A burst of fixes within one second, as a fast feed gives it: the own ship and two targets, each repeating 30
// positions about 5 m apart, 200,000 fixes in turn through ShipRecord::MoveTo under the own-ship or target-table
// mutex, all dated the same second of the program's clock, then the traffic monitor's trim of the three tracks
// (own track time 600 s, target track time 180 s).
//
// BM_TrackBurstAppend times the burst and the trim from three fresh records. BM_TrackBurstPaint times one paint
// after such a burst, 1920 × 1080 at 1:10,000 over the three ships: arg 0 the own-ship layer and the target layer,
// 1 the own-ship layer alone (an overlay layer, painted by the UI thread), 2 the target layer alone. The counter
// "points" is the number of track points the three ships keep after the burst. With HELMWARD_BENCH_PNG set to a file
// path, arg 0 writes its painted image there (on a white ground, which the timed paints do not clear).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/Clock.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "bench/overlays/BenchView.h"
#include "chart/PresentationLibraryLoader.h"
#include "overlays/OwnShipLayer.h"
#include "overlays/ShipLayer.h"
#include "render/Canvas.h"
#include "render/ChartPainterSetup.h"
#include "render/ChartView.h"
#include "render/OffscreenLayer.h"
#include "render/ViewRenderState.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {
namespace {

constexpr int kBurstWidth = 1920;
constexpr int kBurstHeight = 1080;
constexpr int kBurstFixes = 200000;
constexpr int kBurstPositions = 30;
constexpr int32_t kBurstLongitude = 122000000;
constexpr int32_t kBurstLatitude = 31000000;
constexpr uint32_t kBurstTargets[] = {413000101u, 413000102u};

// Empties the own record and the target table.
void ClearBurstShips()
{
    OwnShipState& own = OwnShipState::Instance();
    {
        std::lock_guard lock(own.Mutex());
        own.ownShip.Reset();
    }
    TargetTable::Instance().Clear();
}

// The burst and the monitor's trim; gives the track points the three ships keep.
size_t RunBurst(int64_t second)
{
    const MercatorProjection& projection = CurrentTrafficProjection();
    OwnShipState& own = OwnShipState::Instance();
    TargetTable& table = TargetTable::Instance();
    for (int i = 0; i < kBurstFixes; ++i) {
        const int ship = i % 3;
        const int32_t latitude = kBurstLatitude + 45 * ((i / 3) % kBurstPositions);
        if (ship == 0) {
            std::lock_guard lock(own.Mutex());
            own.ownShip.sog = 4000;
            own.ownShip.MoveTo(true, second, kBurstLongitude, latitude, projection);
        } else {
            std::lock_guard lock(table.Mutex());
            ShipRecord* target = table.FindOrAdd(kBurstTargets[ship - 1]);
            target->sog = 3000;
            target->MoveTo(false, second, kBurstLongitude + 3000 * ship, latitude, projection);
        }
    }
    const ShipDisplaySettings& display = ShipDisplaySettings::Instance();
    size_t points = 0;
    {
        std::lock_guard lock(own.Mutex());
        if (own.ownShip.track) {
            own.ownShip.track->DropOlderThan(second, display.ownTrackTime.load());
            points += own.ownShip.track->Size();
        }
    }
    for (uint32_t mmsi : kBurstTargets) {
        std::lock_guard lock(table.Mutex());
        ShipRecord* target = table.Find(mmsi);
        if (target != nullptr && target->track) {
            target->track->DropOlderThan(second, display.targetTrackTime.load());
            points += target->track->Size();
        }
    }
    return points;
}

void SetBurstSettings()
{
    ShipDisplaySettings& settings = ShipDisplaySettings::Instance();
    settings.ownTrackTime.store(600);
    settings.targetTrackTime.store(180);
    settings.ownPastTrack.store(1);
    settings.targetPastTrack.store(1);
    settings.targetDeleteTime.store(1200);
}

void BM_TrackBurstAppend(benchmark::State& state)
{
    SetBurstSettings();
    const int64_t second = CurrentClock().CalendarSeconds();
    size_t points = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ClearBurstShips();
        state.ResumeTiming();
        points = RunBurst(second);
    }
    state.counters["points"] = static_cast<double>(points);
    ClearBurstShips();
}

BENCHMARK(BM_TrackBurstAppend)->Unit(benchmark::kMillisecond);

void BM_TrackBurstPaint(benchmark::State& state)
{
    PresentationLibraryHooks hooks;
    AddChartPainterHooks(hooks);
    LoadPresentationLibrary(hooks);
    if (!PresentationLibraryLoaded()) {
        state.SkipWithError("no presentation library");
        return;
    }
    SetBurstSettings();
    OwnShipState::Instance().sourceMode.store(SourceMode::OwnAis);
    ClearBurstShips();
    const size_t points = RunBurst(CurrentClock().CalendarSeconds());

    const ViewTransform view =
        BenchView(kBurstWidth, kBurstHeight, 10000.0, PixelSizeMm(), CurrentTrafficProjection(), 122.003, 31.0007);
    OffscreenLayer image(kBurstWidth, kBurstHeight);
    Canvas& canvas = image.Canvas();
    ChartView chartView;
    OwnShipLayer ownLayer;
    ShipLayer targetLayer;
    const int64_t layers = state.range(0);
    const char* png = std::getenv("HELMWARD_BENCH_PNG");
    if (png != nullptr && layers == 0) {
        canvas.BeginDraw();
        canvas.Clear(Color(255, 255, 255, 255));
        ownLayer.Draw(canvas, chartView, view);
        targetLayer.Draw(canvas, chartView, view);
        canvas.EndDraw();
        std::vector<uint8_t> bytes;
        if (image.Image().EncodePng(bytes)) {
            std::ofstream(png, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
    for (auto _ : state) {
        canvas.BeginDraw();
        if (layers == 0 || layers == 1) {
            ownLayer.Draw(canvas, chartView, view);
        }
        if (layers == 0 || layers == 2) {
            targetLayer.Draw(canvas, chartView, view);
        }
        canvas.EndDraw();
    }
    state.counters["points"] = static_cast<double>(points);

    ClearBurstShips();
    OwnShipState::Instance().sourceMode.store(SourceMode::None);
    FreePresentationLibraryGlobals();
}

BENCHMARK(BM_TrackBurstPaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Velkor

// The target layer drawing a busy harbour into one 1920 × 1080 chart image: 0, 500 and 2,000 ships that end inside
// the view, fed as AIS sentences through the decoder into the target table (tests/support/traffic/HarbourTraffic.h:
// class A and B, many courses and speeds, a quarter still, some turning, 4 minutes of reports with the past tracks
// trimmed to 3 minutes), with labels, heading lines, course vectors of 6 minutes, tracks with their dots and one
// picked ship. Args: the number of ships, the display scale (1:20,000 and 1:50,000; both draw every part), a part
// switched off (0 none, 1 labels, 2 tracks with their dots, 3 heading lines and course vectors), whether the view
// pans between draws (1: by a third of a pixel right and a fifth down each time, so that every figure lands
// elsewhere within the pixel grid, as in a pan or after a traffic update; 0: the same view each time) and the number
// of bands the layer paints the image in on as many threads (1: on the drawing thread alone, as on one processor; 0:
// as many as the layer chooses from its work, at most one for each processor the benchmark may run on).
// Time is the wall time of one draw of the layer (what the render thread adds to each chart image), CPU the
// processor time of the whole process meanwhile: the drawing thread's and every band worker's together.
//
// The cases set their bands themselves, bands:0 the layer's own choice: with HELMWARD_DRAWING_BANDS set, which would
// make every bands:0 case paint in that number, those cases refuse to run and say why.
//
// With HELMWARD_BENCH_PNG set to a folder, each case of a still view writes the picture of a draw over a plain sea
// colour there as harbour-<ships>-<scale>.png (with -without-<part> when a part is switched off, and -bands-<n> when
// drawn in n bands, -bands-0 in the bands the layer chose), which helmward_png_diff compares.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/Clock.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "bench/overlays/BenchView.h"
#include "chart/ChartPainter.h"
#include "chart/PresentationLibrary.h"
#include "overlays/ShipLayer.h"
#include "render/BandWorkers.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/OffscreenLayer.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"
#include "render/ViewRenderState.h"
#include "tests/overlays/ShipLayerLibrary.h"
#include "tests/support/traffic/HarbourTraffic.h"
#include "traffic/ShipDisplaySettings.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

constexpr int kHarbourWidth = 1920;
constexpr int kHarbourHeight = 1080;
constexpr double kHarbourLongitude = 122.0;
constexpr double kHarbourLatitude = 31.0;
constexpr int64_t kHarbourEnd = 1800000000;
const Color kHarbourSea(212, 228, 238, 255);

ViewTransform HarbourView(double denominator)
{
    return BenchView(kHarbourWidth, kHarbourHeight, denominator, PixelSizeMm(), DefaultProjection(), kHarbourLongitude,
                     kHarbourLatitude);
}

// The ships, ending inside the view less a margin of 2 % on each side; the picked ship is the first one in the
// table that moves and has a name, dimensions and a track.
void FillHarbour(FakeClock& clock, size_t ships, const ViewTransform& view)
{
    TargetTable& table = TargetTable::Instance();
    table.Clear();
    TestSupport::HarbourTrafficOptions options;
    options.ships = ships;
    options.longitude = kHarbourLongitude;
    options.latitude = kHarbourLatitude;
    const MercatorProjection& projection = DefaultProjection();
    const double groundPerWorld = projection.ParallelRadius(kHarbourLatitude) / projection.a;
    options.widthMetres = 0.96 * view.width / view.scale * groundPerWorld;
    options.heightMetres = 0.96 * view.height / view.scale * groundPerWorld;
    options.endTime = kHarbourEnd;
    TestSupport::FeedHarbourTraffic(options, clock);
    std::lock_guard lock(table.Mutex());
    for (const std::unique_ptr<ShipRecord>& target : table.Targets()) {
        if (target->sog > 2000 && target->length != 0 && target->name[0] != '\0' && target->track) {
            table.pickedMmsi = target->mmsi;
            break;
        }
    }
}

void WritePicture(const Image& image, size_t ships, int64_t denominator, int64_t without, int64_t bands)
{
    const char* folder = std::getenv("HELMWARD_BENCH_PNG");
    if (folder == nullptr) {
        return;
    }
    std::vector<uint8_t> bytes;
    if (image.EncodePng(bytes)) {
        const std::string path = std::string(folder) + "/harbour-" + std::to_string(ships) + "-" +
                                 std::to_string(denominator) +
                                 (without != 0 ? "-without-" + std::to_string(without) : std::string()) +
                                 (bands != 1 ? "-bands-" + std::to_string(bands) : std::string()) + ".png";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

void BM_HarbourTargets(benchmark::State& state)
{
    // bands:0 is the layer's own choice, which a number of bands set in the environment would override.
    const int64_t bands = state.range(4);
    SetDrawingBands(0);
    if (bands == 0 && DrawingBandsSet() != 0) {
        state.SkipWithError("HELMWARD_DRAWING_BANDS is set, and bands:0 would paint in its number instead of the "
                            "layer's own choice: run without it (each case sets its bands)");
        return;
    }
    const size_t ships = static_cast<size_t>(state.range(0));
    const int64_t denominator = state.range(1);
    FakeClock clock;
    ScopedClock installed(clock);
    auto library = std::make_unique<PresentationLibrary>();
    if (!PresentationLibraryFromJson(TestSupport::kShipLayerLibraryJson, *library)) {
        state.SkipWithError("library");
        return;
    }
    InstallChartPainters(std::make_unique<RasterChartPainter>(), std::make_unique<RasterChartTextPainter>());
    TheChartPainter()->SyncPresentationLibrary(library.get(), PixelSizeMm(), 1.0f, 0);
    TheChartTextPainter()->SetPixelSize(PixelSizeMm());
    ShipDisplaySettings& settings = ShipDisplaySettings::Instance();
    const int64_t without = state.range(2);
    settings.labelType.store(without == 1 ? 0 : 1);
    settings.targetPastTrack.store(without == 2 ? 0 : 1);
    settings.targetHeadingLine.store(without == 3 ? 0 : 1);
    settings.targetVectorLine.store(without == 3 ? 0 : 1);
    settings.targetVectorPeriod.store(360);
    settings.targetTrackTime.store(180);
    settings.targetDeleteTime.store(1200);
    SetDrawingBands(static_cast<int>(bands));

    const ViewTransform view = HarbourView(static_cast<double>(denominator));
    FillHarbour(clock, ships, view);
    size_t tracks = 0;
    size_t points = 0;
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        for (const std::unique_ptr<ShipRecord>& target : table.Targets()) {
            tracks += target->track ? 1u : 0u;
            points += target->track ? target->track->Points().size() : 0u;
        }
    }
    OffscreenLayer image(kHarbourWidth, kHarbourHeight);
    Canvas& canvas = image.Canvas();
    ChartView chartView;
    ShipLayer layer;
    // Two draws before the measured ones: after the second the canvas keeps the coverage of each symbol shape met
    // twice, so that the loop measures draws of a layer that has drawn before. The picture is the second draw's.
    for (int draw = 0; draw < 2; ++draw) {
        canvas.BeginDraw();
        canvas.Clear(kHarbourSea);
        layer.Draw(canvas, chartView, view);
        canvas.EndDraw();
    }
    const bool pans = state.range(3) != 0;
    if (!pans) {
        WritePicture(image.Image(), ships, denominator, without, bands);
    }
    double centreX = 0.0;
    double centreY = 0.0;
    view.ScreenToWorld(view.width / 2.0, view.height / 2.0, centreX, centreY);
    ViewTransform drawn = view;
    int64_t step = 0;
    const int coveragesBefore = canvas.CacheStats().polygonCoverages;
    // The layer's own account of each draw: the first step's processor time, the slowest band's, all bands' together,
    // that of the labels painted after the bands, and the figures painted by all bands for each figure decided.
    double decideMs = 0.0;
    double slowestBandMs = 0.0;
    double bandsMs = 0.0;
    double paintedPerFigure = 0.0;
    double textMs = 0.0;
    double bandsUsed = 0.0;
    double costUnits = 0.0;
    double textUnits = 0.0;
    double slowestUnits = 0.0;
    double predictedMs = 0.0;
    double unitMs = 0.0;
    for (auto _ : state) {
        if (pans) {
            // Back to the start every 64 draws, so that the ships stay in view however long the run.
            ++step;
            const double shift = static_cast<double>(step % 64);
            drawn.SetCenter(centreX - shift / 3.0 / view.scale, centreY + shift / 5.0 / view.scale);
        }
        canvas.BeginDraw();
        layer.Draw(canvas, chartView, drawn);
        canvas.EndDraw();
        const ShipLayer::DrawStats& stats = layer.LastDrawStats();
        decideMs += stats.decideMs;
        double slowest = 0.0;
        for (int band = 0; band < stats.bands; ++band) {
            slowest = std::max(slowest, stats.bandMs[band]);
            bandsMs += stats.bandMs[band];
        }
        slowestBandMs += slowest;
        paintedPerFigure +=
            stats.figures > 0 ? static_cast<double>(stats.paintedFigures) / static_cast<double>(stats.figures) : 0.0;
        textMs += stats.textMs;
        bandsUsed += stats.bands;
        costUnits += stats.costUnits;
        textUnits += stats.textUnits;
        slowestUnits += stats.slowestBandUnits;
        predictedMs += stats.predictedMs;
        unitMs += stats.unitMs;
    }
    const auto perDraw = [&](double total) { return benchmark::Counter(total, benchmark::Counter::kAvgIterations); };
    state.counters["decide_cpu_ms"] = perDraw(decideMs);
    state.counters["slowest_band_cpu_ms"] = perDraw(slowestBandMs);
    state.counters["bands_cpu_ms"] = perDraw(bandsMs);
    state.counters["text_cpu_ms"] = perDraw(textMs);
    state.counters["painted_per_figure"] = perDraw(paintedPerFigure);
    // Symbol coverages the canvas had to make, per draw (after the first draw).
    state.counters["coverages_made"] =
        benchmark::Counter(static_cast<double>(canvas.CacheStats().polygonCoverages - coveragesBefore),
                           benchmark::Counter::kAvgIterations);
    state.counters["tracks"] = static_cast<double>(tracks);
    state.counters["track_points"] = static_cast<double>(points);
    // The bands the layer painted in (its own choice with bands:0) and what its choice went by.
    state.counters["bands"] = perDraw(bandsUsed);
    state.counters["cost_units"] = perDraw(costUnits);
    state.counters["text_units"] = perDraw(textUnits);
    state.counters["slowest_band_units"] = perDraw(slowestUnits);
    state.counters["predicted_ms"] = perDraw(predictedMs);
    state.counters["unit_us"] = perDraw(unitMs * 1000.0);
    SetDrawingBands(0);
    TargetTable::Instance().Clear();
    FreeChartPainters();
    settings.labelType.store(1);
    settings.targetPastTrack.store(1);
    settings.targetHeadingLine.store(1);
    settings.targetVectorLine.store(1);
}

// The cases: still views of 0, 500 and 2,000 ships at both scales in the bands the layer chooses (bands:0) and in 1,
// 2, 4 and 8 bands.
void HarbourCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ships", "scale", "without", "pans", "bands"});
    for (const int64_t scale : {20000, 50000}) {
        for (const int64_t ships : {0, 500, 2000}) {
            for (const int64_t bands : {0, 1, 2, 4, 8}) {
                b->Args({ships, scale, 0, 0, bands});
            }
        }
    }
}

// What each part costs: 2,000 ships at 1:20,000 with one part switched off (1 labels, 2 tracks with their dots, 3
// heading lines and course vectors), in the layer's bands, in one band and in eight.
void HarbourPartCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ships", "scale", "without", "pans", "bands"});
    for (const int64_t bands : {0, 1, 8}) {
        for (const int64_t without : {1, 2, 3}) {
            b->Args({2000, 20000, without, 0, bands});
        }
    }
}

// A view that pans between draws, in the layer's bands, in one band and in eight.
void HarbourPanCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ships", "scale", "without", "pans", "bands"});
    for (const int64_t bands : {0, 1, 8}) {
        for (const int64_t ships : {500, 2000}) {
            b->Args({ships, 20000, 0, 1, bands});
        }
    }
}

BENCHMARK(BM_HarbourTargets)
    ->Apply(HarbourCases)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HarbourTargets)
    ->Apply(HarbourPartCases)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HarbourTargets)
    ->Apply(HarbourPanCases)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Velkor

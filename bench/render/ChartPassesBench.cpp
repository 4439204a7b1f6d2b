// Costs of the chart passes over the compiled ECDIS Chart 1 folder with the raster painters, 0.25 mm per pixel and
// the built-in presentation library (no conditional procedures beyond those the program holds): the view pass of a
// 768-pixel view (texts, symbols at anchors, the coverage walk, the outlines) and the tile pass of one 256-pixel tile
// (fills, patterns, lines, symbols, soundings), over the aids to navigation in the south of the general cell and over
// the depths cell at its compilation scale. Skipped when the test build has not compiled the folder.
#include <cmath>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "base/PixelSize.h"
#include "chart/ChartPainter.h"
#include "chart/ChartSet.h"
#include "chart/PortrayalRecords.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/PortrayalGlobals.h"
#include "render/Canvas.h"
#include "render/ChartPasses.h"
#include "render/Image.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"

namespace Velkor {
namespace {

#ifdef HELMWARD_CHART1_DIR
constexpr const char* kChart1 = HELMWARD_CHART1_DIR;
#else
constexpr const char* kChart1 = "";
#endif

struct View {
    double x;
    double y;
    double metresPerPixel;
};
constexpr View kSouth{-565900.0, 1683900.0, 14.0};
constexpr View kDepths{-569451.0, 1687598.5, 3.5};

// The library, the raster painters, the chart set and its open cells for one benchmark.
class Chart1 {
public:
    Chart1()
    {
        PresentationLibraryHooks hooks;
        AddPortrayalHooks(hooks);
        LoadPresentationLibrary(hooks);
        const PresentationLibrary* library = CurrentPresentationLibrary();
        if (library == nullptr || !CreateDrawItemPool()) {
            return;
        }
        auto painter = std::make_unique<RasterChartPainter>();
        auto text = std::make_unique<RasterChartTextPainter>();
        if (!painter->SyncPresentationLibrary(library, 0.25f, 1.0f, 0)) {
            return;
        }
        text->SetPixelSize(0.25f);
        InstallChartPainters(std::move(painter), std::move(text));
        StorePixelSizeMm(0.25f);
        CurrentPortrayalSettings().ShowAllDates = true;
        ready_ = chartSet_.LoadCatalogFile();
        source_ = std::make_unique<ChartSetPassSource>(chartSet_);
    }
    ~Chart1()
    {
        source_.reset();
        PortrayalRecordPool::Instance().Clear();
        FreeChartEngineGlobals();
        DestroyDrawItemPool();
        InitPortrayalSettings(CurrentPortrayalSettings());
    }
    bool Ready() const { return ready_; }
    ChartSetPassSource& Source() { return *source_; }

    static ChartPassView MakeView(const View& at, int32_t size)
    {
        ChartPassView view;
        view.transform.snapToWorldWidth = false;
        view.transform.width = size;
        view.transform.height = size;
        view.transform.scale = 1.0 / at.metresPerPixel;
        view.transform.SetCenter(at.x, at.y);
        view.showOutlines = true;
        view.showOutlineNames = true;
        return view;
    }

private:
    ChartSet chartSet_{kChart1};
    std::unique_ptr<ChartSetPassSource> source_;
    bool ready_ = false;
};

void ViewPass(benchmark::State& state, const View& at)
{
    Chart1 chart;
    if (!chart.Ready()) {
        state.SkipWithError("the compiled Chart 1 folder is missing");
        return;
    }
    const ChartPassView view = Chart1::MakeView(at, 768);
    Image image;
    Canvas canvas;
    if (!image.Create(768, 768) || !canvas.BeginImage(image)) {
        state.SkipWithError("no canvas");
        return;
    }
    canvas.BeginDraw();
    for (auto _ : state) {
        canvas.Clear(Color(0u));
        DrawChartViewPass(chart.Source(), view, &canvas);
    }
    canvas.EndDraw();
}

void TilePass(benchmark::State& state, const View& at)
{
    Chart1 chart;
    if (!chart.Ready()) {
        state.SkipWithError("the compiled Chart 1 folder is missing");
        return;
    }
    constexpr int32_t kTile = 256;
    const ChartPassView view = Chart1::MakeView(at, 768);
    // The tile under the view's centre.
    const int32_t column = static_cast<int32_t>(std::floor((384.0 - view.transform.offsetX) / kTile));
    const int32_t row = static_cast<int32_t>(std::floor((view.transform.offsetY - 384.0) / kTile)) + 1;
    Image image;
    Canvas canvas;
    if (!image.Create(kTile, kTile) || !canvas.BeginImage(image)) {
        state.SkipWithError("no canvas");
        return;
    }
    canvas.BeginDraw();
    bool drawn = false;
    for (auto _ : state) {
        drawn = DrawChartTilePass(chart.Source(), view.transform, &canvas, column, row, 0, kTile);
    }
    canvas.EndDraw();
    state.counters["drawn"] = drawn ? 1 : 0;
}

BENCHMARK_CAPTURE(ViewPass, aids_to_navigation, kSouth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ViewPass, depths, kDepths)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TilePass, aids_to_navigation, kSouth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TilePass, depths, kDepths)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Velkor

// Costs of the per-view render of a 1920 × 1080 view over the compiled ECDIS Chart 1 folder, 0.25 mm per pixel, the
// built-in presentation library and the raster painters, on the calling thread (no render thread, so no abort): the
// general cell AA4C1XMS at its compilation scale 1:60000, the densest view of the folder (every symbol panel of the
// plate on one screen). Tiles of 256 and of 1024 pixels (the main view's).
//
// - cold: an empty raster cache; every tile is drawn by the tile pass, then the view pass, the static image.
// - warm: every tile in the cache; the layers are thrown away (as a setting change that keeps the tiles would): the
//   view pass, the decode and composition of every tile, the static image.
// - unchanged: a render with the layers current and nothing to draw over them.
// - pan: the view moved by 100 pixels, left and right in turn, with every tile in the cache: the shifted front, the
//   view pass, the decode and composition of every tile.
//
// Skipped when the test build has not compiled the folder.
#include <memory>
#include <mutex>

#include <benchmark/benchmark.h>

#include "base/PixelSize.h"
#include "chart/ChartPainter.h"
#include "chart/ChartSet.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalRecords.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/PortrayalGlobals.h"
#include "render/ChartEngine.h"
#include "render/ChartPasses.h"
#include "render/ChartView.h"
#include "render/RasterCache.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"
#include "render/RenderView.h"
#include "render/ViewRenderState.h"

namespace Velkor {
namespace {

#ifdef HELMWARD_CHART1_DIR
constexpr const char* kChart1 = HELMWARD_CHART1_DIR;
#else
constexpr const char* kChart1 = "";
#endif

class Chart1View {
public:
    explicit Chart1View(int32_t tile)
    {
        InstallChartEngineServices();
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
        ApplySettingChange(SettingChange::RasterTileSize(tile));
        const CatalogCell* entry = chartSet_.LoadCatalogFile() ? chartSet_.FindCell("AA4C1XMS") : nullptr;
        if (entry == nullptr) {
            return;
        }
        source_ = std::make_unique<ChartSetPassSource>(chartSet_);
        passes_ = std::make_unique<SourceRenderPasses>(*source_);
        {
            std::lock_guard<std::mutex> guard(ViewMutex());
            ViewTransform& t = view_.transform;
            t.width = 1920;
            t.height = 1080;
            t.KeepInsideWorldLimits();
            t.SetCenter((entry->Extent.x1 + entry->Extent.x2) / 2.0, (entry->Extent.y1 + entry->Extent.y2) / 2.0);
            const double denominator = t.ScaleDenominator(chartSet_.Projection(), 0.25f);
            t.SetScale(denominator / entry->CompilationScale);
        }
        view_.EnableViewRendering(true);
        ready_ = view_.RenderState() != nullptr;
    }
    ~Chart1View()
    {
        view_.EnableViewRendering(false);
        passes_.reset();
        source_.reset();
        ApplySettingChange(SettingChange::RasterTileSize(256));
        PortrayalRecordPool::Instance().Clear();
        FreeChartEngineGlobals();
        DestroyDrawItemPool();
        InitPortrayalSettings(CurrentPortrayalSettings());
    }
    bool Ready() const { return ready_; }

    // One render after the layers were thrown away.
    bool Render(bool keepLayers = false)
    {
        if (!keepLayers) {
            view_.RenderState()->layersCurrent.store(false);
        }
        view_.dirty.store(true);
        return RenderView(*view_.RenderState(), work_, *passes_, cache_);
    }
    void Pan(double dx)
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        view_.transform.offsetX += dx;
    }
    RasterCache& Cache() { return cache_; }

private:
    ChartSet chartSet_{kChart1};
    std::unique_ptr<ChartSetPassSource> source_;
    std::unique_ptr<SourceRenderPasses> passes_;
    ChartView view_;
    RenderWork work_;
    RasterCache cache_;
    bool ready_ = false;
};

enum class Kind { Cold, Warm, Unchanged, Pan };

void Render(benchmark::State& state, Kind kind)
{
    Chart1View view(static_cast<int32_t>(state.range(0)));
    if (!view.Ready()) {
        state.SkipWithError("the compiled Chart 1 folder is missing");
        return;
    }
    // Fill the cache, on both sides of the pan.
    view.Render();
    view.Pan(100.0);
    view.Render();
    view.Pan(-100.0);
    view.Render();
    double sign = 1.0;
    for (auto _ : state) {
        switch (kind) {
        case Kind::Cold:
            state.PauseTiming();
            view.Cache().Clear();
            state.ResumeTiming();
            view.Render();
            break;
        case Kind::Warm: view.Render(); break;
        case Kind::Unchanged: view.Render(true); break;
        case Kind::Pan:
            view.Pan(100.0 * sign);
            sign = -sign;
            view.Render(true);
            break;
        }
    }
    state.counters["cachedKiB"] = static_cast<double>(view.Cache().BlockBytes()) / 1024.0;
    state.counters["tiles"] = view.Cache().BitmapCount() + view.Cache().ColorCount() + view.Cache().EmptyCount();
}

BENCHMARK_CAPTURE(Render, cold, Kind::Cold)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Render, warm, Kind::Warm)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Render, unchanged, Kind::Unchanged)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Render, pan_100px, Kind::Pan)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Velkor

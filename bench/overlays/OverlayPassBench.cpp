// What the layer lists cost the paint of the main view: the paint of an 1280 x 800 view without layers and with the
// nineteen layers of the program (arg 1), and the overlay walk alone. The layers draw nothing yet, so the difference
// is the framework's own share of a paint: the walk, a shared reference and a virtual call per layer.
#include <memory>
#include <mutex>

#include <benchmark/benchmark.h>

#include "overlays/OverlayRules.h"
#include "overlays/ViewLayers.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "render/MainChartViewPaint.h"
#include "render/ViewRenderState.h"

namespace Velkor {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
const Color kChart(20, 120, 200, 255);

bool ShowsChart(Image& image)
{
    ImagePixelLock lock;
    if (!lock.Lock(image)) {
        return false;
    }
    const uint8_t* p = lock.PixelAt(kWidth / 2, kHeight / 2);
    return Color(p[2], p[1], p[0], p[3]) == kChart;
}

// The main view enabled with a rendered image of the size, with or without the layers; disabled and emptied again
// when it ends.
class PaintedView {
public:
    explicit PaintedView(bool layers)
    {
        ChartView& view = MainChartView();
        view.EnableViewRendering(false);
        view.rasterLayers.items.clear();
        view.overlayLayers.items.clear();
        {
            std::lock_guard<std::mutex> guard(ViewMutex());
            view.transform = ViewTransform{};
            view.transform.width = kWidth;
            view.transform.height = kHeight;
            view.transform.KeepInsideWorldLimits();
        }
        if (layers) {
            AddViewLayers(view);
        }
        view.showNorthArrow = false;
        view.showScaleBar = false;
        view.EnableViewRendering(true);
        ViewRenderState* state = view.RenderState();
        ok_ = state != nullptr && state->front->Resize(kWidth, kHeight);
        if (ok_) {
            state->renderedTransform = view.transform;
            // A rendered chart image: one colour, so that the paint can be checked to show it.
            Canvas& front = state->front->Canvas();
            front.BeginDraw();
            front.Clear(kChart);
            front.EndDraw();
        }
    }
    ~PaintedView()
    {
        ChartView& view = MainChartView();
        view.EnableViewRendering(false);
        view.rasterLayers.items.clear();
        view.overlayLayers.items.clear();
    }
    bool Ok() const { return ok_; }

private:
    bool ok_ = false;
};

void BM_PaintMainView(benchmark::State& state)
{
    PaintedView view(state.range(0) != 0);
    Image target;
    Canvas canvas;
    if (!view.Ok() || !target.Create(kWidth, kHeight) || !canvas.BeginImage(target)) {
        state.SkipWithError("no view or target");
        return;
    }
    canvas.BeginDraw();
    PaintMainChartView(&canvas);
    canvas.EndDraw();
    if (!ShowsChart(target)) {
        state.SkipWithError("the paint does not show the chart image");
        return;
    }
    for (auto _ : state) {
        canvas.BeginDraw();
        PaintMainChartView(&canvas);
        canvas.EndDraw();
    }
    state.counters["layers"] = static_cast<double>(MainChartView().rasterLayers.items.size() +
                                                   MainChartView().overlayLayers.items.size());
}
BENCHMARK(BM_PaintMainView)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_OverlayWalk(benchmark::State& state)
{
    PaintedView view(true);
    Image target;
    Canvas canvas;
    if (!view.Ok() || !target.Create(16, 16) || !canvas.BeginImage(target)) {
        state.SkipWithError("no view or target");
        return;
    }
    ChartView& main = MainChartView();
    const ViewTransform transform = main.transform;
    for (auto _ : state) {
        for (size_t i = 0; i < main.overlayLayers.items.size(); ++i) {
            const std::shared_ptr<TrackingLayer> layer = main.overlayLayers.items[i];
            layer->Draw(canvas, main, transform);
        }
    }
}
BENCHMARK(BM_OverlayWalk);

void BM_Midpoints(benchmark::State& state)
{
    int32_t a = 1113194908;
    int32_t b = 1335833890;
    for (auto _ : state) {
        a = Midpoint(a, b) ^ 1;
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_Midpoints);

}  // namespace
}  // namespace Velkor

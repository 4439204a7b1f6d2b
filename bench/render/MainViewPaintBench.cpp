// The image step of the main view's paint on the UI thread, for a 1920 × 1080 window: the background and the image
// the render thread handed over, with the view mutex held (render/MainChartViewPaint.h), onto a window-sized canvas.
//
// - BM_MainViewImage/straight: the view as rendered (the common case after a render): the opaque image copied, no
//   background to clear. Argument 1 gives the same picture the way the paint made it before, the background cleared
//   and the image blended over it.
// - BM_MainViewImage/shifted: the view panned 100 pixels since the render: the image copied 100 pixels over and the
//   uncovered strip cleared (argument 1: cleared whole and blended).
// - BM_MainViewImage/zoomed: the view zoomed by 1.1 since the render: the image scaled (the same both ways).
//
// Run from a release build folder: bench/render/bench_render --benchmark_filter=MainViewImage
#include <mutex>

#include <benchmark/benchmark.h>

#include "render/Canvas.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "render/ViewRenderState.h"

namespace Velkor {
namespace {

constexpr int kPaintWidth = 1920;
constexpr int kPaintHeight = 1080;

enum class PaintedView { Straight, Shifted, Zoomed };

void BM_MainViewImage(benchmark::State& state, PaintedView kind)
{
    const bool blended = state.range(0) == 1;
    InstallChartEngineServices();
    ChartView view;
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        view.transform.width = kPaintWidth;
        view.transform.height = kPaintHeight;
        view.transform.KeepInsideWorldLimits();
    }
    view.EnableViewRendering(true);
    ViewRenderState& render = *view.RenderState();
    if (!render.front->Resize(kPaintWidth, kPaintHeight)) {
        state.SkipWithError("no image");
        return;
    }
    // An opaque picture of stripes, as every front made on the opaque background is.
    Canvas& front = render.front->Canvas();
    front.BeginDraw();
    front.Clear(Color(40, 60, 80, 255));
    front.SetColor(Color(200, 180, 90, 255));
    for (int x = 0; x < kPaintWidth; x += 64) {
        front.FillRect(static_cast<float>(x), 0.0f, static_cast<float>(x + 32), static_cast<float>(kPaintHeight));
    }
    front.EndDraw();
    render.renderedTransform = view.transform;
    ViewTransform current = view.transform;
    if (kind == PaintedView::Shifted) {
        current.offsetX -= 100.0;
    } else if (kind == PaintedView::Zoomed) {
        current.SetScale(1.1);
    }
    // An opaque background, as every palette's no-data colour is.
    const Color background(90, 110, 130, 255);

    Image target;
    Canvas canvas;
    if (!target.Create(kPaintWidth, kPaintHeight) || !canvas.BeginImage(target)) {
        state.SkipWithError("no canvas");
        return;
    }
    for (auto _ : state) {
        std::lock_guard<std::mutex> guard(ViewMutex());
        canvas.BeginDraw();
        if (kind == PaintedView::Zoomed) {
            canvas.Clear(background);
            render.PresentTransformed(current, canvas);
        } else if (blended) {
            canvas.Clear(background);
            render.Present(current, canvas);
        } else {
            render.PresentOnBackground(current, canvas, background);
        }
        canvas.EndDraw();
    }
    view.EnableViewRendering(false);
}

BENCHMARK_CAPTURE(BM_MainViewImage, straight, PaintedView::Straight)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("blended")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MainViewImage, shifted, PaintedView::Shifted)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("blended")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MainViewImage, zoomed, PaintedView::Zoomed)
    ->Arg(0)
    ->ArgName("blended")
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Velkor

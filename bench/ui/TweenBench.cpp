// A tween step, the easing curves, a toast post from a worker's side and a toast applied at the timer step, and
// the glyph painters drawing into an image.
#include <benchmark/benchmark.h>

#include "render/Canvas.h"
#include "render/Image.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiEasing.h"
#include "ui/uiGlyphs.h"
#include "ui/uiRootPack.h"
#include "ui/uiToast.h"
#include "ui/uiTween.h"

namespace Velkor {
namespace {

void BM_TweenStep(benchmark::State& state)
{
    uiTween tween;
    tween.to = 100;
    tween.duration = 0.3f;
    tween.easing = &Easing::CubicOut;
    // At 0.01 s a step, the 0.3 s duration lasts about 30 steps, far fewer than a benchmark runs.
    // Repeating keeps the loop from timing a finished tween.
    tween.repeatMode = uiTween::RepeatMode::PingPong;
    float last = 0;
    // Captures last by reference, so the variable has to outlive the stepping; the loop reads it
    // to keep each update observable.
    tween.OnUpdate = [&last](float value) { last = value; };
    tween.Start();
    for (auto _ : state) {
        tween.Step(0.01f);
        benchmark::DoNotOptimize(last);
    }
}
BENCHMARK(BM_TweenStep);

void BM_EasingCurves(benchmark::State& state)
{
    using Curve = float (*)(float, float, float, float);
    // The table holds 31 curves, and the item count below takes its size from the array, so adding
    // a curve keeps the rate per curve right.
    static const Curve curves[] = {
        &Easing::Linear,      &Easing::QuadIn,     &Easing::QuadOut,    &Easing::QuadInOut,  &Easing::CubicIn,
        &Easing::CubicOut,    &Easing::CubicInOut, &Easing::QuartIn,    &Easing::QuartOut,   &Easing::QuartInOut,
        &Easing::QuintIn,     &Easing::QuintOut,   &Easing::QuintInOut, &Easing::SineIn,     &Easing::SineOut,
        &Easing::SineInOut,   &Easing::ExpoIn,     &Easing::ExpoOut,    &Easing::ExpoInOut,  &Easing::CircIn,
        &Easing::CircOut,     &Easing::CircInOut,  &Easing::ElasticIn,  &Easing::ElasticOut, &Easing::ElasticInOut,
        &Easing::BackIn,      &Easing::BackOut,    &Easing::BackInOut,  &Easing::BounceIn,   &Easing::BounceOut,
        &Easing::BounceInOut,
    };
    float t = 0;
    for (auto _ : state) {
        float sum = 0;
        for (Curve curve : curves) {
            // Only t varies; the other arguments stay 0, 1, 1. Summing makes every curve's result
            // count, so no call can be dropped.
            sum += curve(t, 0, 1, 1);
        }
        benchmark::DoNotOptimize(sum);
        // Sweeps t from 0 to 1 in about a thousand iterations. The test comes before the step, so
        // the last t can lie slightly above 1.
        t = t >= 1 ? 0 : t + 0.001f;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(curves)));
}
BENCHMARK(BM_EasingCurves);

// Times the posting side alone: ApplyPending is not called here, so no toast is applied within the
// loop.
void BM_ShowToastPost(benchmark::State& state)
{
    uiRootPack root;
    for (auto _ : state) {
        ShowToast(&root, "航线已保存");
    }
}
BENCHMARK(BM_ShowToastPost);

// A post and its apply: find the toast, measure the text on the scratch image, lay the root out.
void BM_ToastApply(benchmark::State& state)
{
    uiRootPack root;
    root.rootGroup.frame = RectF{0, 0, 1280, 800};
    for (auto _ : state) {
        ShowToast(&root, "航线已保存 Route saved");
        // Applying straight after the post gives each iteration one post to handle.
        root.toast.ApplyPending(&root);
    }
}
BENCHMARK(BM_ToastApply);

void BM_GlyphsDrawn(benchmark::State& state)
{
    Image image;
    Canvas canvas;
    // BeginImage runs only when Create succeeded. On failure the benchmark is marked as skipped
    // and returns before its loop.
    if (!image.Create(64, 64) || !canvas.BeginImage(image)) {
        state.SkipWithError("no image");
        return;
    }
    SetDisplayModePalette(0);
    // One BeginDraw and EndDraw pair encloses the whole loop, unlike a frame benchmark, so the
    // timing covers the glyph calls and not the frame setup. The glyphs are painted over the same
    // pixels each time.
    canvas.BeginDraw();
    for (auto _ : state) {
        DrawCrossInRect(&canvas, RectF{0, 0, 30, 30});
        DrawStatusGlyph(&canvas, 15, 0, 30, StatusGlyph::Right);
        // Built anew on each pass, so the box painter starts from the same rectangle every time.
        RectF box{0, 0, 30, 30};
        DrawBoxGlyph(&canvas, box, true);
        DrawChevronGlyph(&canvas, 15, 15);
        DrawThreePartGlyph(&canvas, RectF{0, 0, 30, 30}, true);
    }
    canvas.EndDraw();
}
BENCHMARK(BM_GlyphsDrawn);

}  // namespace
}  // namespace Velkor

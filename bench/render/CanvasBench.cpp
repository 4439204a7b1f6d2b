// Primitives per second of the canvas on an off-screen layer: small filled and stroked paths (as the chart painter
// issues them for areas and lines), short texts (labels, soundings) and small bitmaps (symbols).
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "render/Canvas.h"
#include "render/OffscreenLayer.h"

namespace Velkor {
namespace {

constexpr int kSide = 1024;

// Positions spread over the layer, repeating.
struct Walker {
    int i = 0;
    void Next(float& x, float& y)
    {
        i = (i + 1) % 4096;
        x = static_cast<float>((i * 37) % (kSide - 40) + 10);
        y = static_cast<float>((i * 91) % (kSide - 40) + 10);
    }
};

void BM_FillSmallPaths(benchmark::State& state)
{
    OffscreenLayer layer(kSide, kSide);
    Canvas& canvas = layer.Canvas();
    canvas.BeginDraw();
    canvas.SetColor(Color{40, 160, 80, 255});
    Walker walk;
    for (auto _ : state) {
        float x, y;
        walk.Next(x, y);
        canvas.MoveTo(x, y);
        canvas.LineTo(x + 14, y + 2);
        canvas.LineTo(x + 11, y + 13);
        canvas.LineTo(x + 2, y + 10);
        canvas.ClosePath();
        canvas.EndPath(PaintMode::Fill);
    }
    canvas.EndDraw();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillSmallPaths);

void BM_StrokeSmallPaths(benchmark::State& state)
{
    OffscreenLayer layer(kSide, kSide);
    Canvas& canvas = layer.Canvas();
    canvas.BeginDraw();
    canvas.SetStrokeColor(Color{20, 30, 40, 255});
    canvas.SetLineWidth(1.5f);
    canvas.SetLineCap(LineCap::Flat);
    Walker walk;
    for (auto _ : state) {
        float x, y;
        walk.Next(x, y);
        canvas.MoveTo(x, y);
        canvas.LineTo(x + 8, y + 3);
        canvas.LineTo(x + 15, y + 1);
        canvas.LineTo(x + 22, y + 9);
        canvas.LineTo(x + 30, y + 6);
        canvas.EndPath(PaintMode::Stroke);
    }
    canvas.EndDraw();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StrokeSmallPaths);

// Fill and a 2-pixel outline in one path, as every chart area is painted.
void BM_FillAndStrokeSmallPaths(benchmark::State& state)
{
    OffscreenLayer layer(kSide, kSide);
    Canvas& canvas = layer.Canvas();
    canvas.BeginDraw();
    canvas.SetColor(Color{230, 200, 130, 255});
    canvas.SetStrokeColor(Color{230, 200, 130, 255});
    canvas.SetLineWidth(2);
    Walker walk;
    for (auto _ : state) {
        float x, y;
        walk.Next(x, y);
        canvas.MoveTo(x, y);
        canvas.LineTo(x + 20, y + 1);
        canvas.LineTo(x + 22, y + 18);
        canvas.LineTo(x + 3, y + 21);
        canvas.ClosePath();
        canvas.EndPath(PaintMode::FillStroke);
    }
    canvas.EndDraw();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillAndStrokeSmallPaths);

void BM_DrawLines(benchmark::State& state)
{
    OffscreenLayer layer(kSide, kSide);
    Canvas& canvas = layer.Canvas();
    canvas.BeginDraw();
    canvas.SetStrokeColor(Color{20, 30, 40, 255});
    canvas.SetLineWidth(1);
    Walker walk;
    for (auto _ : state) {
        float x, y;
        walk.Next(x, y);
        canvas.DrawLine(x, y, x + 25, y + 7);
    }
    canvas.EndDraw();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawLines);

void BM_DrawShortTexts(benchmark::State& state)
{
    OffscreenLayer layer(kSide, kSide);
    Canvas& canvas = layer.Canvas();
    canvas.BeginDraw();
    canvas.SetFont(L"", 13, false, false);
    canvas.SetTextColor(Color{20, 30, 40, 255});
    const std::vector<std::wstring> texts = {L"12.5", L"Fl(2)R 6s", L"航标 3", L"7₂", L"锚地", L"WK 14"};
    Walker walk;
    size_t n = 0;
    for (auto _ : state) {
        float x, y;
        walk.Next(x, y);
        canvas.DrawText(x, y, texts[n++ % texts.size()]);
    }
    canvas.EndDraw();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawShortTexts);

void BM_MeasureShortTexts(benchmark::State& state)
{
    OffscreenLayer layer(64, 64);
    Canvas& canvas = layer.Canvas();
    canvas.SetFont(L"", 13, false, false);
    const std::vector<std::wstring> texts = {L"12.5", L"Fl(2)R 6s", L"航标 3", L"锚地"};
    size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(canvas.MeasureText(0, 0, texts[n++ % texts.size()]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MeasureShortTexts);

void BM_DrawSymbolBitmaps(benchmark::State& state)
{
    OffscreenLayer symbol(16, 16);
    symbol.Canvas().BeginDraw();
    symbol.Canvas().SetColor(Color{220, 40, 40, 255});
    symbol.Canvas().DrawEllipse(2, 2, 14, 14, PaintMode::Fill);
    symbol.Canvas().EndDraw();

    OffscreenLayer layer(kSide, kSide);
    Canvas& canvas = layer.Canvas();
    canvas.BeginDraw();
    Walker walk;
    for (auto _ : state) {
        float x, y;
        walk.Next(x, y);
        canvas.DrawImage(symbol.Image(), RectF{x, y, x, y});
    }
    canvas.EndDraw();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawSymbolBitmaps);

}  // namespace
}  // namespace Velkor

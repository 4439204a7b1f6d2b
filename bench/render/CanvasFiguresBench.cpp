// The canvas's operations for thin figures in great numbers against the same figures painted one by one through
// the drawing library, into a 1920 × 1080 image: 20,000 random segments of 2 to 20 pixels (arg 0: one by one, 1:
// StrokeWholePixels), 20,000 dots of 1 pixel's radius at whole pixels (arg 0: a fill each, 1: FillFigureAt), 2,000
// translucent triangles (arg 0: a fill each, 1: FillEachFigure) and 400 labels over halos (arg 0: DrawLabel each,
// 1: DrawLabels).
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "render/Canvas.h"
#include "render/CanvasPath.h"
#include "render/OffscreenLayer.h"
#include "render/RasterChartTextPainter.h"

namespace Velkor {
namespace {

constexpr int kFiguresWidth = 1920;
constexpr int kFiguresHeight = 1080;

void FiguresPen(Canvas& canvas)
{
    canvas.SetStrokeAntialias(false);
    canvas.SetLineCap(LineCap::Flat);
    canvas.SetLineJoin(LineJoin::Bevel);
    canvas.SetLineWidth(1.0f);
    canvas.SetStrokeColor(Color(35, 111, 179, 255));
    canvas.SetColor(Color(35, 111, 179, 255));
}

void BM_FiguresSegments(benchmark::State& state)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> x(20.0f, 1900.0f);
    std::uniform_real_distribution<float> y(20.0f, 1060.0f);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    std::uniform_real_distribution<float> length(2.0f, 20.0f);
    std::vector<CanvasPath> each(20000);
    CanvasPath all;
    for (CanvasPath& path : each) {
        const float ax = x(random);
        const float ay = y(random);
        const float a = angle(random);
        const float l = length(random);
        path.MoveTo(ax, ay);
        path.LineTo(ax + l * std::cos(a), ay + l * std::sin(a));
        all.MoveTo(ax, ay);
        all.LineTo(ax + l * std::cos(a), ay + l * std::sin(a));
    }
    OffscreenLayer image(kFiguresWidth, kFiguresHeight);
    Canvas& canvas = image.Canvas();
    canvas.BeginDraw();
    FiguresPen(canvas);
    for (auto _ : state) {
        if (state.range(0) == 0) {
            for (const CanvasPath& path : each) {
                canvas.DrawPath(path, PaintMode::Stroke);
            }
        } else {
            canvas.StrokeWholePixels(all);
        }
    }
    canvas.EndDraw();
}

void BM_FiguresDots(benchmark::State& state)
{
    std::mt19937 random(4);
    std::uniform_int_distribution<int> x(2, kFiguresWidth - 3);
    std::uniform_int_distribution<int> y(2, kFiguresHeight - 3);
    std::vector<PointF> centres(20000);
    for (PointF& centre : centres) {
        centre = {static_cast<float>(x(random)), static_cast<float>(y(random))};
    }
    constexpr float kCos = 0.92387953f;
    constexpr float kSin = 0.38268343f;
    CanvasPath dot;
    dot.MoveTo(kCos, kSin);
    dot.LineTo(kSin, kCos);
    dot.LineTo(-kSin, kCos);
    dot.LineTo(-kCos, kSin);
    dot.LineTo(-kCos, -kSin);
    dot.LineTo(-kSin, -kCos);
    dot.LineTo(kSin, -kCos);
    dot.LineTo(kCos, -kSin);
    dot.ClosePath();
    OffscreenLayer image(kFiguresWidth, kFiguresHeight);
    Canvas& canvas = image.Canvas();
    canvas.BeginDraw();
    FiguresPen(canvas);
    for (auto _ : state) {
        if (state.range(0) == 0) {
            for (const PointF& centre : centres) {
                canvas.Save();
                canvas.Translate(centre.x, centre.y);
                canvas.DrawPath(dot, PaintMode::Fill);
                canvas.Restore();
            }
        } else {
            canvas.FillFigureAt(dot, centres);
        }
    }
    canvas.EndDraw();
}

void BM_FiguresTriangles(benchmark::State& state)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> x(10, kFiguresWidth - 10);
    std::uniform_int_distribution<int> y(10, kFiguresHeight - 10);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    std::vector<CanvasPath> each(2000);
    CanvasPath all;
    for (CanvasPath& path : each) {
        const float cx = static_cast<float>(x(random));
        const float cy = static_cast<float>(y(random));
        const float a = angle(random);
        const float c = std::cos(a);
        const float s = std::sin(a);
        const float points[3][2] = {{cx + 7.5f * c, cy - 7.5f * s},
                                    {std::round(cx - 7.5f * c + 4.6f * s), std::round(cy + 7.5f * s + 4.6f * c)},
                                    {std::round(cx - 7.5f * c - 4.6f * s), std::round(cy + 7.5f * s - 4.6f * c)}};
        for (CanvasPath* target : {&path, &all}) {
            target->MoveTo(std::round(points[0][0]), std::round(points[0][1]));
            target->LineTo(points[1][0], points[1][1]);
            target->LineTo(points[2][0], points[2][1]);
            target->ClosePath();
        }
    }
    OffscreenLayer image(kFiguresWidth, kFiguresHeight);
    Canvas& canvas = image.Canvas();
    canvas.BeginDraw();
    canvas.SetColor(Color(35, 111, 179, 160));
    for (auto _ : state) {
        if (state.range(0) == 0) {
            for (const CanvasPath& path : each) {
                canvas.DrawPath(path, PaintMode::Fill);
            }
        } else {
            canvas.FillEachFigure(all);
        }
    }
    canvas.EndDraw();
}

void BM_FiguresLabels(benchmark::State& state)
{
    std::mt19937 random(6);
    std::uniform_real_distribution<float> x(10.0f, 1800.0f);
    std::uniform_real_distribution<float> y(10.0f, 1050.0f);
    const wchar_t* names[] = {L"HAI XUN 12", L"ORIENT STAR", L"YU 1234", L"ZHE HAI 305", L"MIN DONG 7"};
    std::vector<ChartTextPainter::PlacedLabel> labels;
    for (int i = 0; i < 400; ++i) {
        labels.push_back({x(random), y(random), names[i % 5]});
    }
    OffscreenLayer image(kFiguresWidth, kFiguresHeight);
    Canvas& canvas = image.Canvas();
    RasterChartTextPainter painter;
    painter.SetPixelSize(0.2f);
    canvas.BeginDraw();
    painter.AttachCanvas(&canvas);
    painter.SetFont(L"", 10.0f, false, false);
    painter.textColour = 0xFF101010;
    painter.halo = true;
    painter.haloColour = 0xFFF0F0F0;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            for (const ChartTextPainter::PlacedLabel& label : labels) {
                painter.DrawLabel(label.x, label.y, label.text, 3, 3, 0, 0);
            }
        } else {
            painter.DrawLabels(labels);
        }
    }
    painter.DetachCanvas();
    canvas.EndDraw();
}

BENCHMARK(BM_FiguresSegments)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiguresDots)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiguresTriangles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiguresLabels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Velkor

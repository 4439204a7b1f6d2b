// What the overlays' many small figures cost Cairo on a 1920 × 1080 layer, and what gathering them changes.
//
// BM_FiguresOneByOneOrInOnePath: 2,000 figures of a kind (arg 0: 0 heading lines of 12 px, 1 outlines of target
// triangles, 2 course vectors of 300 px; 20,000 track dots for 3) stroked or filled each on its own (arg 1 = 0) or
// all in one path (arg 1 = 1), with the target layer's pen (1 px, no antialiasing, flat caps, bevel joins) and its
// opaque colour. Cairo's stroker and scan converters cost per figure and per row it covers, so one path is no
// cheaper; the figures are not gathered.
//
// BM_SymbolsAsPathsOrPolygons: 2,000 target triangles (integer corners, every heading, translucent fill and a 1 px
// outline without antialiasing) painted as paths (arg 0) or through the coverage kept per shape
// (Canvas::DrawPixelPolygon, arg 1).
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "render/Canvas.h"
#include "render/OffscreenLayer.h"

namespace Velkor {
namespace {

constexpr int kBatchWidth = 1920;
constexpr int kBatchHeight = 1080;
const Color kBatchTarget(35, 111, 179, 255);
const Color kBatchFill(35, 111, 179, 160);

struct BatchFigure {
    std::vector<float> points;  // x y pairs
    bool closed = false;
};

// The triangle of a target symbol at (x, y) turned to the angle, corners on whole pixels (7.5 by 4.6 px).
std::vector<IntPoint> BatchTriangle(double x, double y, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const auto corner = [](double v) { return static_cast<int32_t>(std::lround(v)); };
    return {{corner(x + 7.5 * c), corner(y - 7.5 * s)},
            {corner(x - 7.5 * c + 4.6 * s), corner(y + 7.5 * s + 4.6 * c)},
            {corner(x - 7.5 * c - 4.6 * s), corner(y + 7.5 * s - 4.6 * c)},
            {corner(x + 7.5 * c), corner(y - 7.5 * s)}};
}

std::vector<BatchFigure> BatchFigures(int kind)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> x(10.0, kBatchWidth - 10.0);
    std::uniform_real_distribution<double> y(10.0, kBatchHeight - 10.0);
    std::uniform_real_distribution<double> turn(0.0, 2.0 * std::numbers::pi);
    std::vector<BatchFigure> figures;
    const int count = kind == 3 ? 20000 : 2000;
    for (int i = 0; i < count; ++i) {
        const double px = x(random);
        const double py = y(random);
        const double angle = turn(random);
        BatchFigure figure;
        if (kind == 0 || kind == 2) {
            const double length = kind == 0 ? 12.0 : 300.0;
            figure.points = {static_cast<float>(px), static_cast<float>(py),
                             static_cast<float>(px + length * std::cos(angle)),
                             static_cast<float>(py - length * std::sin(angle))};
        } else if (kind == 1) {
            for (const IntPoint& p : BatchTriangle(px, py, angle)) {
                figure.points.push_back(static_cast<float>(p.x));
                figure.points.push_back(static_cast<float>(p.y));
            }
            figure.closed = true;
        } else {
            // A track dot: an octagon of 1 px about a pixel corner.
            const float cx = std::round(static_cast<float>(px));
            const float cy = std::round(static_cast<float>(py));
            constexpr float kA = 0.92387953f;
            constexpr float kB = 0.38268343f;
            figure.points = {cx + kA, cy + kB, cx + kB, cy + kA, cx - kB, cy + kA, cx - kA, cy + kB,
                             cx - kA, cy - kB, cx - kB, cy - kA, cx + kB, cy - kA, cx + kA, cy - kB};
            figure.closed = true;
        }
        figures.push_back(std::move(figure));
    }
    return figures;
}

void AddBatchFigure(CanvasPath& path, const BatchFigure& figure)
{
    path.MoveTo(figure.points[0], figure.points[1]);
    for (size_t i = 2; i + 1 < figure.points.size(); i += 2) {
        path.LineTo(figure.points[i], figure.points[i + 1]);
    }
    if (figure.closed) {
        path.ClosePath();
    }
}

void BM_FiguresOneByOneOrInOnePath(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const bool together = state.range(1) != 0;
    const std::vector<BatchFigure> figures = BatchFigures(kind);
    std::vector<CanvasPath> apart(figures.size());
    CanvasPath all;
    for (size_t i = 0; i < figures.size(); ++i) {
        AddBatchFigure(apart[i], figures[i]);
        AddBatchFigure(all, figures[i]);
    }
    OffscreenLayer layer(kBatchWidth, kBatchHeight);
    Canvas& canvas = layer.Canvas();
    canvas.BeginDraw();
    canvas.SetLineWidth(1.0f);
    canvas.SetLineCap(LineCap::Flat);
    canvas.SetLineJoin(LineJoin::Bevel);
    canvas.SetStrokeAntialias(false);
    canvas.SetStrokeColor(kBatchTarget);
    canvas.SetColor(kBatchTarget);
    const PaintMode mode = kind == 3 ? PaintMode::Fill : PaintMode::Stroke;
    for (auto _ : state) {
        if (together) {
            canvas.DrawPath(all, mode);
        } else {
            for (const CanvasPath& path : apart) {
                canvas.DrawPath(path, mode);
            }
        }
    }
    canvas.EndDraw();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(figures.size()));
}
BENCHMARK(BM_FiguresOneByOneOrInOnePath)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_SymbolsAsPathsOrPolygons(benchmark::State& state)
{
    const bool polygons = state.range(0) != 0;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> x(12.0, kBatchWidth - 12.0);
    std::uniform_real_distribution<double> y(12.0, kBatchHeight - 12.0);
    std::uniform_real_distribution<double> turn(0.0, 2.0 * std::numbers::pi);
    std::vector<std::vector<IntPoint>> symbols;
    std::vector<CanvasPath> paths;
    for (int i = 0; i < 2000; ++i) {
        symbols.push_back(BatchTriangle(x(random), y(random), turn(random)));
        CanvasPath path;
        path.MoveTo(static_cast<float>(symbols.back()[0].x), static_cast<float>(symbols.back()[0].y));
        for (size_t k = 1; k < symbols.back().size(); ++k) {
            path.LineTo(static_cast<float>(symbols.back()[k].x), static_cast<float>(symbols.back()[k].y));
        }
        path.ClosePath();
        paths.push_back(std::move(path));
    }
    OffscreenLayer layer(kBatchWidth, kBatchHeight);
    Canvas& canvas = layer.Canvas();
    canvas.BeginDraw();
    canvas.SetLineWidth(1.0f);
    canvas.SetLineCap(LineCap::Flat);
    canvas.SetLineJoin(LineJoin::Bevel);
    canvas.SetStrokeAntialias(false);
    canvas.SetStrokeColor(kBatchTarget);
    canvas.SetColor(kBatchFill);
    for (auto _ : state) {
        for (size_t i = 0; i < symbols.size(); ++i) {
            if (polygons) {
                canvas.DrawPixelPolygon(symbols[i], PaintMode::FillStroke);
            } else {
                canvas.DrawPath(paths[i], PaintMode::FillStroke);
            }
        }
    }
    canvas.EndDraw();
    state.counters["coverages"] = static_cast<double>(canvas.CacheStats().polygonCoverages);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(symbols.size()));
}
BENCHMARK(BM_SymbolsAsPathsOrPolygons)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Velkor

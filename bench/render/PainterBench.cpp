// The chart painters on the built-in presentation library at 0.25 mm per pixel: symbols per second from the cache and
// rasterised anew, dashed and complex lines per second, pattern fills per second, and the symbol cache's hit rate
// while a view pans over a field of symbols.
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "render/OffscreenLayer.h"
#include "render/RasterChartPainter.h"

namespace Velkor {
namespace {

constexpr int kSide = 1024;
constexpr float kPixelSize = 0.25f;

const PresentationLibrary* BuiltInLibrary()
{
    LoadPresentationLibrary();
    return CurrentPresentationLibrary();
}

// A painter on the built-in library, bound to a layer in a drawing pass.
struct Bench {
    OffscreenLayer layer{kSide, kSide};
    RasterChartPainter painter;
    bool ok = false;

    Bench()
    {
        const PresentationLibrary* library = BuiltInLibrary();
        ok = library != nullptr && painter.SyncPresentationLibrary(library, kPixelSize, 1.0f, 0);
        layer.Canvas().BeginDraw();
        painter.AttachCanvas(&layer.Canvas());
    }
    ~Bench()
    {
        painter.DetachCanvas();
        layer.Canvas().EndDraw();
    }
};

// The symbols of the library a chart shows most: buoys, beacons, lights, dangers, soundings.
std::vector<uint16_t> ChartSymbols(const PresentationLibrary& library)
{
    std::vector<uint16_t> indices;
    for (int32_t i = 0; i < library.symbols.Count(); ++i) {
        const std::string& name = library.symbols.At(i)->name;
        if (name.rfind("BOY", 0) == 0 || name.rfind("BCN", 0) == 0 || name.rfind("LIGHTS", 0) == 0 ||
            name.rfind("SOUND", 0) == 0 || name.rfind("WRECKS", 0) == 0 || name.rfind("OBSTRN", 0) == 0 ||
            name.rfind("TOPMAR", 0) == 0 || name.rfind("DANGER", 0) == 0) {
            indices.push_back(static_cast<uint16_t>(i));
        }
    }
    return indices;
}

void BM_SymbolsFromCache(benchmark::State& state)
{
    Bench bench;
    if (!bench.ok) {
        state.SkipWithError("no built-in library");
        return;
    }
    const std::vector<uint16_t> symbols = ChartSymbols(*bench.painter.Library());
    size_t i = 0;
    for (auto _ : state) {
        const uint16_t index = symbols[i % symbols.size()];
        bench.painter.DrawSymbol(index, static_cast<int32_t>((i * 37) % 980 + 20),
                                 static_cast<int32_t>((i * 91) % 980 + 20), 0);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SymbolsFromCache);

void BM_SymbolsRasterised(benchmark::State& state)
{
    Bench bench;
    if (!bench.ok) {
        state.SkipWithError("no built-in library");
        return;
    }
    const std::vector<uint16_t> symbols = ChartSymbols(*bench.painter.Library());
    size_t i = 0;
    for (auto _ : state) {
        // Every symbol at a new rotation: measured, rendered and cached each time.
        const uint16_t index = symbols[i % symbols.size()];
        const auto rotation = static_cast<uint16_t>(1 + (i / symbols.size()) % 359);
        bench.painter.DrawSymbol(index, 500, 500, rotation);
        if ((i + 1) % 900 == 0) {
            bench.painter.ClearCaches();
        }
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SymbolsRasterised);

// A polyline of 40 vertices zigzagging over the layer, about 4000 pixels long.
std::vector<IntPoint> Zigzag(int shift)
{
    std::vector<IntPoint> points;
    for (int i = 0; i < 40; ++i) {
        points.push_back(IntPoint{20 + i * 24 + shift % 7, 100 + ((i % 2) ? 80 : -60) + (i * 13) % 700});
    }
    return points;
}

void BM_DashedLines(benchmark::State& state)
{
    Bench bench;
    if (!bench.ok) {
        state.SkipWithError("no built-in library");
        return;
    }
    const std::vector<IntPoint> points = Zigzag(0);
    for (auto _ : state) {
        bench.painter.DrawStyledPolyline(points.data(), static_cast<int32_t>(points.size()), 1, 1.5f, 0xFF404040u);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DashedLines);

void BM_ComplexLines(benchmark::State& state)
{
    Bench bench;
    if (!bench.ok) {
        state.SkipWithError("no built-in library");
        return;
    }
    const PresentationLibrary& library = *bench.painter.Library();
    const char* names[] = {"ACHARE51", "CTNARE51", "ENTRES51", "CBLSUB06", "RESARE51", "NAVARE51"};
    std::vector<uint16_t> styles;
    for (const char* name : names) {
        if (library.linestyles.IndexOf(name) >= 0) {
            styles.push_back(static_cast<uint16_t>(library.linestyles.IndexOf(name)));
        }
    }
    const std::vector<IntPoint> points = Zigzag(0);
    size_t i = 0;
    for (auto _ : state) {
        bench.painter.DrawComplexPolyline(points.data(), static_cast<int32_t>(points.size()),
                                          styles[i++ % styles.size()]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComplexLines);

// Areas of 200 × 150 pixels filled with a pattern; with argument 1 every fill follows a colour fill and so makes its
// tile image anew, with 0 consecutive fills share it.
void BM_PatternFills(benchmark::State& state)
{
    Bench bench;
    if (!bench.ok) {
        state.SkipWithError("no built-in library");
        return;
    }
    const PresentationLibrary& library = *bench.painter.Library();
    const auto pattern = static_cast<uint16_t>(library.patterns.IndexOf("DIAMOND1"));
    const bool interleaved = state.range(0) != 0;
    size_t i = 0;
    for (auto _ : state) {
        const int x = static_cast<int>((i * 53) % 800);
        const int y = static_cast<int>((i * 71) % 850);
        const IntPoint area[] = {{x, y}, {x + 200, y}, {x + 200, y + 150}, {x, y + 150}};
        if (interleaved) {
            bench.painter.FillPolygon(area, 4, 0xFFD0E0F0u);
        }
        bench.painter.FillPatternRing(area, 4, pattern);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["tile_images"] = static_cast<double>(bench.painter.Stats().patternImages);
}
BENCHMARK(BM_PatternFills)->Arg(0)->Arg(1);

// A field of 20000 point features over 8000 × 8000 pixels: each a chart symbol, a quarter of them turned to a whole
// degree of their own (lights, wrecks and buoys drawn at their attribute's bearing). A 1024 × 768 view pans across
// it in 16-pixel steps, drawing the features in view each frame.
void BM_SymbolCachePan(benchmark::State& state)
{
    Bench bench;
    if (!bench.ok) {
        state.SkipWithError("no built-in library");
        return;
    }
    const std::vector<uint16_t> symbols = ChartSymbols(*bench.painter.Library());
    struct Feature {
        int32_t x, y;
        uint16_t index, rotation;
    };
    std::mt19937 random(7);
    std::vector<Feature> features;
    for (int i = 0; i < 20000; ++i) {
        Feature f;
        f.x = static_cast<int32_t>(random() % 8000);
        f.y = static_cast<int32_t>(random() % 8000);
        f.index = symbols[random() % symbols.size()];
        f.rotation = random() % 4 == 0 ? static_cast<uint16_t>(random() % 360) : 0;
        features.push_back(f);
    }
    int64_t frames = 0;
    int32_t viewX = 0;
    int32_t viewY = 0;
    for (auto _ : state) {
        viewX = (viewX + 16) % (8000 - 1024);
        viewY = (viewY + 9) % (8000 - 768);
        for (const Feature& f : features) {
            if (f.x >= viewX && f.x < viewX + 1024 && f.y >= viewY && f.y < viewY + 768) {
                bench.painter.DrawSymbol(f.index, f.x - viewX, f.y - viewY, f.rotation);
            }
        }
        ++frames;
    }
    const BitmapLruCache* cache = bench.painter.ExistingSymbolCache();
    const double hits = cache != nullptr ? static_cast<double>(cache->Hits()) : 0.0;
    const double misses = cache != nullptr ? static_cast<double>(cache->Misses()) : 0.0;
    state.counters["hit_rate"] = hits + misses > 0 ? hits / (hits + misses) : 0.0;
    state.counters["renders_per_frame"] =
        frames > 0 ? static_cast<double>(bench.painter.Stats().renders) / static_cast<double>(frames) : 0.0;
    state.counters["measures_per_frame"] =
        frames > 0 ? static_cast<double>(bench.painter.Stats().measures) / static_cast<double>(frames) : 0.0;
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_SymbolCachePan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Velkor

// Encode (StoreBlock) and decode (DrawBlock) throughput of the raster cache, in megabytes of raw tile per second, on
// tiles of 256 and 1024 pixels of four kinds, each landing in one block mode:
// - "flat chart": depth bands and hard-edged contours in a few colours (the palette code, then LZ4 over it);
// - "drawn chart": depth areas, contours, soundings and symbols drawn with the canvas, antialiased, so edge pixels
//   bring more than 64 colours (LZ4 of the raw tile);
// - "bands": land and two depth areas in east-west bands, three runs in all (the palette code alone);
// - "imagery": a smooth many-colour picture with grain, as online map imagery (raw, LZ4 does not shorten it).
// The counters give the block mode and the stored size as a fraction of the raw tile.
//
// Writing the drawn tile as a PNG, to check that it looks like a chart: HELMWARD_RASTER_TILE_PNG=path bench_render
// --benchmark_filter=DrawnChart/256
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "render/Canvas.h"
#include "render/Image.h"
#include "render/OffscreenLayer.h"
#include "render/RasterCache.h"

namespace Velkor {
namespace {

// Each benchmark builds one synthetic tile with a maker function, then passes it through a
// RasterCache and reports throughput. Encode times StoreBlock into a freshly cleared cache, while
// Decode stores once, times repeated DrawBlock calls and then compares the result with the source
// byte for byte. Both use this level key and block number 1, so the counters look up the block
// that was just measured. The cache must be prepared for the tile side before an entry is
// requested. The makers use fixed formulas and seeds and run outside the timed loops.
constexpr uint64_t kLevel = MakeRasterLevelKey(0, 1u << 24);
const Color kNoData{0x8F, 0xA0, 0xB0, 0xFF};

// Gives a pixel index in row order, not a byte offset, so callers multiply it by 4 for raw access.
// With m = 256, pixel (3, 2) is 2 * 256 + 3 = 515 and its bytes start at 2060.
size_t At(int m, int x, int y)
{
    return static_cast<size_t>(y) * static_cast<size_t>(m) + static_cast<size_t>(x);
}

size_t TileBytes(int m)
{
    return static_cast<size_t>(m) * static_cast<size_t>(m) * 4;
}

// Takes the colour as r, g, b but stores it blue first, with alpha fixed at 255 so that the tile
// is opaque.
void Put(std::vector<uint8_t>& pixels, size_t index, uint8_t r, uint8_t g, uint8_t b)
{
    pixels[index * 4] = b;
    pixels[index * 4 + 1] = g;
    pixels[index * 4 + 2] = r;
    pixels[index * 4 + 3] = 255;
}

// Depth bands bounded by wavy contours, a 1-pixel contour line on each boundary, and a land area.
std::vector<uint8_t> FlatChartTile(int m)
{
    std::vector<uint8_t> pixels(TileBytes(m));
    for (int y = 0; y < m; ++y) {
        for (int x = 0; x < m; ++x) {
            const double depth = x * 0.7 + y * 0.4 + 40.0 * std::sin(y * 0.021) + 25.0 * std::cos(x * 0.013);
            // Five bands span a depth of m, yet the slopes and waves carry depth beyond that, so
            // band can exceed 5 and the shade index below is capped at 4. Negative depths fall
            // under the land test first, so they never reach that index.
            const double band = depth / (m / 5.0);
            const double edge = band - std::floor(band);
            const size_t i = At(m, x, y);
            if (depth < m * 0.08) {
                // Land, contour and five shades make at most seven colours, which keeps this tile
                // well inside the palette code's limit of 64.
                Put(pixels, i, 0xC9, 0xB9, 0x7A);  // land
            } else if (edge < 0.006 * 1024 / m) {
                // The threshold shrinks as the tile grows, so the line keeps its width in pixels:
                // 0.024 of a 51.2 deep band at 256 and 0.006 of a 204.8 deep band at 1024 are both
                // about 1.23 depth units.
                Put(pixels, i, 0x76, 0x80, 0x8A);  // contour
            } else {
                static const uint8_t shades[5][3] = {
                    {0x61, 0xB7, 0xFF}, {0x82, 0xCA, 0xFF}, {0xA7, 0xD9, 0xFB}, {0xC9, 0xED, 0xFC}, {0xFF, 0xFF, 0xFF}};
                const int s = std::min(4, static_cast<int>(band));
                Put(pixels, i, shades[s][0], shades[s][1], shades[s][2]);
            }
        }
    }
    return pixels;
}

// The same kind of content drawn with the canvas: filled depth areas, stroked contours, soundings and buoy symbols.
std::vector<uint8_t> DrawnChartTile(int m)
{
    OffscreenLayer layer(m, m);
    Canvas& canvas = layer.Canvas();
    canvas.BeginDraw();
    canvas.Clear(Color{0xFF, 0xFF, 0xFF, 0xFF});
    // All coordinates below are laid out for a 256-pixel tile and multiplied by k, so a 1024 tile
    // shows the same picture at k = 4.
    const float k = static_cast<float>(m) / 256.0f;
    const Color shades[] = {
        {0x61, 0xB7, 0xFF, 0xFF}, {0x82, 0xCA, 0xFF, 0xFF}, {0xA7, 0xD9, 0xFB, 0xFF}, {0xC9, 0xED, 0xFC, 0xFF}};
    // Height of a band's lower boundary at fraction t of the width. Boundaries lie 50k apart and
    // swing by 12k at most, so neighbours stay at least 26k apart and never cross. Fills and
    // contour strokes both use it, which keeps the lines on the area edges.
    auto wave = [k](int band, float t) {
        return static_cast<float>(band + 1) * 50.0f * k + 12.0f * k * std::sin(t * 9.0f + static_cast<float>(band));
    };
    const auto side = static_cast<float>(m);
    for (int band = 3; band >= 0; --band) {  // the widest area first, the narrower ones over it
        canvas.SetColor(shades[band]);
        // Each area reaches from the top edge down to its boundary and so covers all the shallower
        // ones; drawn in the opposite order, the widest would hide the rest.
        canvas.MoveTo(0, 0);
        for (int step = 0; step <= 32; ++step) {
            const float t = static_cast<float>(step) / 32.0f;
            canvas.LineTo(t * side, wave(band, t));
        }
        canvas.LineTo(side, 0);
        canvas.ClosePath();
        canvas.EndPath(PaintMode::Fill);
    }
    canvas.SetColor(Color{0xC9, 0xB9, 0x7A, 0xFF});
    canvas.DrawEllipse(-60 * k, 170 * k, 90 * k, 300 * k, PaintMode::Fill);
    canvas.SetStrokeColor(Color{0x76, 0x80, 0x8A, 0xFF});
    canvas.SetLineWidth(1.2f * k);
    for (int band = 0; band < 4; ++band) {
        // The stroke begins at step 0's point, so the loop starts at 1, and the path stays open to
        // avoid a line back across the tile.
        canvas.MoveTo(0, wave(band, 0));
        for (int step = 1; step <= 32; ++step) {
            const float t = static_cast<float>(step) / 32.0f;
            canvas.LineTo(t * side, wave(band, t));
        }
        canvas.EndPath(PaintMode::Stroke);
    }
    canvas.SetTextColor(Color{0x40, 0x40, 0x40, 0xFF});
    canvas.SetFont(L"Arial", 9.0f * k, false, false);
    for (int i = 0; i < 12; ++i) {
        // The multipliers scatter the labels without a random generator: at k = 1, i = 5 gives x =
        // 355 % 230 + 10 = 135, y = 265 % 150 + 60 = 175 and the text "38".
        const float x = static_cast<float>((i * 71) % 230 + 10) * k;
        const float y = static_cast<float>((i * 53) % 150 + 60) * k;
        canvas.DrawText(x, y, std::to_wstring(3 + (i * 7) % 40));
    }
    canvas.SetColor(Color{0xE0, 0x20, 0x20, 0xFF});
    canvas.DrawEllipse(120 * k, 90 * k, 128 * k, 98 * k, PaintMode::Fill);
    canvas.SetColor(Color{0x20, 0xA0, 0x20, 0xFF});
    canvas.DrawEllipse(160 * k, 140 * k, 168 * k, 148 * k, PaintMode::Fill);
    canvas.EndDraw();

    std::vector<uint8_t> pixels(TileBytes(m));
    ImagePixelLock lock;
    if (lock.Lock(layer.Image())) {
        for (int y = 0; y < m; ++y) {
            // Copying row by row packs the pixels tightly whatever the image's row stride is. If
            // the lock fails, the vector keeps its zeros.
            std::memcpy(&pixels[At(m, 0, y) * 4], lock.PixelAt(0, y), static_cast<size_t>(m) * 4);
        }
    }
    // Every call overwrites the same file, so the benchmark filter decides which size remains. A
    // failed encode or open leaves the returned tile unaffected.
    if (const char* path = std::getenv("HELMWARD_RASTER_TILE_PNG")) {
        std::vector<uint8_t> png;
        if (layer.Image().EncodePng(png)) {
            if (FILE* file = std::fopen(path, "wb")) {
                std::fwrite(png.data(), 1, png.size(), file);
                std::fclose(file);
            }
        }
    }
    return pixels;
}

std::vector<uint8_t> BandsTile(int m)
{
    std::vector<uint8_t> pixels(TileBytes(m));
    static const uint8_t colours[3][3] = {{0xC9, 0xB9, 0x7A}, {0xC9, 0xED, 0xFC}, {0x82, 0xCA, 0xFF}};
    for (int y = 0; y < m; ++y) {
        // Integer division splits the rows: for m = 256, rows 0 to 85 give 0, 86 to 170 give 1 and
        // 171 to 255 give 2.
        const uint8_t* c = colours[y * 3 / m];
        for (int x = 0; x < m; ++x) {
            Put(pixels, At(m, x, y), c[0], c[1], c[2]);
        }
    }
    return pixels;
}

std::vector<uint8_t> ImageryTile(int m)
{
    std::vector<uint8_t> pixels(TileBytes(m));
    uint32_t state = 2463534242u;
    for (int y = 0; y < m; ++y) {
        for (int x = 0; x < m; ++x) {
            // A xorshift step per pixel; the seed must not be zero, as the state would then stay
            // zero and the grain would be constant.
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const double u = static_cast<double>(x) / m;
            const double v = static_cast<double>(y) / m;
            // Ranges from -6 to 6 and is shared by the three channels of the pixel, so it changes
            // brightness more than hue.
            const int grain = static_cast<int>(state % 13) - 6;
            auto channel = [grain](double value) {
                return static_cast<uint8_t>(std::clamp(static_cast<int>(value) + grain, 0, 255));
            };
            Put(pixels, At(m, x, y), channel(60 + 90 * u + 30 * std::sin(v * 17)),
                channel(90 + 60 * v + 25 * std::cos(u * 11)), channel(70 + 40 * u * v));
        }
    }
    return pixels;
}

using TileMaker = std::vector<uint8_t> (*)(int m);

// Expects a non-null entry. The block is read only when the lookup reports a bitmap; any other
// kind shows as mode -1 and ratio 0.
void SetBlockCounters(benchmark::State& state, RasterCache& cache, RasterCacheEntry* entry)
{
    const RasterBlock* block = nullptr;
    const RasterTileKind kind = entry->Lookup(1, &block);
    state.counters["mode"] = kind == RasterTileKind::Bitmap ? static_cast<double>(block->Mode()) : -1.0;
    state.counters["stored/raw"] = kind == RasterTileKind::Bitmap ? static_cast<double>(block->Length()) /
                                                                        static_cast<double>(cache.Geometry().Bytes())
                                                                  : 0.0;
}

void Encode(benchmark::State& state, TileMaker make)
{
    const int m = static_cast<int>(state.range(0));
    const std::vector<uint8_t> tile = make(m);
    RasterCache cache;
    if (!cache.Prepare(m, kNoData)) {
        state.SkipWithError("no cache buffer");
        return;
    }
    std::vector<uint8_t> scratch(tile.size());
    for (auto _ : state) {
        state.PauseTiming();
        // StoreBlock gets a writable buffer, so each pass starts from a fresh copy. The copy, the
        // clearing and the new entry are prepared while timing is paused, leaving only the store
        // measured.
        std::memcpy(scratch.data(), tile.data(), tile.size());
        cache.Clear();
        RasterCacheEntry* entry = cache.GetEntry(kLevel, true);
        state.ResumeTiming();
        benchmark::DoNotOptimize(cache.StoreBlock(entry, 1, scratch.data()));
    }
    // Counts raw bytes, not stored ones, so modes compare fairly: 1,000 passes over a 256 tile
    // count as 262,144,000 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tile.size()));
    SetBlockCounters(state, cache, cache.GetEntry(kLevel, false));
}

void Decode(benchmark::State& state, TileMaker make)
{
    const int m = static_cast<int>(state.range(0));
    std::vector<uint8_t> tile = make(m);
    RasterCache cache;
    if (!cache.Prepare(m, kNoData)) {
        state.SkipWithError("no cache buffer");
        return;
    }
    RasterCacheEntry* entry = cache.GetEntry(kLevel, true);
    // Taken before the store, so the later comparison doesn't depend on what StoreBlock leaves in
    // its buffer.
    const std::vector<uint8_t> original = tile;
    cache.StoreBlock(entry, 1, tile.data());
    std::vector<uint8_t> pixels(original.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.DrawBlock(entry, 1, pixels.data()));
        // Makes the compiler treat the decoded pixels as observed, so their writes can't be
        // dropped.
        benchmark::ClobberMemory();
    }
    // Also catches a draw that wrote nothing, since the zeroed buffer differs from an opaque tile.
    // It runs once after the loop, outside the measured time.
    if (pixels != original) {
        state.SkipWithError("the decoded tile differs from the stored one");
        return;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(original.size()));
    SetBlockCounters(state, cache, entry);
}

void BM_RasterEncode_FlatChart(benchmark::State& state)
{
    Encode(state, FlatChartTile);
}
void BM_RasterDecode_FlatChart(benchmark::State& state)
{
    Decode(state, FlatChartTile);
}
void BM_RasterEncode_DrawnChart(benchmark::State& state)
{
    Encode(state, DrawnChartTile);
}
void BM_RasterDecode_DrawnChart(benchmark::State& state)
{
    Decode(state, DrawnChartTile);
}
void BM_RasterEncode_Bands(benchmark::State& state)
{
    Encode(state, BandsTile);
}
void BM_RasterDecode_Bands(benchmark::State& state)
{
    Decode(state, BandsTile);
}
void BM_RasterEncode_Imagery(benchmark::State& state)
{
    Encode(state, ImageryTile);
}
void BM_RasterDecode_Imagery(benchmark::State& state)
{
    Decode(state, ImageryTile);
}

// Each Arg reaches the maker as the tile side through state.range(0), giving raw tiles of 262,144
// and 4,194,304 bytes.
BENCHMARK(BM_RasterEncode_FlatChart)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RasterDecode_FlatChart)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RasterEncode_DrawnChart)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RasterDecode_DrawnChart)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RasterEncode_Bands)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RasterDecode_Bands)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RasterEncode_Imagery)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RasterDecode_Imagery)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Velkor

// Web-map drawing from the tile store: one draw of a view's stored tiles (load, PNG decode, compose into the
// block, draw the block onto the layer) for views of 1024 × 768 and 1920 × 1080 pixels, and HTTP date parsing. The
// tiles are 256-pixel PNGs of a smooth picture with grain, as map imagery is. Counters: tiles per draw and tiles
// per second.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/Clock.h"
#include "base/MercatorProjection.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "render/OffscreenLayer.h"
#include "render/WebMapTiles.h"

namespace Velkor {
namespace {

std::string ImageryPng()
{
    Image image;
    if (!image.Create(256, 256)) {
        return {};
    }
    {
        ImagePixelLock lock;
        if (!lock.Lock(image)) {
            return {};
        }
        uint32_t grain = 12345;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                grain = grain * 1103515245u + 12345u;
                const int noise = static_cast<int>((grain >> 16) & 15);
                uint8_t* p = lock.PixelAt(x, y);
                p[0] = static_cast<uint8_t>(120 + 60 * std::sin(x / 40.0) + noise);
                p[1] = static_cast<uint8_t>(140 + 50 * std::cos(y / 30.0) + noise);
                p[2] = static_cast<uint8_t>(100 + (x + y) / 8 + noise);
                p[3] = 255;
            }
        }
    }
    std::vector<uint8_t> bytes;
    image.EncodePng(bytes);
    return std::string(bytes.begin(), bytes.end());
}

class Missing : public WebMapFetchService {
public:
    void Submit(const std::shared_ptr<WebMapSource>&, const WebMapTileKey& tile) override { tiles.push_back(tile); }
    void Cancel(WebMapSource&, const WebMapTileKey&) override {}
    bool HasPendingFetch(const WebMapSource&) override { return false; }
    std::vector<WebMapTileKey> tiles;
};

void BM_WebMapDraw(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    ViewTransform transform;
    transform.width = width;
    transform.height = height;
    transform.scale = SnapScaleToWorldWidth(256.0 * 4096.0 * 0.75 / kWorldWidth);
    transform.SetCenter(1000000.0, 6000000.0);
    auto source = std::make_shared<WebMapSource>();
    source->host = "127.0.0.1";
    source->pathPattern = "/%z/%x/%y.png";
    WebMapTileWatcher watcher;
    OffscreenLayer layer(width, height);

    // Learn the tiles of the view, then store them.
    Missing missing;
    InstallWebMapFetchService(&missing);
    layer.Canvas().BeginDraw();
    DrawWebMapTiles(source, layer.Canvas(), WebMapRequester{1, &watcher}, transform, true);
    layer.Canvas().EndDraw();
    InstallWebMapFetchService(nullptr);
    const std::string png = ImageryPng();
    const int64_t fresh = CurrentClock().CalendarSeconds() + 86400;
    for (const WebMapTileKey& tile : missing.tiles) {
        StoreWebMapTile(*source, tile, WebMapTileRecord{fresh, -1, "", png}, false);
    }

    for (auto _ : state) {
        layer.Canvas().BeginDraw();
        DrawWebMapTiles(source, layer.Canvas(), WebMapRequester{1, &watcher}, transform, false);
        layer.Canvas().EndDraw();
    }
    state.counters["tiles"] = static_cast<double>(missing.tiles.size());
    state.counters["tiles/s"] =
        benchmark::Counter(static_cast<double>(missing.tiles.size()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WebMapDraw)->Args({1024, 768})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_ParseHttpDate(benchmark::State& state)
{
    const char* dates[3] = {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                            "Sun Nov  6 08:49:37 1994"};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParseHttpDate(dates[i++ % 3]));
    }
}
BENCHMARK(BM_ParseHttpDate);

}  // namespace
}  // namespace Velkor

// Selecting the cells of a view from catalogues of 5,000 and 20,000 chart-like entries (overview cells down to
// harbour cells over a 3,000 km square at 30 degrees north), as every chart pass and every prefetch tick does.
// Views are 1920 by 1080 pixels of 0.25 mm; each benchmark cycles through 64 views at one display scale spread over
// the region, half of them turned. Items are calls; "cells" is the mean selection length.
#include <cmath>
#include <map>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "chart/ByteReader.h"
#include "chart/ChartSet.h"
#include "tests/support/CatalogSamples.h"

namespace {

using namespace Velkor;

constexpr float kPixelMm = 0.25f;

DoubleRect Region()
{
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(120.0, 30.0, x, y);
    return {x - 1.5e6, y - 1.5e6, x + 1.5e6, y + 1.5e6};
}

const ChartSet& Catalogue(size_t count)
{
    static std::map<size_t, std::unique_ptr<ChartSet>> sets;
    std::unique_ptr<ChartSet>& set = sets[count];
    if (!set) {
        set = std::make_unique<ChartSet>("");
        const std::vector<uint8_t> bytes =
            TestSupport::CatalogBytes(TestSupport::ChartLikeCatalog(42, count, Region()));
        MemReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
        if (!set->LoadCatalog(reader)) {
            std::abort();
        }
    }
    return *set;
}

// 64 views at a display scale (0: the whole region in view).
std::vector<ViewTransform> Views(double denominator)
{
    const DoubleRect region = Region();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<ViewTransform> views;
    for (int i = 0; i < 64; ++i) {
        ViewTransform view;
        view.width = 1920;
        view.height = 1080;
        view.snapToWorldWidth = false;
        const double cx = region.x1 + unit(random) * (region.x2 - region.x1);
        const double cy = region.y1 + unit(random) * (region.y2 - region.y1);
        if (denominator <= 0.0) {
            view.FitRect(region, 1.0);
        } else {
            view.scale = 1000.0 / kPixelMm / denominator;
            view.SetCenter(cx, cy);
        }
        if (i % 2 == 1) {
            view.RotateAboutCentre(static_cast<int32_t>(unit(random) * 36000));
        }
        views.push_back(view);
    }
    return views;
}

void SelectCellsForView(benchmark::State& state)
{
    const ChartSet& set = Catalogue(static_cast<size_t>(state.range(0)));
    const std::vector<ViewTransform> views = Views(static_cast<double>(state.range(1)));
    std::vector<const CatalogCell*> out;
    size_t index = 0;
    size_t selected = 0;
    for (auto _ : state) {
        set.SelectCellsForView(views[index], kPixelMm, out);
        selected += out.size();
        benchmark::DoNotOptimize(out.data());
        index = (index + 1) % views.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["cells"] = static_cast<double>(selected) / static_cast<double>(state.iterations());
}

// Loading a catalogue from memory and building its tree, as a downloaded "cells.cat" is taken in (with the render
// thread paused).
void LoadCatalog(benchmark::State& state)
{
    const std::vector<uint8_t> bytes =
        TestSupport::CatalogBytes(TestSupport::ChartLikeCatalog(42, static_cast<size_t>(state.range(0)), Region()));
    ChartSet set("");
    for (auto _ : state) {
        MemReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
        if (!set.LoadCatalog(reader)) {
            state.SkipWithError("the catalogue did not load");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(LoadCatalog)->ArgName("entries")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Second argument: the display scale denominator, 0 for the whole region.
BENCHMARK(SelectCellsForView)
    ->ArgNames({"entries", "scale"})
    ->ArgsProduct({{5000, 20000}, {0, 3000000, 500000, 100000, 20000}});

}  // namespace

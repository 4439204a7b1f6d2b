// The depth procedures' hot paths on the built-in presentation library: a sounding turned into its digit row (once
// per sounding drawn), and the depth areas of a grid cell (each square's edges carrying its neighbours' depths, as
// the cell compiler fills them) run through the depth-area procedure with the safety contour, then cleared.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "chart/CellReadState.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "chart/ZNCFeature.h"
#include "portrayal/CsContext.h"
#include "portrayal/CsDepth.h"
#include "portrayal/CsSoundings.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/PortrayalGlobals.h"
#include "portrayal/S57Draw.h"
#include "tests/support/ZncWriter.h"

namespace {

using namespace Velkor;
using namespace Velkor::TestSupport;

bool LibraryLoaded()
{
    static const bool loaded = [] {
        InitPortrayalSettings(CurrentPortrayalSettings());
        PresentationLibraryHooks hooks;
        AddPortrayalHooks(hooks);
        LoadPresentationLibrary(hooks);
        return CurrentPresentationLibrary() != nullptr && CurrentS57Dictionary() != nullptr && CreateDrawItemPool();
    }();
    return loaded;
}

void BM_SoundingSymbols(benchmark::State& state)
{
    if (!LibraryLoaded()) {
        state.SkipWithError("no built-in presentation library");
        return;
    }
    std::vector<double> depths;
    for (int i = 0; i < 1000; ++i) {
        depths.push_back(-3.0 + i * 0.73);  // drying heights to about 700 m, with tenths
    }
    std::vector<uint16_t> out;
    for (auto _ : state) {
        for (size_t i = 0; i < depths.size(); ++i) {
            SoundingSymbols(depths[i], (i & 7) == 0, (i & 15) == 0, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(depths.size()));
}
BENCHMARK(BM_SoundingSymbols);

// n × n squares of 100 units; square (r, c) has DRVAL1 2 × (r + c), its edges top, right, bottom, left with the
// neighbours' DRVAL1 (outer sides without a neighbour).
ZncCell DepthGrid(int n)
{
    const int32_t drval1 = CurrentS57Dictionary()->FindAttribute("DRVAL1")->code;
    const int32_t drval2 = CurrentS57Dictionary()->FindAttribute("DRVAL2")->code;
    ZncCell cell;
    auto horizontal = [n](int r, int c) { return r * n + c; };                    // top side of row r, r = 0..n
    auto vertical = [n](int r, int c) { return (n + 1) * n + r * (n + 1) + c; };  // left side of column c
    for (int r = 0; r <= n; ++r) {
        for (int c = 0; c < n; ++c) {
            cell.edges.push_back({{{c * 100, r * 100}, {(c + 1) * 100, r * 100}}});
        }
    }
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c <= n; ++c) {
            cell.edges.push_back({{{c * 100, r * 100}, {c * 100, (r + 1) * 100}}});
        }
    }
    ZncGroup group;
    group.objectClass = CurrentS57Dictionary()->ObjectClassCode("DEPARE");
    group.geometry = 3;
    auto depth = [](int r, int c) { return 2.0 * (r + c); };
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            ZncFeature feature;
            feature.attributes = {{drval1, std::to_string(depth(r, c))}, {drval2, std::to_string(depth(r, c) + 2)}};
            feature.edges = {
                {horizontal(r, c), 0}, {vertical(r, c + 1), 0}, {horizontal(r + 1, c), 0x20}, {vertical(r, c), 0x20}};
            std::vector<uint8_t> groups;
            std::vector<double> values;
            const std::pair<int, int> neighbours[] = {{r - 1, c}, {r, c + 1}, {r + 1, c}, {r, c - 1}};
            for (const auto& [nr, nc] : neighbours) {
                const bool inside = nr >= 0 && nr < n && nc >= 0 && nc < n;
                groups.push_back(inside ? 2 : 0);
                if (inside) {
                    values.push_back(depth(nr, nc));
                }
            }
            FeatureValuePacked(groups, values).Serialise(feature.valueBlock);
            group.features.push_back(feature);
        }
    }
    cell.groups = {group};
    return cell;
}

void BM_DepthAreasWithSafetyContour(benchmark::State& state)
{
    if (!LibraryLoaded()) {
        state.SkipWithError("no built-in presentation library");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    ZncLayout layout;
    const std::vector<uint8_t> bytes = WriteZncCell(DepthGrid(n), &layout);
    ZNCFile cell;
    if (!cell.OpenMemory(bytes.data(), bytes.size())) {
        state.SkipWithError("cell does not open");
        return;
    }
    PointBuffer points;
    CellReadState read(points);
    S57DrawT& builder = SecondPassDrawList();
    const int32_t depare = TheCsContext().DEPARE;
    size_t edges = 0;
    for (auto _ : state) {
        builder.SetCurrentCell(&cell, &read);
        for (const ZncLayout::Feature& feature : layout.groups[0].features) {
            read.currentAreaGeometry.Read(cell, feature.geometryOffset, feature.geometrySize);
            cell.ReadFeatureRecord(feature.recordOffset, read.currentFeature);
            InstList out;
            CsDepare(true, 1, true, builder, depare, out);
            benchmark::DoNotOptimize(out.Count());
        }
        edges = builder.Edges().Size();
        builder.Clear();
    }
    state.SetItemsProcessed(state.iterations() * n * n);
    state.counters["contour edges"] = static_cast<double>(edges);
}
BENCHMARK(BM_DepthAreasWithSafetyContour)->Arg(8)->Arg(32);

}  // namespace

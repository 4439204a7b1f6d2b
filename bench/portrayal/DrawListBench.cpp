// The portrayal frame's hot paths: blocks from the draw-item pool against the heap, one cell's draw list built and
// cleared (a grid of area features whose neighbours share their edges, one line feature per row over the same
// edges, an item per feature, an interned boundary list per feature), and an area put on screen and clipped.
#include <cstdlib>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/PolygonClipper.h"
#include "base/ViewMatrix.h"
#include "chart/CellReadState.h"
#include "chart/InstList.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/DrawItems.h"
#include "portrayal/S57Draw.h"
#include "tests/support/ZncWriter.h"

namespace {

using namespace Velkor;
using namespace Velkor::TestSupport;

constexpr int kBlocks = 1000;

void BM_PoolAllocateFree(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    DrawItemPool pool;
    std::vector<void*> blocks(kBlocks);
    for (auto _ : state) {
        for (void*& block : blocks) {
            block = pool.Allocate(size);
        }
        for (void* block : blocks) {
            pool.Free(block, size);
        }
        benchmark::DoNotOptimize(blocks.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
    state.counters["heap calls"] = static_cast<double>(pool.HeapAllocations());
}
BENCHMARK(BM_PoolAllocateFree)->Arg(24)->Arg(32)->Arg(128);

void BM_HeapAllocateFree(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<void*> blocks(kBlocks);
    for (auto _ : state) {
        for (void*& block : blocks) {
            block = std::malloc(size);
        }
        for (void* block : blocks) {
            std::free(block);
        }
        benchmark::DoNotOptimize(blocks.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_HeapAllocateFree)->Arg(24)->Arg(32)->Arg(128);

// n x n square areas on a grid of (n + 1) x n horizontal and n x (n + 1) vertical edges, and a line along each row.
struct GridCell {
    explicit GridCell(int n)
    {
        ZncCell source;
        auto horizontal = [n](int row, int column) { return row * n + column; };
        const int horizontalCount = (n + 1) * n;
        auto vertical = [n, horizontalCount](int row, int column) { return horizontalCount + row * (n + 1) + column; };
        for (int row = 0; row <= n; ++row) {
            for (int column = 0; column < n; ++column) {
                source.edges.push_back({{{column * 1000, row * 1000},
                                         {column * 1000 + 500, row * 1000 + 20},
                                         {column * 1000 + 1000, row * 1000}}});
            }
        }
        for (int row = 0; row < n; ++row) {
            for (int column = 0; column <= n; ++column) {
                source.edges.push_back({{{column * 1000, row * 1000}, {column * 1000, row * 1000 + 1000}}});
            }
        }
        ZncGroup areas;
        areas.objectClass = 42;
        areas.geometry = 3;
        ZncGroup lines;
        lines.objectClass = 43;
        lines.geometry = 2;
        for (int row = 0; row < n; ++row) {
            ZncFeature line;
            for (int column = 0; column < n; ++column) {
                ZncFeature square;
                square.edges = {{horizontal(row, column), 0},
                                {vertical(row, column + 1), 0},
                                {horizontal(row + 1, column), 0x20},
                                {vertical(row, column), 0x20}};
                areas.features.push_back(square);
                line.edges.push_back({horizontal(row, column), 0});
            }
            lines.features.push_back(line);
        }
        source.groups = {areas, lines};
        bytes = WriteZncCell(source, &layout);
        file.OpenMemory(bytes.data(), bytes.size());
    }

    std::vector<uint8_t> bytes;
    ZncLayout layout;
    ZNCFile file;
    PointBuffer points;
    CellReadState state{points};
};

std::unique_ptr<InstList> Boundary(int kind)
{
    auto list = std::make_unique<InstList>();
    auto line = std::make_unique<InstLS>();
    line->width = static_cast<uint8_t>(1 + kind % 3);
    list->Append(std::move(line));
    return list;
}

void BM_BuildAndClearCell(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    GridCell cell(n);
    CreateDrawItemPool();
    S57DrawT& builder = SecondPassDrawList();
    const InstList lineList = Boundary(9)->Clone();
    size_t edges = 0;
    for (auto _ : state) {
        builder.SetCurrentCell(&cell.file, &cell.state);
        for (size_t f = 0; f < cell.layout.groups[0].features.size(); ++f) {
            const ZncLayout::Feature& placed = cell.layout.groups[0].features[f];
            cell.state.currentAreaGeometry.Read(cell.file, placed.geometryOffset, placed.geometrySize);
            builder.SubmitFeatureEdges(3, 1, 2, Boundary(static_cast<int>(f)), 0);
            builder.AreaItems().emplace_back(
                new S57Draw::DrawItemA(placed.geometryOffset, placed.geometrySize, Boundary(0), 2));
        }
        for (const ZncLayout::Feature& placed : cell.layout.groups[1].features) {
            cell.state.currentLineGeometry.Read(cell.file, placed.geometryOffset, placed.geometrySize);
            builder.AddFeatureEdges(2, 0, 5, lineList, placed.recordOffset);
        }
        OrderDrawItems(builder.AreaItems());
        edges = builder.Edges().Size();
        builder.Clear();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cell.layout.groups[0].features.size()));
    state.counters["edges"] = static_cast<double>(edges);
    state.counters["pool heap calls"] = static_cast<double>(TheDrawItemPool()->HeapAllocations());
    DestroyDrawItemPool();
}
BENCHMARK(BM_BuildAndClearCell)->Arg(10)->Arg(40);

void BM_AreaOnScreenClipped(benchmark::State& state)
{
    GridCell cell(4);
    S57Draw builder;
    builder.SetCurrentCell(&cell.file, &cell.state);
    const ZncLayout::Feature& placed = cell.layout.groups[0].features[5];
    cell.state.currentAreaGeometry.Read(cell.file, placed.geometryOffset, placed.geometrySize);
    ChartViewMatrix() = ViewMatrix{};
    ChartViewMatrix().m00 = 0.5;
    ChartViewMatrix().m11 = 0.5;
    PolygonClipper::Instance().SetClipRect(0, 0, 900, 900);
    for (auto _ : state) {
        IntRect box;
        benchmark::DoNotOptimize(builder.LoadAreaOnScreenClipped(box));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AreaOnScreenClipped);

}  // namespace

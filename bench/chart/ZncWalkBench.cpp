// Walking a large writer-made cell by rectangle, as the chart passes do: the cell's area is cut into tiles, and
// for each tile every feature group is queried (InitInRect, Next). Items are the entries yielded (a feature meeting
// two tiles counts twice); the second benchmark also reads each yielded feature's record. The third reads the
// geometry of every line and area feature (geometry blocks, edge point arrays, area rings); its items are points.
#include <memory>

#include <benchmark/benchmark.h>

#include "base/PointBuffer.h"
#include "chart/ZNCFeature.h"
#include "chart/ZNCFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZncWriter.h"

namespace {

using namespace Velkor;
using namespace Velkor::TestSupport;

constexpr int32_t kTiles = 16;         // tiles per side of the cell
constexpr int32_t kTileSize = 100000;  // centimetres
constexpr int32_t kSide = kTiles * kTileSize;

ZncGroup MakeGroup(int32_t objectClass, uint8_t geometry)
{
    ZncGroup group;
    group.objectClass = objectClass;
    group.geometry = geometry;
    group.fanOut = 8;
    return group;
}

// Features of each group are written tile by tile, so that neighbours share entry blocks as a cell compiler would.
ZncCell LargeCell()
{
    ZncCell cell;
    cell.extent = {0.0, 0.0, kSide / 100.0, kSide / 100.0};
    ZncGroup soundings = MakeGroup(129, 1);
    ZncGroup lights = MakeGroup(75, 1);
    ZncGroup contours = MakeGroup(43, 2);
    ZncGroup areas = MakeGroup(42, 3);
    for (int32_t ty = 0; ty < kTiles; ++ty) {
        for (int32_t tx = 0; tx < kTiles; ++tx) {
            const int32_t x0 = tx * kTileSize;
            const int32_t y0 = ty * kTileSize;
            for (int32_t i = 0; i < 160; ++i) {  // 40960 soundings
                ZncFeature f;
                f.x = x0 + 3000 + (i % 16) * 6000;
                f.y = y0 + 3000 + (i / 16) * 9000;
                f.depth = i * 7;
                f.attributes = {{179, "1"}};
                soundings.features.push_back(f);
            }
            for (int32_t i = 0; i < 40; ++i) {  // 10240 lights
                ZncFeature f;
                f.x = x0 + 1000 + (i % 8) * 12000;
                f.y = y0 + 1000 + (i / 8) * 19000;
                f.attributes = {{116, "Fl(2)R.6s"}, {75, "3"}};
                f.valueBlock = {1, 4};
                lights.features.push_back(f);
            }
            for (int32_t i = 0; i < 24; ++i) {  // 6144 contour lines, each on its own edge
                const int32_t y = y0 + 2000 + i * 4000;
                cell.edges.push_back({{{x0 + 500, y}, {x0 + 30000, y + 700}, {x0 + 60000, y - 300}, {x0 + 99000, y}}});
                ZncFeature f;
                f.edges = {{static_cast<int32_t>(cell.edges.size()) - 1, 0}};
                f.attributes = {{174, "10"}};
                contours.features.push_back(f);
            }
            for (int32_t i = 0; i < 8; ++i) {  // 2048 areas of four shared edges each
                const int32_t ax = x0 + 2000 + (i % 4) * 24000;
                const int32_t ay = y0 + 2000 + (i / 4) * 48000;
                const int32_t first = static_cast<int32_t>(cell.edges.size());
                cell.edges.push_back({{{ax, ay}, {ax + 20000, ay}}});
                cell.edges.push_back({{{ax + 20000, ay}, {ax + 20000, ay + 40000}}});
                cell.edges.push_back({{{ax + 20000, ay + 40000}, {ax, ay + 40000}}});
                cell.edges.push_back({{{ax, ay + 40000}, {ax, ay}}});
                ZncFeature f;
                f.edges = {{first, 0}, {first + 1, 0}, {first + 2, 0}, {first + 3, 0}};
                f.attributes = {{87, "5"}, {88, "10"}};
                areas.features.push_back(f);
            }
        }
    }
    cell.groups = {soundings, lights, contours, areas};
    return cell;
}

// The cell opened three ways: from its file (read whole at open, as the default limit has it), from its file
// through the read-ahead window (no whole reads, as before cells were held in memory), and from memory.
struct OpenCell {
    TempDir dir;
    std::vector<uint8_t> bytes;
    std::unique_ptr<ZNCFile> file = std::make_unique<ZNCFile>();
    std::unique_ptr<ZNCFile> windowed = std::make_unique<ZNCFile>();
    std::unique_ptr<ZNCFile> memory = std::make_unique<ZNCFile>();
    size_t features = 0;

    OpenCell()
    {
        const ZncCell source = LargeCell();
        for (const ZncGroup& group : source.groups) {
            features += group.features.size();
        }
        bytes = WriteZncCell(source);
        const std::string path =
            dir.WriteFile("large.znc", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        file->Open(path);
        windowed->SetWholeReadLimit(0);
        windowed->Open(path);
        memory->OpenMemory(bytes.data(), bytes.size());
    }
};

OpenCell& Cell()
{
    static OpenCell cell;
    return cell;
}

void WalkByTiles(benchmark::State& state, bool readRecords)
{
    OpenCell& cell = Cell();
    if (!cell.file->IsOpen()) {
        state.SkipWithError("the cell does not open");
        return;
    }
    CurrentFeature feature;
    int64_t entries = 0;
    for (auto _ : state) {
        for (int32_t ty = 0; ty < kTiles; ++ty) {
            for (int32_t tx = 0; tx < kTiles; ++tx) {
                for (int32_t g = 0; g < cell.file->GroupCount(); ++g) {
                    ZNCFile::FeatureIterator cursor;
                    cursor.InitInRect(*cell.file, cell.file->Group(g),
                                      {tx * kTileSize, ty * kTileSize, (tx + 1) * kTileSize, (ty + 1) * kTileSize});
                    while (cursor.Next()) {
                        ++entries;
                        if (readRecords) {
                            benchmark::DoNotOptimize(
                                cell.file->ReadFeatureRecord(cursor.CurrentRecordOffset(), feature));
                        } else {
                            benchmark::DoNotOptimize(cursor.CurrentRecordOffset());
                        }
                    }
                }
            }
        }
    }
    state.SetItemsProcessed(entries);
    state.counters["features"] = static_cast<double>(cell.features);
    state.counters["entries_per_walk"] =
        static_cast<double>(entries) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

void BM_WalkCellByTiles(benchmark::State& state)
{
    WalkByTiles(state, false);
}

void BM_WalkCellByTilesReadingRecords(benchmark::State& state)
{
    WalkByTiles(state, true);
}

void BM_ReadLineAndAreaGeometry(benchmark::State& state)
{
    OpenCell& cell = Cell();
    if (!cell.file->IsOpen()) {
        state.SkipWithError("the cell does not open");
        return;
    }
    ZNCFile::LineData line;
    ZNCFile::AreaData area;
    ZNCFile::PointArray edge;
    PointBuffer rings;
    int64_t points = 0;
    for (auto _ : state) {
        for (int32_t g = 0; g < cell.file->GroupCount(); ++g) {
            const ZNCFile::FeatureGroup& group = cell.file->Group(g);
            if (group.geometry != ZNCFile::kGeometryLine && group.geometry != ZNCFile::kGeometryArea) {
                continue;
            }
            ZNCFile::FeatureIterator cursor;
            cursor.InitAll(*cell.file, group);
            while (cursor.Next()) {
                const ZNCFile::ExtentEntry entry = cursor.CurrentExtent();
                if (group.geometry == ZNCFile::kGeometryArea) {
                    if (area.Read(*cell.file, entry.geometryOffset, entry.geometrySize) &&
                        cell.file->LoadAreaPoints(area, edge, rings)) {
                        points += rings.PointCount();
                    }
                    continue;
                }
                if (!line.Read(*cell.file, entry.geometryOffset, entry.geometrySize)) {
                    continue;
                }
                for (int32_t e = 0; e < line.EdgeCount(); ++e) {
                    if (edge.Read(*cell.file, line.EdgeOffset(e), line.EdgeSize(e))) {
                        points += edge.Count();
                        benchmark::DoNotOptimize(edge.Points());
                    }
                }
            }
        }
    }
    state.SetItemsProcessed(points);
}

// One full walk of every group with each entry's record read, on the cell opened from its file through the window
// (0), from its file held whole (1) and from memory (2).
void BM_FullWalkByOpening(benchmark::State& state)
{
    OpenCell& cell = Cell();
    const ZNCFile& file = state.range(0) == 0 ? *cell.windowed : state.range(0) == 1 ? *cell.file : *cell.memory;
    if (!file.IsOpen()) {
        state.SkipWithError("the cell does not open");
        return;
    }
    CurrentFeature feature;
    int64_t entries = 0;
    for (auto _ : state) {
        for (int32_t g = 0; g < file.GroupCount(); ++g) {
            ZNCFile::FeatureIterator cursor;
            cursor.InitAll(file, file.Group(g));
            while (cursor.Next()) {
                ++entries;
                benchmark::DoNotOptimize(file.ReadFeatureRecord(cursor.CurrentRecordOffset(), feature));
            }
        }
    }
    state.SetItemsProcessed(entries);
    state.counters["bytes"] = static_cast<double>(cell.bytes.size());
}

// Opening the cell's file: with the whole read (1) and without (0).
void BM_OpenCellFile(benchmark::State& state)
{
    OpenCell& cell = Cell();
    const std::string path = cell.dir.Join("large.znc");
    for (auto _ : state) {
        ZNCFile file;
        file.SetWholeReadLimit(state.range(0) == 0 ? 0 : ZNCFile::kWholeReadLimit);
        benchmark::DoNotOptimize(file.Open(path));
    }
}

BENCHMARK(BM_FullWalkByOpening)
    ->ArgName("window0_whole1_memory2")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCellFile)->ArgName("whole")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkCellByTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkCellByTilesReadingRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLineAndAreaGeometry)->Unit(benchmark::kMillisecond);

}  // namespace

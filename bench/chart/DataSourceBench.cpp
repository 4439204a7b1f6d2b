// Data sources: a rectangle query over a writer-made line layer of 100,000 features, and batches of 10,000 inserts
// in one transaction into an attribute-only layer of the user-list layout and into a line layer. Items are the rows
// read or written.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "chart/DataSource.h"
#include "tests/support/DataSourceWriter.h"
#include "tests/support/TempDir.h"

namespace {

using namespace Velkor;
using namespace Velkor::TestSupport;

// Measures reads and writes of a data source through its layer objects. Both query benchmarks open
// one shared file of generated lines, build a filter around the middle of the grid and drain a
// fresh cursor on each pass. Both insert benchmarks prepare a new file with the clock stopped,
// then time everything from Begin to Commit. LineAt supplies the geometry for the query file and
// for the inserted lines, so the two work on the same kind of shape.
constexpr int32_t kGrid = 316;        // features per side: about 100,000 in all
constexpr int32_t kSpacing = 100000;  // centimetres between neighbours
// The side is 31,600,000 centimetres, which fits int32_t, as do the window sums made from it
// below.
constexpr int32_t kSide = kGrid * kSpacing;
constexpr int kBatch = 10000;

// Builds a four-point line starting at grid node (i, j). The reach varies from 20,000 to 140,000
// in steps of 15,000: node (1, 0) gives 7 % 9 = 7 and so 125,000, while node (2, 1) gives 27 % 9 =
// 0 and so 20,000. Reaches above kSpacing make lines run past the neighbouring nodes, so a window
// also meets lines that start outside it, to the left or below.
WriterShape LineAt(int32_t i, int32_t j)
{
    int32_t x = i * kSpacing;
    int32_t y = j * kSpacing;
    int32_t reach = 20000 + ((i * 7 + j * 13) % 9) * 15000;
    return {2, {}, {{x, y}, {x + reach / 2, y + reach}, {x + reach, y + reach / 3}, {x + reach, y}}};
}

// The file is made once for all runs of the query benchmark.
struct LineFile {
    LineFile()
    {
        WriterDataSource source;
        WriterLayer layer;
        layer.name = "Lines";
        layer.kind = 2;
        layer.fields = {{"Name", 4}, {"Kind", 1}};
        // 316 * 316 is 99,856 features; reserving them up front avoids moving the shapes and
        // strings as the vector grows.
        layer.features.reserve(static_cast<size_t>(kGrid) * kGrid);
        for (int32_t i = 0; i < kGrid; ++i) {
            for (int32_t j = 0; j < kGrid; ++j) {
                // The two values stand in the order of layer.fields: the text for Name, then a
                // number from 0 to 4 for Kind.
                layer.features.push_back(
                    {0, LineAt(i, j), {"line " + std::to_string(i) + "/" + std::to_string(j), int64_t{(i + j) % 5}}});
            }
        }
        source.layers = {std::move(layer)};
        ok = WriteDataSource(folder.Join("lines.zde"), source);
    }

    TempDir folder;
    // Stays false unless the writer reports success; the query benchmarks test it before they open
    // the file.
    bool ok = false;
};

LineFile& SharedLineFile()
{
    // Built on the first call, which the query benchmarks make before their timed loops, so
    // writing the file is not measured.
    static LineFile file;
    return file;
}

// A query of a square window of the given side (in grid cells) in the middle of the layer, reading id, geometry,
// the fields and the box, as the drawing of a data source does.
void BM_RectangleQuery(benchmark::State& state)
{
    LineFile& file = SharedLineFile();
    DataSource source;
    if (!file.ok || !source.Open(file.folder.Join("lines.zde"))) {
        state.SkipWithError("no layer file");
        return;
    }
    DataSourceLayer* layer = source.FindLayer("Lines");
    const FieldList* fields = layer->Fields();
    const auto cells = static_cast<int32_t>(state.range(0));
    DataSourceFilter filter;
    filter.filterKind = SpatialFilter::Rectangle;
    // The centre, 15,800,000, lies exactly on node 158. With 3 cells the window runs from
    // 15,650,000 to 15,950,000 on both axes and holds the start points of nodes 157 to 159, nine
    // lines, besides those reaching in from outside.
    filter.rect = {kSide / 2 - cells * kSpacing / 2, kSide / 2 - cells * kSpacing / 2, kSide / 2 + cells * kSpacing / 2,
                   kSide / 2 + cells * kSpacing / 2};
    int64_t rows = 0;
    for (auto _ : state) {
        // A new cursor on each pass puts the opening of the query into the measured time, along
        // with reading the rows.
        SqlCursor cursor;
        layer->OpenQuery(filter, cursor, fields, true, true);
        while (cursor.Next()) {
            size_t size = 0;
            benchmark::DoNotOptimize(cursor.ColumnBlob(cursor.geometryColumn, size));
            benchmark::DoNotOptimize(cursor.GetText("Name"));
            ++rows;
        }
    }
    // The count already runs over all passes, so it is not multiplied by the iterations; the
    // counter below divides it back to one query.
    state.SetItemsProcessed(rows);
    state.counters["rows/query"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RectangleQuery)->Arg(3)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMicrosecond);

// A rectangle with a proximity refinement, as a pick near a point does.
void BM_ProximityQuery(benchmark::State& state)
{
    LineFile& file = SharedLineFile();
    DataSource source;
    if (!file.ok || !source.Open(file.folder.Join("lines.zde"))) {
        state.SkipWithError("no layer file");
        return;
    }
    DataSourceLayer* layer = source.FindLayer("Lines");
    DataSourceFilter filter;
    filter.filterKind = SpatialFilter::NearPoint;
    // The point lies 5,000 off node 158 on both axes. The rectangle extends from it by exactly the
    // tolerance, so it encloses the whole circle of that radius; a changed tolerance needs the
    // same change in the rectangle.
    filter.point = {kSide / 2 + 5000, kSide / 2 + 5000};
    filter.tolerance = 30000;
    filter.rect = {filter.point.x - 30000, filter.point.y - 30000, filter.point.x + 30000, filter.point.y + 30000};
    int64_t rows = 0;
    for (auto _ : state) {
        SqlCursor cursor;
        // No field list is passed and the loop reads no column, so the time is that of finding the
        // rows rather than fetching their contents.
        layer->OpenQuery(filter, cursor, nullptr, false, false);
        while (cursor.Next()) {
            ++rows;
        }
    }
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_ProximityQuery)->Unit(benchmark::kMicrosecond);

// 10,000 records of the user-list layout saved in one transaction.
void BM_InsertBatchAttributes(benchmark::State& state)
{
    TempDir folder;
    FieldList fields;
    // The order of these calls sets the indexes used in the insert loop: OrderNumber is 0 and Json
    // is 5. The two reserved fields, 6 and 7, are left unset.
    fields.AddField("OrderNumber", kFieldInt);
    fields.AddField("Name", kFieldText);
    fields.AddField("PRIM", kFieldInt);
    fields.AddField("GEOM", kFieldBlob);
    fields.AddField("Last", kFieldInt64);
    fields.AddField("Json", kFieldText);
    fields.AddField("Reserved1", kFieldText);
    fields.AddField("Reserved2", kFieldBlob);
    std::vector<uint8_t> points(16 * 8);
    for (size_t i = 0; i < points.size(); ++i) {
        // The product is cut to its low byte, so index 9 gives 261 and is stored as 5. As 29 is
        // odd, all 128 bytes differ.
        points[i] = static_cast<uint8_t>(i * 29);
    }
    const std::string json = R"({"color":"#FF0000","width":2,"note":"waypoint of a pilotage route"})";
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DataSource source;
        // The running number gives each pass its own file, so every batch goes into an empty layer
        // and later passes are not slowed by earlier rows.
        source.Create(folder.Join("list" + std::to_string(run++) + ".lst"));
        DataSourceLayer* layer = source.CreateLayer("Default", fields);
        state.ResumeTiming();
        source.Begin();
        TransactionGuard guard(source);
        for (int i = 0; i < kBatch; ++i) {
            layer->NewFeature();
            layer->SetInt(0, i);
            layer->SetText(1, "mark " + std::to_string(i));
            layer->SetInt(2, 1);
            layer->SetBlob(3, points);
            // These values exceed 32 bits, which is why this field is declared and set as a 64-bit
            // one.
            layer->SetInt64(4, 1700000000000 + i);
            layer->SetText(5, json);
            if (layer->SaveFeature() <= 0) {
                state.SkipWithError("save failed");
                break;
            }
        }
        // The commit belongs to the cost of a batch and is timed; closing the file is not.
        guard.Commit();
        state.PauseTiming();
        source.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_InsertBatchAttributes)->Unit(benchmark::kMillisecond);

// 10,000 lines saved in one transaction: feature rows with their geometry and R*Tree rows.
void BM_InsertBatchLines(benchmark::State& state)
{
    TempDir folder;
    int run = 0;
    std::vector<IntPoint> points;
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = folder.Join("lines" + std::to_string(run++) + ".zde");
        WriterDataSource empty;
        WriterLayer layer;
        layer.name = "Lines";
        layer.kind = 2;
        layer.fields = {{"Name", 4}, {"Kind", 1}};
        empty.layers = {layer};
        // The writer lays down a layer without features, and the data source then opens that file,
        // so the inserts meet the same layer layout as the query benchmarks.
        WriteDataSource(path, empty);
        DataSource source;
        source.Open(path);
        DataSourceLayer* lines = source.FindLayer("Lines");
        state.ResumeTiming();
        source.Begin();
        TransactionGuard guard(source);
        for (int i = 0; i < kBatch; ++i) {
            // Fills the grid row by row: i = 316 starts the second row at (0, 1), and the last
            // line, i = 9999, is at (203, 31).
            WriterShape shape = LineAt(i % kGrid, i / kGrid);
            // Clearing keeps the capacity, so after the first line the buffer is refilled without
            // a new allocation.
            points.clear();
            for (const auto& p : shape.points) {
                points.push_back({p.x, p.y});
            }
            GeoShape view;
            view.type = kShapeLines;
            view.pointCount = static_cast<int32_t>(points.size());
            // The view holds a bare pointer into points, so the vector must stay unchanged until
            // the feature is saved; the next change is the clear at the start of the following
            // pass.
            view.points = points.data();
            lines->NewFeature();
            lines->SetShape(view);
            lines->SetText(0, "line");
            lines->SetInt(1, i % 5);
            if (lines->SaveFeature() <= 0) {
                state.SkipWithError("save failed");
                break;
            }
        }
        // Runs before the commit, so its work falls inside the same transaction and is part of the
        // measured time.
        lines->UpdateStats();
        guard.Commit();
        state.PauseTiming();
        source.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_InsertBatchLines)->Unit(benchmark::kMillisecond);

}  // namespace

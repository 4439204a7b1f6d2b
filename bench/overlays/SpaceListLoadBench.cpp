// What a load of the notice and the correction store costs the UI thread, by the rows of the list file: the time of
// one Load and the heap it leaves held per row (counter "heap_per_row", bytes). The rows are like those of real
// lists: a notice is a line of three points with a text of 120 Chinese characters; a correction is a line of three
// points in a named style. Lists of 1,000, 5,000 and kSpaceListRowLimit (10,000) rows, the most the stores take.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include "overlays/CorrectionStore.h"
#include "overlays/ListFileRows.h"
#include "overlays/NoticeStore.h"
#include "tests/support/writers/RouteListWriter.h"

namespace Velkor {
namespace {

// A list file of the rows in the system's temporary folder, written once per size and kind.
std::string SpaceListFile(size_t rows, bool notices)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("helmward-bench-" + std::string(notices ? "announce-" : "correct-") +
                                                   std::to_string(rows) + "-" + std::to_string(::getpid()) + ".lst"))
            .string();
    if (std::filesystem::exists(path)) {
        return path;
    }
    std::string text;
    for (int i = 0; i < 12; ++i) {
        text += "航道施工通告：船舶注意避让。";  // 10 characters each
    }
    std::vector<Writers::RouteListRow> list;
    list.reserve(rows);
    for (size_t i = 0; i < rows; ++i) {
        const auto x = static_cast<int32_t>(1358000000 + i * 1000);
        Writers::RouteListRow row;
        row.order = static_cast<int32_t>(i);
        row.prim = 2;
        row.geometry = Writers::PackRouteGeometry({{x, 350000000}, {x + 500, 350000400}, {x + 900, 350000100}});
        if (notices) {
            row.json = text;
        } else {
            row.name = "实线";
            row.json = "25000";
            row.last = 1800000000;
        }
        list.push_back(std::move(row));
    }
    if (!Writers::WriteRouteList(path, list)) {
        return {};
    }
    return path;
}

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

template <typename Store>
void LoadList(benchmark::State& state, bool notices)
{
    const auto rows = static_cast<size_t>(state.range(0));
    const std::string path = SpaceListFile(rows, notices);
    if (path.empty()) {
        state.SkipWithError("the list file could not be written");
        return;
    }
    Store store;
    size_t held = 0;
    for (auto _ : state) {
        store.Clear();
        const size_t before = HeapInUse();
        store.Load(path);
        held = HeapInUse() - before;
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["heap_per_row"] = static_cast<double>(held) / static_cast<double>(rows);
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
    store.Clear();
    std::remove(path.c_str());
}

void NoticeListLoad(benchmark::State& state)
{
    LoadList<NoticeStore>(state, true);
}
void CorrectionListLoad(benchmark::State& state)
{
    LoadList<CorrectionStore>(state, false);
}

BENCHMARK(NoticeListLoad)->Arg(1000)->Arg(5000)->Arg(kSpaceListRowLimit)->Unit(benchmark::kMillisecond);
BENCHMARK(CorrectionListLoad)->Arg(1000)->Arg(5000)->Arg(kSpaceListRowLimit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Velkor

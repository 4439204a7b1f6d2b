// The instruction texts of the S-52 look-up tables against the built-in presentation library: parsing them,
// decoding their binary form, and loading a cell whose portrayal-record block holds one record per look-up row
// into an empty pool (a chart set's first cell) and into a pool that already holds them (every later cell).
// Items are instructions, or records for the loads.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "chart/InstList.h"
#include "chart/InstructionText.h"
#include "chart/PortrayalRecords.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/ZNCFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZncWriter.h"
#include "tools/s52import/DaiLibrary.h"

namespace {

using namespace Velkor;
using namespace Velkor::TestSupport;

// Prepares the look-up rows once, as text and as encoded instruction lists, and times three uses
// of them. The text goes through the parser, the encoded lists through the decoder, and the same
// lists are packed into a cell in memory whose records are loaded into the pool. The rows and
// lists run in parallel, so one index serves both. The pool is a single shared instance, which is
// why the load benchmark clears it before and after its run.
struct Lookups {
    // Null when no library could be loaded; the benchmarks then skip with an error, since parsing
    // and decoding both need it.
    const PresentationLibrary* library = nullptr;
    std::vector<DaiLookup> rows;
    std::vector<std::vector<uint8_t>> lists;  // each row's instructions, serialised
    // The total over all rows, which turns passes into items for the parse and decode rates.
    size_t instructions = 0;
};

const Lookups& TheLookups()
{
    // The lambda runs once, on the first call, and the result is shared by all benchmarks, which
    // ask for it before their timed loops.
    static const Lookups lookups = [] {
        Lookups made;
        LoadPresentationLibrary();
        made.library = CurrentPresentationLibrary();
        DaiLibrary dai;
        // The null test comes first, so the look-up file is not read without a library to parse
        // its instructions against.
        if (made.library == nullptr || !ParseDaiLibrary(ReadWholeFile(HELMWARD_S52_DAI), dai)) {
            return made;
        }
        made.rows = dai.lookups;
        for (const DaiLookup& row : made.rows) {
            InstList list;
            ParseS52Instructions(row.instructions, *made.library, list);
            made.instructions += list.Count();
            // An entry is added for every row, even one that yields no instructions, which keeps
            // lists[i] matched to rows[i].
            made.lists.emplace_back();
            list.Encode(made.lists.back(), *made.library);
        }
        return made;
    }();
    return lookups;
}

void ParseLookupTexts(benchmark::State& state)
{
    const Lookups& lookups = TheLookups();
    if (lookups.library == nullptr) {
        state.SkipWithError("no presentation library");
        return;
    }
    for (auto _ : state) {
        for (const DaiLookup& row : lookups.rows) {
            // A new list for each row puts its construction and growth into the parse time.
            InstList list;
            ParseS52Instructions(row.instructions, *lookups.library, list);
            benchmark::DoNotOptimize(list.Count());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lookups.instructions));
}
BENCHMARK(ParseLookupTexts);

void DecodeLookupLists(benchmark::State& state)
{
    const Lookups& lookups = TheLookups();
    if (lookups.library == nullptr) {
        state.SkipWithError("no presentation library");
        return;
    }
    // One list serves all rows and passes here, so its construction stays out of the decode time.
    InstList list;
    for (auto _ : state) {
        for (const std::vector<uint8_t>& bytes : lookups.lists) {
            list.Decode(bytes.data(), bytes.size(), *lookups.library);
            benchmark::DoNotOptimize(list.Count());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lookups.instructions));
}
BENCHMARK(DecodeLookupLists);

// A cell whose block holds one record per look-up row, named by one point group.
std::vector<uint8_t> LookupCell(const Lookups& lookups)
{
    ZncCell cell;
    for (size_t i = 0; i < lookups.rows.size(); ++i) {
        const DaiLookup& row = lookups.rows[i];
        cell.portrayalRecords.push_back({static_cast<uint8_t>(row.displayPriority), static_cast<uint8_t>(row.radar),
                                         static_cast<uint8_t>(row.category.size()), row.viewingGroup,
                                         lookups.lists[i]});
    }
    ZncGroup group;
    group.objectClass = 4;
    group.geometry = 1;
    group.primaryRecord = 1;
    // One default feature is enough, as the benchmark loads only the portrayal records and never
    // walks the group.
    group.features.emplace_back();
    cell.groups.push_back(group);
    return WriteZncCell(cell);
}

void LoadPortrayalRecords(benchmark::State& state)
{
    const Lookups& lookups = TheLookups();
    if (lookups.library == nullptr) {
        state.SkipWithError("no presentation library");
        return;
    }
    const bool pooled = state.range(0) != 0;
    const std::vector<uint8_t> bytes = LookupCell(lookups);
    PortrayalRecordPool& pool = PortrayalRecordPool::Instance();
    // Records left by earlier use of the shared pool would make the empty case find them already
    // present.
    pool.Clear();
    ZNCFile cell;
    // For argument 1 an untimed load fills the pool first, so that even the first measured pass
    // meets records already there.
    if (pooled) {
        cell.OpenMemory(bytes.data(), bytes.size());
        cell.LoadPortrayalRecords(*lookups.library);
    }
    for (auto _ : state) {
        // Emptying the pool and reopening the cell are kept off the clock, leaving only the record
        // loading to be timed. With argument 0 the pool must be emptied before every pass, or only
        // the first would load into an empty one.
        state.PauseTiming();
        if (!pooled) {
            pool.Clear();
        }
        cell.OpenMemory(bytes.data(), bytes.size());
        state.ResumeTiming();
        benchmark::DoNotOptimize(cell.LoadPortrayalRecords(*lookups.library));
    }
    // Must be read before the final Clear, which would leave nothing to count.
    state.counters["distinct"] = static_cast<double>(pool.Size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lookups.rows.size()));
    pool.Clear();
}
BENCHMARK(LoadPortrayalRecords)->Arg(0)->Arg(1);

}  // namespace

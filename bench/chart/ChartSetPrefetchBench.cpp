// The chart set's work on the UI thread's 10 ms tick and on every cell a chart pass draws:
// - one prefetch step in download mode 2 over catalogues of 5,000 and 20,000 chart-like entries with every file
//   present already, the longest step there is (the view's selection, then the whole catalogue, each file asked for
//   and refused by a space that looks the name up in a hashed list; with the second argument 1 the space refuses
//   at once, which leaves the chart set's own share);
// - one prefetch step in download mode 1 with two 1920 x 1080 views, one of them panned before every step;
// - opening a cell that the cell store holds open (the lock, the look-up and the move to the recent end).
#include <unordered_set>

#include <benchmark/benchmark.h>

#include "base/Text.h"
#include "chart/ByteReader.h"
#include "chart/ChartSet.h"
#include "chart/EngineServices.h"
#include "chart/SpaceServices.h"
#include "tests/support/CatalogSamples.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZncWriter.h"
#include "tests/support/writers/CellCatalogWriter.h"

namespace {

using namespace Velkor;

DoubleRect Region()
{
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(120.0, 30.0, x, y);
    return {x - 1.5e6, y - 1.5e6, x + 1.5e6, y + 1.5e6};
}

// Every file is listed and present: each request is refused after a look-up.
class PresentSpace : public SpaceService {
public:
    int32_t State() override { return kSpaceStateActive; }
    bool FileListEmpty() override { return false; }
    bool ListRefreshPending() override { return false; }
    bool FindFile(std::string_view name, SpaceFileEntry& entry) override
    {
        entry.name = std::string(name);
        entry.localStatus = 1;
        return true;
    }
    bool DownloadFile(std::string_view name, int32_t) override
    {
        ++requests;
        return trivial ? false : listed.count(AsciiToLowerText(name)) == 0;
    }
    int32_t AddSignalListener(SpaceSignal, SignalListener) override { return 0; }
    int32_t AddFileListener(FileListener) override { return 0; }
    int32_t AddListListener(ListListener) override { return 0; }

    std::unordered_set<std::string> listed;
    size_t requests = 0;
    bool trivial = false;
};

class Views : public EngineServices {
public:
    bool RenderThreadActive() override { return false; }
    void PauseRenderThread() override {}
    void WaitRenderThreadPaused() override {}
    void ResumeRenderThread() override {}
    void ApplySettingChange(const std::function<void()>& change, const std::function<void()>& followUp) override
    {
        if (change) {
            change();
        }
        if (followUp) {
            followUp();
        }
    }
    void RequestDeferredRefresh() override {}
    bool RefreshPending() override { return false; }
    void ForEachRenderingView(const std::function<void(int32_t id, const ViewTransform& transform)>& visit) override
    {
        for (size_t i = 0; i < views.size(); ++i) {
            visit(10001 + static_cast<int32_t>(i), views[i]);
        }
    }

    std::vector<ViewTransform> views;
};

ViewTransform ViewAt(double x, double y, double denominator)
{
    ViewTransform view;
    view.width = 1920;
    view.height = 1080;
    view.snapToWorldWidth = false;
    view.scale = 1000.0 / 0.2 / denominator;
    view.SetCenter(x, y);
    return view;
}

struct Fixture {
    explicit Fixture(size_t count) : set("")
    {
        const std::vector<Writers::CatalogRecord> records = TestSupport::ChartLikeCatalog(42, count, Region());
        const std::vector<uint8_t> bytes = TestSupport::CatalogBytes(records);
        MemReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
        if (!set.LoadCatalog(reader)) {
            std::abort();
        }
        for (const char* name : {"cells.cat", "global.smc", "global.ftb"}) {
            space.listed.insert(name);
        }
        for (const Writers::CatalogRecord& record : records) {
            space.listed.insert(AsciiToLowerText(record.name + (record.kind == 1 ? ".zde" : ".znc")));
        }
        InstallSpaceService(&space);
        InstallEngineServices(&engine);
    }
    ~Fixture()
    {
        InstallSpaceService(nullptr);
        InstallEngineServices(nullptr);
    }

    ChartSet set;
    PresentSpace space;
    Views engine;
};

void PrefetchModeTwoWalk(benchmark::State& state)
{
    Fixture fixture(static_cast<size_t>(state.range(0)));
    fixture.space.trivial = state.range(1) != 0;
    const DoubleRect region = Region();
    fixture.engine.views = {ViewAt((region.x1 + region.x2) / 2, (region.y1 + region.y2) / 2, 200000.0)};
    for (auto _ : state) {
        fixture.set.SetDownloadMode(ChartDownloadMode::AllFiles);
        fixture.set.PrefetchStep();
    }
    if (!fixture.set.AllChartFilesRequested()) {
        state.SkipWithError("the walk did not reach its end");
    }
    state.counters["requests"] =
        benchmark::Counter(static_cast<double>(fixture.space.requests) / static_cast<double>(state.iterations()));
}
BENCHMARK(PrefetchModeTwoWalk)->Args({5000, 0})->Args({20000, 0})->Args({20000, 1})->Unit(benchmark::kMicrosecond);

void PrefetchModeOnePannedView(benchmark::State& state)
{
    Fixture fixture(20000);
    const DoubleRect region = Region();
    const double cx = (region.x1 + region.x2) / 2;
    const double cy = (region.y1 + region.y2) / 2;
    fixture.engine.views = {ViewAt(cx, cy, 50000.0), ViewAt(cx - 3.0e5, cy, 50000.0)};
    fixture.set.SetDownloadMode(ChartDownloadMode::CurrentViews);
    int step = 0;
    for (auto _ : state) {
        fixture.engine.views[0].SetCenter(cx + 1000.0 * (step++ % 64), cy);
        fixture.set.PrefetchStep();
    }
    state.counters["requests"] =
        benchmark::Counter(static_cast<double>(fixture.space.requests) / static_cast<double>(state.iterations()));
}
BENCHMARK(PrefetchModeOnePannedView)->Unit(benchmark::kMicrosecond);

void OpenCellFileHit(benchmark::State& state)
{
    TestSupport::TempDir dir;
    TestSupport::ZncCell cell;
    TestSupport::ZncGroup group;
    group.objectClass = 42;
    group.geometry = 1;
    group.features.resize(1);
    cell.groups.push_back(group);
    const std::vector<uint8_t> bytes = TestSupport::WriteZncCell(cell);
    Writers::CatalogFile catalogue;
    for (int i = 0; i < 20; ++i) {
        Writers::CatalogRecord record;
        record.name = "CELL" + std::to_string(i);
        record.x2 = 1.0;
        record.y2 = 1.0;
        catalogue.records.push_back(record);
        if (!Writers::WriteBytesToFile(dir.Join(record.name + ".znc"), bytes)) {
            std::abort();
        }
    }
    if (!Writers::WriteCatalogFile(dir.Join("cells.cat"), catalogue)) {
        std::abort();
    }
    ChartSet set(dir.Path());
    if (!set.LoadCatalogFile()) {
        std::abort();
    }
    std::vector<const CatalogCell*> entries;
    for (const auto& [name, entry] : set.Cells()) {
        entries.push_back(entry.get());
    }
    size_t index = 0;
    for (auto _ : state) {
        ChartSet::CellLock lock = set.LockCells();
        benchmark::DoNotOptimize(lock.OpenCellFile(*entries[index++ % entries.size()]));
    }
}
BENCHMARK(OpenCellFileHit);

}  // namespace

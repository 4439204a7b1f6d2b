// The tile pass over a writer-made cell of nothing but soundings, decluttered, with the built-in presentation library
// and the raster painters at 0.25 mm per pixel and no canvas (the placement, not the drawing): the sixteen 256-pixel
// tiles of a 1024-pixel square view holding 1,000, 10,000 or 50,000 soundings spread at random, with depths from 0 to
// 30 m, in one group or in five groups of different scale bands (as cells keep them). Counters: soundings drawn per
// view (a sounding on a tile border counts in each tile), the view's soundings.
#include <climits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/PointBuffer.h"
#include "base/ViewTransform.h"
#include "chart/CellCatalog.h"
#include "chart/CellReadState.h"
#include "chart/ChartPainter.h"
#include "chart/InstList.h"
#include "chart/InstructionText.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/ZNCFile.h"
#include "portrayal/DrawItemPool.h"
#include "portrayal/PortrayalGlobals.h"
#include "render/ChartPasses.h"
#include "render/RasterChartPainter.h"
#include "render/RasterChartTextPainter.h"
#include "tests/support/writers/ZncWriter.h"

namespace Velkor {
namespace {

constexpr int32_t kView = 1024;
constexpr int32_t kTile = 256;
constexpr int32_t kSoundingClass = 129;

// The raster painter that counts the sounding digits it is asked to draw at their first digit.
class CountingPainter : public RasterChartPainter {
public:
    const CachedBitmap* DrawSymbol(uint16_t index, int32_t x, int32_t y, uint16_t rotation) override
    {
        if (x != lastX_ || y != lastY_) {
            ++drawn_;
            lastX_ = x;
            lastY_ = y;
        }
        return RasterChartPainter::DrawSymbol(index, x, y, rotation);
    }
    int64_t TakeDrawn()
    {
        const int64_t drawn = drawn_;
        drawn_ = 0;
        lastX_ = lastY_ = INT32_MIN;
        return drawn;
    }

private:
    int64_t drawn_ = 0;
    int32_t lastX_ = INT32_MIN;
    int32_t lastY_ = INT32_MIN;
};

// One writer-made cell as the only entry of the chart.
class OneCellSource : public ChartPassSource {
public:
    explicit OneCellSource(const Writers::ZncCell& cell) : bytes_(Writers::WriteZncCell(cell))
    {
        entry_.Name = "SOUNDINGS";
        entry_.UsageBand = 5;
        entry_.Extent = {cell.extent[0], cell.extent[1], cell.extent[2], cell.extent[3]};
        open_ = file_.OpenMemory(bytes_.data(), bytes_.size()) &&
                file_.LoadPortrayalRecords(*CurrentPresentationLibrary());
    }
    bool Ready() const { return open_; }

    void SelectForView(const ViewTransform&, float, std::vector<const CatalogCell*>& out) override
    {
        out.assign(1, &entry_);
    }
    void SelectInRect(const ViewTransform&, float, const DoubleRect&, std::vector<const CatalogCell*>& out) override
    {
        out.assign(1, &entry_);
    }
    bool IsSkipped(const CatalogCell&) const override { return false; }
    const ZNCFile* OpenCell(const CatalogCell&) override { return open_ ? &file_ : nullptr; }
    CellReadState& ReadState() override { return state_; }
    const MercatorProjection& Projection() const override { return projection_; }
    void CollectInRect(const DoubleRect&, std::vector<const CatalogCell*>& out) override { out.assign(1, &entry_); }

private:
    std::vector<uint8_t> bytes_;
    CatalogCell entry_;
    ZNCFile file_;
    bool open_ = false;
    MercatorProjection projection_;
    PointBuffer points_;
    CellReadState state_{points_};
};

// The library, the counting painter and the draw-item pool for one benchmark, with every display category shown.
class Setting {
public:
    Setting()
    {
        InitPortrayalSettings(CurrentPortrayalSettings());
        PresentationLibraryHooks hooks;
        AddPortrayalHooks(hooks);
        LoadPresentationLibrary(hooks);
        auto painter = std::make_unique<CountingPainter>();
        painter_ = painter.get();
        ready_ = CurrentPresentationLibrary() != nullptr && CreateDrawItemPool() &&
                 painter->SyncPresentationLibrary(CurrentPresentationLibrary(), 0.25f, 1.0f, 0);
        if (ready_) {
            auto text = std::make_unique<RasterChartTextPainter>();
            text->SetPixelSize(0.25f);
            InstallChartPainters(std::move(painter), std::move(text));
        }
        savedPixelSize_ = PixelSizeMm();
        StorePixelSizeMm(0.25f);
        CurrentPortrayalSettings().DisplayCategory = 3;
    }
    ~Setting()
    {
        StorePixelSizeMm(savedPixelSize_);
        FreeChartEngineGlobals();
        DestroyDrawItemPool();
        InitPortrayalSettings(CurrentPortrayalSettings());
    }
    bool Ready() const { return ready_; }
    CountingPainter& Painter() { return *painter_; }

private:
    bool ready_ = false;
    CountingPainter* painter_ = nullptr;
    float savedPixelSize_ = 0.25f;
};

// count soundings at random over the view (1 m per pixel, chart centimetres), in bands groups of SCAMIN 0 (the
// first) and 100,000 upwards.
Writers::ZncCell SoundingCell(int32_t count, int32_t bands)
{
    Writers::ZncCell cell;
    cell.soundingDivisor = 10;
    cell.extent = {0.0, 0.0, kView, kView};
    InstList list;
    ParseS52Instructions("CS(SOUNDG02)", *CurrentPresentationLibrary(), list);
    Writers::ZncPortrayalRecord record{6, 0, 3, 33010, {}};
    list.Encode(record.instructions, *CurrentPresentationLibrary());
    cell.portrayalRecords = {record};
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> position(0, kView * 100 - 1);
    std::uniform_int_distribution<int32_t> depth(0, 300);
    for (int32_t band = 0; band < bands; ++band) {
        Writers::ZncGroup group;
        group.objectClass = kSoundingClass;
        group.primaryRecord = group.alternateRecord = 1;
        group.scale = band == 0 ? 0 : 100000 * band;
        for (int32_t i = band; i < count; i += bands) {
            Writers::ZncFeature f;
            f.x = position(random);
            f.y = position(random);
            f.depth = depth(random);
            f.sharedRecord = group.features.empty() ? -1 : 0;
            group.features.push_back(f);
        }
        cell.groups.push_back(std::move(group));
    }
    return cell;
}

void BM_SoundingDeclutter(benchmark::State& state)
{
    Setting setting;
    if (!setting.Ready()) {
        state.SkipWithError("no built-in presentation library");
        return;
    }
    const auto count = static_cast<int32_t>(state.range(0));
    OneCellSource source(SoundingCell(count, static_cast<int32_t>(state.range(1))));
    if (!source.Ready()) {
        state.SkipWithError("the cell does not open");
        return;
    }
    ViewTransform view;
    view.snapToWorldWidth = false;
    view.width = kView;
    view.height = kView;
    view.scale = 1.0;
    view.offsetX = 0.0;
    view.offsetY = kView;
    int64_t drawn = 0;
    for (auto _ : state) {
        for (int32_t row = 1; row <= kView / kTile; ++row) {
            for (int32_t column = 0; column < kView / kTile; ++column) {
                benchmark::DoNotOptimize(DrawChartTilePass(source, view, nullptr, column, row, 0, kTile));
            }
        }
        drawn = setting.Painter().TakeDrawn();
    }
    state.counters["drawn"] = static_cast<double>(drawn);
    state.counters["soundings"] = count;
}
BENCHMARK(BM_SoundingDeclutter)
    ->ArgsProduct({{1000, 10000, 50000}, {1, 5}})
    ->ArgNames({"soundings", "groups"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Velkor

// The view and tile passes over a fake source of writer-made cells, drawn through the recording painters: the walk
// from the detailed cell down that stops at full coverage, a coverage hole that lets the coarser cell through, the
// tile pass's start level, aborts, the scale at an entry and the catalogue outlines.
//
// The view is 400 pixels square at 1 pixel per world metre, north up, world (0, 0) at its bottom-left corner.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/CoverageMask.h"
#include "base/PixelSize.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/ZNCFile.h"
#include "portrayal/PassGlobals.h"
#include "portrayal/PassProcedures.h"
#include "portrayal/S57Draw.h"
#include "render/ChartPasses.h"
#include "tests/portrayal/PortrayalFixture.h"

namespace Velkor {
namespace {

using namespace TestSupport;

constexpr int32_t kView = 400;
constexpr int32_t kCoverageCategory = 18;  // CATCOV

class FakeSource : public ChartPassSource {
public:
    // Entries are added coarsest first.
    void Add(std::string name, const ZncCell& cell, uint8_t usageBand)
    {
        Entry entry;
        entry.catalog.Name = std::move(name);
        entry.catalog.UsageBand = usageBand;
        entry.catalog.Extent = {cell.extent[0], cell.extent[1], cell.extent[2], cell.extent[3]};
        entry.cell = std::make_unique<TestCell>(cell);
        entries_.push_back(std::move(entry));
    }
    CatalogCell& Catalog(size_t index) { return entries_[index].catalog; }
    int Opens(const std::string& name) const
    {
        const auto found = opens_.find(name);
        return found == opens_.end() ? 0 : found->second;
    }

    void SelectForView(const ViewTransform&, float, std::vector<const CatalogCell*>& out) override
    {
        SelectInRect({}, 0.0f, {-1e9, -1e9, 1e9, 1e9}, out);
    }
    void SelectInRect(const ViewTransform&, float, const DoubleRect& rect,
                      std::vector<const CatalogCell*>& out) override
    {
        out.clear();
        for (const Entry& entry : entries_) {
            const DoubleRect& e = entry.catalog.Extent;
            if (e.x1 < rect.x2 && rect.x1 < e.x2 && e.y1 < rect.y2 && rect.y1 < e.y2) {
                out.push_back(&entry.catalog);
            }
        }
    }
    bool IsSkipped(const CatalogCell& entry) const override { return entry.Hidden != 0; }
    const ZNCFile* OpenCell(const CatalogCell& entry) override
    {
        ++opens_[entry.Name];
        for (Entry& e : entries_) {
            if (&e.catalog == &entry) {
                auto& file = const_cast<ZNCFile&>(e.cell->File());
                return file.LoadPortrayalRecords(*CurrentPresentationLibrary()) ? &file : nullptr;
            }
        }
        return nullptr;
    }
    CellReadState& ReadState() override { return state_; }
    const MercatorProjection& Projection() const override { return projection_; }
    void CollectInRect(const DoubleRect& rect, std::vector<const CatalogCell*>& out) override
    {
        SelectInRect({}, 0.0f, rect, out);
    }

private:
    struct Entry {
        CatalogCell catalog;
        std::unique_ptr<TestCell> cell;
    };
    std::vector<Entry> entries_;
    std::map<std::string, int> opens_;
    MercatorProjection projection_;
    PointBuffer points_;
    CellReadState state_{points_};
};

class ChartPassesTest : public PortrayalTest {
protected:
    void SetUp() override
    {
        PortrayalTest::SetUp();
        savedPixelSize_ = PixelSizeMm();
        StorePixelSizeMm(0.25f);
        view_.transform.snapToWorldWidth = false;
        view_.transform.width = kView;
        view_.transform.height = kView;
        view_.transform.scale = 1.0;
        view_.transform.offsetX = 0.0;
        view_.transform.offsetY = kView;
        Log().Clear();
    }
    void TearDown() override
    {
        ThePassProcedures() = PassProcedures{};
        RenderThreadedMode() = 0;
        RedrawRequestedFlag() = false;
        StorePixelSizeMm(savedPixelSize_);
        PortrayalTest::TearDown();
    }

    // A cell over a world rectangle (metres) with named points (pixels of the view) and, when hole is set, a
    // coverage area of category 2 (no data) over the hole's pixels.
    ZncCell Cell(DoubleRect extent, std::vector<std::pair<IntPoint, std::string>> names, const IntRect* hole = nullptr)
    {
        ZncCell cell;
        cell.extent = {extent.x1, extent.y1, extent.x2, extent.y2};
        ZncGroup points;
        points.objectClass = Fixture::kACHARE;
        points.geometry = 1;
        points.primaryRecord = points.alternateRecord = 1;
        for (const auto& [at, name] : names) {
            ZncFeature feature;
            feature.x = at.x * 100;
            feature.y = (kView - at.y) * 100;
            feature.attributes = {{Fixture::kOBJNAM, name}};
            points.features.push_back(feature);
        }
        cell.groups = {points};
        if (hole != nullptr) {
            const auto c = [](int32_t px, int32_t py) { return ZncPoint{px * 100, (kView - py) * 100}; };
            cell.edges.push_back({{c(hole->x1, hole->y1), c(hole->x2, hole->y1), c(hole->x2, hole->y2),
                                   c(hole->x1, hole->y2), c(hole->x1, hole->y1)}});
            ZncGroup coverage;
            coverage.objectClass = ZNCFile::kCoverageClass;
            coverage.geometry = 3;
            ZncFeature area;
            area.edges = {{0, 0}};
            area.attributes = {{kCoverageCategory, "2"}};
            coverage.features = {area};
            cell.groups.push_back(coverage);
        }
        cell.portrayalRecords.push_back({6, 0, 1, 26010, Bytes("TX(OBJNAM,1,2,2,'15110',0,0,CHBLK,26);CS(SYMINS02)")});
        return cell;
    }

    size_t Count(const std::string& prefix) const
    {
        size_t n = 0;
        for (const std::string& line : log_->Lines()) {
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    ChartPassView view_;
    float savedPixelSize_ = 0.2f;
};

// A detailed cell covering the whole view ends the view pass: the coarse cell below is never opened or labelled,
// and the tile pass starts at the detailed cell.
TEST_F(ChartPassesTest, DetailedCellCoveringTheViewStopsTheWalk)
{
    FakeSource source;
    source.Add("coarse", Cell({-1000, -1000, 2000, 2000}, {{{100, 100}, "Coarse"}}), 1);
    source.Add("detail", Cell({-10, -10, 410, 410}, {{{300, 300}, "Detail"}}), 5);
    DrawChartViewPass(source, view_, nullptr);
    EXPECT_EQ(source.Opens("coarse"), 0);
    EXPECT_EQ(source.Opens("detail"), 1);
    EXPECT_EQ(Count("DrawLabel \"Detail\""), 1u) << log_->Text();
    EXPECT_EQ(Count("DrawLabel \"Coarse\""), 0u);
    EXPECT_EQ(ActiveCoverageMask(), nullptr);
    EXPECT_EQ(FirstPassDrawList().CurrentCoverageMask(), nullptr);

    // Tile (0, 1) is world 0..200 by 0..200: the detailed cell covers it, so the coarse one is not even opened.
    EXPECT_TRUE(DrawChartTilePass(source, view_.transform, nullptr, 0, 1, 0, 200));
    EXPECT_EQ(source.Opens("coarse"), 0);
    EXPECT_EQ(source.Opens("detail"), 3);  // the view pass, the coverage search, the drawing
}

// A coverage area of category 2 in the detailed cell leaves a hole: the coarse cell is drawn, its label in the hole
// appears, its label under the detailed cell's coverage does not; the tile over the hole draws both levels.
TEST_F(ChartPassesTest, CoverageHoleLetsTheCoarserCellThrough)
{
    FakeSource source;
    source.Add("coarse", Cell({-1000, -1000, 2000, 2000}, {{{50, 350}, "InHole"}, {{300, 100}, "Covered"}}), 1);
    const IntRect hole{-20, 200, 200, 420};
    source.Add("detail", Cell({-10, -10, 410, 410}, {{{300, 300}, "Detail"}}, &hole), 5);
    int sinsCalls = 0;
    ThePassProcedures().symins = [&](const CurrentFeature&, InstList&) { ++sinsCalls; };
    DrawChartViewPass(source, view_, nullptr);
    EXPECT_EQ(source.Opens("coarse"), 1);
    EXPECT_EQ(Count("DrawLabel \"InHole\""), 1u) << log_->Text();
    EXPECT_EQ(Count("DrawLabel \"Covered\""), 0u);
    EXPECT_EQ(Count("DrawLabel \"Detail\""), 1u);
    EXPECT_EQ(sinsCalls, 2);  // the covered point is left out before its procedure runs

    // Tile (0, 1) holds the hole: the search finds no full level and the tile draws from the coarse cell up.
    ThePassProcedures().symins = nullptr;
    Log().Clear();
    EXPECT_TRUE(DrawChartTilePass(source, view_.transform, nullptr, 0, 1, 0, 200));
    EXPECT_EQ(source.Opens("coarse"), 2);
    EXPECT_EQ(source.Opens("detail"), 3);
}

// With one entry the tile pass draws it without a coverage search; a tile without entries stays empty.
TEST_F(ChartPassesTest, TileWithOneOrNoEntries)
{
    FakeSource source;
    ZncCell cell = Cell({0, 0, 100, 100}, {});
    cell.groups[0].features.clear();
    ZncGroup buoys;
    buoys.objectClass = Fixture::kLIGHTS;
    buoys.geometry = 1;
    buoys.primaryRecord = buoys.alternateRecord = 2;
    ZncFeature buoy;
    buoy.x = 5000;
    buoy.y = 5000;
    buoys.features = {buoy};
    cell.groups.push_back(buoys);
    cell.portrayalRecords.push_back({6, 0, 1, 26010, Bytes("SY(BOYCAN60)")});
    source.Add("only", cell, 3);
    EXPECT_TRUE(DrawChartTilePass(source, view_.transform, nullptr, 0, 1, 0, 200));
    EXPECT_EQ(Count("DrawSymbol BOYCAN60 at 50,150"), 1u) << log_->Text();
    EXPECT_EQ(source.Opens("only"), 1);
    Log().Clear();
    EXPECT_FALSE(DrawChartTilePass(source, view_.transform, nullptr, 5, 1, 0, 200));
    EXPECT_EQ(Count("DrawSymbol"), 0u);
}

// A redraw request during the view pass stops it: the coarse cell is not reached, no outlines are drawn, the
// coverage pointers are cleared and the builder is empty. In the tile pass it leaves the tile reported undrawn.
TEST_F(ChartPassesTest, AbortStopsTheView)
{
    FakeSource source;
    source.Add("coarse", Cell({-1000, -1000, 2000, 2000}, {{{100, 100}, "Coarse"}}), 1);
    const IntRect hole{0, 0, 400, 400};
    source.Add("detail", Cell({-10, -10, 410, 410}, {{{300, 300}, "Detail"}, {{320, 320}, "Later"}}, &hole), 5);
    RenderThreadedMode() = 1;
    ThePassProcedures().symins = [&](const CurrentFeature&, InstList&) { RedrawRequestedFlag() = true; };
    view_.showOutlines = true;
    DrawChartViewPass(source, view_, nullptr);
    EXPECT_EQ(source.Opens("coarse"), 0);
    EXPECT_EQ(Count("DrawStyledPolyline"), 0u) << log_->Text();
    EXPECT_EQ(ActiveCoverageMask(), nullptr);
    EXPECT_TRUE(FirstPassDrawList().TextItems().empty());
    EXPECT_TRUE(FirstPassDrawList().PointItems().empty());

    RedrawRequestedFlag() = false;
    source.Add("top", Cell({0, 0, 400, 400}, {{{50, 150}, "Top"}}), 7);
    // Drawing the tile's first cell raises the request: the pass gives up and reports the tile undrawn.
    EXPECT_FALSE(DrawChartTilePass(source, view_.transform, nullptr, 0, 1, 0, 200));
    EXPECT_TRUE(SecondPassDrawList().PointItems().empty());
}

TEST_F(ChartPassesTest, ScaleAtAnEntryOnTheEquatorAndAwayFromIt)
{
    ViewTransform view;
    view.snapToWorldWidth = false;
    view.scale = 2.0;
    const MercatorProjection projection;
    SetScaleAtEntry(100.0, 0.0, projection, view);
    EXPECT_DOUBLE_EQ(CurrentParallelRatio(), 1.0);
    EXPECT_NEAR(CurrentScaleDenominator(), 1000.0 / 0.25 / 2.0, 1e-3);
    SetScaleAtEntry(0.0, 7000000.0, projection, view);  // about 53 degrees north
    EXPECT_LT(CurrentParallelRatio(), 0.7);
    EXPECT_GT(CurrentParallelRatio(), 0.5);
    EXPECT_NEAR(CurrentScaleDenominator(), CurrentParallelRatio() * 2000.0, 0.5);
}

// The outlines: every catalogue entry in the view gets its extent outlined (no coverage areas of category 1 here);
// a name needs the names option and 30 mm of extent.
TEST_F(ChartPassesTest, CatalogueOutlinesAndNames)
{
    FakeSource source;
    source.Add("coarse", Cell({-1000, -1000, 2000, 2000}, {}), 1);
    source.Add("small", Cell({100, 100, 102, 102}, {}), 5);
    view_.showOutlines = true;
    view_.showOutlineNames = true;
    DrawChartViewPass(source, view_, nullptr);
    EXPECT_EQ(Count("DrawStyledPolyline"), 2u) << log_->Text();
    EXPECT_EQ(Count("DrawLabel \"coarse\""), 1u);
    EXPECT_EQ(Count("DrawLabel \"small\""), 0u);
    Log().Clear();
    view_.showOutlines = false;
    DrawChartViewPass(source, view_, nullptr);
    EXPECT_EQ(Count("DrawStyledPolyline"), 0u);
}

}  // namespace
}  // namespace Velkor

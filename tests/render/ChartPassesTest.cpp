// The view and tile passes over a fake source of writer-made cells, drawn through the recording painters: the walk
// from the detailed cell down that stops at full coverage, a coverage hole that lets the coarser cell through, the
// tile pass's start level, aborts, the scale at an entry and the catalogue outlines.
//
// The view is 400 pixels square at 1 pixel per world metre, north up, world (0, 0) at its bottom-left corner.
#include "render/ChartPasses.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/CoverageMask.h"
#include "base/PixelSize.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/ZNCFile.h"
#include "portrayal/DrawItems.h"
#include "portrayal/PassGlobals.h"
#include "portrayal/PassProcedures.h"
#include "portrayal/S57Draw.h"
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
        // Each test puts in the procedures it needs; the others yield nothing.
        ThePassProcedures() = PassProcedures{};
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
        ThePassProcedures() = BuiltInPassProcedures();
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
            n += line.rfind(prefix, 0) == 0 ? 1u : 0u;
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

// --- Golden draw-call logs -----------------------------------------------------------------------------------------
//
// Two writer-made cells (a coarse one with land, a coast and a named area; a detailed one over part of it with a
// depth area whose procedure shades it and labels its safety contour, two lines sharing an edge, buoys, named points
// and soundings along a tile border) drawn over two views (north up, and turned by 30 degrees) and four tiles each;
// the whole log is compared with data/chart-passes-golden.txt. After a deliberate change rewrite it with
//   HELMWARD_UPDATE_GOLDEN=1 build-test/tests/render/test_render --gtest_filter='ChartPassesTest.Golden*'
// and read the difference before committing it.
TEST_F(ChartPassesTest, GoldenDrawCallsOfTwoViewsAndTheirTiles)
{
    const auto c = [](int32_t px, int32_t py) { return ZncPoint{px * 100, (kView - py) * 100}; };
    const auto edge = [&](std::initializer_list<std::pair<int32_t, int32_t>> points) {
        ZncEdge e;
        for (const auto& [x, y] : points) {
            e.points.push_back(c(x, y));
        }
        return e;
    };
    const auto group = [](int32_t objectClass, uint8_t geometry, int32_t record) {
        ZncGroup g;
        g.objectClass = objectClass;
        g.geometry = geometry;
        g.primaryRecord = g.alternateRecord = record;
        return g;
    };
    const auto named = [&](int32_t px, int32_t py, const char* name) {
        ZncFeature f;
        f.x = px * 100;
        f.y = (kView - py) * 100;
        f.attributes = {{Fixture::kOBJNAM, name}};
        return f;
    };

    // The coarse cell: land in the west, its coast, a named restricted area in the south-east, a harbour name.
    ZncCell coarse;
    coarse.extent = {-1000, -1000, 2000, 2000};
    coarse.edges = {edge({{-50, -50}, {120, -50}}),
                    edge({{120, -50}, {120, 450}}),
                    edge({{120, 450}, {-50, 450}}),
                    edge({{-50, 450}, {-50, -50}}),
                    edge({{250, 250}, {380, 250}, {380, 380}}),
                    edge({{380, 380}, {250, 380}, {250, 250}})};
    ZncGroup land = group(Fixture::kLNDARE, 3, 1);
    ZncFeature west;
    west.edges = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    land.features = {west};
    ZncGroup coast = group(Fixture::kCOALNE, 2, 2);
    ZncFeature shore;
    shore.edges = {{1, 0}};
    coast.features = {shore};
    ZncGroup zones = group(Fixture::kRESARE, 3, 3);
    ZncFeature zone;
    zone.edges = {{4, 0}, {5, 0}};
    zone.attributes = {{Fixture::kOBJNAM, "Firing area"}};
    zones.features = {zone};
    ZncGroup harbour = group(Fixture::kACHARE, 1, 4);
    harbour.features = {named(60, 60, "Old Harbour"), named(300, 120, "Outer Road")};
    coarse.groups = {land, coast, zones, harbour};
    coarse.portrayalRecords = {{3, 0, 1, 12010, Bytes("AC(LANDA)")},
                               {5, 0, 1, 12410, Bytes("LS(SOLD,2,CSTLN)")},
                               {6, 0, 1, 26010,
                                Bytes("AP(DIAMOND1);LC(CTYARE51);SY(BOYCAN60);"
                                      "TX(OBJNAM,1,2,2,'15110',0,0,CHBLK,26)")},
                               {6, 0, 1, 26010, Bytes("TX(OBJNAM,1,2,2,'15110',0,0,CHMGD,26)")}};

    // The detailed cell: world 150..400 by 0..400 (pixels 150..400 across the view's full height).
    ZncCell detail;
    detail.extent = {150, 0, 400, 400};
    detail.edges = {edge({{160, 20}, {390, 20}}), edge({{390, 20}, {390, 190}}), edge({{390, 190}, {160, 190}}),
                    edge({{160, 190}, {160, 20}}), edge({{160, 300}, {390, 300}})};
    ZncGroup depths = group(Fixture::kDEPARE, 3, 1);
    ZncFeature basin;
    basin.edges = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    depths.features = {basin};
    ZncGroup contours = group(Fixture::kDEPCNT, 2, 2);
    ZncFeature contour;
    contour.edges = {{2, 0}, {4, 0}};
    contours.features = {contour};
    ZncGroup piers = group(Fixture::kCOALNE, 2, 3);
    ZncFeature pier;
    pier.edges = {{2, 0}};
    piers.features = {pier};
    ZncGroup buoys = group(Fixture::kLIGHTS, 1, 4);
    buoys.features = {named(210, 240, "No 1"), named(330, 240, "No 2")};
    ZncGroup soundings = group(Fixture::kSOUNDG, 1, 5);
    int32_t depth = 40;
    for (int32_t y : {60, 110, 150}) {
        for (int32_t x : {195, 204}) {
            ZncFeature s;
            s.x = x * 100;
            s.y = (kView - y) * 100;
            s.depth = depth;
            depth += 7;
            s.sharedRecord = soundings.features.empty() ? -1 : 0;
            soundings.features.push_back(s);
        }
    }
    detail.groups = {depths, contours, piers, buoys, soundings};
    detail.portrayalRecords = {{1, 0, 1, 13030, Bytes("CS(DEPARE02)")},
                               {2, 0, 1, 33020, Bytes("LS(DASH,1,CHBLK)")},
                               {5, 0, 1, 12410, Bytes("LS(SOLD,2,CSTLN)")},
                               {8, 0, 1, 27010, Bytes("SY(BOYCAN60);TX(OBJNAM,3,1,2,'15110',0,0,CHBLK,26)")},
                               {6, 0, 1, 33010, Bytes("CS(SOUNDG02)")}};

    FakeSource source;
    source.Add("coarse", coarse, 1);
    source.Add("detail", detail, 5);

    const int16_t digits = static_cast<int16_t>(Library().symbols.IndexOf("SAFCON10"));
    const int16_t deep = static_cast<int16_t>(Library().symbols.IndexOf("SOUNDG40"));
    const int16_t shallow = static_cast<int16_t>(Library().symbols.IndexOf("SOUNDG10"));
    auto* painter = static_cast<RecordingChartPainter*>(TheChartPainter());
    for (const int16_t symbol : {digits, deep, shallow, static_cast<int16_t>(Library().symbols.IndexOf("SOUNDG30")),
                                 static_cast<int16_t>(Library().symbols.IndexOf("SOUNDGC2"))}) {
        painter->SetSymbolExtent(static_cast<uint16_t>(symbol), {-9, -6, 9, 6});
    }
    const int16_t fill = static_cast<int16_t>(Library().colorTokens.IndexOf("DEPVS"));
    ThePassProcedures().depare = [&](bool own, uint8_t, bool contourShown, S57Draw& builder, int32_t, InstList& out) {
        if (own) {
            auto ac = std::make_unique<InstAC>();
            ac->colour = fill;
            out.Append(std::move(ac));
        }
        if (contourShown) {
            auto list = std::make_unique<InstList>();
            auto line = std::make_unique<InstLS>();
            line->width = 2;
            list->Append(std::move(line));
            auto sys = std::make_unique<InstSYS>();
            sys->symbols = {static_cast<uint16_t>(digits)};
            list->Append(std::move(sys));
            builder.SubmitFeatureEdges(3, 0, 8, std::move(list), 0);
        }
    };
    ThePassProcedures().soundingSymbols = [&](double metres, bool, bool, std::vector<uint16_t>& out) {
        out = {static_cast<uint16_t>(metres < 6.0 ? shallow : deep)};
    };

    std::ostringstream actual;
    for (const int32_t rotation : {0, 3000}) {
        view_.transform.SetRotationCenter(200.0, 200.0);
        view_.transform.SetRotation(rotation);
        view_.showOutlines = true;
        view_.showOutlineNames = true;
        Log().Clear();
        DrawChartViewPass(source, view_, nullptr);
        actual << "view rotated " << rotation / 100 << " degrees\n" << log_->Text();
        for (const auto& [column, row] : {std::pair{0, 2}, {1, 2}, {0, 1}, {1, 1}}) {
            Log().Clear();
            const bool drawn = DrawChartTilePass(source, view_.transform, nullptr, column, row, 0, 200);
            actual << "tile " << column << "," << row << (drawn ? " drawn" : " empty") << "\n" << log_->Text();
        }
    }
    const std::string path = std::string(HELMWARD_TEST_DATA_DIR) + "/chart-passes-golden.txt";
    const char* update = std::getenv("HELMWARD_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << actual.str();
    }
    std::ifstream file(path, std::ios::binary);
    std::stringstream expected;
    expected << file.rdbuf();
    EXPECT_EQ(actual.str(), expected.str()) << "golden file: " << path;
}

}  // namespace
}  // namespace Velkor

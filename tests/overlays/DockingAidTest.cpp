// The docking aid and the sounding alert on chart cells written for the test: clearances from the hull corners to
// a quay, the distance ahead with its time, the label texts and their de-overlap, the berthing structures read from
// a cell (each shared part once), the dock feature cache's eviction and reload rule, and the shallow soundings
// marked around a hull.
#include "overlays/DockingAid.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "base/MercatorProjection.h"
#include "chart/ChartSet.h"
#include "overlays/ChartCellAtPoint.h"
#include "overlays/DockFeatures.h"
#include "overlays/OverlayServices.h"
#include "overlays/SoundingAlert.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/CellCatalogWriter.h"
#include "tests/support/writers/ZncWriter.h"
#include "traffic/EngineRenderParameters.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {
namespace {

using Writers::ZncCell;
using Writers::ZncFeature;
using Writers::ZncGroup;
using Writers::ZncPoint;

constexpr double kLongitude = 122.0;
constexpr double kLatitude = 31.0;

// A point east and north of the ship's antenna by true metres (rhumb-line steps), in Mercator metres.
DoublePoint Offset(double east, double north)
{
    const Ellipsoid ellipsoid = CurrentTrafficEllipsoid();
    double latitude = kLatitude;
    double longitude = kLongitude;
    if (north != 0.0) {
        EXPECT_TRUE(ellipsoid.RhumbDirect(kLatitude, kLongitude, north > 0 ? 0.0 : 180.0, std::fabs(north), latitude,
                                          longitude));
    }
    if (east != 0.0) {
        const double fromLatitude = latitude;
        const double fromLongitude = longitude;
        EXPECT_TRUE(ellipsoid.RhumbDirect(fromLatitude, fromLongitude, east > 0 ? 90.0 : 270.0, std::fabs(east),
                                          latitude, longitude));
    }
    DoublePoint out;
    CurrentTrafficProjection().Forward(longitude, latitude, out.x, out.y);
    return out;
}

ZncPoint Centimetres(DoublePoint metres)
{
    ZncPoint p;
    MetresToCentimetres(metres.x, metres.y, p.x, p.y);
    return p;
}

// A straight edge between two offsets (true metres east, north of the ship).
Writers::ZncEdge Edge(double east1, double north1, double east2, double north2)
{
    return {{Centimetres(Offset(east1, north1)), Centimetres(Offset(east2, north2))}};
}

// An empty cell covering 5 km around the ship.
ZncCell CellAroundShip()
{
    ZncCell cell;
    const DoublePoint low = Offset(-5000.0, -5000.0);
    const DoublePoint high = Offset(5000.0, 5000.0);
    cell.extent = {low.x, low.y, high.x, high.y};
    cell.soundingDivisor = 10;
    return cell;
}

// A group of one class and geometry with one feature per list of edges.
ZncGroup Group(int32_t objectClass, uint8_t geometry, const std::vector<std::vector<int32_t>>& features)
{
    ZncGroup group;
    group.objectClass = objectClass;
    group.geometry = geometry;
    for (const std::vector<int32_t>& edges : features) {
        ZncFeature feature;
        for (const int32_t edge : edges) {
            feature.edges.push_back({edge, 0});
        }
        if (geometry == 3) {
            feature.ringEdgeCounts = {static_cast<int32_t>(edges.size())};
        }
        group.features.push_back(feature);
    }
    return group;
}

// Quays (shoreline constructions) along the edges given.
ZncCell QuayCell(const std::vector<Writers::ZncEdge>& quays)
{
    ZncCell cell = CellAroundShip();
    cell.edges = quays;
    std::vector<std::vector<int32_t>> features;
    for (size_t i = 0; i < quays.size(); ++i) {
        features.push_back({static_cast<int32_t>(i)});
    }
    cell.groups.push_back(Group(kShorelineConstructionClass, 2, features));
    return cell;
}

class DockingAidTest : public ::testing::Test {
protected:
    void SetUp() override { DockFeatureCache::Instance().Clear(); }
    void TearDown() override { DockFeatureCache::Instance().Clear(); }

    // Writes the cells (name, cell) and a catalogue of them, each covering the cell's extent, and loads it.
    ChartSet& Load(const std::vector<std::pair<std::string, ZncCell>>& cells)
    {
        Writers::CatalogFile catalogue;
        for (const auto& [name, cell] : cells) {
            EXPECT_TRUE(Writers::WriteBytesToFile(dir_.Join(name + ".znc"), Writers::WriteZncCell(cell)));
            Writers::CatalogRecord record;
            record.name = name;
            record.x1 = cell.extent[0];
            record.y1 = cell.extent[1];
            record.x2 = cell.extent[2];
            record.y2 = cell.extent[3];
            record.compilationScale = 10000;
            catalogue.records.push_back(record);
        }
        EXPECT_TRUE(Writers::WriteCatalogFile(dir_.Join("cells.cat"), catalogue));
        chartSet_ = std::make_unique<ChartSet>(dir_.Path());
        EXPECT_TRUE(chartSet_->LoadCatalogFile());
        return *chartSet_;
    }

    // The docking aid of a 100 m × 20 m ship heading north with its antenna amidships, moving at speed (mm/s).
    DockState RunAid(ChartSet& chartSet, double speed)
    {
        const DoublePoint ship = Offset(0.0, 0.0);
        const std::optional<CatalogCell> cell = FindChartCellAtPoint(&chartSet, ship.x, ship.y);
        EXPECT_TRUE(cell.has_value());
        DockState state;
        if (cell) {
            DockFeatureCache::Instance().EnsureCellFeaturesCached(&chartSet, *cell);
        }
        CollectNearbySegments(&chartSet, 412000001, kLongitude, kLatitude, ship.x, ship.y, state);
        state.speed = speed;
        state.course = 0.0;
        EXPECT_TRUE(HullCorners(state.corners, kLongitude, kLatitude, 100.0, 20.0, 10.0, 50.0, 0.0));
        ComputeDockDistances(state);
        return state;
    }

    TestSupport::TempDir dir_;
    std::unique_ptr<ChartSet> chartSet_;
};

TEST_F(DockingAidTest, HullCornersLieAtTheOffsetsFromTheAntenna)
{
    DoublePoint corners[4];
    // Antenna 30 m from the stern and 5 m from port on a 100 m × 20 m hull heading north.
    ASSERT_TRUE(HullCorners(corners, kLongitude, kLatitude, 100.0, 20.0, 5.0, 30.0, 0.0));
    const DoublePoint expected[4] = {Offset(-5.0, -30.0), Offset(15.0, -30.0), Offset(15.0, 70.0), Offset(-5.0, 70.0)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[i].x, expected[i].x, 0.01) << i;
        EXPECT_NEAR(corners[i].y, expected[i].y, 0.01) << i;
    }
}

TEST_F(DockingAidTest, TheNearerSternAndBowCornersGiveTheClearances)
{
    struct Case {
        const char* what;
        double quayEast;  // a quay along the ship's side, true metres east of the antenna
        size_t results;
        int32_t sternSide;
        int32_t bowSide;
        double distance;
    };
    const Case cases[] = {
        {"quay to starboard", 30.0, 2, 1, 2, 20.0},
        {"quay to port", -30.0, 2, 0, 3, 20.0},
        {"quay 2 km away", 2000.0, 0, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        DockFeatureCache::Instance().Clear();
        ChartSet& chartSet = Load({{"QUAY", QuayCell({Edge(c.quayEast, -300.0, c.quayEast, 300.0)})}});
        const DockState state = RunAid(chartSet, 0.0);
        EXPECT_FALSE(state.segments.empty()) << c.what;
        ASSERT_EQ(state.results.size(), c.results) << c.what;
        if (c.results == 2) {
            EXPECT_EQ(state.results[0].kind, 0) << c.what;
            EXPECT_EQ(state.results[0].side, c.sternSide) << c.what;
            EXPECT_EQ(state.results[1].side, c.bowSide) << c.what;
            EXPECT_NEAR(state.results[0].distance, c.distance, 0.05) << c.what;
            EXPECT_NEAR(state.results[1].distance, c.distance, 0.05) << c.what;
        }
    }
}

TEST_F(DockingAidTest, AQuayFortyMetresAheadAtTwoKnotsReadsFortyMetresThirtyNineSeconds)
{
    // The bow's middle lies 50 m north of the antenna; the quay runs east-west 40 m beyond it and ends 5 m short of
    // the starboard side, so the port corners are the nearer ones.
    ChartSet& chartSet = Load({{"AHEAD", QuayCell({Edge(-200.0, 90.0, 5.0, 90.0)})}});
    const DockState state = RunAid(chartSet, 1029.0);
    ASSERT_EQ(state.results.size(), 3u);
    const DockResult& ahead = state.results[0];
    EXPECT_EQ(ahead.kind, 1);
    EXPECT_NEAR(ahead.distance, 40.0, 0.05);
    EXPECT_EQ(DockLabelText(ahead, state.speed), L"40.0m,39s");
    // The corners: the stern 140 m off, the bow 40 m.
    EXPECT_EQ(state.results[1].side, 0);
    EXPECT_NEAR(state.results[1].distance, 140.0, 0.05);
    EXPECT_EQ(state.results[2].side, 3);
    EXPECT_NEAR(state.results[2].distance, 40.0, 0.05);

    // Stopped, there is no distance ahead.
    EXPECT_EQ(RunAid(chartSet, 0.0).results.size(), 2u);
}

TEST_F(DockingAidTest, LabelTextsShowSecondsMinutesOrNoTime)
{
    struct Case {
        int32_t kind;
        double distance;
        double speed;
        const wchar_t* text;
    };
    const Case cases[] = {
        {1, 40.0, 1029.0, L"40.0m,39s"},
        {1, 59.4, 1000.0, L"59.4m,59s"},  // 59.4 s rounds to 59
        {1, 61.0, 1000.0, L"61.0m,1.0min"},
        {1, 59.6, 1000.0, L"59.6m,1.0min"},  // 59.6 s rounds to 60
        {1, 1800.0, 1000.0, L"1800.0m,30.0min"},
        {1, 1801.0, 1000.0, L"1801.0m"},
        {1, 40.0, 0.0, L"40.0m"},
        {0, 40.0, 1000.0, L"40.0m"},  // corners carry no time
        {0, 12.345, 0.0, L"12.3m"},
    };
    for (const Case& c : cases) {
        DockResult result;
        result.kind = c.kind;
        result.distance = c.distance;
        EXPECT_EQ(DockLabelText(result, c.speed), c.text) << c.distance << " " << c.speed;
    }
}

TEST_F(DockingAidTest, LabelsMoveDownOneUpOneDownTwoUpTwoUntilFree)
{
    const RectF box{0, 100, 50, 110};
    struct Case {
        std::vector<RectF> placed;
        float top;
    };
    const RectF blocked = box;
    const Case cases[] = {
        {{}, 100},                                              // free where it is
        {{blocked}, 110},                                       // down one step
        {{blocked, {0, 110, 50, 120}}, 90},                     // up one
        {{blocked, {0, 110, 50, 120}, {0, 90, 50, 100}}, 120},  // down two
        {{blocked, {0, 105, 50, 125}, {0, 90, 50, 100}}, 80},   // up two
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(PlaceDockLabel(box, c.placed, 10.0f).top, c.top) << c.placed.size();
    }
}

TEST_F(DockingAidTest, BerthingStructuresAreReadWithEachSharedPartOnce)
{
    ZncCell cell = CellAroundShip();
    cell.edges = {
        Edge(0, 100, 100, 100),           // 0: shared by a quay and a pontoon
        Edge(100, 100, 100, 0),           // 1
        Edge(0, 0, 0, 100),               // 2: a depth contour only
        {{Centimetres(Offset(50, 50))}},  // 3: a single point
        Edge(-100, -100, -200, -100),     // 4: land area
    };
    cell.groups.push_back(Group(kShorelineConstructionClass, 2, {{0}, {3}}));
    cell.groups.push_back(Group(kPontoonClass, 3, {{0, 1}}));
    cell.groups.push_back(Group(43, 2, {{2}}));
    cell.groups.push_back(Group(kLandAreaClass, 3, {{4}}));
    ChartSet& chartSet = Load({{"SHARED", cell}});
    const std::shared_ptr<DockFeatureSet> set = ExtractDockFeatures(&chartSet, *chartSet.FindCell("SHARED"));
    ASSERT_NE(set, nullptr);
    // Edges 0, 1 and 4, two points each; the contour is not a berthing structure and the single point no line.
    EXPECT_EQ(set->counts, (std::vector<int32_t>{2, 2, 2}));
    ASSERT_EQ(set->points.size(), 6u);
    EXPECT_EQ(set->points[0].x, cell.edges[0].points[0].x);
    EXPECT_EQ(set->points[2].y, cell.edges[1].points[0].y);
    EXPECT_EQ(set->points[4].x, cell.edges[4].points[0].x);

    // A missing cell file gives no set.
    CatalogCell missing = *chartSet.FindCell("SHARED");
    missing.Name = "ABSENT";
    EXPECT_EQ(ExtractDockFeatures(&chartSet, missing), nullptr);
    EXPECT_EQ(ExtractDockFeatures(nullptr, missing), nullptr);
}

TEST_F(DockingAidTest, TheCacheEvictsTheFirstUnusedSetAndDropsAllOnReload)
{
    std::vector<std::pair<std::string, ZncCell>> cells;
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        cells.push_back({name, QuayCell({Edge(30, -50, 30, 50)})});
    }
    ChartSet& chartSet = Load(cells);
    DockFeatureCache& cache = DockFeatureCache::Instance();
    const auto ensure = [&](const char* name) { cache.EnsureCellFeaturesCached(&chartSet, *chartSet.FindCell(name)); };

    ensure("A");
    DockFeatureLease inUse = cache.AcquireCellFeatures(&chartSet, *chartSet.FindCell("A"));
    ASSERT_TRUE(inUse);
    EXPECT_EQ(cache.UseCount("A"), 1);
    ensure("B");
    ensure("C");
    EXPECT_EQ(cache.CachedNames(), (std::vector<std::string>{"A", "B", "C"}));
    // Three sets held: the fourth evicts the first unused one, B; A is in use.
    ensure("D");
    EXPECT_EQ(cache.CachedNames(), (std::vector<std::string>{"A", "C", "D"}));
    ensure("E");
    EXPECT_EQ(cache.CachedNames(), (std::vector<std::string>{"A", "D", "E"}));
    // Caching a cell that is there keeps its set.
    ensure("D");
    EXPECT_EQ(cache.CachedNames(), (std::vector<std::string>{"A", "D", "E"}));
    // The release counts A down and evicts in the same step: A is now the first unused set.
    inUse.Release();
    EXPECT_EQ(cache.CachedNames(), (std::vector<std::string>{"D", "E"}));
    EXPECT_EQ(cache.UseCount("A"), -1);

    // A reloaded catalogue drops every set, even one in use, whose holder keeps its copy.
    DockFeatureLease held = cache.AcquireCellFeatures(&chartSet, *chartSet.FindCell("D"));
    ASSERT_TRUE(held);
    ASSERT_TRUE(chartSet.LoadCatalogFile());
    EXPECT_FALSE(cache.AcquireCellFeatures(&chartSet, *chartSet.FindCell("E")));
    EXPECT_TRUE(cache.CachedNames().empty());
    EXPECT_EQ(held->counts.size(), 1u);
    held.Release();
    EXPECT_TRUE(cache.CachedNames().empty());
}

TEST_F(DockingAidTest, TheCoresReleaseHookEmptiesTheCache)
{
    ChartSet& chartSet = Load({{"A", QuayCell({Edge(30, -50, 30, 50)})}});
    DockFeatureCache::Instance().EnsureCellFeaturesCached(&chartSet, *chartSet.FindCell("A"));
    ASSERT_EQ(DockFeatureCache::Instance().CachedNames().size(), 1u);
    AppCoreHooks hooks;
    AddOverlayHooks(hooks);
    ASSERT_TRUE(hooks.traffic.freeShipDrawingCaches);
    hooks.traffic.freeShipDrawingCaches();
    EXPECT_TRUE(DockFeatureCache::Instance().CachedNames().empty());
}

TEST_F(DockingAidTest, ShallowSoundingsInsideTheBandAndInSightAreMarked)
{
    ZncCell cell = QuayCell({Edge(-40.0, 70.0, 40.0, 70.0)});
    ZncGroup soundings;
    soundings.objectClass = 129;
    soundings.geometry = 1;
    struct Sounding {
        double east, north;
        int32_t depth;  // decimetres
        bool marked;
    };
    const Sounding cases[] = {
        {30.0, 0.0, 50, true},                               // shallow, beside the hull
        {-30.0, 30.0, 58, true},                             // exactly draught 5 m + margin 0.8 m
        {-30.0, 0.0, 70, false},                             // deep enough
        {-30.0, -20.0, 59, false}, {200.0, 0.0, 10, false},  // outside the band of 50 m
        {0.0, 80.0, 10, false},                              // behind the quay
        {0.0, -95.0, 10, true},                              // astern, inside the band
    };
    for (const Sounding& s : cases) {
        ZncFeature feature;
        const ZncPoint p = Centimetres(Offset(s.east, s.north));
        feature.x = p.x;
        feature.y = p.y;
        feature.depth = s.depth;
        soundings.features.push_back(feature);
    }
    cell.groups.push_back(soundings);
    ChartSet& chartSet = Load({{"SOUND", cell}});

    SoundingShip ship;
    ship.longitude = kLongitude;
    ship.latitude = kLatitude;
    const DoublePoint at = Offset(0.0, 0.0);
    ship.x = at.x;
    ship.y = at.y;
    ship.length = 1000;
    ship.beam = 200;
    ship.portOffset = 100;
    ship.sternOffset = 500;
    ship.draught = 5000;
    SoundingAlert alert;
    alert.on = 1;
    alert.depthMargin = 80.0f;
    alert.range = 50.0f;
    SoundingAlertState state;
    const std::vector<IntPoint> marks = ShallowSoundings(&chartSet, state, ship, alert);
    std::vector<IntPoint> expected;
    for (const Sounding& s : cases) {
        if (s.marked) {
            const ZncPoint p = Centimetres(Offset(s.east, s.north));
            expected.push_back({p.x, p.y});
        }
    }
    EXPECT_EQ(marks, expected);
    ASSERT_NE(state.features, nullptr);
    const DockFeatureSet* kept = state.features.get();

    // A move of a few metres keeps the features; an invalid ship frees them.
    ship.latitude += 0.00002;
    ShallowSoundings(&chartSet, state, ship, alert);
    EXPECT_EQ(state.features.get(), kept);
    ship.beam = 0;
    EXPECT_TRUE(ShallowSoundings(&chartSet, state, ship, alert).empty());
    EXPECT_EQ(state.features, nullptr);
}

}  // namespace
}  // namespace Velkor

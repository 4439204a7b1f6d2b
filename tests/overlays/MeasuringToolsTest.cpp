// The bearing lines and range markers on a temporary tool file: creating the file, purging never-placed lines,
// setting end points, reading short and long point blobs, hit-testing and dragging rings, deleting, and writes
// that fail (a commit refused while another connection reads, a damaged file).
#include "overlays/MeasuringTools.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/MercatorProjection.h"
#include "base/SqlCursor.h"
#include "chart/DataSource.h"
#include "chart/DataSourceLayer.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/ToolFileWriter.h"

namespace Velkor {
namespace {

using TestSupport::ReadWholeFile;
using TestSupport::TempDir;
using Writers::PackToolPoints;
using Writers::ToolLineRow;
using Writers::ToolMarkerRow;
using Writers::WriteToolFile;

// World centimetres of a position on the default projection.
IntPoint PointAt(double latitude, double longitude)
{
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(longitude, latitude, x, y);
    IntPoint point;
    MetresToCentimetres(x, y, point.x, point.y);
    return point;
}

// What one layer of the file holds: id and the text of its first column, in id order.
std::vector<std::pair<int32_t, std::string>> StoredRows(const std::string& path, std::string_view layerName,
                                                        std::string_view field)
{
    std::vector<std::pair<int32_t, std::string>> rows;
    DataSource file;
    if (!file.Open(path)) {
        ADD_FAILURE() << "the tool file does not open";
        return rows;
    }
    DataSourceLayer* layer = file.FindLayer(layerName);
    if (layer == nullptr) {
        ADD_FAILURE() << "no layer " << layerName;
        return rows;
    }
    DataSourceFilter filter;
    filter.tail = "ORDER BY VELKOR_ID";
    SqlCursor cursor;
    EXPECT_TRUE(layer->OpenQuery(filter, cursor, layer->Fields(), false, false));
    while (cursor.Next()) {
        rows.emplace_back(cursor.ColumnInt(0), cursor.GetText(field));
    }
    return rows;
}

std::vector<int32_t> LineIds()
{
    std::vector<int32_t> ids;
    for (const auto& line : EBLs::Instance().records) {
        ids.push_back(line->id);
    }
    return ids;
}

class MeasuringToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetToolFilePath(path_);
        Forget();
    }
    void TearDown() override
    {
        Forget();
        SetToolFilePath({});
    }

    static void Forget()
    {
        EBLs::Instance().Clear();
        FRMs::Instance().Clear();
    }
    // What the core does at start.
    static void Restart()
    {
        Forget();
        EBLs::Instance().OpenToolFile(true);
        FRMs::Instance().Load();
    }

    TempDir dir_;
    std::string path_ = dir_.Join("UserTool.lst");
};

TEST_F(MeasuringToolsTest, AMissingFileIsCreatedWithBothEmptyLayers)
{
    EXPECT_FALSE(FRMs::Instance().Load()) << "loading the markers never creates the file";
    ASSERT_TRUE(EBLs::Instance().OpenToolFile(true));
    EXPECT_TRUE(EBLs::Instance().loaded.load());
    EXPECT_TRUE(FRMs::Instance().loaded.load());
    EXPECT_TRUE(EBLs::Instance().records.empty());
    EXPECT_TRUE(FRMs::Instance().records.empty());
    EXPECT_TRUE(StoredRows(path_, kBearingLineLayer, "Distance").empty());
    EXPECT_TRUE(StoredRows(path_, kRangeMarkerLayer, "Radius").empty());
    // Read again after a restart: still both empty and loaded.
    Restart();
    EXPECT_TRUE(EBLs::Instance().loaded.load());
    EXPECT_TRUE(FRMs::Instance().loaded.load());
}

TEST_F(MeasuringToolsTest, LinesNeverPlacedAreNotLoadedAndTheirRowsAreGone)
{
    const std::vector<uint8_t> geometry = PackToolPoints({{100, 200}, {300, 400}});
    ASSERT_TRUE(WriteToolFile(path_,
                              {{1, -1.0, std::nullopt, std::nullopt},
                               {2, -1.0000005, 0.0, geometry},
                               {3, 1234.5, 45.0, geometry},
                               {4, -1.00001, 10.0, geometry}},
                              {}));
    Restart();
    EXPECT_EQ(LineIds(), (std::vector<int32_t>{3, 4}));
    const EBL& line = *EBLs::Instance().records[0];
    EXPECT_DOUBLE_EQ(line.distance, 1234.5);
    EXPECT_DOUBLE_EQ(line.azimuth, 45.0);
    EXPECT_EQ(std::vector<int32_t>({line.startX, line.startY, line.endX, line.endY}),
              (std::vector<int32_t>{100, 200, 300, 400}));
    const auto rows = StoredRows(path_, kBearingLineLayer, "Distance");
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].first, 3);
    EXPECT_EQ(rows[1].first, 4);

    // One added now and never placed is gone after the next start, from the list and the file.
    const int32_t id = EBLs::Instance().AddEbl();
    EXPECT_GT(id, 4);
    EXPECT_EQ(LineIds(), (std::vector<int32_t>{3, 4, id}));
    EXPECT_EQ(StoredRows(path_, kBearingLineLayer, "Distance").size(), 3U);
    Restart();
    EXPECT_EQ(LineIds(), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(StoredRows(path_, kBearingLineLayer, "Distance").size(), 2U);
}

TEST_F(MeasuringToolsTest, SetEndpointsMovesTheEndOnlyForTwoPointsAndReadsOnlyBetweenSetEnds)
{
    ASSERT_TRUE(EBLs::Instance().OpenToolFile(true));
    const IntPoint a = PointAt(30.0, 122.0);
    const IntPoint b = PointAt(30.1, 122.0);
    const IntPoint c = PointAt(30.0, 122.1);
    EXPECT_FALSE(EBLs::Instance().SetEndpoints(99, {a, b}));

    struct Case {
        const char* name;
        std::vector<IntPoint> points;
        bool endSet;
    };
    const Case cases[] = {
        {"one point", {a}, false},
        {"three points", {a, b, c}, false},
        {"two points", {a, b}, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const int32_t id = EBLs::Instance().AddEbl();
        ASSERT_GT(id, 0);
        ASSERT_TRUE(EBLs::Instance().SetEndpoints(id, test.points));
        const EBL& line = *EBLs::Instance().Find(id);
        EXPECT_EQ(line.startX, a.x);
        EXPECT_EQ(line.startY, a.y);
        EXPECT_EQ(line.HasEnd(), test.endSet);
        if (test.endSet) {
            EXPECT_NEAR(line.distance, 0.1 * 60.0 * 1852.0, 60.0);
            EXPECT_NEAR(line.azimuth, 0.0, 1e-6);
        } else {
            // Nothing is measured against an unset end, and the row keeps its placeholder distance.
            EXPECT_EQ(line.distance, -1.0);
            EXPECT_EQ(line.azimuth, 0.0);
        }
    }
    // One point later moves the start and measures against the end set before.
    const int32_t placed = EBLs::Instance().records.back()->id;
    ASSERT_TRUE(EBLs::Instance().SetEndpoints(placed, {c}));
    const double moved = EBLs::Instance().Find(placed)->distance;
    EXPECT_GT(moved, 0.1 * 60.0 * 1852.0);
    // After a restart only the placed line is left, with its reading and both points.
    Restart();
    ASSERT_EQ(LineIds(), (std::vector<int32_t>{placed}));
    const EBL& line = *EBLs::Instance().records[0];
    EXPECT_EQ(line.distance, moved);
    EXPECT_EQ(std::vector<int32_t>({line.startX, line.startY, line.endX, line.endY}),
              (std::vector<int32_t>{c.x, c.y, b.x, b.y}));
}

TEST_F(MeasuringToolsTest, ShortAndLongPointBlobs)
{
    ASSERT_TRUE(WriteToolFile(path_, {{1, 50.0, 10.0, PackToolPoints({{7, 8}})}, {2, 60.0, 20.0, std::vector<uint8_t>{1, 2, 3}}},
                              {{1, 0.5, PackToolPoints({{11, 12}, {13, 14}}), 3}, {2, 0.25, std::nullopt, std::nullopt}}));
    Restart();
    ASSERT_EQ(EBLs::Instance().records.size(), 2U);
    const EBL& eight = *EBLs::Instance().records[0];
    EXPECT_EQ(eight.startX, 7);
    EXPECT_EQ(eight.startY, 8);
    EXPECT_FALSE(eight.HasEnd());
    EXPECT_FALSE(EBLs::Instance().records[1]->HasStart());

    ASSERT_EQ(FRMs::Instance().records.size(), 2U);
    const FRM& marker = *FRMs::Instance().records[0];
    EXPECT_EQ(marker.centreX, 11);
    EXPECT_EQ(marker.centreY, 12);
    EXPECT_EQ(marker.count, 3);
    EXPECT_FLOAT_EQ(marker.spacing, 0.5f);
    EXPECT_EQ(marker.grabbedRing, 1U);
    EXPECT_FALSE(FRMs::Instance().records[1]->HasCentre());
    EXPECT_EQ(FRMs::Instance().records[1]->count, 0);
}

TEST_F(MeasuringToolsTest, HitTestIsStrictAndTheInnerRingWins)
{
    FRM marker(3, 0.01f);  // rings 18.52 m apart
    marker.centreX = 0;
    marker.centreY = 0;
    // On the equator, 27 m east: 8.48 m from the first ring and 10.04 m from the second.
    const IntPoint point{2700, 0};
    double distance = 0.0;
    double course = 0.0;
    ASSERT_TRUE(ToolRhumbInverse({0, 0}, point, distance, course));
    const double toFirst = std::fabs(distance * 100.0 - 1.0 * 0.01f * 1852.0 * 100.0);

    EXPECT_FALSE(marker.HitTestRing(point, toFirst));
    EXPECT_FALSE(marker.grabbed);
    ASSERT_TRUE(marker.HitTestRing(point, toFirst * 1.001));
    EXPECT_TRUE(marker.grabbed);
    EXPECT_EQ(marker.grabbedRing, 1U);
    // Both rings within the tolerance: the inner one.
    marker.grabbedRing = 3;
    ASSERT_TRUE(marker.HitTestRing(point, 1100.0));
    EXPECT_EQ(marker.grabbedRing, 1U);
    // Within reach of the second ring only.
    marker.grabbedRing = 1;
    ASSERT_TRUE(marker.HitTestRing({3704, 0}, 100.0));
    EXPECT_EQ(marker.grabbedRing, 2U);

    marker.count = 0;
    EXPECT_FALSE(marker.HitTestRing(point, 1e9));
    EXPECT_FALSE(marker.grabbed);
}

TEST_F(MeasuringToolsTest, DraggingOntoTheCentreGivesSpacingZero)
{
    FRM marker(5, 1.0f);
    marker.centreX = 1000;
    marker.centreY = -2000;
    marker.grabbed = true;
    marker.grabbedRing = 2;
    marker.DragRingTo({1000, -2000});
    EXPECT_EQ(marker.spacing, 0.0f);
}

TEST_F(MeasuringToolsTest, TheOuterRingNeverReachesTheWorldsEdge)
{
    // A centre 1000 Mercator metres inside the east edge; two rings, the inner one dragged east. The outer ring is
    // twice the drag in ground metres, and at 60 degrees a ground metre is two Mercator metres.
    struct Case {
        double latitude;
        double dragMercatorMetres;
        bool changes;
    };
    const Case cases[] = {{0.0, 400.0, true}, {0.0, 600.0, false}, {60.0, 400.0, true}, {60.0, 600.0, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.latitude << " " << test.dragMercatorMetres);
        const IntPoint onParallel = PointAt(test.latitude, 0.0);
        FRM marker(2, 5.0f);
        marker.centreX = static_cast<int32_t>((kHalfWorldWidth - 1000.0) * 100.0);
        marker.centreY = onParallel.y;
        marker.grabbed = true;
        marker.DragRingTo({marker.centreX + static_cast<int32_t>(test.dragMercatorMetres * 100.0), marker.centreY});
        if (test.changes) {
            const double ground = test.dragMercatorMetres * std::cos(test.latitude * M_PI / 180.0);
            EXPECT_NEAR(marker.spacing, ground / 1852.0, ground / 1852.0 * 0.01);
        } else {
            EXPECT_EQ(marker.spacing, 5.0f);
        }
    }
}

TEST_F(MeasuringToolsTest, MarkersAreStoredSavedAndDeleted)
{
    ASSERT_TRUE(EBLs::Instance().OpenToolFile(true));
    ASSERT_TRUE(FRMs::Instance().Load());
    const int32_t first = FRMs::Instance().AddFrm(5, 0.5f);
    const int32_t second = FRMs::Instance().AddFrm(3, 1.0f);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    FRM& marker = *FRMs::Instance().Find(first);
    marker.centreX = 123;
    marker.centreY = -456;
    ASSERT_TRUE(marker.Save(1));
    marker.spacing = 0.75f;
    ASSERT_TRUE(marker.Save(0));
    const int32_t line = EBLs::Instance().AddEbl();
    ASSERT_TRUE(EBLs::Instance().SetEndpoints(line, {PointAt(30.0, 122.0), PointAt(30.0, 122.1)}));

    // Unknown ids change nothing, in memory or in the file.
    FRMs::Instance().DeleteSelected(999);
    EBLs::Instance().DeleteSelected(999);
    EXPECT_EQ(FRMs::Instance().records.size(), 2U);
    EXPECT_EQ(StoredRows(path_, kRangeMarkerLayer, "Radius").size(), 2U);
    EXPECT_EQ(LineIds(), (std::vector<int32_t>{line}));

    // A deleted tool stays deleted; the set-up one survives the restart.
    FRMs::Instance().DeleteSelected(second);
    EBLs::Instance().DeleteSelected(line);
    EXPECT_TRUE(EBLs::Instance().records.empty());
    Restart();
    EXPECT_TRUE(EBLs::Instance().records.empty());
    ASSERT_EQ(FRMs::Instance().records.size(), 1U);
    const FRM& read = *FRMs::Instance().records[0];
    EXPECT_EQ(read.id, first);
    EXPECT_EQ(read.centreX, 123);
    EXPECT_EQ(read.centreY, -456);
    EXPECT_EQ(read.count, 5);
    EXPECT_FLOAT_EQ(read.spacing, 0.75f);
}

TEST_F(MeasuringToolsTest, ARefusedCommitLeavesNoNewRecord)
{
    ASSERT_TRUE(WriteToolFile(path_, {{1, 100.0, 0.0, std::nullopt}}, {{1, 1.0, std::nullopt, 2}}));
    Restart();
    {
        // Another connection in the middle of a read holds the file's shared lock: "commit" cannot finish.
        DataSource reader;
        ASSERT_TRUE(reader.Open(path_));
        DataSourceLayer* layer = reader.FindLayer(kBearingLineLayer);
        ASSERT_NE(layer, nullptr);
        DataSourceFilter filter;
        SqlCursor cursor;
        ASSERT_TRUE(layer->OpenQuery(filter, cursor, layer->Fields(), false, false));
        ASSERT_TRUE(cursor.Next());
        EXPECT_EQ(EBLs::Instance().AddEbl(), -1);
        EXPECT_EQ(FRMs::Instance().AddFrm(3, 1.0f), -1);
        cursor.Close();
    }
    EXPECT_EQ(LineIds(), (std::vector<int32_t>{1}));
    EXPECT_EQ(FRMs::Instance().records.size(), 1U);
    EXPECT_EQ(StoredRows(path_, kBearingLineLayer, "Distance").size(), 1U);
    EXPECT_EQ(StoredRows(path_, kRangeMarkerLayer, "Radius").size(), 1U);
}

TEST_F(MeasuringToolsTest, AGarbageFileLoadsNothingAndIsLeftAlone)
{
    const std::string garbage(4096, 'x');
    dir_.WriteFile("UserTool.lst", garbage);
    EXPECT_FALSE(EBLs::Instance().OpenToolFile(true));
    EXPECT_FALSE(FRMs::Instance().Load());
    EXPECT_FALSE(EBLs::Instance().loaded.load());
    EXPECT_FALSE(FRMs::Instance().loaded.load());
    EXPECT_EQ(EBLs::Instance().AddEbl(), -1);
    EXPECT_EQ(FRMs::Instance().AddFrm(2, 1.0f), -1);
    EXPECT_TRUE(EBLs::Instance().records.empty());
    EXPECT_TRUE(FRMs::Instance().records.empty());
    EXPECT_EQ(ReadWholeFile(path_), garbage);
}

}  // namespace
}  // namespace Velkor

// Layer queries: the statement each layer kind and filter prepares, the cursor's column numbers, and the rows that
// rectangle, minimum-size and proximity filters let through, on both R*Tree variants.
#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "chart/DataSource.h"
#include "tests/support/DataSourceWriter.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using TestSupport::TempDir;
using TestSupport::WriteDataSource;
using TestSupport::WriterBox;
using TestSupport::WriterDataSource;
using TestSupport::WriterFeature;
using TestSupport::WriterLayer;
using TestSupport::WriterRtree;
using TestSupport::WriterShape;

// Road k of the grid: a diagonal segment from its grid corner, of one of five lengths (0 is a single spot).
WriterShape Road(int i, int j)
{
    // The multiplier runs 0 to 4, so lengths are 0, 12, 24, 36 or 48, always under the 100 units
    // between grid corners: no road's box reaches the next cell. Road(1, 1) gives (1 + 3) % 5 = 4,
    // length 48, from (-400, -400) to (-352, -352).
    int32_t length = ((i + 3 * j) % 5) * 12;
    int32_t x = i * 100 - 500;
    int32_t y = j * 100 - 500;
    // Both axes grow by the same length, so a road's box is always a square. The proximity test
    // relies on this when it compares only the width with the minimum size.
    return {2, {}, {{x, y}, {x + length, y + length}}};
}

// Builds one layer for each way a query is put together: lines, points, areas and attributes only.
// Expected results below are recomputed from the same formulas in i and j, so a change to a
// formula here must be made there too.
WriterDataSource GridSource()
{
    WriterDataSource source;
    WriterLayer roads;
    roads.name = "Roads";
    roads.kind = 2;
    roads.fields = {{"Name", 4}, {"Lanes", 1}};
    WriterLayer buoys;
    buoys.name = "Buoys";
    buoys.kind = 1;
    buoys.fields = {{"Name", 4}};
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            std::string name = std::to_string(i) + "," + std::to_string(j);
            // The name carries i and j so that a row can be traced back to its formula. Features
            // are pushed with j running fastest and ids come out as 1, 2, 3 in push order, so road
            // (i, j) has id 10 * i + j + 1; road (1, 2) is 13.
            roads.features.push_back({0, Road(i, j), {name, int64_t{i + j}}});
            // The offsets -7 and +3 differ, so swapped x and y columns would show. Buoys stand at
            // x from -7 to 443 and y from 3 to 453.
            buoys.features.push_back({0, {1, {}, {{i * 50 - 7, j * 50 + 3}}}, {name}});
        }
    }
    WriterLayer areas;
    areas.name = "Areas";
    areas.kind = 3;
    areas.fields = {{"Name", 4}};
    // Each ring ends on its first point. The triangle leaves much of its box empty, which lets the
    // proximity test tell a hit on the box from a hit on the area itself.
    areas.features = {{0, {3, {}, {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}}, {std::string("square")}},
                      {0, {3, {}, {{200, 0}, {300, 0}, {250, 80}, {200, 0}}}, {std::string("triangle")}}};
    WriterLayer notes;
    notes.name = "Notes";
    notes.kind = 100;
    notes.fields = {{"a", 1}, {"b", 4}};
    notes.features = {{0, {}, {int64_t{1}, std::string("one")}},
                      {0, {}, {int64_t{2}, std::string("two")}},
                      {0, {}, {int64_t{3}, std::string("three")}}};
    source.layers = {roads, buoys, areas, notes};
    return source;
}

// Every test runs once per R*Tree variant, each time on a newly written file, so a test may alter
// the file, as the one that drops a table does.
class QueryTest : public ::testing::TestWithParam<WriterRtree> {
protected:
    void SetUp() override
    {
        WriterDataSource written = GridSource();
        written.rtree = GetParam();
        // A fatal failure here keeps the test body from running, so the bodies use the four layer
        // pointers without checking them again.
        ASSERT_TRUE(WriteDataSource(path, written));
        ASSERT_TRUE(source.Open(path));
        roads = source.FindLayer("Roads");
        buoys = source.FindLayer("Buoys");
        areas = source.FindLayer("Areas");
        notes = source.FindLayer("Notes");
        ASSERT_TRUE(roads && buoys && areas && notes);
    }

    // The ids a query gives, in row order.
    std::vector<int64_t> Ids(const DataSourceLayer& layer, const DataSourceFilter& filter, const FieldList* fields,
                             bool geometry, bool box)
    {
        SqlCursor cursor;
        std::vector<int64_t> ids;
        // The non-fatal check is needed because the function returns a value, which gtest's ASSERT
        // macros do not allow. After a refused query Next gives false, so the result is then an
        // empty list.
        EXPECT_TRUE(layer.OpenQuery(filter, cursor, fields, geometry, box));
        while (cursor.Next()) {
            // VELKOR_ID is the first column of every statement, whatever else is selected, so
            // column 0 is the id for each layer kind.
            ids.push_back(cursor.ColumnInt64(0));
        }
        return ids;
    }

    // The order of these members matters: path is built from folder, so folder must come first,
    // and source is destroyed before folder, so the file is closed before its folder goes away.
    TempDir folder;
    std::string path = folder.Join("grid.zde");
    DataSource source;
    DataSourceLayer* roads = nullptr;
    DataSourceLayer* buoys = nullptr;
    DataSourceLayer* areas = nullptr;
    DataSourceLayer* notes = nullptr;
};

// Compares the full SQL text, so even a change in spacing or column order fails. Besides the text,
// it checks that the cursor remembers the column numbers and the filter's values it needs while
// stepping.
TEST_P(QueryTest, StatementsFollowTheLayerKindAndTheFilter)
{
    FieldList one;
    one.AddField("Name", kFieldText);
    DataSourceFilter none;
    DataSourceFilter rect;
    rect.filterKind = SpatialFilter::Rectangle;
    // The members are x1, y1, x2, y2. All four values differ, so any two bounds bound in the wrong
    // order give a different expanded statement at the end of the test.
    rect.rect = {-10, -20, 30, 40};
    DataSourceFilter everything = rect;
    everything.minimumSize = 5;
    // The condition is put in parentheses and joined with AND, while the tail is appended as it
    // stands. Without the parentheses an OR in a condition would escape the rectangle test.
    everything.condition = "Name <> ''";
    everything.tail = "ORDER BY VELKOR_ID";
    DataSourceFilter small;
    small.minimumSize = 5;
    DataSourceFilter near = rect;
    near.filterKind = SpatialFilter::NearPoint;
    near.point = {3, 4};
    near.tolerance = 2.5;
    DataSourceFilter conditionTail;
    conditionTail.condition = "a > 1";
    conditionTail.tail = "ORDER BY VELKOR_ID DESC";

    // The R*Tree is joined only when something needs it: box columns, a rectangle, a minimum size,
    // or a point's coordinates. Otherwise the statement reads the layer's table alone.
    const std::string join = " FROM `Roads`,`Roads_RTREE` WHERE (`Roads`.VELKOR_ID=`Roads_RTREE`.VELKOR_RD)";
    const std::string pointJoin = " FROM `Buoys`,`Buoys_RTREE` WHERE (`Buoys`.VELKOR_ID=`Buoys_RTREE`.VELKOR_RD)";
    struct Case {
        const char* what;
        DataSourceLayer* layer;
        const DataSourceFilter* filter;
        const FieldList* fields;
        bool geometry;
        bool box;
        std::string text;
        int32_t geometryColumn;
        int32_t firstFieldColumn;
        int32_t boxColumn;
    };
    // Column 0 is the id. For lines the geometry blob follows, then the fields, then the box as
    // X1, X2, Y1, Y2: with everything selected, geometry is 1, Name is 2 and the box starts at 3.
    // Points have no blob; their X1 and Y1 come after the fields and serve as both geometry and
    // box, so both numbers are 2 with one field. With no field list, the first field column is -1
    // for lines but 1 for points and attributes.
    const Case cases[] = {
        {"a line layer alone reads its table alone", roads, &none, &one, false, false,
         "SELECT VELKOR_ID,`Name` FROM `Roads`", -1, 1, -1},
        {"lines with geometry", roads, &none, &one, true, false, "SELECT VELKOR_ID,VELKOR_GE,`Name` FROM `Roads`", 1, 2,
         -1},
        {"lines with the box and no fields", roads, &none, nullptr, false, true,
         "SELECT VELKOR_ID,VELKOR_X1,VELKOR_X2,VELKOR_Y1,VELKOR_Y2" + join, -1, -1, 1},
        {"lines by rectangle", roads, &rect, nullptr, false, false,
         "SELECT VELKOR_ID" + join + " AND (VELKOR_X1<=? AND VELKOR_X2>=? AND VELKOR_Y1<=? AND VELKOR_Y2>=?)", -1, -1,
         -1},
        {"lines of a minimum size", roads, &small, nullptr, false, false,
         "SELECT VELKOR_ID" + join + " AND ((VELKOR_X2-VELKOR_X1)>=? OR (VELKOR_Y2-VELKOR_Y1)>=?)", -1, -1, -1},
        {"lines with everything", roads, &everything, &one, true, true,
         "SELECT VELKOR_ID,VELKOR_GE,`Name`,VELKOR_X1,VELKOR_X2,VELKOR_Y1,VELKOR_Y2" + join +
             " AND (VELKOR_X1<=? AND VELKOR_X2>=? AND VELKOR_Y1<=? AND VELKOR_Y2>=?)"
             " AND ((VELKOR_X2-VELKOR_X1)>=? OR (VELKOR_Y2-VELKOR_Y1)>=?) AND (Name <> '') ORDER BY VELKOR_ID",
         1, 2, 3},
        {"lines near a point select the geometry the test reads", roads, &near, &one, false, false,
         "SELECT VELKOR_ID,VELKOR_GE,`Name`" + join +
             " AND (VELKOR_X1<=? AND VELKOR_X2>=? AND VELKOR_Y1<=? AND VELKOR_Y2>=?)",
         1, 2, -1},
        {"points alone", buoys, &none, &one, false, false, "SELECT VELKOR_ID,`Name` FROM `Buoys`", -1, 1, -1},
        {"points with geometry", buoys, &none, &one, true, false,
         "SELECT VELKOR_ID,`Name`,VELKOR_X1,VELKOR_Y1" + pointJoin, 2, 1, 2},
        {"points with the box and no fields", buoys, &none, nullptr, false, true,
         "SELECT VELKOR_ID,VELKOR_X1,VELKOR_Y1" + pointJoin, 1, 1, 1},
        {"points by rectangle, minimum size ignored", buoys, &everything, nullptr, false, false,
         "SELECT VELKOR_ID" + pointJoin +
             " AND (VELKOR_X1<=? AND VELKOR_X1>=? AND VELKOR_Y1<=? AND VELKOR_Y1>=?) AND (Name <> '') ORDER BY "
             "VELKOR_ID",
         -1, 1, -1},
        {"attributes with a condition and a tail", notes, &conditionTail, nullptr, true, true,
         "SELECT VELKOR_ID FROM `Notes` WHERE (a > 1) ORDER BY VELKOR_ID DESC", -1, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SqlCursor cursor;
        ASSERT_TRUE(c.layer->OpenQuery(*c.filter, cursor, c.fields, c.geometry, c.box));
        // sqlite3_sql gives the text as it was prepared, with its question marks, so the bound
        // values are not covered here.
        EXPECT_EQ(sqlite3_sql(cursor.statement.Handle()), c.text);
        EXPECT_EQ(cursor.geometryColumn, c.geometryColumn);
        EXPECT_EQ(cursor.firstFieldColumn, c.firstFieldColumn);
        EXPECT_EQ(cursor.boxColumn, c.boxColumn);
        EXPECT_EQ(cursor.layer, c.layer);
        EXPECT_EQ(cursor.layerKind, static_cast<uint8_t>(c.layer->Kind()));
        // This compares pointers: the cursor keeps the caller's field list rather than a copy, so
        // the list must outlive the cursor.
        EXPECT_EQ(cursor.fields, c.fields);
        EXPECT_EQ(cursor.filterKind, c.filter->filterKind);
        EXPECT_EQ(cursor.condition, c.filter->condition);
        EXPECT_EQ(cursor.tail, c.filter->tail);
        EXPECT_EQ(cursor.minX, c.filter->rect.x1);
        EXPECT_EQ(cursor.minY, c.filter->rect.y1);
        EXPECT_EQ(cursor.maxX, c.filter->rect.x2);
        EXPECT_EQ(cursor.maxY, c.filter->rect.y2);
        EXPECT_EQ(cursor.pointX, c.filter->point.x);
        EXPECT_EQ(cursor.pointY, c.filter->point.y);
        EXPECT_EQ(cursor.tolerance, c.filter->tolerance);
        // The value is kept as given even where the statement leaves it out, as for the point
        // layer with a minimum size of 5.
        EXPECT_EQ(cursor.minimumSize, c.filter->minimumSize);
    }

    // The rectangle and the minimum size are bound in the order the condition names them.
    SqlCursor cursor;
    ASSERT_TRUE(roads->OpenQuery(everything, cursor, nullptr, false, false));
    // The expanded text has the bound values in place of the question marks. The upper bound comes
    // first on each axis, so the order is x2, x1, y2, y1, and the single minimum size is bound
    // twice, once for the width and once for the height.
    char* expanded = sqlite3_expanded_sql(cursor.statement.Handle());
    // SQLite gives null when it cannot allocate the text, and building a std::string from null is
    // undefined.
    ASSERT_NE(expanded, nullptr);
    EXPECT_EQ(std::string(expanded),
              "SELECT VELKOR_ID" + join +
                  " AND (VELKOR_X1<=30 AND VELKOR_X2>=-10 AND VELKOR_Y1<=40 AND VELKOR_Y2>=-20)"
                  " AND ((VELKOR_X2-VELKOR_X1)>=5 OR (VELKOR_Y2-VELKOR_Y1)>=5) AND (Name <> '') ORDER BY VELKOR_ID");
    // The string was allocated by SQLite and belongs to the caller, so it has to go back through
    // sqlite3_free.
    sqlite3_free(expanded);
}

// Each case first fills the cursor with a working query and a current row. Only then does the
// refused query show that the old statement, pointers and column numbers are cleared instead of
// being left behind.
TEST_P(QueryTest, RefusedQueriesLeaveTheCursorClosed)
{
    DataSourceFilter rect;
    rect.filterKind = SpatialFilter::Rectangle;
    DataSourceFilter near;
    near.filterKind = SpatialFilter::NearPoint;
    DataSourceFilter unknown;
    // The cast makes a value that OpenQuery does not accept as a filter kind; it must refuse it
    // rather than run the query unfiltered.
    unknown.filterKind = static_cast<SpatialFilter>(3);
    DataSourceFilter badCondition;
    badCondition.condition = "no_such_column = 1";
    DataSourceFilter badTail;
    // ORDER BY without a term is a syntax error, so this query fails when SQLite prepares the
    // statement.
    badTail.tail = "ORDER BY";
    // The layer object for Areas stays loaded, so the query is built as usual and fails only
    // because its join names a table that is gone.
    ASSERT_TRUE(source.Exec("DROP TABLE Areas_RTREE"));
    struct Case {
        const char* what;
        DataSourceLayer* layer;
        const DataSourceFilter* filter;
        bool box;
    };
    const Case cases[] = {
        {"a rectangle on an attribute-only layer", notes, &rect, false},
        {"a proximity filter on an attribute-only layer", notes, &near, false},
        {"a proximity filter on a point layer", buoys, &near, false},
        {"an unknown filter kind", roads, &unknown, false},
        {"a condition that does not compile", roads, &badCondition, false},
        {"a tail that does not compile", notes, &badTail, false},
        {"a geometric layer without its R*Tree", areas, &rect, false},
    };
    FieldList fields;
    fields.AddField("Name", kFieldText);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SqlCursor cursor;
        ASSERT_TRUE(roads->OpenQuery(DataSourceFilter{}, cursor, &fields, true, true));
        ASSERT_TRUE(cursor.Next());
        EXPECT_FALSE(c.layer->OpenQuery(*c.filter, cursor, &fields, true, c.box));
        // An invalid statement together with null pointers means that nothing of the earlier Roads
        // query can be read through this cursor.
        EXPECT_FALSE(cursor.statement.IsValid());
        EXPECT_EQ(cursor.layer, nullptr);
        EXPECT_EQ(cursor.fields, nullptr);
        EXPECT_EQ(cursor.geometryColumn, -1);
        EXPECT_EQ(cursor.firstFieldColumn, -1);
        EXPECT_EQ(cursor.boxColumn, -1);
        EXPECT_FALSE(cursor.Next());
    }
}

// Checks the SQL against a plain loop over all 100 roads, which repeats the box comparison in C++.
// Half of the rounds add a minimum size, and each row found is also compared with the shape it was
// written from.
TEST_P(QueryTest, RectanglesFindExactlyTheFeaturesTheirBoxesMeet)
{
    std::mt19937 random(7);
    // Corners reach beyond the grid, which spans -500 to 448, so some rectangles cover it in part
    // or miss it. A size of 0 is possible too and gives a rectangle without width or height.
    std::uniform_int_distribution<int32_t> coordinate(-700, 700);
    std::uniform_int_distribution<int32_t> size(0, 300);
    std::uniform_int_distribution<int32_t> minimum(0, 40);
    const FieldList* fields = roads->Fields();
    ASSERT_NE(fields, nullptr);
    for (int round = 0; round < 60; ++round) {
        DataSourceFilter filter;
        filter.filterKind = SpatialFilter::Rectangle;
        filter.rect.x1 = coordinate(random);
        filter.rect.y1 = coordinate(random);
        filter.rect.x2 = filter.rect.x1 + size(random);
        filter.rect.y2 = filter.rect.y1 + size(random);
        // Even rounds leave the minimum size off. In odd rounds a value of 30 keeps only roads of
        // length 36 and 48, and a value of 40 keeps only those of 48; a drawn 0 turns the filter
        // off again.
        filter.minimumSize = round % 2 == 0 ? 0 : minimum(random);
        SCOPED_TRACE(::testing::Message() << "rect " << filter.rect.x1 << "," << filter.rect.y1 << " " << filter.rect.x2
                                          << "," << filter.rect.y2 << " min " << filter.minimumSize);

        std::set<std::string> expected;
        for (int i = 0; i < 10; ++i) {
            for (int j = 0; j < 10; ++j) {
                WriterBox box = TestSupport::BoxOfShape(Road(i, j));
                // Bounds are inclusive on both sides, so touching counts. Road (6, 5) has a box
                // from 100 to 112 in x, and a rectangle ending at x = 100 still meets it.
                bool meets = box.x1 <= filter.rect.x2 && box.x2 >= filter.rect.x1 && box.y1 <= filter.rect.y2 &&
                             box.y2 >= filter.rect.y1;
                bool bigEnough = filter.minimumSize == 0 || box.x2 - box.x1 >= filter.minimumSize ||
                                 box.y2 - box.y1 >= filter.minimumSize;
                if (meets && bigEnough) {
                    expected.insert(std::to_string(i) + "," + std::to_string(j));
                }
            }
        }
        SqlCursor cursor;
        ASSERT_TRUE(roads->OpenQuery(filter, cursor, fields, true, true));
        // The query has no ORDER BY, so results are compared as sets of names.
        std::set<std::string> found;
        while (cursor.Next()) {
            std::string name = cursor.GetText("Name");
            found.insert(name);
            // The box columns and the geometry agree with what was written.
            int i = std::stoi(name.substr(0, name.find(',')));
            // The indices are read back from the name, such as "3,4", so the expected box and blob
            // come from Road and not from another column of the same row.
            int j = std::stoi(name.substr(name.find(',') + 1));
            WriterBox box = TestSupport::BoxOfShape(Road(i, j));
            // The box columns run x1, x2, y1, y2, unlike IntRect, which has y1 second. Exact
            // equality holds for the floating-point variant as well, since integers this small fit
            // a 32-bit float without rounding.
            EXPECT_EQ(cursor.ColumnInt(cursor.boxColumn), box.x1);
            EXPECT_EQ(cursor.ColumnInt(cursor.boxColumn + 1), box.x2);
            EXPECT_EQ(cursor.ColumnInt(cursor.boxColumn + 2), box.y1);
            EXPECT_EQ(cursor.ColumnInt(cursor.boxColumn + 3), box.y2);
            EXPECT_EQ(cursor.GetInt64("Lanes"), i + j);
            size_t blobSize = 0;
            const uint8_t* blob = cursor.ColumnBlob(cursor.geometryColumn, blobSize);
            std::vector<uint8_t> written = TestSupport::PackShape(Road(i, j));
            // The check has to be fatal, as the next line copies from the pointer.
            ASSERT_NE(blob, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(blob, blob + blobSize), written);
        }
        EXPECT_EQ(found, expected);
    }
}

// Distance from p to the segment a-b, computed on its own here.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    double dx = bx - ax;
    double dy = by - ay;
    double length2 = dx * dx + dy * dy;
    // t is the place of the nearest point along the segment, held between the two ends. For p (0,
    // 10) and the segment (0, 0) to (10, 10), t is 100 / 200 = 0.5, the nearest point is (5, 5)
    // and the distance about 7.07. A road of length 0 would divide by zero, so t is then 0 and the
    // distance is taken to its single spot.
    double t = length2 == 0 ? 0 : std::clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The SQL only narrows by rectangle and minimum size; the distance is tested on the geometry while
// the cursor steps. Random points over the grid check this against SegmentDistance, and two fixed
// points check areas.
TEST_P(QueryTest, ProximityKeepsTheFeaturesNearThePoint)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> coordinate(-550, 450);
    std::uniform_real_distribution<double> tolerance(0.0, 90.0);
    const FieldList* fields = roads->Fields();
    for (int round = 0; round < 60; ++round) {
        DataSourceFilter filter;
        filter.filterKind = SpatialFilter::NearPoint;
        filter.point = {coordinate(random), coordinate(random)};
        filter.tolerance = tolerance(random);
        // The rectangle narrows the candidates first, as callers do: the point widened by the tolerance.
        auto reach = static_cast<int32_t>(std::ceil(filter.tolerance));
        // Rounding up matters: with a tolerance of 2.9, a reach of 2 would lose a road straight to
        // the side at distance 2.5 before its distance was ever tested. A road near a corner of
        // this square can meet it and still be too far away.
        filter.rect = {filter.point.x - reach, filter.point.y - reach, filter.point.x + reach, filter.point.y + reach};
        // A minimum of 20 drops the roads of length 0 and 12, however near they are, and keeps 24,
        // 36 and 48.
        filter.minimumSize = round % 3 == 0 ? 20 : 0;
        SCOPED_TRACE(::testing::Message() << "point " << filter.point.x << "," << filter.point.y << " tolerance "
                                          << filter.tolerance << " min " << filter.minimumSize);
        std::set<std::string> expected;
        for (int i = 0; i < 10; ++i) {
            for (int j = 0; j < 10; ++j) {
                WriterShape road = Road(i, j);
                WriterBox box = TestSupport::BoxOfShape(road);
                bool bigEnough = filter.minimumSize == 0 || box.x2 - box.x1 >= filter.minimumSize;
                double distance = SegmentDistance(filter.point.x, filter.point.y, road.points[0].x, road.points[0].y,
                                                  road.points[1].x, road.points[1].y);
                if (bigEnough && distance <= filter.tolerance) {
                    expected.insert(std::to_string(i) + "," + std::to_string(j));
                }
            }
        }
        SqlCursor cursor;
        // The caller does not ask for geometry here. The proximity filter has to select it for
        // itself, or Next would have nothing to measure.
        ASSERT_TRUE(roads->OpenQuery(filter, cursor, fields, false, false));
        std::set<std::string> found;
        while (cursor.Next()) {
            found.insert(cursor.GetText("Name"));
        }
        EXPECT_EQ(found, expected);
    }

    // Inside an area counts as near; the triangle's corner region beside it does not.
    DataSourceFilter filter;
    filter.filterKind = SpatialFilter::NearPoint;
    // The rectangle takes in both areas, so the proximity test alone decides which rows come
    // through.
    filter.rect = {-1000, -1000, 1000, 1000};
    filter.tolerance = 1.0;
    // The point is 50 units from each side of the square, far more than the tolerance of 1, so a
    // test of the outline alone would not find it.
    filter.point = {50, 50};
    SqlCursor cursor;
    ASSERT_TRUE(areas->OpenQuery(filter, cursor, areas->Fields(), false, false));
    ASSERT_TRUE(cursor.Next());
    EXPECT_EQ(cursor.GetText("Name"), "square");
    EXPECT_FALSE(cursor.Next());
    // This point lies within the triangle's box, 200 to 300 by 0 to 80, but outside its right
    // edge, which is at x = 256.25 when y is 70. It is about 33 units from that edge, so a row
    // here would mean that only the box was tested.
    filter.point = {295, 70};
    // The cursor that was just read to its end is used again; opening a query on it replaces the
    // earlier one.
    ASSERT_TRUE(areas->OpenQuery(filter, cursor, areas->Fields(), false, false));
    EXPECT_FALSE(cursor.Next());
}

TEST_P(QueryTest, PointLayersAnswerRectanglesWithTheirCoordinates)
{
    const FieldList* fields = buoys->Fields();
    // The first rectangle is a single spot exactly on buoy (0, 0). The second holds six buoys, x
    // 43 and 93 by y 3, 53 and 103. The third ends at x = -8, one unit short of the first column,
    // and finds none. The fourth has a buoy on each of its corners, so all four count only if its
    // borders do.
    for (const IntRect& rect :
         {IntRect{-7, 3, -7, 3}, IntRect{0, 0, 120, 120}, IntRect{-100, -100, -8, 500}, IntRect{143, 53, 193, 103}}) {
        SCOPED_TRACE(::testing::Message() << rect.x1 << "," << rect.y1 << " " << rect.x2 << "," << rect.y2);
        DataSourceFilter filter;
        filter.filterKind = SpatialFilter::Rectangle;
        filter.rect = rect;
        std::set<std::string> expected;
        for (int i = 0; i < 10; ++i) {
            for (int j = 0; j < 10; ++j) {
                if (rect.Contains({i * 50 - 7, j * 50 + 3})) {
                    expected.insert(std::to_string(i) + "," + std::to_string(j));
                }
            }
        }
        SqlCursor cursor;
        ASSERT_TRUE(buoys->OpenQuery(filter, cursor, fields, true, false));
        std::set<std::string> found;
        while (cursor.Next()) {
            std::string name = cursor.GetText("Name");
            found.insert(name);
            int i = std::stoi(name.substr(0, name.find(',')));
            int j = std::stoi(name.substr(name.find(',') + 1));
            // For a point layer the geometry column is the x coordinate itself and y is the column
            // after it; no blob has to be unpacked.
            EXPECT_EQ(cursor.ColumnInt(cursor.geometryColumn), i * 50 - 7);
            EXPECT_EQ(cursor.ColumnInt(cursor.geometryColumn + 1), j * 50 + 3);
        }
        EXPECT_EQ(found, expected);
    }
}

TEST_P(QueryTest, ConditionTailAndFieldListShapeTheRows)
{
    FieldList onlyB;
    // The list says B, the table says b and the row is read as b, so field names must match
    // regardless of letter case.
    onlyB.AddField("B", kFieldText);
    DataSourceFilter filter;
    // The condition may use a column that is not selected, because WHERE sees the whole table.
    // Rows 2 and 3 pass, and the tail turns them round to three, two.
    filter.condition = "a > 1";
    filter.tail = "ORDER BY VELKOR_ID DESC";
    SqlCursor cursor;
    ASSERT_TRUE(notes->OpenQuery(filter, cursor, &onlyB, false, false));
    std::vector<std::string> texts;
    while (cursor.Next()) {
        texts.push_back(cursor.GetText("b"));
        // Asking for a field outside the list gives 0 and not an error, though the row's own value
        // is 2 or 3.
        EXPECT_EQ(cursor.GetInt64("a"), 0) << "a is not in the list read";
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"three", "two"}));

    // A line layer with a condition on its own columns and on the box.
    DataSourceFilter lanes;
    // VELKOR_X1 belongs to the R*Tree and not to the Roads table, so this condition compiles only
    // when the query joins the two. The call below asks for the box to get that join.
    lanes.condition = "Lanes = 3 AND VELKOR_X1 < 0";
    lanes.tail = "ORDER BY VELKOR_ID";
    DataSourceFilter plain;
    plain.condition = "Lanes = 3";
    plain.tail = "ORDER BY VELKOR_ID";
    // Lanes is i + j, so the matches are roads (0, 3), (1, 2), (2, 1) and (3, 0), with ids 4, 13,
    // 22 and 31. Their x starts between -500 and -200, so the extra condition on the box keeps the
    // same four.
    EXPECT_EQ(Ids(*roads, plain, nullptr, false, false), (std::vector<int64_t>{4, 13, 22, 31}));
    EXPECT_EQ(Ids(*roads, lanes, nullptr, false, true), (std::vector<int64_t>{4, 13, 22, 31}));
    EXPECT_EQ(Ids(*notes, DataSourceFilter{}, nullptr, false, false), (std::vector<int64_t>{1, 2, 3}));
}

// gtest appends the returned text to each test's name, where it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(BothRtreeVariants, QueryTest, ::testing::Values(WriterRtree::Int32, WriterRtree::Float),
                         [](const auto& variant) { return variant.param == WriterRtree::Int32 ? "Int32" : "Float"; });

}  // namespace
}  // namespace Velkor

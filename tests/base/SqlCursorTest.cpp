/*
 * Checks how a cursor steps through query rows, drops rows too far from a point and reads columns
 * by number or by field name. A fixture builds a four-row table in a temporary database, and Fill
 * gives a cursor its prepared statement and query settings. The tests then step the cursor, often
 * through Ids, and compare the rows that come out. Cursors point at the fixture's field list and
 * read through its connection, so both must outlive them.
 */
#include "base/SqlCursor.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/GeoShape.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

// A stand-in for the layer record, which the cursor only compares with null.
int layerStandIn = 0;
// An int lives at this address, so nothing may read a layer member through the pointer.
const DataSourceLayer* const kLayer = reinterpret_cast<const DataSourceLayer*>(&layerStandIn);

// A fake proximity test: the blob holds one x coordinate as a 4-byte integer; it hits when |x - px| <= tolerance.
bool NearX(const uint8_t* blob, size_t size, int32_t x, int32_t y, double tolerance)
{
    int32_t stored = 0;
    // The size is checked before the copy, so that four bytes are there to read; a blob of another
    // length is a miss.
    if (size != sizeof stored) {
        return false;
    }
    // Copied rather than cast, since blob bytes need not be aligned for an int32_t.
    std::memcpy(&stored, blob, sizeof stored);
    // The subtraction is done in double, so coordinates far apart cannot overflow int32_t.
    return std::abs(static_cast<double>(stored) - x) <= tolerance;
}

// The length is passed explicitly because small numbers contain zero bytes, which would end a C
// string early. The bytes are in the machine's own order, as NearX reads them.
std::string XBlob(int32_t x)
{
    return std::string(reinterpret_cast<const char*>(&x), sizeof x);
}

class SqlCursorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(database.Open(folder.Join("layer.db")));
        ASSERT_TRUE(database.Exec("CREATE TABLE t(velkor_id INTEGER, geom BLOB, Name TEXT, Depth INTEGER, Data BLOB)"));
        struct Row {
            int id;
            const char* name;
            int depth;
            bool hasGeometry;
            int32_t x;
        };
        // Row 2 is the sparse one: a null geometry and an empty name. Its x of 0 is never stored.
        for (const Row& row : {Row{1, "one", 10, true, 100}, Row{2, "", 20, false, 0}, Row{3, "three", 30, true, 205},
                               Row{4, "four", 40, true, 190}}) {
            SqlStatement insert(database, "INSERT INTO t VALUES (?,?,?,?,?)");
            insert.BindInt64(1, row.id);
            // Held in a named string until Run, so the pointer given to the binding stays valid
            // while the row is inserted.
            std::string blob = XBlob(row.x);
            if (row.hasGeometry) {
                insert.BindBlob(2, blob.data(), blob.size());
            } else {
                insert.BindNull(2);
            }
            insert.BindText(3, row.name);
            insert.BindInt64(4, row.depth);
            // Row 1 alone gets the two bytes; the others bind a length of 0.
            insert.BindBlob(5, "\x01\x02", row.id == 1 ? 2 : 0);
            ASSERT_TRUE(insert.Run());
        }
        // Added in the order of the selected columns: field 0 is column 2, Name, and field 2 is
        // column 4, Data. Changing the SELECT in Fill means changing this too.
        fields.AddField("Name", kFieldText);
        fields.AddField("Depth", kFieldInt);
        fields.AddField("Data", kFieldBlob);
    }

    // A cursor as the layer query leaves it: the statement, the layer and the columns.
    void Fill(SqlCursor& cursor, SpatialFilter filterKind, uint8_t layerKind)
    {
        // The ids are compared as ordered lists, so the query must sort. A failed assertion here
        // leaves Fill but not the test that called it.
        ASSERT_TRUE(
            cursor.statement.Prepare(database, "SELECT velkor_id, geom, Name, Depth, Data FROM t ORDER BY velkor_id"));
        cursor.layer = kLayer;
        cursor.layerKind = layerKind;
        cursor.fields = &fields;
        cursor.filterKind = filterKind;
        // Column numbers count from 0 across the whole SELECT: velkor_id is 0, geom 1 and Name 2.
        cursor.geometryColumn = 1;
        cursor.firstFieldColumn = 2;
        cursor.pointX = 200;
        // The row at 190 is exactly 10 from 200, so it tests the inclusive edge.
        cursor.tolerance = 10.0;
        cursor.hitTest = NearX;
    }

    // Reads from the cursor's present position, not from the first row, and leaves it past the
    // end.
    std::vector<int64_t> Ids(SqlCursor& cursor)
    {
        std::vector<int64_t> ids;
        while (cursor.Next()) {
            ids.push_back(cursor.ColumnInt64(0));
        }
        return ids;
    }

    // Declared before the database so that it is destroyed after it, when the connection no longer
    // uses the file.
    TestSupport::TempDir folder;
    SqliteBase database;
    FieldList fields;
};

TEST_F(SqlCursorTest, ReadsFieldsByNameAfterEachRow)
{
    SqlCursor cursor;
    Fill(cursor, SpatialFilter::None, 2);
    EXPECT_EQ(cursor.GetText("Name"), "");  // no row yet
    ASSERT_TRUE(cursor.Next());
    EXPECT_EQ(cursor.GetText("name"), "one");
    EXPECT_EQ(cursor.GetInt64("DEPTH"), 10);
    EXPECT_EQ(cursor.GetText("Depth"), "10");
    // Starts at a value no call should return, so a size left unwritten would show.
    size_t size = 99;
    const uint8_t* data = cursor.GetBlob("Data", size);
    ASSERT_EQ(size, 2u);
    EXPECT_EQ(data[1], 0x02);
    EXPECT_EQ(cursor.GetText("missing"), "");
    EXPECT_EQ(cursor.GetInt64("missing"), 0);
    EXPECT_EQ(cursor.GetBlob("missing", size), nullptr);
    EXPECT_EQ(size, 0u);

    ASSERT_TRUE(cursor.Next());
    EXPECT_EQ(cursor.GetText("Name"), "");  // an empty column
    EXPECT_EQ(cursor.GetBlob("Data", size), nullptr);
    EXPECT_EQ(size, 0u);
    // These numbers count the selected columns, not the fields, so 3 is Depth.
    EXPECT_EQ(cursor.ColumnInt(3), 20);
    EXPECT_DOUBLE_EQ(cursor.ColumnDouble(3), 20.0);

    EXPECT_EQ(Ids(cursor), (std::vector<int64_t>{3, 4}));
    EXPECT_FALSE(cursor.Next());
    EXPECT_EQ(cursor.GetInt64("Depth"), 0);  // past the end
}

TEST_F(SqlCursorTest, NearPointFilterRefinesShapeLayersOnly)
{
    struct Case {
        SpatialFilter filterKind;
        uint8_t layerKind;
        std::vector<int64_t> ids;
    };
    const Case cases[] = {
        {SpatialFilter::None, 2, {1, 2, 3, 4}}, {SpatialFilter::Rectangle, 2, {1, 2, 3, 4}},
        {SpatialFilter::NearPoint, 2, {3, 4}},  // 205 and 190 lie within 10 of 200; row 2 has no geometry
        {SpatialFilter::NearPoint, 3, {3, 4}},  {SpatialFilter::NearPoint, 101, {3, 4}},
        {SpatialFilter::NearPoint, 1, {}},  // point layers are not refined: no row passes
        {SpatialFilter::NearPoint, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.filterKind) << "/" << int(c.layerKind));
        SqlCursor cursor;
        Fill(cursor, c.filterKind, c.layerKind);
        EXPECT_EQ(Ids(cursor), c.ids);
        cursor.Close();
    }
}

TEST_F(SqlCursorTest, DefaultHitTestReadsShapeRecords)
{
    // A line from (0,0) to (100,0) and a point at (200,0), stored as shape records; a blob that is no shape misses.
    ASSERT_TRUE(database.Exec("DELETE FROM t"));
    const IntPoint line[] = {{0, 0}, {100, 0}};
    const IntPoint point[] = {{200, 0}};
    GeoShape shapes[] = {{kShapeLines, 2, 0, nullptr, line}, {kShapePoints, 1, 0, nullptr, point}};
    // Ids are i + 1: the line is 1, the point 2, and the third row keeps its two 0xFF bytes.
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> blob{0xFF, 0xFF};
        if (i < 2) {
            blob.clear();
            ASSERT_GT(shapes[i].Serialize(blob), 0u);
        }
        SqlStatement insert(database, "INSERT INTO t VALUES (?,?,'',0,NULL)");
        insert.BindInt64(1, i + 1);
        insert.BindBlob(2, blob.data(), blob.size());
        ASSERT_TRUE(insert.Run());
    }
    const std::pair<int32_t, std::vector<int64_t>> cases[] = {
        {50, {1}},   // on the line
        {195, {2}},  // within 10 of the point
        {150, {}},   // 50 from both
        {-10, {1}},  // at the line's end, tolerance inclusive
    };
    for (const auto& [x, ids] : cases) {
        SqlCursor cursor;
        Fill(cursor, SpatialFilter::NearPoint, 2);
        // Set after Fill, which would otherwise put NearX and x = 200 back.
        cursor.hitTest = DefaultGeometryHitTest;
        cursor.pointX = x;
        EXPECT_EQ(Ids(cursor), ids) << "x = " << x;
    }
}

TEST_F(SqlCursorTest, CloseResetsAndLetsTheConnectionClose)
{
    SqlCursor cursor;
    Fill(cursor, SpatialFilter::None, 2);
    // Fill leaves these two texts alone, so they are set here to give Close something to clear.
    cursor.condition = "Depth > 0";
    cursor.tail = "ORDER BY velkor_id";
    ASSERT_TRUE(cursor.Next());
    cursor.Close();
    EXPECT_FALSE(cursor.statement.IsValid());
    EXPECT_EQ(cursor.layer, nullptr);
    EXPECT_EQ(cursor.fields, nullptr);
    // The reset value is -1 because 0 is a valid column number.
    EXPECT_EQ(cursor.geometryColumn, -1);
    EXPECT_EQ(cursor.firstFieldColumn, -1);
    EXPECT_EQ(cursor.boxColumn, -1);
    EXPECT_EQ(cursor.condition, "");
    EXPECT_EQ(cursor.tail, "");
    EXPECT_FALSE(cursor.Next());
    EXPECT_EQ(cursor.GetText("Name"), "");

    // A cursor without a layer answers no rows.
    SqlCursor noLayer;
    Fill(noLayer, SpatialFilter::None, 2);
    // All else stays as Fill set it, so only the null layer can stop Next.
    noLayer.layer = nullptr;
    EXPECT_FALSE(noLayer.Next());
}

}  // namespace
}  // namespace Velkor

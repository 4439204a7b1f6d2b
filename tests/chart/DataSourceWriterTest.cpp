// The test writer of data-source files, checked against the byte layouts of the format and against SQLite's own
// view of the files it makes.
#include "tests/support/DataSourceWriter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/SqliteBase.h"
#include "tests/chart/DataSourceHelpers.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using namespace TestSupport;
using DataSourceTesting::One;
using DataSourceTesting::Rows;

// A shape blob has a fixed 8-byte head, 8 bytes for each point and the type in its last byte, so
// three points take 8 + 3 * 8 + 1 = 33 bytes. Integers are 32 bits wide, low byte first, with
// negative values in two's complement.
TEST(DataSourceWriterTest, ShapeBlobOfALineInOnePartIs33Bytes)
{
    // The braces give the type, the point count of each part and the points. With a single part
    // its count of 3 equals the total and is left out of the blob.
    WriterShape line{2, {3}, {{1, 2}, {3, 4}, {-1, -2}}};
    const std::vector<uint8_t> expected = {
        0x03, 0x00, 0x00, 0x00,                          // 0: point count 3
        0x01, 0x00, 0x00, 0x00,                          // 4: part count 1, no part counts follow
        0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // 8: (1, 2)
        0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,  // 16: (3, 4)
        0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF,  // 24: (-1, -2)
        0x02,                                            // 32: lines
    };
    EXPECT_EQ(PackShape(line), expected);
}

TEST(DataSourceWriterTest, ShapeBlobWithTwoPartsCarriesThePartCounts)
{
    WriterShape area{3, {3, 1}, {{0, 0}, {10, 0}, {0, 10}, {256, 65536}}};
    const std::vector<uint8_t> blob = PackShape(area);
    // The 9 is the two counts and the type byte; two part counts and four points bring the size to
    // 49. ASSERT ends the test on a wrong size, because the iterator ranges below could otherwise
    // run past the end of the blob.
    ASSERT_EQ(blob.size(), 9u + 4 * 2 + 8 * 4);
    const std::vector<uint8_t> head = {0x04, 0, 0, 0, 0x02, 0, 0, 0, 0x03, 0, 0, 0, 0x01, 0, 0, 0};
    // Point count 4, part count 2, then the part counts 3 and 1, which add up to the point count.
    EXPECT_EQ(std::vector<uint8_t>(blob.begin(), blob.begin() + 16), head);
    // The last point at offset 16 + 24: x = 256, y = 65536; then the type.
    const std::vector<uint8_t> last = {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03};
    EXPECT_EQ(std::vector<uint8_t>(blob.begin() + 40, blob.end()), last);
}

TEST(DataSourceWriterTest, FieldsBlobListsKindLengthAndName)
{
    const std::vector<uint8_t> expected = {
        0x04, 0x00, 0x00, 0x00,                 // four fields
        0x04, 0x04, 0x00, 'N',  'a', 'm', 'e',  // text
        0x03, 0x04, 0x00, 'S',  'i', 'z', 'e',  // double
        0x05, 0x04, 0x00, 'D',  'a', 't', 'a',  // blob
        0x06, 0x04, 0x00, 'F',  'l', 'a', 'g',  // boolean
    };
    // After the count, each entry is a kind byte, a 16-bit name length with the low byte first,
    // and the name without a terminating zero. Entries keep the order of the list.
    EXPECT_EQ(PackFields({{"Name", 4}, {"Size", 3}, {"Data", 5}, {"Flag", 6}}), expected);
    EXPECT_EQ(PackFields({}), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(DataSourceWriterTest, StyleBlobIsACountThenTheInstructions)
{
    // An area colour instruction: type 11, token "DEPDW", alpha 255.
    const std::vector<uint8_t> instruction = {0x0B, 0x05, 0x00, 0x44, 0x45, 0x50, 0x44, 0x57, 0xFF};
    const std::vector<uint8_t> expected = {0x09, 0x00, 0x00, 0x00, 0x0B, 0x05, 0x00,
                                           0x44, 0x45, 0x50, 0x44, 0x57, 0xFF};
    // The leading count is in bytes, not instructions: this single instruction is 1 + 2 + 5 + 1 =
    // 9 bytes long.
    EXPECT_EQ(PackStyle(instruction), expected);
}

TEST(DataSourceWriterTest, WritesTheRegistryLayerTablesAndIntegerRtree)
{
    TempDir folder;
    WriterDataSource source;
    source.coverage = PackShape({3, {}, {{0, 0}, {100, 0}, {100, 100}, {0, 0}}});
    WriterLayer roads;
    roads.name = "Roads";
    roads.kind = 2;
    roads.fields = {{"Name", 4}, {"Lanes", 1}};
    roads.scaleMinimum = 50000;
    // The second feature gives one value for two fields, so its Lanes column must read back as
    // NULL.
    roads.features = {{0, {2, {}, {{10, 20}, {30, -5}}}, {std::string("A1"), int64_t{2}}},
                      {0, {2, {}, {{-7, 3}, {8, 40}}}, {std::string("B2")}}};
    WriterLayer buoys;
    buoys.name = "Buoys";
    buoys.kind = 1;
    buoys.features = {{0, {1, {}, {{5, 6}}}, {}}};
    source.layers = {roads, buoys};
    std::string error;
    ASSERT_TRUE(WriteDataSource(folder.Join("w.zde"), source, &error)) << error;

    SqliteBase file;
    ASSERT_TRUE(file.Open(folder.Join("w.zde")));
    // SQLite keeps the text of the statement as it was written, so the tabs are part of the
    // comparison.
    EXPECT_EQ(One(file, "SELECT sql FROM sqlite_master WHERE name='VELKOR_REGISTRY'"),
              "CREATE TABLE VELKOR_REGISTRY(VELKOR_ID INTEGER PRIMARY KEY,\t\t\t\t\t\t\t"
              "VELKOR_X1 INTEGER,VELKOR_X2 INTEGER,VELKOR_Y1 INTEGER,VELKOR_Y2 INTEGER,\t\t\t\t\t\t\t"
              "NAME TEXT,TYPE INTEGER,COUNT INTEGER,FIELDS BLOB,STYLE BLOB,HIDE INTEGER,\t\t\t\t\t\t\t"
              "SCAMIN INTEGER,SCAMAX INTEGER,RESERVED1 TEXT,RESERVED2 BLOB)");
    EXPECT_EQ(One(file, "SELECT sql FROM sqlite_master WHERE name='Roads'"),
              "CREATE TABLE `Roads`(VELKOR_ID INTEGER PRIMARY KEY,VELKOR_GE BLOB,`Name` TEXT,`Lanes` INTEGER)");
    EXPECT_EQ(One(file, "SELECT sql FROM sqlite_master WHERE name='Roads_RTREE'"),
              "CREATE VIRTUAL TABLE `Roads_RTREE` USING rtree_i32(VELKOR_RD,VELKOR_X1,VELKOR_X2,VELKOR_Y1,VELKOR_Y2)");
    // A point layer has no VELKOR_GE column, and without fields only the id is left; the position
    // is found in the extents.
    EXPECT_EQ(One(file, "SELECT sql FROM sqlite_master WHERE name='Buoys'"),
              "CREATE TABLE `Buoys`(VELKOR_ID INTEGER PRIMARY KEY)");
    // Row 1 is the VELKOR_META entry, so layers start at id 2. The Roads extent joins both
    // features: x from -7 to 30, y from -5 to 40. A layer without a style stores NULL.
    EXPECT_EQ(Rows(file, "SELECT VELKOR_ID,VELKOR_X1,VELKOR_X2,VELKOR_Y1,VELKOR_Y2,NAME,TYPE,COUNT,HIDE,SCAMIN,"
                         "SCAMAX,STYLE FROM VELKOR_REGISTRY ORDER BY VELKOR_ID"),
              (std::vector<std::string>{"1|0|0|0|0|VELKOR_META|0|0|0|0|0|NULL",
                                        "2|-7|30|-5|40|Roads|2|2|0|50000|0|NULL", "3|5|5|6|6|Buoys|1|1|0|0|0|NULL"}));
    // Each row is a feature id with its minimum and maximum in x, then y. The first road runs from
    // y = 20 down to -5 and still gives -5|20.
    EXPECT_EQ(Rows(file, "SELECT * FROM Roads_RTREE ORDER BY VELKOR_RD"),
              (std::vector<std::string>{"1|10|30|-5|20", "2|-7|8|3|40"}));
    EXPECT_EQ(Rows(file, "SELECT VELKOR_ID,Name,Lanes FROM Roads"), (std::vector<std::string>{"1|A1|2", "2|B2|NULL"}));
}

}  // namespace
}  // namespace Velkor

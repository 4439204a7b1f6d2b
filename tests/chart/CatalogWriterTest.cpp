// The catalogue writer against the byte layout of "cells.cat", offset by offset.
#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include "tests/support/writers/CellCatalogWriter.h"

namespace Velkor {
namespace {

using namespace Writers;

TEST(CatalogWriter, WritesHeaderAndRecordAtTheirOffsets)
{
    CatalogFile file;
    file.projectionKind = 1;
    file.unread = {9, 8, 7, 6};
    CatalogRecord record;
    record.kind = 1;
    record.usageBand = 3;
    record.hidden = 0;
    record.transparent = 1;
    record.x1 = 1.5;
    record.y1 = -2.0;
    record.x2 = 3.25;
    record.y2 = 4.0;
    record.name = "AB";
    record.compilationScale = 22000;
    record.minimumScale = -1;
    record.maximumScale = 50000;
    record.order = 7;
    file.records.push_back(record);

    const std::vector<uint8_t> expected = {
        'C',  'A',  'T',  0x01,                          // 0: letters, projection kind
        0x09, 0x08, 0x07, 0x06,                          // 4: not read
        0x01, 0x00, 0x00, 0x00,                          // 8: record count
        0x38, 0x00, 0x00, 0x00,                          // 12: record length 56 = 54 + 2
        0x01, 0x03, 0x00, 0x01,                          // 16: kind, band, hidden, transparent
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,  // 20: x1 = 1.5
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0,  // 28: y1 = -2
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x40,  // 36: x2 = 3.25
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x40,  // 44: y2 = 4
        0x02, 0x00, 'A',  'B',                           // 52: name length, name
        0xF0, 0x55, 0x00, 0x00,                          // 56: compilation scale 22000
        0xFF, 0xFF, 0xFF, 0xFF,                          // 60: minimum scale -1
        0x50, 0xC3, 0x00, 0x00,                          // 64: maximum scale 50000
        0x07, 0x00, 0x00, 0x00,                          // 68: order 7
    };
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteCatalogBytes(file, bytes));
    EXPECT_EQ(bytes, expected);
}

TEST(CatalogWriter, EmptyCatalogueIsTheTwelveByteHeader)
{
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteCatalogBytes(CatalogFile{}, bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'C', 'A', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(CatalogWriter, NamesUpTo202BytesFitARecord)
{
    CatalogFile file;
    file.records.resize(1);
    file.records[0].name.assign(kCatalogMaxNameLength, 'n');
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteCatalogBytes(file, bytes));
    ASSERT_EQ(bytes.size(), kCatalogHeaderSize + 4 + 256);
    EXPECT_EQ(bytes[12], 0x00);  // length 256
    EXPECT_EQ(bytes[13], 0x01);
    EXPECT_EQ(bytes[16 + 36], 202);  // name length

    file.records[0].name.push_back('n');
    bytes = {1, 2, 3};
    EXPECT_FALSE(WriteCatalogBytes(file, bytes));
    EXPECT_TRUE(bytes.empty());
    TestSupport::TempDir dir;
    EXPECT_FALSE(WriteCatalogFile(dir.Join("cells.cat"), file));
}

TEST(CatalogWriter, WritesTheFile)
{
    TestSupport::TempDir dir;
    CatalogFile file;
    file.records.resize(2);
    file.records[0].name = "a";
    file.records[1].name = "b";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteCatalogBytes(file, bytes));
    ASSERT_TRUE(WriteCatalogFile(dir.Join("cells.cat"), file));
    EXPECT_EQ(TestSupport::ReadWholeFile(dir.Join("cells.cat")), std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(WriteCatalogFile(dir.Join("missing/cells.cat"), file));
}

}  // namespace
}  // namespace Velkor

// The writers of "global.smc" and "global.ftb" against the byte layout of the two files, offset by offset.
#include "tests/support/writers/ChartSetTablesWriter.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

using namespace Writers;

// The whole output is compared as one vector, so a shifted, missing or extra byte fails the test
// as well as a wrong value. The header takes 12 bytes and each record 9, so two records end at 12
// + 2 * 9 = 30. Integers are little-endian and negatives are in two's complement, as -7 shows in
// F9 FF FF FF.
TEST(ChartSetTablesWriter, ScaleTableHeaderAndRecordsAtTheirOffsets)
{
    ScaleTableFile file;
    file.unread = {1, 2, 3, 4, 5};
    file.records = {{42, 22000, 3}, {-7, -1, 1}};
    const std::vector<uint8_t> expected = {
        'S',  'M',  'C',               // 0: letters
        0x01, 0x02, 0x03, 0x04, 0x05,  // 3: not read
        0x02, 0x00, 0x00, 0x00,        // 8: record count 2
        0x2A, 0x00, 0x00, 0x00,        // 12: object code 42
        0xF0, 0x55, 0x00, 0x00,        // 16: scale 22000
        0x03,                          // 20: geometry area
        0xF9, 0xFF, 0xFF, 0xFF,        // 21: object code -7
        0xFF, 0xFF, 0xFF, 0xFF,        // 25: scale -1
        0x01,                          // 29: geometry point
    };
    EXPECT_EQ(ScaleTableBytes(file), expected);
    // A default file is still a full 12-byte header: zeros in the unread bytes and a record count
    // of 0.
    EXPECT_EQ(ScaleTableBytes(ScaleTableFile{}), (std::vector<uint8_t>{'S', 'M', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Sections follow the header in the order A, B, C, D. With one pair in the B record, A starts at
// 24, B at 44 and C at 64, and the file ends at 84.
TEST(ChartSetTablesWriter, FeatureTableSectionsInTheirOrderAtTheirOffsets)
{
    // The version is left unset here, so the bytes at offset 4 also pin the writer's default.
    FeatureTableFile file;
    file.unread = 9;
    file.points = {{{123456, 1, 2}, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB}}};
    // With std::nullopt the pair count comes from the list itself: one pair gives 1 at offset 52.
    file.positions = {{{-100, 0x0102, 0xFFFF}, {{300, -7}}, std::nullopt}};
    file.lines = {{{5, 0, 0}, {}}};
    // No areas means D = 0 in the header and nothing after the C record.
    file.areas = {};
    std::vector<uint8_t> expected = {
        'F',  'T',  'B',  0x09,                                                  // 0: letters, not read
        0x43, 0xC8, 0x33, 0x01,                                                  // 4: version 20170819
        0x01, 0x00, 0x00, 0x00,                                                  // 8: A = 1
        0x01, 0x00, 0x00, 0x00,                                                  // 12: B = 1
        0x01, 0x00, 0x00, 0x00,                                                  // 16: C = 1
        0x00, 0x00, 0x00, 0x00,                                                  // 20: D = 0
        0x40, 0xE2, 0x01, 0x00,                                                  // 24: A record: id 123456
        0x01, 0x00, 0x02, 0x00,                                                  // 28: parts 1, 2
        0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB,  // 32: not read
        0x9C, 0xFF, 0xFF, 0xFF,                                                  // 44: B record: id -100
        0x02, 0x01, 0xFF, 0xFF,                                                  // 48: parts 0x0102, 0xFFFF
        0x01, 0x00, 0x00, 0x00,                                                  // 52: one pair
        0x2C, 0x01, 0x00, 0x00,                                                  // 56: x 300
        0xF9, 0xFF, 0xFF, 0xFF,                                                  // 60: y -7
        0x05, 0x00, 0x00, 0x00,                                                  // 64: C record: id 5
        0x00, 0x00, 0x00, 0x00,                                                  // 68: parts 0, 0
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,     // 72: not read
    };
    EXPECT_EQ(FeatureTableBytes(file), expected);
}

// Declared counts change only the four header fields, not which records are written: D says 7 with
// no area in the file, and A says -1 with no point.
TEST(ChartSetTablesWriter, DeclaredCountsReplaceTheRealOnes)
{
    FeatureTableFile file;
    file.version = 20170818;
    file.positions = {{{1, 0, 0}, {}, 0}};
    file.declaredCounts = std::array<int32_t, 4>{-1, 1, 0, 7};
    const std::vector<uint8_t> bytes = FeatureTableBytes(file);
    // This must stop the test on failure, because the iterators below reach offset 32 and would
    // run past the end of a shorter vector. The expected size is 24 + 12 = 36.
    ASSERT_EQ(bytes.size(), kFeatureTableHeaderSize + kPositionRecordHeadSize);
    EXPECT_EQ(
        (std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 24)),
        (std::vector<uint8_t>{0x42, 0xC8, 0x33, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}));
    // The last four bytes are the pair count of the only B record, whose head starts at 24, so no
    // pairs follow it.
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 32, bytes.end())), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(ChartSetTablesWriter, FilesHoldTheBytes)
{
    TestSupport::TempDir dir;
    ScaleTableFile scales;
    scales.records = {{1, 2, 3}};
    ASSERT_TRUE(WriteScaleTableFile(dir.Join("global.smc"), scales));
    // The length 21 (12 + 9) has to be given, since a string built from the literal alone would
    // end at the first zero byte, after "SMC".
    EXPECT_EQ(TestSupport::ReadWholeFile(dir.Join("global.smc")),
              std::string("SMC\0\0\0\0\0\1\0\0\0\1\0\0\0\2\0\0\0\3", 21));
    FeatureTableFile features;
    ASSERT_TRUE(WriteFeatureTableFile(dir.Join("global.ftb"), features));
    EXPECT_EQ(TestSupport::ReadWholeFile(dir.Join("global.ftb")).size(), kFeatureTableHeaderSize);
    // The folder "missing" was never created, so the writer has to report failure and not make the
    // folder itself.
    EXPECT_FALSE(WriteScaleTableFile(dir.Join("missing/global.smc"), scales));
}

}  // namespace
}  // namespace Velkor

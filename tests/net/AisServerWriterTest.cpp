// The test writer of the AIS server protocol against bytes worked out by hand from the protocol's tables.
#include "tests/support/AisServerWriter.h"

#include <gtest/gtest.h>
#include <lz4.h>

namespace Velkor {
namespace {

using namespace TestSupport;

// Pins the exact bytes of the test frame writers, so that client tests built on them rest on a
// fixed layout. A frame is a four-byte payload length, a two-byte type and the payload, with the
// low byte first; the length leaves out the six header bytes. The tests go from single varints
// through requests and answers to SplitFrames, which cuts a stream back into frames. They share no
// state and can run in any order.
TEST(AisServerWriter, Varints)
{
    struct Case {
        uint32_t value;
        Bytes bytes;
    };
    // Each byte takes seven bits, the lowest group first, and its top bit says that more follow.
    // 300 is 2 * 128 + 44, so 44 | 0x80 = 0xAC comes first, then 0x02. A full 32-bit value needs
    // five bytes, the last holding the top four bits.
    const Case cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {300, {0xAC, 0x02}},
        {1000, {0xE8, 0x07}},
        {121500000, {0xE0, 0xE2, 0xF7, 0x39}},
        {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const Case& c : cases) {
        Bytes out;
        PutVarint(out, c.value);
        EXPECT_EQ(out, c.bytes) << c.value;
    }
}

TEST(AisServerWriter, Requests)
{
    EXPECT_EQ(GreetingFrame(), (Bytes{0x00, 0x00, 0x00, 0x00, 0x64, 0x00}));
    // The payload is 1 + 1 + 3 + 4 = 9 bytes: the first argument, the text length, the text, and
    // the last argument in four bytes.
    EXPECT_EQ(QueryRequestFrame(1, "ABC", 50),
              (Bytes{0x09, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x03, 0x41, 0x42, 0x43, 0x32, 0x00, 0x00, 0x00}));
    EXPECT_EQ(DetailRequestFrame(412345678, 5), (Bytes{0x0C, 0x00, 0x00, 0x00, 0x04, 0x00, 0x4E, 0xE5, 0x93, 0x18, 0x05,
                                                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    // Degrees 121 E 30 N to 122 E 31 N; cells 121/31 and 122/31 at version 1000, 121/30 at version 1005.
    const uint32_t cell121n31 = (31u << 16) | 121u;
    const uint32_t cell122n31 = (31u << 16) | 122u;
    const uint32_t cell121n30 = (30u << 16) | 121u;
    // Versions are sent as steps from the smallest, and the keys in a group as steps from the one
    // before, so both must be in rising order. Each group starts again with a whole key: 0x1E0079
    // is below the last key of the first group and could not be sent as a step up from it.
    EXPECT_EQ(AreaRequestFrame(3, 121, 30, 122, 31, {{1000, {cell121n31, cell122n31}}, {1005, {cell121n30}}}),
              (Bytes{0x1C, 0x00, 0x00, 0x00, 0x03, 0x00,              // length 28, type 3
                     0x79, 0x00, 0x1E, 0x00, 0x7A, 0x00, 0x1F, 0x00,  // 121, 30, 122, 31
                     0x02,                                            // two groups
                     0xE8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // smallest version 1000
                     0x00, 0x02, 0xF9, 0x80, 0x7C, 0x01,              // +0, two cells: 0x1F0079, +1
                     0x05, 0x01, 0xF9, 0x80, 0x78}));                 // +5, one cell: 0x1E0079
    // A light request without cells; a version step of 2^32 or more is sent as all bits set.
    EXPECT_EQ(AreaRequestFrame(2, -1, -1, -1, -1, {}),
              (Bytes{0x09, 0x00, 0x00, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
    // The second group starts at byte 26: 6 for the header, 8 for the degrees, 1 for the group
    // count, 8 for the smallest version and 3 for the first group. Its step of 2^33 does not fit
    // 32 bits and becomes 0xFFFFFFFF.
    const Bytes far = AreaRequestFrame(2, 0, 0, 0, 0, {{1, {5}}, {1 + (int64_t{1} << 33), {6}}});
    EXPECT_EQ(Bytes(far.begin() + 26, far.end()), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01, 0x06}));
}

TEST(AisServerWriter, LightPositions)
{
    const std::vector<LightEntry> entries = {
        LightMove(5, 10, 0, 0, 121500000, 31250000),
        LightMove(6, 3, 121500000, 31250000, 121499000, 31251000),
        LightAge(5, 10),
    };
    // Steps are sent as sizes without a sign; the sign sits in the two bytes of the age. For id 6
    // these read 0x4003: age 3, with bit 14 set for a negative longitude step. An entry with bit
    // 31 of its id set ends after the age.
    EXPECT_EQ(LightPositionsFrame(7, entries),
              (Bytes{0x2A, 0x00, 0x00, 0x00, 0x02, 0x00,              // length 42, type 2
                     0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // version 7
                     0x03, 0x00, 0x00, 0x00,                          // three entries
                     0x05, 0x00, 0x00, 0x00, 0x0A, 0x00,              // id 5, age 10
                     0xE0, 0xE2, 0xF7, 0x39, 0xD0, 0xAC, 0xF3, 0x0E,  // +121500000, +31250000
                     0x06, 0x00, 0x00, 0x00, 0x03, 0x40,              // id 6, age 3, longitude step negated
                     0xE8, 0x07, 0xE8, 0x07,                          // -1000, +1000
                     0x05, 0x00, 0x00, 0x80, 0x0A, 0x00}));           // id 5, age only, 10 s
}

TEST(AisServerWriter, TargetRecordAndDetail)
{
    ServerTarget target;
    target.dynamicFlag = 1;
    target.age = 12;
    target.longitude = 121500000;
    target.latitude = 31250000;
    target.sog = 5144;
    target.cog = 27000;
    target.heading = 27100;
    target.rot = -250;
    target.accuracy = 1;
    target.navigationStatus = 5;
    target.staticFlag = 1;
    target.length = 1800;
    target.beam = 300;
    target.portOffset = 150;
    target.sternOffset = 400;
    target.callSign = "BQR";
    target.name = "EVER";
    target.shipType = 70;
    target.epfd = 1;
    // Unlike the steps of the light entries, the rate of turn is sent in two's complement: -250 is
    // 0xFF06. Strings have a length byte in front and no terminator.
    const Bytes record = {0x01, 0x0C, 0x00,                                // D 1, age 12
                          0x60, 0xF1, 0x3D, 0x07, 0x50, 0xD6, 0xDC, 0x01,  // 121500000, 31250000
                          0x00, 0x18, 0x14, 0x78, 0x69, 0xDC, 0x69,        // reserved, SOG 5144, COG 27000, HDG 27100
                          0x06, 0xFF, 0x01, 0x05,                          // ROT -250, accuracy 1, status 5
                          0x01, 0x08, 0x07, 0x2C, 0x01, 0x96, 0x00, 0x90, 0x01,  // S 1, 1800, 300, 150, 400
                          0x03, 0x42, 0x51, 0x52, 0x04, 0x45, 0x56, 0x45, 0x52,  // "BQR", "EVER"
                          0x46, 0x01, 0x00};                                     // type 70, EPFD 1, V 0
    Bytes out;
    AppendTargetRecord(out, target, true);
    EXPECT_EQ(out, record);

    // A detail answer: version, MMSI, the record with an 8-byte age.
    target.staticFlag = 0;
    const Bytes detail = TargetDetailFrame(9, 412345678, target);
    EXPECT_EQ(Bytes(detail.begin(), detail.begin() + 27),
              (Bytes{0x29, 0x00, 0x00, 0x00, 0x04, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x4E, 0xE5, 0x93, 0x18, 0x01, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    // After the 6 header bytes come 12 for the version and MMSI, 1 for the dynamic flag, 8 for the
    // age, 19 from the longitude to the status, and 1 last flag byte.
    EXPECT_EQ(detail.size(), 6u + 12 + 1 + 8 + 19 + 1);
}

TEST(AisServerWriter, BatchAndQueryResult)
{
    // Five bytes are too few for a match: the block is one run of literals, token 0x50.
    EXPECT_EQ(TargetBatchFrame({0x41, 0x42, 0x43, 0x44, 0x45}),
              (Bytes{0x0A, 0x00, 0x00, 0x00, 0x03, 0x00, 0x05, 0x00, 0x00, 0x00, 0x50, 0x41, 0x42, 0x43, 0x44, 0x45}));
    EXPECT_EQ(TargetBatch(3, {}, {}), (Bytes{0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // A longer batch goes through a real LZ4 block that decompresses to it.
    BatchShip ship;
    ship.mmsi = 412345678;
    ship.record.staticFlag = 1;
    ship.record.name = std::string(100, 'A');
    const Bytes batch = TargetBatch(11, {ship, ship}, {{992000001, PackedAid{}}});
    const Bytes frame = TargetBatchFrame(batch);
    Bytes decoded(batch.size());
    // The block starts after the 6 header bytes and the 4 of the raw size. Stopping here on a
    // shorter frame keeps the unsigned subtraction below from wrapping.
    ASSERT_GT(frame.size(), 10u);
    // The repeated letters in the names make the block shrink, which proves that it holds matches
    // and not just literals.
    EXPECT_LT(frame.size(), batch.size());
    EXPECT_EQ(
        LZ4_decompress_safe(reinterpret_cast<const char*>(frame.data() + 10), reinterpret_cast<char*>(decoded.data()),
                            static_cast<int>(frame.size() - 10), static_cast<int>(decoded.size())),
        static_cast<int>(batch.size()));
    EXPECT_EQ(decoded, batch);

    EXPECT_EQ(QueryResultFrame(1, {{412345678, "EVER"}}),
              (Bytes{0x0E, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,
                     0x01, 0x4E, 0xE5, 0x93, 0x18, 0x04, 0x45, 0x56, 0x45, 0x52}));
    // With 4 as the first argument the hit ends after its MMSI and the name is not sent, so the
    // length is 4 + 1 + 4 = 9.
    EXPECT_EQ(QueryResultFrame(4, {{7, "ignored"}}),
              (Bytes{0x09, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x07, 0x00, 0x00, 0x00}));
}

TEST(AisServerWriter, SplitFramesTakesCompleteFramesOnly)
{
    Bytes stream = GreetingFrame();
    const Bytes query = QueryRequestFrame(1, "X", 50);
    stream.insert(stream.end(), query.begin(), query.end());
    // The last query lacks one byte, so it must not show up among the frames.
    stream.insert(stream.end(), query.begin(), query.end() - 1);
    const std::vector<ParsedFrame> frames = SplitFrames(stream);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type, 100);
    EXPECT_TRUE(frames[0].payload.empty());
    EXPECT_EQ(frames[1].type, 1);
    EXPECT_EQ(frames[1].payload, (Bytes{0x01, 0x01, 0x58, 0x32, 0x00, 0x00, 0x00}));
}

}  // namespace
}  // namespace Velkor

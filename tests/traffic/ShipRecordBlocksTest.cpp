// The byte blocks of the history files, checked byte by byte against their layout.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/traffic/TrafficFakes.h"
#include "traffic/ShipRecord.h"

namespace Velkor {
namespace {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

// Fills a record with known values and compares the blocks it writes with byte tables set out by
// hand, then reads the static block back. Most of the two-byte fields have two different bytes, so
// a swapped byte order or a mixed-up field shows at once. Numbers are stored with the low byte
// first: a speed of 0x1234 becomes 0x34, 0x12. Writing appends to the caller's buffer, while
// reading accepts only a block of exactly the static size and moves the ship in the name index
// without telling the recorder.
ShipRecord Sample()
{
    ShipRecord record(0x18A0B1C2);  // 413184450
    record.latitude = 0x01D905C0;   // 31000000
    record.longitude = -121500000;  // 0xF8C20EA0
    record.sog = 0x1234;
    record.cog = 0x2345;
    record.accuracy = 1;
    record.source = kSourceAisSentence;
    record.heading = 0x3456;
    record.rot = -2;  // 0xFFFE
    record.navigationStatus = 5;
    record.length = 0x0102;
    record.beam = 0x0304;
    record.portOffset = 0x0506;
    record.sternOffset = 0x0708;
    record.draught = 0x090A;
    record.imo = 9134270;  // 0x008B60BE
    std::strcpy(record.callSign, "3FOF8");
    std::strcpy(record.name, "EVER DIADEM");
    record.shipType = 70;
    record.epfd = 1;
    std::strcpy(record.destination, "NEW YORK");
    record.eta[0] = 5;
    record.eta[1] = 15;
    record.eta[2] = 14;
    record.eta[3] = 0;
    return record;
}

// The block is 19 bytes and holds no MMSI, so whoever stores it has to keep the ship's number
// elsewhere. The leading 0xEE checks that writing appends and does not clear the buffer.
TEST(ShipRecordBlocks, TargetBlock)
{
    Bytes bytes = {0xEE};
    Sample().WriteTargetBlock(bytes);
    const Bytes expected = {
        0xEE,                    // already there
        0xC0, 0x05, 0xD9, 0x01,  // 0 latitude
        0xA0, 0x0E, 0xC2, 0xF8,  // 4 longitude
        0x34, 0x12,              // 8 SOG
        0x45, 0x23,              // 10 COG
        0x01,                    // 12 accuracy
        0x11,                    // 13 source tag
        0x56, 0x34,              // 14 heading
        0xFE, 0xFF,              // 16 ROT
        0x05,                    // 18 navigation status
    };
    EXPECT_EQ(bytes, expected);
}

// The first byte tells the reader which layout follows. Modes 1 and 2 share the short form of 15
// bytes, without heading, rate of turn or status. Mode 3 puts the MMSI in front of the full
// 19-byte target block, 1 + 4 + 19 = 24 bytes.
TEST(ShipRecordBlocks, OwnBlockBySourceMode)
{
    ShipRecord record = Sample();
    const Bytes gps = {0x01, 0xC0, 0x05, 0xD9, 0x01, 0xA0, 0x0E, 0xC2, 0xF8, 0x34, 0x12, 0x45, 0x23, 0x01, 0x11};
    const Bytes ais = {0x03, 0xC2, 0xB1, 0xA0, 0x18, 0xC0, 0x05, 0xD9, 0x01, 0xA0, 0x0E, 0xC2,
                       0xF8, 0x34, 0x12, 0x45, 0x23, 0x01, 0x11, 0x56, 0x34, 0xFE, 0xFF, 0x05};
    Bytes recorded = gps;
    // A recorded position differs from a GPS one in the leading byte alone.
    recorded[0] = 0x02;
    const struct {
        SourceMode mode;
        // With no source, or with a mode outside the known ones such as 7, a single zero byte is
        // written, so the block is never empty.
        Bytes expected;
    } cases[] = {
        {SourceMode::OwnGps, gps},  {SourceMode::Recorded, recorded},     {SourceMode::OwnAis, ais},
        {SourceMode::None, {0x00}}, {static_cast<SourceMode>(7), {0x00}},
    };
    for (const auto& c : cases) {
        Bytes bytes;
        record.WriteOwnBlock(c.mode, bytes);
        EXPECT_EQ(bytes, c.expected) << static_cast<int>(c.mode);
    }
    // Ties the two size constants to the byte tables above, so a change of layout must alter both.
    EXPECT_EQ(gps.size(), kOwnGpsBlockSize);
    EXPECT_EQ(ais.size(), kOwnAisBlockSize);
}

// Text as it lies in a block: padded with zeros, or cut at the field size with no terminator when
// it is longer.
Bytes Text(const char* text, size_t size)
{
    Bytes bytes(size, 0);
    std::memcpy(bytes.data(), text, std::min(size, std::strlen(text)));
    return bytes;
}

// Built apart from the writer, so that it can check both directions. The numbers at the side are
// offsets; the last field starts at 63 and takes four bytes, 67 in all.
Bytes ExpectedStaticBlock()
{
    Bytes expected = {
        0x02, 0x01,              // 0 length
        0x04, 0x03,              // 2 beam
        0x06, 0x05,              // 4 port offset
        0x08, 0x07,              // 6 stern offset
        0x0A, 0x09,              // 8 draught
        0xBE, 0x60, 0x8B, 0x00,  // 10 IMO
    };
    Bytes callSign = Text("3FOF8", 7);         // 14
    Bytes name = Text("EVER DIADEM", 20);      // 21
    Bytes types = {70, 1};                     // 41 ship type, 42 EPFD
    Bytes destination = Text("NEW YORK", 20);  // 43
    Bytes eta = {5, 15, 14, 0};                // 63
    for (const Bytes* part : {&callSign, &name, &types, &destination, &eta}) {
        expected.insert(expected.end(), part->begin(), part->end());
    }
    return expected;
}

TEST(ShipRecordBlocks, StaticBlock)
{
    Bytes bytes;
    Sample().WriteStaticBlock(bytes);
    Bytes expected = ExpectedStaticBlock();
    ASSERT_EQ(expected.size(), kStaticBlockSize);
    EXPECT_EQ(bytes, expected);
}

// Reads a block into an empty record, then writes it out again; equal bytes mean that no field was
// lost or shifted on the way.
TEST(ShipRecordBlocks, ReadStaticBlockTakesItBack)
{
    TestSupport::RecordingHistory history;
    TestSupport::RecordingTable table;
    Bytes block = ExpectedStaticBlock();
    ShipRecord record(413184450);
    ASSERT_TRUE(record.ReadStaticBlock(block.data(), block.size()));
    EXPECT_EQ(record.length, 0x0102);
    EXPECT_EQ(record.beam, 0x0304);
    EXPECT_EQ(record.portOffset, 0x0506);
    EXPECT_EQ(record.sternOffset, 0x0708);
    EXPECT_EQ(record.draught, 0x090A);
    EXPECT_EQ(record.imo, 9134270);
    EXPECT_STREQ(record.callSign, "3FOF8");
    EXPECT_STREQ(record.name, "EVER DIADEM");
    EXPECT_EQ(record.shipType, 70);
    EXPECT_EQ(record.epfd, 1);
    EXPECT_STREQ(record.destination, "NEW YORK");
    EXPECT_EQ(record.eta[1], 15);
    Bytes written;
    record.WriteStaticBlock(written);
    EXPECT_EQ(written, block);

    // The name moved in the index once; the same block again changes nothing there. The recorder is not told.
    ASSERT_TRUE(record.ReadStaticBlock(block.data(), block.size()));
    EXPECT_EQ(table.names, (Strings{"+EVER DIADEM 413184450"}));
    EXPECT_TRUE(history.calls.empty());

    // A block full of text: the record keeps its terminators.
    Bytes full(kStaticBlockSize, 'W');
    ASSERT_TRUE(record.ReadStaticBlock(full.data(), full.size()));
    EXPECT_EQ(std::strlen(record.callSign), 7u);
    EXPECT_EQ(std::strlen(record.name), 20u);
    EXPECT_EQ(std::strlen(record.destination), 20u);
    EXPECT_EQ(table.names.back(), "+WWWWWWWWWWWWWWWWWWWW 413184450");
}

// The size must match exactly. 19 is the length of a target block, 66 is one byte short and the
// block grown by one is a byte too long. A null pointer is refused even with the right size.
TEST(ShipRecordBlocks, ReadStaticBlockRefusesOtherSizes)
{
    Bytes block = ExpectedStaticBlock();
    ShipRecord record = Sample();
    // Differs from the 258 (0x0102) in the block, so a refused read that had stored the length
    // anyway would show at the end.
    record.length = 42;
    for (size_t size : {size_t{0}, size_t{19}, size_t{66}}) {
        EXPECT_FALSE(record.ReadStaticBlock(block.data(), size)) << size;
    }
    block.push_back(0);
    EXPECT_FALSE(record.ReadStaticBlock(block.data(), block.size()));
    EXPECT_FALSE(record.ReadStaticBlock(nullptr, kStaticBlockSize));
    EXPECT_EQ(record.length, 42);
}

}  // namespace
}  // namespace Velkor

// The ship block reader and the block writer of the test support: the writer's bytes against msgpack's own
// encoding rules worked out by hand, then a table of well-formed and damaged blocks through the reader, and the
// inflating front.
#include "net/ShipBlockReader.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Codecs.h"
#include "tests/support/net/ShipBlockWriter.h"

namespace Velkor {
namespace {

using Bytes = std::vector<uint8_t>;
using TestSupport::MsgpackWriter;

// Gives each field a value that is valid and picks a known msgpack form: 100 and 70 fit one byte,
// 320, 1500 and 1800 need a uint 16, and the MMSI and IMO need a uint 32. The byte table of the
// block test is worked out from these numbers, so changing one here means working out its bytes
// there again.
ShipEntry Sample()
{
    ShipEntry entry;
    entry.id = 1;
    entry.mmsi = 413000000;
    entry.length = 1800;
    entry.width = 320;
    entry.left = 100;
    entry.trail = 1500;
    entry.name = "AB";
    entry.callSign = "C1";
    entry.imo = 9000000;
    entry.shipType = 70;
    entry.source = 1;
    return entry;
}

TEST(ShipBlockWriterTest, WritesTheArrayOfOneVersionAsTwoBytes)
{
    // [12]: a fixarray of one element (0x90 | 1) and a positive fixint.
    EXPECT_EQ(MsgpackWriter().Array(1).Int(12).Bytes(), (Bytes{0x91, 0x0c}));
}

TEST(ShipBlockWriterTest, WritesABlockInMsgpacksShortestForms)
{
    // An array header is 0x90 plus its count, so 0x92 opens the block of two elements and 0x9b the
    // record of eleven items. Wider integers are big-endian: 1800 is 7 * 256 + 8, hence 0x07,
    // 0x08. The order of the items is the order of the field numbers that WithField uses.
    const Bytes expected = {
        0x92, 0x07,                    // [7,
        0x91,                          //  [
        0x9b,                          //   [ eleven items:
        0x01,                          //    id 1
        0xce, 0x18, 0x9d, 0xe1, 0x40,  //    mmsi 413000000 (uint 32)
        0xcd, 0x07, 0x08,              //    length 1800 (uint 16)
        0xcd, 0x01, 0x40,              //    width 320
        0x64,                          //    left 100 (fixint)
        0xcd, 0x05, 0xdc,              //    trail 1500
        0xa2, 0x41, 0x42,              //    "AB" (fixstr)
        0xa2, 0x43, 0x31,              //    "C1"
        0xce, 0x00, 0x89, 0x54, 0x40,  //    imo 9000000
        0x46,                          //    ship type 70
        0x01,                          //    source 1
    };
    EXPECT_EQ(TestSupport::PackShipBlock({7, {Sample()}}), expected);
    // Negative values take the signed formats.
    EXPECT_EQ(MsgpackWriter().Int(-1).Int(-200).Bytes(), (Bytes{0xff, 0xd1, 0xff, 0x38}));
    // Bin puts a type byte and a length byte before its data: 0xc4, 1, then 0x78 for "x". Nil and
    // true are one byte each.
    EXPECT_EQ(MsgpackWriter().Bin("x").Nil().Bool(true).Bytes(), (Bytes{0xc4, 0x01, 0x78, 0xc0, 0xc3}));
}

TEST(ShipBlockWriterTest, CompressesIntoOneZlibStream)
{
    const Bytes packed = TestSupport::PackShipBlock({7, {Sample(), Sample()}});
    const std::string body = TestSupport::CompressBlock(packed);
    // A zlib stream has a two-byte header and a four-byte checksum, so anything shorter than 6 is
    // no stream. The assertion also guards the reads of body[0] and body[1] below.
    ASSERT_GE(body.size(), 6u);
    EXPECT_EQ(static_cast<uint8_t>(body[0]), 0x78);  // deflate, 32 KiB window
    // The two header bytes, read as one big-endian number, must be a multiple of 31: 0x78 0x9c,
    // for instance, is 30876 = 31 * 996. The casts matter because a plain char may be signed, and
    // 0x9c would then widen to a negative number.
    EXPECT_EQ(((static_cast<uint8_t>(body[0]) << 8) | static_cast<uint8_t>(body[1])) % 31, 0);
    std::vector<uint8_t> inflated;
    const int size =
        InflateToVector(reinterpret_cast<const uint8_t*>(body.data()), static_cast<int>(body.size()), inflated);
    // This has to end the test on a mismatch, since a negative size cast to size_t below would ask
    // for an enormous vector.
    ASSERT_EQ(size, static_cast<int>(packed.size()));
    // The returned size says how many bytes are output, so the vector is brought to that length
    // before it is compared as a whole.
    inflated.resize(static_cast<size_t>(size));
    EXPECT_EQ(inflated, packed);
}

// A record of only an id of 5 and an MMSI of 413000000.
ShipEntry TwoItems()
{
    // The other nine fields keep their defaults, which is what the reader must leave for items a
    // record does not have.
    ShipEntry entry;
    entry.id = 5;
    entry.mmsi = 413000000;
    return entry;
}

// One row of the damage table. No batch is expected here, because every refused block must leave
// an empty one.
struct ReaderCase {
    const char* what;
    Bytes bytes;
    ShipBlockError error;
};

// Builds [1, [], x], where x is the integer 0 inside `depth` arrays. The root array counts as a
// level too, so Nested(7) has eight levels and is read, while Nested(8) has nine and gives
// TooDeep.
Bytes Nested(size_t depth)
{
    MsgpackWriter writer;
    writer.Array(3).Int(1).Array(0);
    for (size_t i = 0; i < depth; ++i) {
        // Array writes only a header, so nothing needs closing: the next value written becomes its
        // single element.
        writer.Array(1);
    }
    writer.Int(0);
    return writer.Bytes();
}

// A block with one record whose item at `field` is replaced by the bytes of `value`.
Bytes WithField(size_t field, const Bytes& value)
{
    MsgpackWriter writer;
    writer.Array(2).Int(1).Array(1).Array(11);
    const ShipEntry s = Sample();
    for (size_t i = 0; i < 11; ++i) {
        if (i == field) {
            // The bytes go in as they are and must form exactly one msgpack value, or the record
            // would no longer match its announced eleven items.
            writer.Raw(value);
            continue;
        }
        switch (i) {
        case 0: writer.Int(s.id); break;
        case 1: writer.Uint(s.mmsi); break;
        case 6: writer.Str(s.name); break;
        case 7: writer.Str(s.callSign); break;
        // 7 fits every numeric field, even the ship type with its limit of 255, so the replaced
        // item is the only possible cause of an error.
        default: writer.Uint(7); break;
        }
    }
    return writer.Bytes();
}

Bytes Value(const MsgpackWriter& writer)
{
    return writer.Bytes();
}

TEST(ShipBlockReaderTest, RefusesEveryDamagedBlockWhole)
{
    // Range cases sit one step past a limit: 65536 for a length, 256 for a ship type, 2147483648
    // for an id. An integer outside the range gives OutOfRange, another kind of value WrongType.
    // Running out of input comes before the type check: the string "12" as version is WrongType,
    // but 0xa5, which announces five bytes and has one, is Truncated.
    const ReaderCase cases[] = {
        {"empty input", {}, ShipBlockError::Truncated},
        {"root map", MsgpackWriter().Map(0).Bytes(), ShipBlockError::NotAnArray},
        {"root integer", MsgpackWriter().Int(12).Bytes(), ShipBlockError::NotAnArray},
        {"root string", MsgpackWriter().Str("x").Bytes(), ShipBlockError::NotAnArray},
        {"version a string", MsgpackWriter().Array(1).Str("12").Bytes(), ShipBlockError::WrongType},
        {"version a float", MsgpackWriter().Array(1).Double(1.5).Bytes(), ShipBlockError::WrongType},
        {"version above 2^63-1", MsgpackWriter().Array(1).Uint(uint64_t{1} << 63).Bytes(), ShipBlockError::OutOfRange},
        {"records nil", MsgpackWriter().Array(2).Int(1).Nil().Bytes(), ShipBlockError::WrongType},
        {"records a map", MsgpackWriter().Array(2).Int(1).Map(0).Bytes(), ShipBlockError::WrongType},
        {"record an integer", MsgpackWriter().Array(2).Int(1).Array(1).Int(5).Bytes(), ShipBlockError::WrongType},
        {"record a map", MsgpackWriter().Array(2).Int(1).Array(1).Map(0).Bytes(), ShipBlockError::WrongType},
        {"negative MMSI", WithField(1, Value(MsgpackWriter().Int(-5))), ShipBlockError::OutOfRange},
        {"MMSI above 2^32-1", WithField(1, Value(MsgpackWriter().Uint(4294967296u))), ShipBlockError::OutOfRange},
        {"MMSI a string", WithField(1, Value(MsgpackWriter().Str("413000000"))), ShipBlockError::WrongType},
        {"id above 2^31-1", WithField(0, Value(MsgpackWriter().Uint(2147483648u))), ShipBlockError::OutOfRange},
        {"id below -2^31", WithField(0, Value(MsgpackWriter().Int(-2147483649LL))), ShipBlockError::OutOfRange},
        {"length 65536", WithField(2, Value(MsgpackWriter().Uint(65536))), ShipBlockError::OutOfRange},
        {"trail negative", WithField(5, Value(MsgpackWriter().Int(-1))), ShipBlockError::OutOfRange},
        {"name an integer", WithField(6, Value(MsgpackWriter().Int(3))), ShipBlockError::WrongType},
        {"call sign nil", WithField(7, Value(MsgpackWriter().Nil())), ShipBlockError::WrongType},
        {"IMO above 2^32-1", WithField(8, Value(MsgpackWriter().Uint(uint64_t{1} << 32))), ShipBlockError::OutOfRange},
        {"ship type 256", WithField(9, Value(MsgpackWriter().Uint(256))), ShipBlockError::OutOfRange},
        {"source a boolean", WithField(10, Value(MsgpackWriter().Bool(false))), ShipBlockError::WrongType},
        {"length a float", WithField(2, Value(MsgpackWriter().Double(12.5))), ShipBlockError::WrongType},
        {"width a nested array", WithField(3, Value(MsgpackWriter().Array(0))), ShipBlockError::WrongType},
        {"cut inside a record", MsgpackWriter().Array(2).Int(7).Array(1).Array(11).Int(1).Uint(2).Bytes(),
         ShipBlockError::Truncated},
        {"cut inside a string", MsgpackWriter().Array(1).Raw({0xa5, 0x41}).Bytes(), ShipBlockError::Truncated},
        {"never-used byte 0xc1", MsgpackWriter().Array(1).Raw({0xc1}).Bytes(), ShipBlockError::Malformed},
        {"ext announcing 2^32-1 bytes, cut short",
         MsgpackWriter().Array(3).Int(1).Array(0).Raw({0xc9, 0xff, 0xff, 0xff, 0xff, 0x01}).Bytes(),
         ShipBlockError::Truncated},
        {"nine levels inside a skipped element", Nested(8), ShipBlockError::TooDeep},
        {"array announcing 2^32-1 elements",
         MsgpackWriter().Array(2).Int(1).Raw({0xdd, 0xff, 0xff, 0xff, 0xff}).Bytes(), ShipBlockError::Truncated},
    };
    for (const ReaderCase& c : cases) {
        // The batch starts filled and the error starts at None, so a reader that returned false
        // without clearing the one and setting the other would be caught.
        ShipBatch batch{99, {ShipEntry{}}};
        ShipBlockError error = ShipBlockError::None;
        // For the empty input, data() may be null with a size of 0, which the reader has to take
        // as Truncated.
        EXPECT_FALSE(ReadShipBlock(c.bytes.data(), c.bytes.size(), batch, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(batch, ShipBatch{}) << c.what;
    }
}

TEST(ShipBlockReaderTest, ReadsVersionsRecordsAndDefaults)
{
    // Only the first six fields are set, because the case writes just six items; the rest must
    // compare equal to the defaults. The MMSI and the length are the largest values accepted,
    // 2^32-1 and 65535, and the id shows that negative ids are allowed.
    ShipEntry shortRecord;
    shortRecord.id = -5;
    shortRecord.mmsi = 4294967295u;
    shortRecord.length = 65535;
    shortRecord.width = 1;
    shortRecord.left = 2;
    shortRecord.trail = 3;
    ShipEntry bin = Sample();
    // The explicit length keeps the zero byte and the "B" after it; built from the bare literal,
    // the string would end at "N".
    bin.name = std::string("N\0B", 3);
    bin.callSign = "\xe4\xb8\xad";

    struct Case {
        const char* what;
        Bytes bytes;
        ShipBatch batch;
    };
    // Missing parts fall back to defaults: [] gives version 0 and no records, and an empty record
    // still adds one default entry. In the signed-format case, 0xd3, 0xd0 and 0xd2 mark int 64,
    // int 8 and int 32, so the width and sign of the encoding must not matter, only the value.
    const Case cases[] = {
        {"[12]", MsgpackWriter().Array(1).Int(12).Bytes(), {12, {}}},
        {"[]", MsgpackWriter().Array(0).Bytes(), {0, {}}},
        {"negative version, no records", MsgpackWriter().Array(2).Int(-3).Array(0).Bytes(), {-3, {}}},
        {"largest version", MsgpackWriter().Array(1).Uint(uint64_t{INT64_MAX}).Bytes(), {INT64_MAX, {}}},
        {"one full record", TestSupport::PackShipBlock({7, {Sample()}}), {7, {Sample()}}},
        {"a record of six items",
         MsgpackWriter().Array(2).Int(4).Array(1).Record(shortRecord, 6).Bytes(),
         {4, {shortRecord}}},
        {"an empty record", MsgpackWriter().Array(2).Int(4).Array(1).Array(0).Bytes(), {4, {ShipEntry{}}}},
        {"texts as bin",
         MsgpackWriter()
             .Array(2)
             .Int(1)
             .Array(1)
             .Array(11)
             .Int(bin.id)
             .Uint(bin.mmsi)
             .Uint(bin.length)
             .Uint(bin.width)
             .Uint(bin.left)
             .Uint(bin.trail)
             .Bin(bin.name)
             .Bin(bin.callSign)
             .Uint(bin.imo)
             .Uint(bin.shipType)
             .Uint(bin.source)
             .Bytes(),
         {1, {bin}}},
        {"items after the eleventh skipped, whatever they hold",
         MsgpackWriter().Array(2).Int(1).Array(1).Record(Sample(), 11, 1).Bytes(),
         {1, {Sample()}}},
        {"elements after the records skipped",
         MsgpackWriter()
             .Array(5)
             .Int(2)
             .Array(0)
             .Map(1)
             .Str("k")
             .Array(2)
             .Double(1.5)
             .Nil()
             .Raw({0xd4, 0x01, 0x02})  // fixext 1
             .Str("tail")
             .Bytes(),
         {2, {}}},
        {"eight levels in all", Nested(7), {1, {}}},
        {"signed formats holding non-negative values",
         MsgpackWriter()
             .Array(2)
             .Raw({0xd3, 0, 0, 0, 0, 0, 0, 0, 9})
             .Array(1)
             .Array(2)
             .Raw({0xd0, 0x05})
             .Raw({0xd2, 0x18, 0x9d, 0xe1, 0x40})
             .Bytes(),
         {9, {TwoItems()}}},
        {"bytes after the value ignored", MsgpackWriter().Array(1).Int(12).Int(13).Bytes(), {12, {}}},
    };
    for (const Case& c : cases) {
        // The old version and entry must be replaced, not added to, and the error must be reset to
        // None on success, hence the start values that no case expects.
        ShipBatch batch{55, {Sample()}};
        ShipBlockError error = ShipBlockError::Inflate;
        EXPECT_TRUE(ReadShipBlock(c.bytes.data(), c.bytes.size(), batch, &error)) << c.what;
        EXPECT_EQ(error, ShipBlockError::None) << c.what;
        EXPECT_EQ(batch, c.batch) << c.what;
    }
}

TEST(ShipBlockReaderTest, DecodeInflatesTheBodyFirst)
{
    ShipBatch batch;
    ShipBlockError error = ShipBlockError::None;
    ASSERT_TRUE(DecodeShipBlock(TestSupport::ShipBlockBody({5, {Sample()}}), batch, &error));
    EXPECT_EQ(batch, (ShipBatch{5, {Sample()}}));

    const Bytes packed = TestSupport::PackShipBlock({5, {Sample()}});
    const std::string notCompressed(packed.begin(), packed.end());
    std::string cut = TestSupport::ShipBlockBody({5, {Sample()}});
    // The last four bytes of a zlib stream are its checksum, so dropping three leaves the
    // compressed data complete but the stream unfinished. That must still be refused.
    cut.resize(cut.size() - 3);
    // In the first round the batch still holds the block decoded above, so the empty body also
    // shows that a failed inflate clears it.
    for (const std::string& body : {std::string(), notCompressed, cut}) {
        EXPECT_FALSE(DecodeShipBlock(body, batch, &error));
        EXPECT_EQ(error, ShipBlockError::Inflate);
        EXPECT_EQ(batch, ShipBatch{});
    }
    // A stream that inflates to a damaged block fails in the reader.
    EXPECT_FALSE(DecodeShipBlock(TestSupport::CompressBlock(MsgpackWriter().Map(0).Bytes()), batch, &error));
    // NotAnArray instead of Inflate shows that inflating succeeded and that the reader's own error
    // is passed on.
    EXPECT_EQ(error, ShipBlockError::NotAnArray);
}

}  // namespace
}  // namespace Velkor

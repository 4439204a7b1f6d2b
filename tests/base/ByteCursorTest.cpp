/*
 * Checks the byte-level readers and writers against sequences written out by hand, so a mistake
 * shared by a reader and its writer cannot cancel out. Plain loads and stores come first, then a
 * cursor that walks one buffer through successive reads, then reads that must fail, and last the
 * append functions. Appended bytes are compared literally, and only the overlong text is read back
 * through the cursor.
 */
#include "base/ByteCursor.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/LittleEndian.h"

namespace Velkor {
namespace {

TEST(LittleEndian, LoadsAndStoresLiteralBytes)
{
    // All eight bytes differ, so a swapped or skipped byte changes the result. Read low byte
    // first, the halves are 0x12345678 and 0x9ABCDEF0; the second has its top bit set, which makes
    // the signed loads negative.
    const uint8_t bytes[8] = {0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A};
    EXPECT_EQ(LoadLittleEndian<uint8_t>(bytes), 0x78u);
    EXPECT_EQ(LoadUInt16LE(bytes), 0x5678u);
    EXPECT_EQ(LoadLittleEndian<int16_t>(bytes + 4), static_cast<int16_t>(0xDEF0));
    EXPECT_EQ(LoadUInt32LE(bytes), 0x12345678u);
    EXPECT_EQ(LoadInt32LE(bytes + 4), static_cast<int32_t>(0x9ABCDEF0));
    EXPECT_EQ(LoadLittleEndian<uint64_t>(bytes), 0x9ABCDEF012345678u);
    EXPECT_EQ(LoadBigEndian<uint32_t>(bytes), 0x78563412u);
    EXPECT_EQ(LoadBigEndian<uint16_t>(bytes + 6), 0xBC9Au);

    // 1.0 is 0x3FF0000000000000; -2.5f is 0xC0200000.
    const uint8_t one[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(LoadDoubleLE(one), 1.0);
    const uint8_t minusTwoAndAHalf[4] = {0x00, 0x00, 0x20, 0xC0};
    EXPECT_EQ(LoadLittleEndian<float>(minusTwoAndAHalf), -2.5f);

    uint8_t out[8] = {};
    // -2 is 0xFFFFFFFE, so the low byte 0xFE comes first. The template argument fixes the width at
    // four bytes, while the later call with 1.0 deduces double and overwrites all eight.
    StoreLittleEndian<int32_t>(out, -2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
    StoreLittleEndian(out, 1.0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(one, one + 8));
    StoreLittleEndian<uint16_t>(out, 0xABCD);
    EXPECT_EQ(out[0], 0xCD);
    EXPECT_EQ(out[1], 0xAB);
}

TEST(ByteCursor, ReadsEachWidthInOrder)
{
    const std::vector<uint8_t> bytes = {0x01,                                            // u8
                                        0x34, 0x12,                                      // u16 0x1234
                                        0xFF, 0xFF,                                      // i16 -1
                                        0x78, 0x56, 0x34, 0x12,                          // u32
                                        0xFE, 0xFF, 0xFF, 0xFF,                          // i32 -2
                                        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // u64
                                        0,    0,    0,    0,    0,    0,    0x04, 0xC0,  // double -2.5
                                        0x02, 0x00, 'h',  'i'};                          // text "hi"
    ByteCursor cursor(bytes);
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    int16_t i16 = 0;
    uint32_t u32 = 0;
    int32_t i32 = 0;
    uint64_t u64 = 0;
    double real = 0;
    std::string text;
    // && runs the reads from left to right and stops at the first failure, so their order must
    // match the layout of the array. ASSERT ends the test there, since the later variables would
    // still hold their zeros.
    ASSERT_TRUE(cursor.ReadU8(u8) && cursor.ReadU16(u16) && cursor.ReadI16(i16) && cursor.ReadU32(u32) &&
                cursor.ReadI32(i32) && cursor.ReadU64(u64) && cursor.ReadDouble(real) && cursor.ReadText(text));
    EXPECT_EQ(u8, 1u);
    EXPECT_EQ(u16, 0x1234u);
    EXPECT_EQ(i16, -1);
    EXPECT_EQ(u32, 0x12345678u);
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(u64, 0x0102030405060708u);
    EXPECT_EQ(real, -2.5);
    EXPECT_EQ(text, "hi");
    EXPECT_EQ(cursor.Offset(), bytes.size());
    EXPECT_EQ(cursor.Remaining(), 0u);
    // With nothing left the read fails and leaves its target alone: u8 keeps the 1 from the first
    // read.
    EXPECT_FALSE(cursor.ReadU8(u8));
    EXPECT_EQ(u8, 1u);
}

TEST(ByteCursor, ShortReadsFailWithoutMoving)
{
    // The bytes 0x05 0x00 at index 3 serve as a text count of five, with only two characters
    // behind them.
    const std::vector<uint8_t> bytes = {0xAA, 0xBB, 0xCC, 0x05, 0x00, 'a', 'b'};
    struct Case {
        const char* name;
        size_t start;
        // Gives true when the read succeeds or, where a target is preset, when that target has
        // changed; the loop below expects false.
        bool (*read)(ByteCursor&);
    };
    const Case cases[] = {
        {"u16 at the last byte", 6,
         [](ByteCursor& c) {
             uint16_t v = 7;
             return c.ReadU16(v) || v != 7;
         }},
        {"i32 over three bytes", 4,
         [](ByteCursor& c) {
             int32_t v = 7;
             return c.ReadI32(v) || v != 7;
         }},
        {"u64 over seven bytes", 0,
         [](ByteCursor& c) {
             uint64_t v = 7;
             return c.ReadU64(v) || v != 7;
         }},
        {"double over seven bytes", 0,
         [](ByteCursor& c) {
             double v = 7;
             return c.ReadDouble(v) || v != 7;
         }},
        {"text longer than what is left", 3,
         [](ByteCursor& c) {
             std::string t = "x";
             return c.ReadText(t) || t != "x";
         }},
        {"bytes beyond the end", 2,
         [](ByteCursor& c) {
             const uint8_t* p = nullptr;
             return c.ReadBytes(6, p);
         }},
        {"skip beyond the end", 2, [](ByteCursor& c) { return c.Skip(6); }},
        {"a start past the end", 9,
         [](ByteCursor& c) {
             // Here the start, 9, is larger than the size, 7. An unsigned 7 - 9 would wrap to a
             // huge remainder, so the bounds test has to cope with a start beyond the end.
             uint8_t v = 7;
             return c.ReadU8(v) || v != 7;
         }},
    };
    for (const Case& c : cases) {
        ByteCursor cursor(bytes, c.start);
        EXPECT_FALSE(c.read(cursor)) << c.name;
        // For the text case this means going back before the count: its two bytes are readable,
        // yet the offset must still be 3 after the failure.
        EXPECT_EQ(cursor.Offset(), c.start) << c.name;
    }
    ByteCursor cursor(bytes, 2);
    const uint8_t* rest = nullptr;
    EXPECT_TRUE(cursor.ReadBytes(5, rest));
    // The pointer leads into the vector itself and is no copy, so it is valid only as long as the
    // vector's storage is.
    EXPECT_EQ(rest, bytes.data() + 2);
    EXPECT_EQ(cursor.Remaining(), 0u);
    ByteCursor skipping(bytes, 1);
    EXPECT_TRUE(skipping.Skip(3));
    EXPECT_EQ(skipping.Offset(), 4u);
}

TEST(ByteCursor, AppendsLiteralBytes)
{
    std::vector<uint8_t> out;
    AppendU8(out, 0x01);
    AppendU16(out, 0x1234);
    AppendI16(out, -1);
    AppendI32(out, -2);
    AppendDouble(out, -2.5);
    AppendText(out, "hi");
    EXPECT_EQ(out, (std::vector<uint8_t>{0x01, 0x34, 0x12, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0,  0,
                                         0,    0,    0,    0,    0x04, 0xC0, 0x02, 0x00, 'h',  'i'}));

    // A text too long for its 16-bit count keeps its first 65535 bytes, so the stream stays readable.
    std::vector<uint8_t> longText;
    AppendText(longText, std::string(70000, 'z'));
    // A count merely cut to 16 bits would be 70000 - 65536 = 4464. The limit gives 0xFFFF instead,
    // two bytes of 0xFF, followed by that many characters.
    ASSERT_EQ(longText.size(), 2u + 0xFFFF);
    EXPECT_EQ(longText[0], 0xFF);
    EXPECT_EQ(longText[1], 0xFF);
    ByteCursor cursor(longText);
    std::string back;
    ASSERT_TRUE(cursor.ReadText(back));
    EXPECT_EQ(back, std::string(0xFFFF, 'z'));
}

}  // namespace
}  // namespace Velkor

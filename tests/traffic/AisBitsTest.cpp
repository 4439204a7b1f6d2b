/*
 * Checks the bit readers, the joining of bit strings, the bounded view and the character table
 * that AIS decoding rests on. The readers are compared with a slow reference that writes the bytes
 * out as text and parses a piece of it in base 2. The other tests use small hand-made bytes whose
 * results can be followed bit by bit. Bits are numbered from the highest bit of the first byte
 * throughout.
 */
#include "traffic/AisBits.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Velkor {
namespace {

const uint8_t kBytes[] = {0xA5, 0x3C, 0xF0, 0x0F, 0x81, 0x7E};

// The bits of kBytes as text, the reference the readers are checked against.
std::string BitText()
{
    std::string text;
    for (uint8_t byte : kBytes) {
        for (int bit = 7; bit >= 0; --bit) {
            text.push_back(((byte >> bit) & 1) != 0 ? '1' : '0');
        }
    }
    return text;
}

// Needs at least one bit, since stoul throws on empty text, and at most 32 to fit the result.
uint32_t Reference(int offset, int n)
{
    return static_cast<uint32_t>(
        std::stoul(BitText().substr(static_cast<size_t>(offset), static_cast<size_t>(n)), nullptr, 2));
}

TEST(AisBits, ReadersTakeFieldsAcrossByteBoundaries)
{
    const struct {
        int offset;
        // The last field covers bits 15 to 46 and so touches five bytes, more than a 32-bit word
        // can hold at once.
        int n;
    } fields[] = {{0, 1}, {0, 8}, {3, 8}, {7, 2}, {5, 3}, {1, 16}, {9, 13}, {4, 24}, {3, 30}, {0, 32}, {15, 32}};
    for (const auto& f : fields) {
        SCOPED_TRACE(testing::Message() << f.offset << "+" << f.n);
        // Each reader is tried only up to its own width, so a short field goes through all three.
        if (f.n <= 8) {
            EXPECT_EQ(ReadBits8(kBytes, f.offset, f.n), Reference(f.offset, f.n));
        }
        if (f.n <= 16) {
            EXPECT_EQ(ReadBits16(kBytes, f.offset, f.n), Reference(f.offset, f.n));
        }
        EXPECT_EQ(ReadBits32(kBytes, f.offset, f.n), Reference(f.offset, f.n));
    }
}

TEST(AisBits, AppendBitsJoinsAtAnyBitOffset)
{
    uint8_t destination[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t source[] = {0x5A, 0xC0};  // 0101 1010 11
    // Keep 5 bits of the destination, append 10 from the source.
    EXPECT_EQ(AppendBits(destination, 5, source, 10), 15);
    // The five kept ones, then 0101101011 from the source.
    EXPECT_EQ(ReadBits16(destination, 0, 15), 0b111110101101011);
    // The bits after the new count are left as they were.
    EXPECT_EQ(ReadBits8(destination, 15, 8), 0xFF);
}

TEST(AisBits, AppendBitsKeepsWithinTheDestination)
{
    uint8_t destination[2] = {};
    const uint8_t source[] = {0xFF, 0xFF, 0xFF};
    // Only 4 of the 16 bits are free, so 4 of the 24 are taken and the new count is 16.
    EXPECT_EQ(AppendBits(destination, 12, source, 24), 16);
    EXPECT_EQ(ReadBits16(destination, 0, 16), 0x000F);
    // No more source bits than the source holds.
    uint8_t large[8] = {};
    // The source's three bytes limit the count to 24, although 100 were asked for and 64 would
    // fit.
    EXPECT_EQ(AppendBits(large, 0, source, 100), 24);
}

TEST(AisBits, ViewReadsZeroPastItsCount)
{
    const uint8_t bytes[] = {0xFF, 0xFF, 0xFF};
    // The count ends in the middle of the second byte. The bits after it are ones, so reading past
    // the count would show.
    AisBits bits(bytes, 12);
    EXPECT_EQ(bits.Unsigned(0, 12), 0xFFFu);
    EXPECT_EQ(bits.Unsigned(8, 8), 0xF0u);  // four bits inside, four outside
    EXPECT_EQ(bits.Unsigned(12, 4), 0u);
    EXPECT_EQ(bits.Unsigned(40, 4), 0u);
}

TEST(AisBits, SignedFieldsAndText)
{
    // 28-bit -1, 27-bit minimum, 8-bit -128, 8-bit 127.
    const uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0xF0, 0x00, 0x00, 0x00, 0x80, 0x7F};
    AisBits bits(bytes, 72);
    EXPECT_EQ(bits.Signed(0, 28), -1);
    EXPECT_EQ(bits.Signed(28, 4), 0);
    EXPECT_EQ(bits.Signed(56, 8), -128);
    EXPECT_EQ(bits.Signed(64, 8), 127);

    // Six-bit values 0 ('@'), 1 ('A'), 32 (' '), 48 ('0'), 63 ('?').
    const uint8_t text[] = {0b00000000, 0b00011000, 0b00110000, 0b11111100};
    // Filled without a terminator, so the comparison also shows that Text ends the string after
    // the five characters.
    char out[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    AisBits(text, 30).Text(0, 5, out);
    EXPECT_STREQ(out, "@A 0?");
}

TEST(AisBits, ArmourCharacters)
{
    const struct {
        char c;
        int value;
    } cases[] = {{'0', 0},  {'9', 9},  {'W', 39}, {'`', 40}, {'w', 63}, {'X', -1},
                 {'_', -1}, {'x', -1}, {' ', -1}, {'/', -1}, {',', -1}, {'\0', -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(AisCharacterValue(c.c), c.value) << static_cast<int>(c.c);
    }
}

}  // namespace
}  // namespace Velkor

// Message 24, parts A and B.
#include <gtest/gtest.h>

#include "tests/traffic/AisTestBits.h"
#include "traffic/AisMessages.h"

namespace Velkor {
namespace {

using TestSupport::EncodeStaticPartA;
using TestSupport::EncodeStaticPartB;
using TestSupport::PackedBits;

// Parts A and B of message 24 share a type and are told apart by a part number, so each decoder is
// given the other part as well as wrong lengths. Texts and dimensions are checked in the form the
// decoder returns.
TEST(AisStaticPartA, AcceptsWithAndWithoutTheSpareBits)
{
    // 160 bits hold the name; most transponders send 168.
    TestSupport::AisBitWriter message = EncodeStaticPartA({0, 503000001, "  LADY-JANE  ", true});
    // Lengths between the two are taken too, as 164 shows.
    for (int count : {160, 164, 168}) {
        AisStaticPartA out;
        ASSERT_TRUE(DecodeStaticPartA(PackedBits(message, count).View(), out)) << count;
        EXPECT_EQ(out.mmsi, 503000001u);
        // Outer spaces and the hyphen are dropped.
        EXPECT_STREQ(out.name, "LADYJANE");
    }
}

TEST(AisStaticPartA, RefusesOtherLengthsAndPartB)
{
    AisStaticPartA out;
    for (int count : {159, 169, 0}) {
        EXPECT_FALSE(DecodeStaticPartA(PackedBits(EncodeStaticPartA({0, 1, "X", true}), count).View(), out)) << count;
    }
    // Part B has 168 bits, a length part A accepts, so the part number must refuse it.
    EXPECT_FALSE(DecodeStaticPartA(PackedBits(EncodeStaticPartB({0, 1, 37, "", "CALL", 1, 1, 1, 1})).View(), out));
    EXPECT_EQ(out.mmsi, 0u);
}

TEST(AisStaticPartB, DecodesTypeCallSignAndDimensions)
{
    AisStaticPartB out;
    ASSERT_TRUE(DecodeStaticPartB(
        PackedBits(EncodeStaticPartB({0, 503000001, 36, "ABC1234", "vk.2ab", 12, 8, 3, 2})).View(), out));
    EXPECT_EQ(out.mmsi, 503000001u);
    EXPECT_EQ(out.shipType, 36);
    // The call sign comes back in capitals, without the full stop.
    EXPECT_STREQ(out.callSign, "VK2AB");
    // 12 + 8 m gives 200 decimetres and 3 + 2 m gives 50; the offsets are 3 m and 8 m alone.
    EXPECT_EQ(out.length, 200);
    EXPECT_EQ(out.beam, 50);
    EXPECT_EQ(out.portOffset, 30);
    EXPECT_EQ(out.sternOffset, 80);
}

TEST(AisStaticPartB, RefusesOtherLengthsAndPartNumbers)
{
    TestSupport::AisBitWriter partB = EncodeStaticPartB({0, 1, 36, "", "CALL", 1, 1, 1, 1});
    AisStaticPartB out;
    for (int count : {160, 167, 169}) {
        EXPECT_FALSE(DecodeStaticPartB(PackedBits(partB, count).View(), out)) << count;
    }
    // Part numbers 2 and 3 are neither part.
    for (uint32_t part : {0u, 2u, 3u}) {
        TestSupport::AisBitWriter renumbered;
        for (size_t i = 0; i < partB.Bits().size(); ++i) {
            // The part number follows 6 + 2 + 30 bits, so it sits in bits 38 and 39, high bit
            // first: part 2 writes 1, then 0.
            renumbered.Put(i == 38 ? (part >> 1) & 1 : i == 39 ? part & 1 : partB.Bits()[i], 1);
        }
        EXPECT_FALSE(DecodeStaticPartB(PackedBits(renumbered).View(), out)) << part;
        AisStaticPartA partA;
        // Renumbered to 0, the same bits pass as a part A; 2 and 3 must fail in both decoders.
        EXPECT_EQ(DecodeStaticPartA(PackedBits(renumbered).View(), partA), part == 0) << part;
    }
    EXPECT_EQ(out.mmsi, 0u);
}

}  // namespace
}  // namespace Velkor

#include "base/Color.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "base/LittleEndian.h"

namespace Velkor {
namespace {

TEST(Color, WordAndBytesAgree)
{
    // The word 0xAABBGGRR: red in the low byte, alpha in the top byte.
    EXPECT_EQ(PackColor(0xFF, 0, 0), 0xFF0000FFu);  // opaque red
    EXPECT_EQ(PackColor(0, 0, 0xFF), 0xFFFF0000u);  // opaque blue
    EXPECT_EQ(PackColor(0x10, 0x20, 0x30, 0x40), 0x40302010u);
    const Color colour(0xC8E8A200u);
    EXPECT_EQ(colour, (Color{0x00, 0xA2, 0xE8, 0xC8}));
    EXPECT_EQ(colour.Word(), 0xC8E8A200u);
    // In memory the word's bytes are red, green, blue, alpha, as the colour's fields are.
    uint8_t bytes[4];
    StoreLittleEndian(bytes, colour.Word());
    EXPECT_EQ(bytes[0], colour.r);
    EXPECT_EQ(bytes[1], colour.g);
    EXPECT_EQ(bytes[2], colour.b);
    EXPECT_EQ(bytes[3], colour.a);
}

}  // namespace
}  // namespace Velkor

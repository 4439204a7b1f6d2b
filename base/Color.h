// The program's one colour word and its packing. A colour is the 32-bit word 0xAABBGGRR: alpha in the top byte, red
// in the low byte, so that in memory (little-endian) its bytes are red, green, blue, alpha. Alpha is straight (not
// premultiplied). 0xFF0000FF is opaque red, 0xFFFF0000 opaque blue, 0xFF000000 opaque black.
#pragma once

#include <cstdint>

namespace Velkor {

// The word of the four components.
constexpr uint32_t PackColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
{
    return static_cast<uint32_t>(red) | (static_cast<uint32_t>(green) << 8) | (static_cast<uint32_t>(blue) << 16) |
           (static_cast<uint32_t>(alpha) << 24);
}

// A colour as its four bytes, in the memory order of the word: red, green, blue, alpha.
struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr Color() = default;
    constexpr Color(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) : r(red), g(green), b(blue), a(alpha) {}
    // From the word form 0xAABBGGRR.
    constexpr Color(uint32_t word)  // NOLINT: colours are written as words throughout the program
        : r(static_cast<uint8_t>(word)),
          g(static_cast<uint8_t>(word >> 8)),
          b(static_cast<uint8_t>(word >> 16)),
          a(static_cast<uint8_t>(word >> 24))
    {
    }
    constexpr uint32_t Word() const { return PackColor(r, g, b, a); }
    friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace Velkor

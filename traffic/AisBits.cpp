/*
 * Reads and writes bit fields in packed bytes, most significant bit first, and converts between
 * six-bit values and characters. The free read functions take a bare pointer and check no bounds,
 * so their callers must keep the field inside the array. The AisBits methods check against the
 * payload's bit count instead: Signed and Text both go through Unsigned, which yields zeros past
 * the end.
 */
#include "traffic/AisBits.h"

#include <algorithm>

namespace Velkor {

namespace {

// One bit of a byte array, most significant bit of byte 0 first.
uint32_t BitAt(const uint8_t* bytes, int index)
{
    return (static_cast<uint32_t>(bytes[index >> 3]) >> (7 - (index & 7))) & 1u;
}

// A 12-bit field at offset 6 is read as two single bits, one whole byte and two single bits.
uint32_t ReadField(const uint8_t* bytes, int offset, int n)
{
    uint32_t value = 0;
    int index = offset;
    int end = offset + n;
    // Whole bytes where the field is byte-aligned, bit by bit at its ends.
    while (index < end && (index & 7) != 0) {
        value = (value << 1) | BitAt(bytes, index++);
    }
    while (end - index >= 8) {
        value = (value << 8) | bytes[index >> 3];
        index += 8;
    }
    while (index < end) {
        value = (value << 1) | BitAt(bytes, index++);
    }
    return value;
}

}  // namespace

uint8_t ReadBits8(const uint8_t* bytes, int offset, int n)
{
    return static_cast<uint8_t>(ReadField(bytes, offset, n));
}

uint16_t ReadBits16(const uint8_t* bytes, int offset, int n)
{
    return static_cast<uint16_t>(ReadField(bytes, offset, n));
}

uint32_t ReadBits32(const uint8_t* bytes, int offset, int n)
{
    return ReadField(bytes, offset, n);
}

// Returns the new bit count. Source bits that do not fit are dropped: 8 bits added to 12 in a
// two-byte array keep 4 and return 16.
int AppendBits(std::span<uint8_t> destination, int destinationBits, std::span<const uint8_t> source, int sourceBits)
{
    const int64_t capacity = static_cast<int64_t>(destination.size()) * 8;
    const int64_t kept = std::clamp<int64_t>(destinationBits, 0, capacity);
    const int64_t count = std::min({static_cast<int64_t>(sourceBits < 0 ? 0 : sourceBits),
                                    static_cast<int64_t>(source.size()) * 8, capacity - kept});
    for (int64_t i = 0; i < count; ++i) {
        int64_t to = kept + i;
        auto mask = static_cast<uint8_t>(0x80u >> (to & 7));
        auto byte = static_cast<size_t>(to >> 3);
        if (BitAt(source.data(), static_cast<int>(i)) != 0) {
            destination[byte] = static_cast<uint8_t>(destination[byte] | mask);
        } else {
            // Zeros are written too, so old contents of the destination cannot show through.
            destination[byte] = static_cast<uint8_t>(destination[byte] & ~mask);
        }
    }
    return static_cast<int>(kept + count);
}

// '0' to 'W' give 0 to 39 and '`' to 'w' give 40 to 63; other characters give -1.
int AisCharacterValue(char c)
{
    if ((c >= '0' && c <= 'W') || (c >= '`' && c <= 'w')) {
        int value = c - 48;
        return value > 40 ? value - 8 : value;
    }
    return -1;
}

uint32_t AisBits::Unsigned(int offset, int n) const
{
    if (n <= 0 || offset < 0) {
        return 0;
    }
    if (offset >= bitCount_) {
        return 0;
    }
    if (offset + n <= bitCount_) {
        return ReadField(bytes_, offset, n);
    }
    // Only the leading part lies inside the payload: the missing low bits read as zero.
    int inside = bitCount_ - offset;
    return ReadField(bytes_, offset, inside) << (n - inside);
}

int32_t AisBits::Signed(int offset, int n) const
{
    if (n <= 0) {
        return 0;
    }
    uint32_t raw = Unsigned(offset, n);
    // Copies the sign bit upwards: four bits 1111 become -1. A 32-bit field needs no filling, and
    // shifting by 32 would be undefined.
    if (n < 32 && (raw & (1u << (n - 1))) != 0) {
        raw |= ~((1u << n) - 1u);
    }
    return static_cast<int32_t>(raw);
}

// The buffer needs chars + 1 bytes. Value 1 becomes 'A', and positions past the payload read as 0
// and become '@'.
void AisBits::Text(int offset, int chars, char* text) const
{
    for (int i = 0; i < chars; ++i) {
        auto value = static_cast<int>(Unsigned(offset + 6 * i, 6));
        text[i] = static_cast<char>(value < 32 ? value + 64 : value);
    }
    text[chars] = '\0';
}

}  // namespace Velkor

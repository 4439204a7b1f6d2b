// Bit fields of a de-armoured AIS payload: six bits per payload character, most significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Velkor {

// Unsigned fields of n bits starting at a bit offset, most significant bit first. ReadBits8 takes n from 1 to 8,
// ReadBits16 up to 16, ReadBits32 up to 32; the caller makes sure that the bytes hold offset + n bits.
uint8_t ReadBits8(const uint8_t* bytes, int offset, int n);
uint16_t ReadBits16(const uint8_t* bytes, int offset, int n);
uint32_t ReadBits32(const uint8_t* bytes, int offset, int n);

// Appends the first sourceBits bits of the source after the first destinationBits bits of the destination and
// returns the new bit count. Bits that would not fit the destination are left off (the count says how many were
// kept); the destination's bits after the new count are left as they were.
int AppendBits(std::span<uint8_t> destination, int destinationBits, std::span<const uint8_t> source, int sourceBits);

// The value of one armoured payload character ('0'..'W' and '`'..'w'), or -1 for any other character.
int AisCharacterValue(char c);

// A read-only view of a payload's bits. Fields that reach past the bit count read as zero bits there, so a short
// message never shows the fill bits or an earlier message's bits.
class AisBits {
public:
    AisBits(const uint8_t* bytes, int bitCount) : bytes_(bytes), bitCount_(bitCount) {}

    int Count() const { return bitCount_; }
    // The unsigned field of n bits (1..32) at offset.
    uint32_t Unsigned(int offset, int n) const;
    // The two's-complement field of n bits (2..32) at offset.
    int32_t Signed(int offset, int n) const;
    // chars six-bit characters from offset into text (chars + 1 bytes): a value v below 32 becomes v + 64 ('@' to
    // '_'), any other stays (' ' to '?'); the text is zero-terminated.
    void Text(int offset, int chars, char* text) const;

    // The message type (the first six bits).
    int Type() const { return static_cast<int>(Unsigned(0, 6)); }

private:
    const uint8_t* bytes_;
    int bitCount_;
};

}  // namespace Velkor

// Bounded parsing of a record already in memory, appending of little-endian values to a byte vector, and reading a
// length-prefixed block from a stream without trusting its length.
//
// A cursor never reads past its end: every read checks what is left and fails without moving when it is short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Velkor {

class IReader;

class ByteCursor {
public:
    ByteCursor(const uint8_t* data, size_t size, size_t offset = 0) : data_(data), size_(size), offset_(offset) {}
    explicit ByteCursor(const std::vector<uint8_t>& bytes, size_t offset = 0)
        : ByteCursor(bytes.data(), bytes.size(), offset)
    {
    }

    bool ReadU8(uint8_t& value);
    bool ReadU16(uint16_t& value);
    bool ReadI16(int16_t& value);
    bool ReadI32(int32_t& value);
    // An unsigned 16-bit byte count followed by that many bytes.
    bool ReadText(std::string& text);
    // Points bytes at the next count bytes and moves past them.
    bool ReadBytes(size_t count, const uint8_t*& bytes);

    size_t Offset() const { return offset_; }
    size_t Remaining() const { return offset_ <= size_ ? size_ - offset_ : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_;
};

void AppendU8(std::vector<uint8_t>& out, uint8_t value);
void AppendU16(std::vector<uint8_t>& out, uint16_t value);
void AppendI16(std::vector<uint8_t>& out, int16_t value);
void AppendI32(std::vector<uint8_t>& out, int32_t value);
// The byte count as an unsigned 16-bit value, then the bytes. Texts longer than 65535 bytes cannot be stored; their
// first 65535 bytes are written, so the stream stays readable.
void AppendText(std::vector<uint8_t>& out, std::string_view text);

// The largest block a loader takes from a stream in one piece (a record, a token block); anything longer is treated
// as a format failure rather than allocated.
constexpr int32_t kMaxBlockLength = 64 * 1024 * 1024;

// Reads a block of length bytes into buffer (replacing its contents). The buffer grows as bytes arrive, so a length
// far beyond the data allocates no more than the data holds. False for a length below 0 or above the limit, or on a
// short read.
bool ReadBlock(IReader& reader, int32_t length, std::vector<uint8_t>& buffer, int32_t limit = kMaxBlockLength);

}  // namespace Velkor

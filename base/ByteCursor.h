// Bounded reading of little-endian records already in memory, and appending of little-endian values to a byte
// vector: the byte-cursor layer every reader of outside bytes decodes through (chart cells, library and dictionary
// files, shape blobs, history files, network frames).
//
// A cursor never reads past its end: every read checks what is left and fails without moving when it is short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Velkor {

class ByteCursor {
public:
    ByteCursor(const uint8_t* data, size_t size, size_t offset = 0) : data_(data), size_(size), offset_(offset) {}
    explicit ByteCursor(std::span<const uint8_t> bytes, size_t offset = 0)
        : ByteCursor(bytes.data(), bytes.size(), offset)
    {
    }
    explicit ByteCursor(const std::vector<uint8_t>& bytes, size_t offset = 0)
        : ByteCursor(bytes.data(), bytes.size(), offset)
    {
    }

    bool ReadU8(uint8_t& value);
    bool ReadU16(uint16_t& value);
    bool ReadI16(int16_t& value);
    bool ReadU32(uint32_t& value);
    bool ReadI32(int32_t& value);
    bool ReadU64(uint64_t& value);
    bool ReadDouble(double& value);
    // An unsigned 16-bit byte count followed by that many bytes.
    bool ReadText(std::string& text);
    // Points bytes at the next count bytes and moves past them.
    bool ReadBytes(size_t count, const uint8_t*& bytes);
    // Moves past count bytes.
    bool Skip(size_t count);

    size_t Offset() const { return offset_; }
    size_t Remaining() const { return offset_ <= size_ ? size_ - offset_ : 0; }

private:
    template <typename T>
    bool ReadNumber(T& value);

    const uint8_t* data_;
    size_t size_;
    size_t offset_;
};

void AppendU8(std::vector<uint8_t>& out, uint8_t value);
void AppendU16(std::vector<uint8_t>& out, uint16_t value);
void AppendI16(std::vector<uint8_t>& out, int16_t value);
void AppendI32(std::vector<uint8_t>& out, int32_t value);
void AppendU32(std::vector<uint8_t>& out, uint32_t value);
void AppendU64(std::vector<uint8_t>& out, uint64_t value);
void AppendDouble(std::vector<uint8_t>& out, double value);
// The byte count as an unsigned 16-bit value, then the bytes. Texts longer than 65535 bytes cannot be stored; their
// first 65535 bytes are written, so the stream stays readable.
void AppendText(std::vector<uint8_t>& out, std::string_view text);

}  // namespace Velkor

/*
 * Reads little-endian values from a byte range the cursor does not own, appends the same layout to
 * a vector, and loads a block of stated length from a stream. The cursor's reads all go through
 * ReadBytes, which checks the bounds and advances the offset, so a failed read changes neither
 * position nor output value. Each Append function mirrors a read, so both sides must change
 * together.
 */
#include "chart/ByteCursor.h"

#include <algorithm>
#include <cstring>

#include "chart/ByteReader.h"
#include "chart/LittleEndian.h"

namespace Velkor {

bool ByteCursor::ReadBytes(size_t count, const uint8_t*& bytes)
{
    // Comparing with what remains avoids offset_ + count, which could wrap for a huge count.
    if (count > Remaining()) {
        return false;
    }
    // The pointer aliases the cursor's data, so it is valid only as long as that buffer is neither
    // freed nor reallocated.
    bytes = data_ + offset_;
    offset_ += count;
    return true;
}

bool ByteCursor::ReadU8(uint8_t& value)
{
    const uint8_t* bytes;
    if (!ReadBytes(1, bytes)) {
        return false;
    }
    value = bytes[0];
    return true;
}

bool ByteCursor::ReadU16(uint16_t& value)
{
    const uint8_t* bytes;
    if (!ReadBytes(2, bytes)) {
        return false;
    }
    value = LoadUInt16LE(bytes);
    return true;
}

bool ByteCursor::ReadI16(int16_t& value)
{
    uint16_t raw;
    if (!ReadU16(raw)) {
        return false;
    }
    // Reinterprets the 16 bits as signed: FF FF is read as 65535 and becomes -1.
    value = static_cast<int16_t>(raw);
    return true;
}

bool ByteCursor::ReadI32(int32_t& value)
{
    const uint8_t* bytes;
    if (!ReadBytes(4, bytes)) {
        return false;
    }
    value = LoadInt32LE(bytes);
    return true;
}

bool ByteCursor::ReadText(std::string& text)
{
    size_t start = offset_;
    uint16_t count;
    const uint8_t* bytes;
    if (!ReadU16(count) || !ReadBytes(count, bytes)) {
        // The count may already be consumed when the body is short: 05 00 with three bytes after
        // it moves by 2, then fails. Going back makes the read all or nothing.
        offset_ = start;
        return false;
    }
    text.assign(reinterpret_cast<const char*>(bytes), count);
    return true;
}

void AppendU8(std::vector<uint8_t>& out, uint8_t value)
{
    out.push_back(value);
}

void AppendU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendI16(std::vector<uint8_t>& out, int16_t value)
{
    AppendU16(out, static_cast<uint16_t>(value));
}

void AppendI32(std::vector<uint8_t>& out, int32_t value)
{
    // Shifting an unsigned copy keeps the sign out of it; -2 is written as FE FF FF FF.
    auto raw = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(raw >> shift));
    }
}

void AppendText(std::vector<uint8_t>& out, std::string_view text)
{
    // Without the clamp, a size of 70000 would be stored as 4464 and no longer match the bytes
    // that follow.
    size_t count = std::min<size_t>(text.size(), 0xFFFF);
    AppendU16(out, static_cast<uint16_t>(count));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count));
}

bool ReadBlock(IReader& reader, int32_t length, std::vector<uint8_t>& buffer, int32_t limit)
{
    buffer.clear();
    if (length < 0 || length > limit) {
        return false;
    }
    // Grows by at most 1 MiB per read: 2,500,000 bytes arrive as 1,048,576 twice and then 402,848.
    // A length of 0 skips the loop and succeeds with an empty buffer.
    constexpr int32_t kStep = 1 << 20;
    int32_t done = 0;
    while (done < length) {
        int32_t piece = std::min(kStep, length - done);
        buffer.resize(static_cast<size_t>(done) + static_cast<size_t>(piece));
        if (!ReadExact(reader, buffer.data() + done, piece)) {
            // Drops the pieces already read, so a failure never leaves a partial block.
            buffer.clear();
            return false;
        }
        done += piece;
    }
    return true;
}

}  // namespace Velkor

/*
 * Decodes and encodes numbers and counted texts as little-endian bytes. The reads all come down to
 * ReadBytes, the one place that checks what is left and moves forward, and the Append functions
 * write the matching form at the end of a vector.
 */
#include "base/ByteCursor.h"

#include <algorithm>

#include "base/LittleEndian.h"

namespace Velkor {

namespace {

template <typename T>
void AppendNumber(std::vector<uint8_t>& out, T value)
{
    uint8_t bytes[sizeof(T)];
    StoreLittleEndian(bytes, value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

}  // namespace

bool ByteCursor::ReadBytes(size_t count, const uint8_t*& bytes)
{
    // Comparing with what is left avoids adding count to the offset, a sum that could wrap for a
    // huge count.
    if (count > Remaining()) {
        return false;
    }
    // Points into the cursor's own data without copying, so it is good only as long as that data.
    bytes = data_ + offset_;
    offset_ += count;
    return true;
}

bool ByteCursor::Skip(size_t count)
{
    const uint8_t* bytes = nullptr;
    return ReadBytes(count, bytes);
}

// On a short read value keeps what it held.
template <typename T>
bool ByteCursor::ReadNumber(T& value)
{
    const uint8_t* bytes = nullptr;
    if (!ReadBytes(sizeof(T), bytes)) {
        return false;
    }
    value = LoadLittleEndian<T>(bytes);
    return true;
}

bool ByteCursor::ReadU8(uint8_t& value)
{
    return ReadNumber(value);
}

bool ByteCursor::ReadU16(uint16_t& value)
{
    return ReadNumber(value);
}

bool ByteCursor::ReadI16(int16_t& value)
{
    return ReadNumber(value);
}

bool ByteCursor::ReadU32(uint32_t& value)
{
    return ReadNumber(value);
}

bool ByteCursor::ReadI32(int32_t& value)
{
    return ReadNumber(value);
}

bool ByteCursor::ReadU64(uint64_t& value)
{
    return ReadNumber(value);
}

bool ByteCursor::ReadDouble(double& value)
{
    return ReadNumber(value);
}

bool ByteCursor::ReadText(std::string& text)
{
    // The count may be readable when the text is not: with 05 00 and two more bytes, the offset
    // has reached 2 when the second read fails, and goes back to 0.
    const size_t start = offset_;
    uint16_t count = 0;
    const uint8_t* bytes = nullptr;
    if (!ReadU16(count) || !ReadBytes(count, bytes)) {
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
    AppendNumber(out, value);
}

void AppendI16(std::vector<uint8_t>& out, int16_t value)
{
    AppendNumber(out, value);
}

void AppendI32(std::vector<uint8_t>& out, int32_t value)
{
    AppendNumber(out, value);
}

void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    AppendNumber(out, value);
}

void AppendU64(std::vector<uint8_t>& out, uint64_t value)
{
    AppendNumber(out, value);
}

void AppendDouble(std::vector<uint8_t>& out, double value)
{
    AppendNumber(out, value);
}

void AppendText(std::vector<uint8_t>& out, std::string_view text)
{
    // The count is limited before the cast, which would otherwise wrap: 65536 would be stored as
    // 0. A text "ab" becomes 02 00 61 62.
    const size_t count = std::min<size_t>(text.size(), 0xFFFF);
    AppendU16(out, static_cast<uint16_t>(count));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace Velkor

// Byte readers: the loaders of the chart data read a file on disk or a block of memory (a built-in resource)
// through one interface. Every read is bounded by what the source holds and reports a short read by its count;
// numbers are decoded little-endian through base/LittleEndian.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/LittleEndian.h"

namespace Velkor {

class IReader {
public:
    virtual ~IReader() = default;
    // Opens the UTF-8 path for reading.
    virtual bool Open(const std::string& path) = 0;
    virtual void Close() = 0;
    // Copies up to length bytes; the count copied (0 for a null buffer, a length of 0 or less, or nothing left).
    virtual int32_t Read(void* buffer, int32_t length) = 0;
    virtual bool IsOpen() const = 0;
};

// A stdio file. The handle is owned: Close and the destructor close it. Writers of whole files open with "wb" and
// write through Handle().
class FileReader : public IReader {
public:
    FileReader() = default;
    ~FileReader() override;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool Open(const std::string& path) override;
    // Closes a file already open, then opens the path with the stdio mode ("rb", "wb", ...).
    bool Open(const std::string& path, const std::string& mode);
    void Close() override;
    int32_t Read(void* buffer, int32_t length) override;
    bool IsOpen() const override;

    FILE* Handle() const { return file_; }

private:
    FILE* file_ = nullptr;
};

// A block of memory that outlives the reader; never allocates.
class MemReader : public IReader {
public:
    MemReader(const void* data, int32_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}

    // A memory block has no path: always false.
    bool Open(const std::string& path) override;
    void Close() override {}
    int32_t Read(void* buffer, int32_t length) override;
    bool IsOpen() const override;

    int32_t Position() const { return position_; }

private:
    const uint8_t* data_;
    int32_t size_;
    int32_t position_ = 0;
};

// Reads exactly length bytes; false on a short read.
inline bool ReadExact(IReader& reader, void* buffer, int32_t length)
{
    return length >= 0 && (length == 0 || reader.Read(buffer, length) == length);
}

// Reads one little-endian value of an arithmetic type; false (value unchanged) on a short read.
template <typename T>
bool ReadValue(IReader& reader, T& value)
{
    uint8_t bytes[sizeof(T)];
    if (!ReadExact(reader, bytes, static_cast<int32_t>(sizeof(T)))) {
        return false;
    }
    value = LoadLittleEndian<T>(bytes);
    return true;
}

// The largest block a loader takes from a stream in one piece (a record, a token block); anything longer is treated
// as a format failure rather than allocated.
constexpr int32_t kMaxBlockLength = 64 * 1024 * 1024;

// Reads a block of length bytes into buffer (replacing its contents). The buffer grows as bytes arrive, so a length
// far beyond the data allocates no more than the data holds. False for a length below 0 or above the limit, or on a
// short read.
bool ReadBlock(IReader& reader, int32_t length, std::vector<uint8_t>& buffer, int32_t limit = kMaxBlockLength);

}  // namespace Velkor

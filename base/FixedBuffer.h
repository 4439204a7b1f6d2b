// A heap byte buffer handed around by shared pointer; holders treat its bytes as read-only once published.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Velkor {

class FixedBuffer {
public:
    FixedBuffer() = default;
    FixedBuffer(const FixedBuffer&) = delete;
    FixedBuffer& operator=(const FixedBuffer&) = delete;

    // To the current size: keeps everything. To 0 or less: frees the bytes. Otherwise new, uninitialised bytes
    // replace the old ones; false (and an empty buffer) when they cannot be allocated.
    bool Resize(int32_t size);
    // Copies the bytes in; null or 0 bytes empty the buffer. False when the bytes cannot be held (allocation
    // failure, or more than 2^31 - 1 bytes).
    bool Assign(const void* data, size_t size);

    const uint8_t* Data() const { return data_.get(); }
    uint8_t* Data() { return data_.get(); }
    int32_t Size() const { return size_; }

private:
    std::unique_ptr<uint8_t[]> data_;
    int32_t size_ = 0;
};

}  // namespace Velkor

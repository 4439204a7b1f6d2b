#include "base/FixedBuffer.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace Velkor {

bool FixedBuffer::Resize(int32_t size)
{
    if (size == size_) {
        return true;
    }
    data_.reset();
    size_ = 0;
    if (size <= 0) {
        return true;
    }
    data_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (data_ == nullptr) {
        return false;
    }
    size_ = size;
    return true;
}

bool FixedBuffer::Assign(const void* data, size_t size)
{
    if (data == nullptr || size == 0) {
        Resize(0);
        return true;
    }
    if (size > static_cast<size_t>(INT32_MAX)) {
        return false;
    }
    if (static_cast<int32_t>(size) == size_) {
        std::memmove(data_.get(), data, size);  // the bytes may be the buffer's own
        return true;
    }
    // The new bytes are filled before the old ones go, since the source may lie inside them.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
    if (bytes == nullptr) {
        Resize(0);
        return false;
    }
    std::memcpy(bytes.get(), data, size);
    data_ = std::move(bytes);
    size_ = static_cast<int32_t>(size);
    return true;
}

}  // namespace Velkor

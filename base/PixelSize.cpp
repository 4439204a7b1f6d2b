/*
 * Keeps the pixel size in one atomic float created on first use; relaxed loads and stores make
 * each access whole but order no other memory.
 */
#include "base/PixelSize.h"

#include <atomic>

namespace Velkor {

namespace {

std::atomic<float>& PixelSizeValue()
{
    static std::atomic<float> value{kDefaultPixelSizeMm};
    return value;
}

}  // namespace

float PixelSizeMm()
{
    return PixelSizeValue().load(std::memory_order_relaxed);
}

void StorePixelSizeMm(float millimetres)
{
    if (millimetres > 0.0f) {
        PixelSizeValue().store(millimetres, std::memory_order_relaxed);
    }
}

}  // namespace Velkor

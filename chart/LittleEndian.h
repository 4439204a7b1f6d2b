// Little-endian numbers out of byte buffers that the chart readers have already bounds-checked. The loads copy byte
// by byte, so neither alignment nor the host's byte order matters.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace Velkor {

inline uint16_t LoadUInt16LE(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t LoadUInt32LE(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline int32_t LoadInt32LE(const uint8_t* p)
{
    return static_cast<int32_t>(LoadUInt32LE(p));
}

inline uint64_t LoadUInt64LE(const uint8_t* p)
{
    return static_cast<uint64_t>(LoadUInt32LE(p)) | (static_cast<uint64_t>(LoadUInt32LE(p + 4)) << 32);
}

inline double LoadDoubleLE(const uint8_t* p)
{
    return std::bit_cast<double>(LoadUInt64LE(p));
}

inline void StoreUInt32LE(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

inline void StoreInt32LE(uint8_t* p, int32_t value)
{
    StoreUInt32LE(p, static_cast<uint32_t>(value));
}

inline void StoreDoubleLE(uint8_t* p, double value)
{
    uint64_t bits = std::bit_cast<uint64_t>(value);
    StoreUInt32LE(p, static_cast<uint32_t>(bits));
    StoreUInt32LE(p + 4, static_cast<uint32_t>(bits >> 32));
}

}  // namespace Velkor

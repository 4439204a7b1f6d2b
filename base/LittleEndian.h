// Little-endian numbers in byte buffers that the caller has already bounds-checked: the one place where the program
// turns bytes of files, blobs and network frames into numbers and back (with the big-endian load that the few
// big-endian fields of standard formats, such as a PNG header, need). Loads and stores go byte by byte, so neither
// alignment nor the host's byte order matters. Readers that walk a buffer use ByteCursor (base/ByteCursor.h), which
// checks the bounds and decodes through these.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Velkor {

namespace LittleEndianDetail {

// The unsigned integer of the same size as T.
template <typename T>
using Bits = std::conditional_t<
    sizeof(T) == 1, uint8_t,
    std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

template <typename T>
constexpr bool kPlainNumber = std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && sizeof(T) <= 8;

}  // namespace LittleEndianDetail

// The number of type T (an integer or a floating-point type) stored little-endian at p.
template <typename T>
T LoadLittleEndian(const uint8_t* p)
{
    static_assert(LittleEndianDetail::kPlainNumber<T>, "plain numbers only");
    using Bits = LittleEndianDetail::Bits<T>;
    Bits bits = 0;
    for (size_t i = sizeof(T); i-- > 0;) {
        bits = static_cast<Bits>((static_cast<uint64_t>(bits) << 8) | p[i]);
    }
    return std::bit_cast<T>(bits);
}

// Stores the number little-endian at p (sizeof(T) bytes).
template <typename T>
void StoreLittleEndian(uint8_t* p, T value)
{
    static_assert(LittleEndianDetail::kPlainNumber<T>, "plain numbers only");
    const auto bits = static_cast<uint64_t>(std::bit_cast<LittleEndianDetail::Bits<T>>(value));
    for (size_t i = 0; i < sizeof(T); ++i) {
        p[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

// The number of type T stored big-endian (most significant byte first) at p.
template <typename T>
T LoadBigEndian(const uint8_t* p)
{
    static_assert(LittleEndianDetail::kPlainNumber<T>, "plain numbers only");
    using Bits = LittleEndianDetail::Bits<T>;
    Bits bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        bits = static_cast<Bits>((static_cast<uint64_t>(bits) << 8) | p[i]);
    }
    return std::bit_cast<T>(bits);
}

inline uint16_t LoadUInt16LE(const uint8_t* p)
{
    return LoadLittleEndian<uint16_t>(p);
}

inline uint32_t LoadUInt32LE(const uint8_t* p)
{
    return LoadLittleEndian<uint32_t>(p);
}

inline int32_t LoadInt32LE(const uint8_t* p)
{
    return LoadLittleEndian<int32_t>(p);
}

inline double LoadDoubleLE(const uint8_t* p)
{
    return LoadLittleEndian<double>(p);
}

}  // namespace Velkor

// What an overlay layer will draw at a paint, written down value by value: every number, colour and text its drawing
// reads, in a fixed order. Two keys with the same bytes stand for the same pixels, drawn from the same canvas state
// (render/OverlayPaintCache.h keeps pictures of layers under their keys). A value left out is a picture that can go
// stale: when in doubt, add it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/Color.h"
#include "base/GeometryTypes.h"

namespace Velkor {

struct ViewTransform;

class PaintKey {
public:
    template <typename T>
    requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) PaintKey& Add(T value)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        bytes_.insert(bytes_.end(), bytes, bytes + sizeof(T));
        return *this;
    }
    // Texts with their lengths, so that neighbours cannot run into each other.
    PaintKey& Add(std::string_view text);
    PaintKey& Add(std::wstring_view text);
    PaintKey& Add(const Color& colour);
    PaintKey& Add(const IntPoint& point);
    // Every field of the transform.
    PaintKey& Add(const ViewTransform& transform);
    // Another key, with its length.
    PaintKey& Add(const PaintKey& other);

    void Clear() { bytes_.clear(); }
    size_t Size() const { return bytes_.size(); }
    friend bool operator==(const PaintKey&, const PaintKey&) = default;

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace Velkor

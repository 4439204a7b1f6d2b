/*
 * Builds the byte string that stands for what a layer draws. Every overload here comes down to
 * appending raw bytes to the one vector, directly or through the arithmetic Add, and returns the
 * key so that calls can be chained. Comparison is byte by byte, so the order of the calls matters
 * as much as the values.
 */
#include "render/PaintKey.h"

#include "base/ViewTransform.h"

namespace Velkor {

PaintKey& PaintKey::Add(std::string_view text)
{
    Add(static_cast<uint64_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
}

PaintKey& PaintKey::Add(std::wstring_view text)
{
    Add(static_cast<uint64_t>(text.size()));
    for (const wchar_t c : text) {
        // The length counts characters, and each is widened to four bytes: L"ab" adds 8 + 8 bytes.
        Add(static_cast<uint32_t>(c));
    }
    return *this;
}

PaintKey& PaintKey::Add(const Color& colour)
{
    return Add(colour.r).Add(colour.g).Add(colour.b).Add(colour.a);
}

PaintKey& PaintKey::Add(const IntPoint& point)
{
    return Add(point.x).Add(point.y);
}

PaintKey& PaintKey::Add(const ViewTransform& t)
{
    Add(t.x).Add(t.y).Add(t.width).Add(t.height).Add(t.scale).Add(t.snapToWorldWidth).Add(t.offsetX).Add(t.offsetY);
    Add(t.worldLimits.x1).Add(t.worldLimits.y1).Add(t.worldLimits.x2).Add(t.worldLimits.y2);
    Add(t.limitsOnScreen.x1).Add(t.limitsOnScreen.y1).Add(t.limitsOnScreen.x2).Add(t.limitsOnScreen.y2);
    return Add(t.rotation).Add(t.rotationSin).Add(t.rotationCos).Add(t.rotationCentre.x).Add(t.rotationCentre.y);
}

PaintKey& PaintKey::Add(const PaintKey& other)
{
    Add(static_cast<uint64_t>(other.bytes_.size()));
    bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
    return *this;
}

}  // namespace Velkor

/*
 * Converts points to and from their packed byte form, 8 bytes a point.
 */
#include "overlays/ListPointBlob.h"

#include <algorithm>

#include "base/ByteCursor.h"
#include "base/LittleEndian.h"

namespace Velkor {

std::vector<uint8_t> PackListPoints(const std::vector<IntPoint>& points)
{
    std::vector<uint8_t> bytes(points.size() * 8);
    uint8_t* out = bytes.data();
    for (const IntPoint& point : points) {
        StoreLittleEndian(out, point.x);
        StoreLittleEndian(out + 4, point.y);
        out += 8;
    }
    return bytes;
}

void UnpackListPoints(const uint8_t* blob, size_t size, std::vector<IntPoint>& out)
{
    out.clear();
    if (blob == nullptr) {
        return;
    }
    // A blob of 20 bytes gives 2 points and its last 4 bytes are ignored.
    const size_t count = std::min(size / 8, kMaxListBlobPoints);
    out.reserve(count);
    // The cursor covers only the counted points, so running out of bytes ends the loop at the
    // limit.
    ByteCursor cursor(blob, count * 8);
    IntPoint point;
    while (cursor.ReadI32(point.x) && cursor.ReadI32(point.y)) {
        out.push_back(point);
    }
}

}  // namespace Velkor

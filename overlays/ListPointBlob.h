// The point blob of the user list files' "GEOM" column: the points one after another, 8 bytes each, little-endian
// int32 x then int32 y (centimetres of world metres), with no header and no count. The number of points is the blob's
// length divided by 8; a shorter tail is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/GeometryTypes.h"

namespace Velkor {

// The most points a blob is read into: a larger blob is read up to this many (the rest is ignored).
constexpr size_t kMaxListBlobPoints = 1u << 20;

std::vector<uint8_t> PackListPoints(const std::vector<IntPoint>& points);

// Replaces out by the blob's points (at most kMaxListBlobPoints); a null blob gives none.
void UnpackListPoints(const uint8_t* blob, size_t size, std::vector<IntPoint>& out);

}  // namespace Velkor

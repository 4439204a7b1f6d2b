// Reads arbitrary bytes as the point blobs and ring fields of one tool-file row: byte 0 gives the length of the
// GEOM blob that follows, the rest is the Center blob, of which the first 16 bytes also give a ring count, grabbed
// ring, spacing and tolerance. Reading must take whole 8-byte records only (a short blob leaves points unset), and
// hit-testing and dragging a ring over any centre must end, grab only a ring that exists, and keep the world's edge.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "overlays/MeasuringTools.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

template <class T>
T Take(const uint8_t* data, size_t size, size_t offset)
{
    T value{};
    if (offset + sizeof(T) <= size) {
        std::memcpy(&value, data + offset, sizeof(T));
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velkor;
    if (size < 1 || size > 4096) {
        return 0;
    }
    const size_t geometrySize = std::min<size_t>(size - 1, data[0]);
    const uint8_t* geometry = data + 1;
    const uint8_t* centre = geometry + geometrySize;
    const size_t centreSize = size - 1 - geometrySize;

    EBL line;
    DecodeBearingLineGeometry(geometry, geometrySize, line);
    if (geometrySize >= 8) {
        Check(line.startX == Take<int32_t>(geometry, geometrySize, 0));
        Check(line.startY == Take<int32_t>(geometry, geometrySize, 4));
    } else {
        Check(line.startX == kUnsetCoordinate && line.startY == kUnsetCoordinate);
    }
    if (geometrySize < 16) {
        Check(line.endX == kUnsetCoordinate && line.endY == kUnsetCoordinate);
    }
    if (geometrySize >= 16) {
        const std::vector<uint8_t> again = EncodeBearingLineGeometry(line);
        Check(again.size() == 16 && std::equal(again.begin(), again.end(), geometry));
    }

    FRM marker;
    DecodeRangeMarkerCentre(centre, centreSize, marker);
    if (centreSize < 8) {
        Check(marker.centreX == kUnsetCoordinate && marker.centreY == kUnsetCoordinate);
        return 0;
    }
    marker.count = Take<int32_t>(centre, centreSize, 8) & 0xffff;
    marker.grabbedRing = Take<uint16_t>(centre, centreSize, 12);
    marker.spacing = static_cast<float>(Take<int16_t>(centre, centreSize, 14)) / 16.0f;
    const double tolerance = static_cast<double>(Take<uint16_t>(centre, centreSize, 16)) * 100.0;
    const IntPoint point{Take<int32_t>(geometry, geometrySize, 0), Take<int32_t>(geometry, geometrySize, 4)};

    if (marker.HitTestRing(point, tolerance)) {
        Check(marker.grabbed && marker.grabbedRing >= 1 && marker.grabbedRing <= static_cast<uint32_t>(marker.count));
    } else {
        Check(!marker.grabbed);
    }
    marker.grabbed = true;  // a grabbed ring is dragged in memory only
    const float before = marker.spacing;
    marker.DragRingTo(point);
    Check(std::isfinite(marker.spacing) || !std::isfinite(before));
    return 0;
}

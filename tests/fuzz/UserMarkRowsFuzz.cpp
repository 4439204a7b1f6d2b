// Feeds arbitrary column values of a "usermark.lst" row to the mark reader: the first byte is PRIM (modulo 6), the
// next gives the length of the Reserved1 text that follows, then two bytes (little-endian) the length of the Json
// text that follows; the rest is the GEOM blob. Nothing may crash or read past a value; a mark that is read has
// every whole 8-byte point of its blob (up to the cap) and the box of its points, and the Json the store would write
// for it reads back to the same values.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "overlays/ListPointBlob.h"
#include "overlays/UserMarkListStore.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velkor;
    if (size < 4) {
        return 0;
    }
    UserMarkRow row;
    row.id = 7;
    row.prim = data[0] % 6;
    const size_t reservedLength = std::min<size_t>(data[1], size - 2);
    size_t at = 2;
    row.reserved1.assign(reinterpret_cast<const char*>(data + at), reservedLength);
    at += reservedLength;
    if (size - at < 2) {
        return 0;
    }
    const size_t jsonLength = std::min<size_t>(data[at] | (size_t{data[at + 1]} << 8), size - at - 2);
    at += 2;
    row.json.assign(reinterpret_cast<const char*>(data + at), jsonLength);
    at += jsonLength;
    row.geometry = at < size ? data + at : nullptr;
    row.geometrySize = size - at;

    UserMark mark;
    if (!ReadUserMarkRow(row, mark)) {
        return 0;
    }
    Check(mark.points.size() == std::min(row.geometrySize / 8, kMaxListBlobPoints));
    for (const IntPoint& point : mark.points) {
        Check(point.x >= mark.bbox.x1 && point.x <= mark.bbox.x2 && point.y >= mark.bbox.y1 && point.y <= mark.bbox.y2);
    }
    Check(mark.prim != 4 || std::isfinite(mark.rad));

    UserMarkRow written;
    written.id = mark.id;
    written.prim = 2;
    written.json = UserMarkJson(mark);
    UserMark reread;
    Check(ReadUserMarkRow(written, reread));
    Check(reread.markType == mark.markType);
    Check(reread.active == mark.active);
    Check(reread.minScale == mark.minScale);
    Check(!std::isfinite(mark.toDistance) || reread.toDistance == mark.toDistance);
    return 0;
}

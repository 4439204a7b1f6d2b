// Reads arbitrary bytes as one row of the cloud space's notice and correction list files: byte 0 is PRIM, bytes 1-2
// and 3-4 the lengths (little-endian, cut to what follows) of the GEOM and Reserved2 blobs that follow in that order,
// the rest is the Json text. The row readers must take whole 8-byte records only, box every point, put the notice's
// anchor inside the box (in metres), read a label only from a complete text record of a point correction and a
// scale limit only from a whole integer text.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "overlays/CorrectionStore.h"
#include "overlays/ListFileRows.h"
#include "overlays/ListPointBlob.h"
#include "overlays/NoticeStore.h"

namespace {

void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

size_t Length(const uint8_t* bytes, size_t left)
{
    return std::min<size_t>(left, static_cast<size_t>(bytes[0]) | (static_cast<size_t>(bytes[1]) << 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velkor;
    if (size < 5 || size > (size_t{1} << 17)) {
        return 0;
    }
    const uint8_t prim = data[0];
    size_t left = size - 5;
    const size_t geometrySize = Length(data + 1, left);
    left -= geometrySize;
    const size_t reservedSize = Length(data + 3, left);
    left -= reservedSize;
    const uint8_t* geometry = data + 5;
    const uint8_t* reserved = geometry + geometrySize;
    const std::string_view json(reinterpret_cast<const char*>(reserved + reservedSize), left);

    Notice notice;
    notice.prim = prim;
    ReadNoticeRow(notice, geometry, geometrySize, json);
    Check(notice.points.size() == std::min(geometrySize / 8, kMaxListBlobPoints));
    Check(notice.text == json);
    for (const IntPoint& point : notice.points) {
        Check(notice.box.Contains(point));
    }
    Check(std::isfinite(notice.anchor.x) && std::isfinite(notice.anchor.y));
    Check(notice.anchor.x >= notice.box.x1 / 100.0 - 0.01 && notice.anchor.x <= notice.box.x2 / 100.0 + 0.01);
    Check(notice.anchor.y >= notice.box.y1 / 100.0 - 0.01 && notice.anchor.y <= notice.box.y2 / 100.0 + 0.01);

    Correction correction;
    correction.prim = prim;
    ReadCorrectionRow(correction, geometry, geometrySize, json, reserved, reservedSize);
    Check(correction.points == notice.points && correction.box == notice.box);
    if (correction.label) {
        Check(prim == 1 && !correction.label->text.empty());
        Check(reservedSize >= 12 + correction.label->text.size());
        Check(std::isfinite(correction.label->size));
    }
    if (correction.scaleLimit != 0) {
        Check(std::to_string(correction.scaleLimit).size() <= json.size());
    }
    return 0;
}

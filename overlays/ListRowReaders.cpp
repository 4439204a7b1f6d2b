// The row readers of the list files: GEOM points and boxes, and the notices' and corrections' fields. Pure
// functions of the row's bytes, apart from the files and stores (so the fuzz target takes them alone).
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <span>

#include "base/ByteCursor.h"
#include "base/Geometry.h"
#include "base/Text.h"
#include "overlays/CorrectionStore.h"
#include "overlays/ListFileRows.h"
#include "overlays/ListPointBlob.h"
#include "overlays/NoticeStore.h"
#include "overlays/OverlayRules.h"

namespace Velkor {

// Starts from the first point rather than the zero box, which would stretch every result to
// include the origin.
IntRect ListPointsBox(const std::vector<IntPoint>& points)
{
    IntRect box;
    if (points.empty()) {
        return box;
    }
    box = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (const IntPoint& point : points) {
        box.x1 = std::min(box.x1, point.x);
        box.y1 = std::min(box.y1, point.y);
        box.x2 = std::max(box.x2, point.x);
        box.y2 = std::max(box.y2, point.y);
    }
    return box;
}

namespace {

constexpr uint8_t kLinePrim = 2;
constexpr uint8_t kAreaPrim = 3;
constexpr uint8_t kPointPrim = 1;

}  // namespace

// Rejects instead of truncating: a cast alone would turn 258 into 2, the line prim.
uint8_t ListPrim(int64_t value)
{
    return value >= 0 && value <= 255 ? static_cast<uint8_t>(value) : 0;
}

// Gives the label position in world metres. Lines and areas of two or more points get a computed
// label point; any other prim, or a single point, takes the middle of the box.
DoublePoint NoticeAnchor(uint8_t prim, const std::vector<IntPoint>& points, const IntRect& box)
{
    const IntPoint middle{Midpoint(box.x1, box.x2), Midpoint(box.y1, box.y2)};
    IntPoint shift;
    if (points.size() >= 2 && (prim == kLinePrim || prim == kAreaPrim)) {
        // Every point lies in the box, so its offset from the middle fits an int32.
        std::vector<IntPoint> relative(points.size());
        // Points are passed on as offsets from the middle: x values 1000 and 3000 become -1000 and
        // 1000. The shift found is therefore an offset too and is added back at the end.
        for (size_t k = 0; k < points.size(); ++k) {
            relative[k] = {static_cast<int32_t>(int64_t{points[k].x} - middle.x),
                           static_cast<int32_t>(int64_t{points[k].y} - middle.y)};
        }
        if (prim == kLinePrim) {
            shift = LineLabelPoint(relative);
        } else {
            IntRect ringBox;
            shift = AreaLabelPoint(relative, ringBox);
        }
    }
    // Added in double, as the int32 sum could overflow, then turned from centimetres into metres.
    return {(static_cast<double>(middle.x) + shift.x) / 100.0, (static_cast<double>(middle.y) + shift.y) / 100.0};
}

// The caller must have set notice.prim already, because the anchor depends on it. Points, box and
// anchor are filled in that order, each from the one before.
void ReadNoticeRow(Notice& notice, const uint8_t* geometry, size_t geometrySize, std::string_view json)
{
    notice.text = std::string(json);
    UnpackListPoints(geometry, geometrySize, notice.points);
    notice.box = ListPointsBox(notice.points);
    notice.anchor = NoticeAnchor(notice.prim, notice.points, notice.box);
}

// A label of 5 text bytes needs 17 bytes: 2 for the length, 5 of text, 4 for the size and 6
// single-byte fields. A blob that ends early or has an empty text gives no label; bytes after the
// last field are ignored.
std::optional<CorrectionText> DecodeCorrectionText(const uint8_t* blob, size_t size)
{
    if (blob == nullptr) {
        return std::nullopt;
    }
    ByteCursor cursor(blob, size);
    uint16_t length = 0;
    const uint8_t* bytes = nullptr;
    uint32_t sizeBits = 0;
    uint8_t italic = 0;
    uint8_t bold = 0;
    CorrectionText label;
    uint8_t xOffset = 0;
    uint8_t yOffset = 0;
    if (!cursor.ReadU16(length) || !cursor.ReadBytes(length, bytes) || !cursor.ReadU32(sizeBits) ||
        !cursor.ReadU8(italic) || !cursor.ReadU8(bold) || !cursor.ReadU8(label.horizontal) ||
        !cursor.ReadU8(label.vertical) || !cursor.ReadU8(xOffset) || !cursor.ReadU8(yOffset) || length == 0) {
        return std::nullopt;
    }
    label.text.assign(reinterpret_cast<const char*>(bytes), length);
    const float points = std::bit_cast<float>(sizeBits);
    // The size is raw float bits, so NaN and infinity can occur; they become 0.
    label.size = std::isfinite(points) ? points : 0.0f;
    label.italic = italic == 1;
    label.bold = bold == 1;
    // The offset byte is read as signed: 254 means -2.
    label.xOffset = std::bit_cast<int8_t>(xOffset);
    label.yOffset = std::bit_cast<int8_t>(yOffset);
    return label;
}

// The whole trimmed text must be one int32. "25000" gives 25000, while "25000 m", an empty text or
// a number out of range gives 0. A negative number is returned as it is.
int32_t CorrectionScaleLimit(std::string_view json)
{
    std::string text(json);
    Trim(text);
    int32_t limit = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, limit);
    return error == std::errc() && stop == end ? limit : 0;
}

void ReadCorrectionRow(Correction& correction, const uint8_t* geometry, size_t geometrySize, std::string_view json,
                       const uint8_t* reserved, size_t reservedSize)
{
    UnpackListPoints(geometry, geometrySize, correction.points);
    correction.box = ListPointsBox(correction.points);
    correction.scaleLimit = CorrectionScaleLimit(json);
    // correction.prim must be set before the call; for other prims the label is left untouched.
    if (correction.prim == kPointPrim) {
        correction.label = DecodeCorrectionText(reserved, reservedSize);
    }
}

}  // namespace Velkor

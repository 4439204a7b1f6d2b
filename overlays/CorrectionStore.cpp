#include "overlays/CorrectionStore.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <utility>

#include "base/ByteCursor.h"
#include "base/Text.h"
#include "net/SpaceManager.h"
#include "overlays/ListFileRows.h"
#include "overlays/NoticeStore.h"

namespace Velkor {

namespace {

constexpr uint8_t kPointPrim = 1;

}  // namespace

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
    label.size = std::isfinite(points) ? points : 0.0f;
    label.italic = italic == 1;
    label.bold = bold == 1;
    label.xOffset = std::bit_cast<int8_t>(xOffset);
    label.yOffset = std::bit_cast<int8_t>(yOffset);
    return label;
}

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
    correction.points = DecodeListPoints(geometry, geometrySize);
    correction.box = ListPointsBox(correction.points);
    correction.scaleLimit = CorrectionScaleLimit(json);
    if (correction.prim == kPointPrim) {
        correction.label = DecodeCorrectionText(reserved, reservedSize);
    }
}

void CorrectionStore::Clear()
{
    std::vector<std::unique_ptr<Correction>> gone;
    std::lock_guard lock(mutex_);
    loaded_.store(false);
    gone.swap(corrections_);
}

void CorrectionStore::Load(const std::string& path)
{
    Clear();
    loaded_.store(true);
    std::vector<std::unique_ptr<Correction>> corrections;
    ListFileRows rows;
    if (rows.Open(path.empty() ? SpaceManager::Instance().LocalFilePath(kCorrectionFileName) : path)) {
        SqlCursor& cursor = rows.Rows();
        while (cursor.Next()) {
            auto correction = std::make_unique<Correction>();
            correction->id = cursor.ColumnInt(0);
            correction->order = static_cast<int32_t>(cursor.GetInt64("OrderNumber"));
            correction->prim = ListPrim(cursor.GetInt64("PRIM"));
            correction->style = cursor.GetText("Name");
            correction->last = cursor.GetInt64("Last");
            size_t geometrySize = 0;
            const uint8_t* geometry = cursor.GetBlob("GEOM", geometrySize);
            size_t reservedSize = 0;
            const uint8_t* reserved = cursor.GetBlob("Reserved2", reservedSize);
            ReadCorrectionRow(*correction, geometry, geometrySize, cursor.GetText("Json"), reserved, reservedSize);
            corrections.push_back(std::move(correction));
        }
    }
    std::lock_guard lock(mutex_);
    corrections_.swap(corrections);
}

bool CorrectionStore::LoadFromSpace()
{
    return LoadListFromSpace(kCorrectionFileName, loaded_, [this] { Load(); });
}

CorrectionStore& TheCorrectionStore()
{
    static CorrectionStore store;
    return store;
}

}  // namespace Velkor

// The chart corrections of the cloud space's "correct.lst": small additions to the chart (symbols with texts, lines,
// areas), each drawn with the composite style its name selects (ui/CompositeStyles.h). One process-wide store, read
// from the file's local copy (SpaceManager::LocalFilePath); the program never writes that file. The correction layer
// draws them (overlays/CORLyr.h).
//
// The file is a user list file (overlays/ListFileRows.h) with one row per correction: OrderNumber, PRIM (1 point,
// 2 line, 3 area), Name (the style), Last, GEOM (the points, chart centimetres), Json (the scale limit as a decimal
// integer) and, for points, Reserved2 (the text label, DecodeCorrectionText).
//
// Threads and locks: as the notice store (overlays/NoticeStore.h): the list is replaced and cleared under the mutex
// and read under it one record at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/GeometryTypes.h"

namespace Velkor {

constexpr std::string_view kCorrectionFileName = "correct.lst";

// The text label of a point correction. Justification and offsets as ChartTextPainter::DrawLabel takes them.
struct CorrectionText {
    std::string text;  // UTF-8, not empty
    float size = 0.0f;  // points; 0 when the record's value is not a finite number
    bool italic = false;
    bool bold = false;
    uint8_t horizontal = 0;
    uint8_t vertical = 0;
    int8_t xOffset = 0;
    int8_t yOffset = 0;
};

// One correction, owned by the store.
struct Correction {
    int32_t id = 0;     // the row's feature id
    int32_t order = 0;  // OrderNumber
    uint8_t prim = 0;   // 1 point, 2 line, 3 area; 0 for a value outside 0-255
    std::string style;  // Name: the composite style, UTF-8
    int64_t last = 0;
    IntRect box;  // the points' box, inclusive; all zero without points
    std::vector<IntPoint> points;
    std::optional<CorrectionText> label;  // point corrections only
    int32_t scaleLimit = 0;               // 0: drawn at every scale
};

// The text label of a Reserved2 blob, little-endian: u16 L, L bytes of UTF-8, f32 size, u8 italic (1), u8 bold (1),
// u8 horizontal and u8 vertical justification, i8 x and i8 y offset. None when the blob holds fewer than 12 + L
// bytes or the text is empty.
std::optional<CorrectionText> DecodeCorrectionText(const uint8_t* blob, size_t size);

// The scale limit of a Json text: the text as a decimal int32 (blanks around it allowed); 0 for anything else.
int32_t CorrectionScaleLimit(std::string_view json);

// Fills the points, box, scale limit and (for prim 1) label of a correction whose prim is set, from its GEOM bytes,
// Json text and Reserved2 bytes.
void ReadCorrectionRow(Correction& correction, const uint8_t* geometry, size_t geometrySize, std::string_view json,
                       const uint8_t* reserved, size_t reservedSize);

class CorrectionStore {
public:
    CorrectionStore() = default;
    ~CorrectionStore() = default;
    CorrectionStore(const CorrectionStore&) = delete;
    CorrectionStore& operator=(const CorrectionStore&) = delete;

    // Under the mutex: clears the loaded flag and deletes every correction.
    void Clear();
    // Clear, sets the loaded flag and reads the file at the path (empty: the local copy of "correct.lst"), at most
    // kSpaceListRowLimit rows of it. A file that does not open leaves the store empty and loaded.
    void Load(const std::string& path = {});
    // The last load stopped at kSpaceListRowLimit with rows of the file left.
    bool RowsLeftOut() const { return rowsLeftOut_.load(); }
    // Loads the store once the local copy of "correct.lst" is there (overlays/ListFileRows.h, LoadListFromSpace).
    bool LoadFromSpace();
    bool Loaded() const { return loaded_.load(); }

    std::mutex& Mutex() { return mutex_; }
    size_t CountLocked() const { return corrections_.size(); }
    // The correction at the index; null past the end.
    const Correction* AtLocked(size_t index) const
    {
        return index < corrections_.size() ? corrections_[index].get() : nullptr;
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Correction>> corrections_;
    std::atomic<bool> loaded_{false};
    std::atomic<bool> rowsLeftOut_{false};
};

// The process-wide store, made on first use.
CorrectionStore& TheCorrectionStore();

}  // namespace Velkor

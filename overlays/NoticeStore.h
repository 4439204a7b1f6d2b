// The notices to mariners of the cloud space's "announce.lst": one process-wide store, read from the file's local
// copy in the working folder's "data" folder (SpaceManager::LocalFilePath); the program never writes that file.
// The notice layer draws them (overlays/NoticeLayer.h), the notice pins of the main window mark their anchors
// (app/PinMarkers.h, through NoticeStoreAccess).
//
// The file is a user list file (overlays/ListFileRows.h) with one row per notice: PRIM (1 point, 2 line, 3 area),
// GEOM (the points, chart centimetres) and Json (the notice's text, kept as it is).
//
// Threads and locks. The mutex guards the notice list: the UI thread replaces and clears it under the mutex, the
// render thread's layer and the UI thread's pins read it under it, one record at a time. The loaded and hidden flags
// and the current index are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/PinMarkers.h"
#include "base/GeometryTypes.h"

namespace Velkor {

constexpr std::string_view kNoticeFileName = "announce.lst";

// One notice, owned by the store.
struct Notice {
    // 1 point, 2 line, 3 area; any other value (0 for one outside 0-255) is held and not drawn.
    uint8_t prim = 0;
    // The Json column, UTF-8, unparsed: what the main window shows for a tapped pin.
    std::string text;
    // Chart centimetres, in GEOM order.
    std::vector<IntPoint> points;
    // The points' box, inclusive; all zero without points.
    IntRect box;
    // Where the pin stands: Mercator metres (NoticeAnchor).
    DoublePoint anchor;
};

// The anchor of a notice: the middle of the box (each coordinate halved in 64 bits, towards zero); for a line or an
// area of two points or more, that middle moved by the label point of the shape (LineLabelPoint, AreaLabelPoint)
// taken relative to it. Centimetres / 100.
DoublePoint NoticeAnchor(uint8_t prim, const std::vector<IntPoint>& points, const IntRect& box);

// Fills the text, points, box and anchor of a notice whose prim is set, from its GEOM bytes and Json text.
void ReadNoticeRow(Notice& notice, const uint8_t* geometry, size_t geometrySize, std::string_view json);

class NoticeStore final : public NoticeStoreAccess {
public:
    NoticeStore() = default;
    ~NoticeStore() override = default;
    NoticeStore(const NoticeStore&) = delete;
    NoticeStore& operator=(const NoticeStore&) = delete;

    // Under the mutex: clears the loaded flag, deletes every notice; the current index becomes -1.
    void Clear();
    // Clear, sets the loaded flag and reads the file at the path (empty: the local copy of "announce.lst"), at most
    // kSpaceListRowLimit rows of it. A file that does not open leaves the store empty and loaded.
    void Load(const std::string& path = {});
    // The last load stopped at kSpaceListRowLimit with rows of the file left.
    bool RowsLeftOut() const { return rowsLeftOut_.load(); }
    // Loads the store once the local copy of "announce.lst" is there (overlays/ListFileRows.h, LoadListFromSpace).
    bool LoadFromSpace();
    bool Loaded() const { return loaded_.load(); }

    // Notices not shown ("ShowNotice" 0): written by the UI thread, read by the render thread.
    bool Hidden() const { return hidden_.load(); }
    void SetHidden(bool hidden) { hidden_.store(hidden); }
    // The notice the pilot last stepped to; -1 when none.
    int32_t CurrentIndex() const { return current_.load(); }
    void SetCurrentIndex(int32_t index) { current_.store(index); }

    // --- Reading under the mutex ---
    std::mutex& Mutex() override { return mutex_; }
    size_t CountLocked() override { return notices_.size(); }
    // The notice at the index; null past the end.
    const Notice* AtLocked(size_t index) const { return index < notices_.size() ? notices_[index].get() : nullptr; }
    // The anchor and the text; zeros and empty past the end.
    void NoticeLocked(size_t index, double& x, double& y, std::string& name) override;

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Notice>> notices_;
    std::atomic<bool> loaded_{false};
    std::atomic<bool> rowsLeftOut_{false};
    std::atomic<bool> hidden_{false};
    std::atomic<int32_t> current_{-1};
};

// The process-wide store, made on first use.
NoticeStore& TheNoticeStore();

}  // namespace Velkor

/*
 * Replaces the notice list in two steps: Clear empties the store, then Load builds a new list
 * without holding the mutex and swaps it in under it. A reader therefore meets an empty list while
 * the file is read and the complete new one afterwards, never a half-filled one.
 */
#include "overlays/NoticeStore.h"

#include <utility>

#include "net/SpaceManager.h"
#include "overlays/ListFileRows.h"

namespace Velkor {

void NoticeStore::Clear()
{
    // Declared before the lock, so it is destroyed after the unlock: the old notices are freed
    // without keeping readers waiting.
    std::vector<std::unique_ptr<Notice>> gone;
    std::lock_guard lock(mutex_);
    loaded_.store(false);
    rowsLeftOut_.store(false);
    gone.swap(notices_);
    current_.store(-1);
}

void NoticeStore::Load(const std::string& path)
{
    Clear();
    // Set before reading, so Loaded() can be true while the list is still empty.
    loaded_.store(true);
    bool leftOut = false;
    std::vector<std::unique_ptr<Notice>> notices;
    ListFileRows rows;
    if (rows.Open(path.empty() ? SpaceManager::Instance().LocalFilePath(kNoticeFileName) : path)) {
        SqlCursor& cursor = rows.Rows();
        while (cursor.Next()) {
            // Tested after Next has found a row, so a file of exactly the limit does not count as
            // cut short.
            if (notices.size() == kSpaceListRowLimit) {
                leftOut = true;
                break;
            }
            auto notice = std::make_unique<Notice>();
            notice->prim = ListPrim(cursor.GetInt64("PRIM"));
            size_t size = 0;
            const uint8_t* geometry = cursor.GetBlob("GEOM", size);
            ReadNoticeRow(*notice, geometry, size, cursor.GetText("Json"));
            notices.push_back(std::move(notice));
        }
    }
    rowsLeftOut_.store(leftOut);
    std::lock_guard lock(mutex_);
    notices_.swap(notices);
}

bool NoticeStore::LoadFromSpace()
{
    return LoadListFromSpace(kNoticeFileName, loaded_, [this] { Load(); });
}

void NoticeStore::NoticeLocked(size_t index, double& x, double& y, std::string& name)
{
    const Notice* notice = AtLocked(index);
    x = notice != nullptr ? notice->anchor.x : 0.0;
    y = notice != nullptr ? notice->anchor.y : 0.0;
    name = notice != nullptr ? notice->text : std::string();
}

NoticeStore& TheNoticeStore()
{
    static NoticeStore store;
    return store;
}

}  // namespace Velkor

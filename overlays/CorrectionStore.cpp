/*
 * Fills the correction list from its file and puts it in place in one swap. Load empties the store
 * first, then builds the new list in a local vector without holding the mutex, so a reader
 * meanwhile finds an empty list and never a half-filled one. The two flags are atomic and can be
 * read without the mutex.
 */
#include "overlays/CorrectionStore.h"

#include <utility>

#include "net/SpaceManager.h"
#include "overlays/ListFileRows.h"

namespace Velkor {

void CorrectionStore::Clear()
{
    // Declared before the lock and so destroyed after it: the old records are freed once the mutex
    // is released.
    std::vector<std::unique_ptr<Correction>> gone;
    std::lock_guard lock(mutex_);
    loaded_.store(false);
    rowsLeftOut_.store(false);
    gone.swap(corrections_);
}

void CorrectionStore::Load(const std::string& path)
{
    Clear();
    // Set before the file is read, so Loaded() can be true while the list is still empty.
    loaded_.store(true);
    bool leftOut = false;
    std::vector<std::unique_ptr<Correction>> corrections;
    ListFileRows rows;
    if (rows.Open(path.empty() ? SpaceManager::Instance().LocalFilePath(kCorrectionFileName) : path)) {
        SqlCursor& cursor = rows.Rows();
        while (cursor.Next()) {
            // Tested after Next has found another row, so a file with exactly the limit of rows is
            // not reported as cut short.
            if (corrections.size() == kSpaceListRowLimit) {
                leftOut = true;
                break;
            }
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
    rowsLeftOut_.store(leftOut);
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

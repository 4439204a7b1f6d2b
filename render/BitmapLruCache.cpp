/*
 * Keeps bitmaps in a list ordered by use, with a hash index from key to list node, and keeps the
 * extents of keys without a bitmap in a separate ordered map. A caller looks a key up and, on a
 * miss, renders and inserts it, using the recalled extent if there was one. Nodes move by
 * splicing, which leaves the iterators in the index valid. A returned entry pointer holds until
 * that entry is evicted or the cache is cleared.
 */
#include "render/BitmapLruCache.h"

#include <algorithm>

namespace Velkor {

// At least one live entry is allowed, so a full cache has a tail node for Insert to reuse.
BitmapLruCache::BitmapLruCache(size_t liveLimit, size_t extentLimit)
    : liveLimit_(std::max<size_t>(liveLimit, 1)), extentLimit_(extentLimit)
{
}

CachedBitmap* BitmapLruCache::Lookup(uint64_t key, PixelExtent& extent)
{
    auto found = index_.find(key);
    if (found != index_.end()) {
        ++hits_;
        nodes_.splice(nodes_.begin(), nodes_, found->second);
        return &found->second->entry;
    }
    ++misses_;
    auto remembered = remembered_.find(key);
    if (remembered != remembered_.end()) {
        extent = remembered->second;
        remembered_.erase(remembered);
    }
    return nullptr;
}

CachedBitmap* BitmapLruCache::Insert(uint64_t key, const PixelExtent& extent, Image bitmap)
{
    // A key already live is replaced in place rather than listed twice.
    auto live = index_.find(key);
    if (live != index_.end()) {
        nodes_.splice(nodes_.begin(), nodes_, live->second);
    } else if (index_.size() < liveLimit_) {
        nodes_.emplace_front();
    } else {
        auto tail = std::prev(nodes_.end());
        // The index entry goes while the node still holds its old key, since the node is reused
        // for the new one.
        index_.erase(tail->key);
        if (extentLimit_ > 0) {
            // Room is needed only for a key not yet remembered; overwriting a known one does not
            // grow the map.
            if (remembered_.size() >= extentLimit_ && remembered_.count(tail->key) == 0) {
                remembered_.erase(remembered_.begin());
            }
            const CachedBitmap& old = tail->entry;
            remembered_[tail->key] = PixelExtent{old.x1, old.y1, old.x2, old.y2};
        }
        tail->entry.bitmap.Clear();
        nodes_.splice(nodes_.begin(), nodes_, tail);
    }
    Node& node = nodes_.front();
    node.key = key;
    node.entry.x1 = extent.x1;
    node.entry.y1 = extent.y1;
    node.entry.x2 = extent.x2;
    node.entry.y2 = extent.y2;
    node.entry.bitmap = std::move(bitmap);
    index_[key] = nodes_.begin();
    return &node.entry;
}

bool BitmapLruCache::KnownExtent(uint64_t key, PixelExtent& extent) const
{
    auto live = index_.find(key);
    if (live != index_.end()) {
        const CachedBitmap& entry = live->second->entry;
        extent = PixelExtent{entry.x1, entry.y1, entry.x2, entry.y2};
        return true;
    }
    auto remembered = remembered_.find(key);
    if (remembered == remembered_.end()) {
        return false;
    }
    extent = remembered->second;
    return true;
}

void BitmapLruCache::RememberExtent(uint64_t key, const PixelExtent& extent)
{
    if (extentLimit_ == 0 || index_.count(key) != 0) {
        return;
    }
    if (remembered_.size() >= extentLimit_ && remembered_.count(key) == 0) {
        remembered_.erase(remembered_.begin());
    }
    remembered_[key] = extent;
}

// The hit and miss counts run on.
void BitmapLruCache::Clear()
{
    nodes_.clear();
    index_.clear();
    remembered_.clear();
}

}  // namespace Velkor

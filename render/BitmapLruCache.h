// A least-recently-used cache of rendered symbol bitmaps with their extents, and a memory of the extents of evicted
// entries, so that a symbol that comes back is rendered once, directly at its known extent, without measuring it
// again.
//
// Used by one painter on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <unordered_map>

#include "chart/ChartPainter.h"
#include "render/Image.h"

namespace Velkor {

class BitmapLruCache {
public:
    // At most liveLimit bitmaps (at least 1) and extentLimit remembered extents of evicted ones.
    BitmapLruCache(size_t liveLimit, size_t extentLimit);
    BitmapLruCache(const BitmapLruCache&) = delete;
    BitmapLruCache& operator=(const BitmapLruCache&) = delete;

    // The live entry of the key, made the most recent; null on a miss. On a miss whose extent is remembered, the
    // extent goes to extent and is forgotten; otherwise extent is left as it was.
    CachedBitmap* Lookup(uint64_t key, PixelExtent& extent);
    // Stores the bitmap as the most recent entry. At the limit the least recent entry is evicted: its extent is
    // remembered (the smallest remembered key is forgotten first when the memory is full) and its bitmap released.
    CachedBitmap* Insert(uint64_t key, const PixelExtent& extent, Image bitmap);
    // The extent of the key, from its live entry (which stays where it is in the order) or from the memory; false
    // when neither holds it. Nothing is forgotten.
    bool KnownExtent(uint64_t key, PixelExtent& extent) const;
    // Remembers the extent of a key measured without a bitmap; a live key keeps its entry. A full memory forgets its
    // smallest key first.
    void RememberExtent(uint64_t key, const PixelExtent& extent);
    // Releases every bitmap and forgets every extent.
    void Clear();

    size_t LiveCount() const { return index_.size(); }
    size_t RememberedCount() const { return remembered_.size(); }
    bool Remembers(uint64_t key) const { return remembered_.count(key) != 0; }
    // Lookups that found a live entry, and those that did not, since construction.
    uint64_t Hits() const { return hits_; }
    uint64_t Misses() const { return misses_; }

private:
    struct Node {
        uint64_t key = 0;
        CachedBitmap entry;
    };

    size_t liveLimit_;
    size_t extentLimit_;
    std::list<Node> nodes_;  // most recent first
    std::unordered_map<uint64_t, std::list<Node>::iterator> index_;
    std::map<uint64_t, PixelExtent> remembered_;
    uint64_t hits_ = 0;
    uint64_t misses_ = 0;
};

}  // namespace Velkor

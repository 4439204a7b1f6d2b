// The builder's map from an edge's file offset to its edge record: open addressing over a table that keeps its
// storage between cells, so that collecting the edges of a cell costs no heap call once the table has grown to the
// largest cell seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Velkor {

struct EdgeRecord;

class EdgeMap {
public:
    // The record of the edge at that offset, or null.
    EdgeRecord* Find(int32_t edgeOffset) const;
    // Adds a record under its EdgeOffset, which must not be in the map yet.
    void Insert(EdgeRecord* record);
    // Forgets every record (they are not freed); the table keeps its size.
    void Clear();

    size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    // Appends every record to out, by ascending edge offset.
    void CollectInOffsetOrder(std::vector<EdgeRecord*>& out) const;

    template <typename Visit>
    void ForEach(Visit&& visit) const
    {
        for (EdgeRecord* record : slots_) {
            if (record != nullptr) {
                visit(record);
            }
        }
    }

private:
    size_t SlotOf(int32_t edgeOffset) const;
    void Grow();

    std::vector<EdgeRecord*> slots_;  // a power of two in size, at most half full
    size_t size_ = 0;
    int shift_ = 64;
};

}  // namespace Velkor

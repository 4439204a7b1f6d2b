// The small-object pool of the chart passes: draw items, their symbol arrays, the builders' edge records and text
// items, and the raster cache's small blocks are made and thrown away by the thousand for every cell of every
// redraw, so they come from free lists of 8-byte size classes (8 to 128 bytes) refilled 20 objects at a time from
// chunks that the pool keeps until it is cleared. Larger blocks come from the heap.
//
// One pool exists process-wide while the engine runs (created at its start, before the presentation library
// loads; destroyed at its stop, after the render thread has ended). Without it every block comes from and goes
// back to the heap. A block must be freed with the size it was allocated with, and every block handed out before a
// Clear becomes invalid with it; the builders' lists are empty whenever the pool is created or destroyed.
//
// Threads: no lock. The pool's users all run on the render thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Velkor {

class DrawItemPool {
public:
    static constexpr size_t kGranule = 8;
    static constexpr size_t kClassCount = 16;
    static constexpr size_t kMaxPooledSize = kGranule * kClassCount;  // 128
    static constexpr int32_t kRefillCount = 20;

    // Where chunks and blocks above 128 bytes come from. Tests put a heap in place that refuses.
    using HeapAllocate = void* (*)(size_t size);
    using HeapRelease = void (*)(void* block);

    DrawItemPool();
    DrawItemPool(HeapAllocate allocate, HeapRelease release);
    // Clears.
    ~DrawItemPool();
    DrawItemPool(const DrawItemPool&) = delete;
    DrawItemPool& operator=(const DrawItemPool&) = delete;

    // A block of at least size bytes (a multiple of 8 up to 128 from the pool, the heap above), or null for size 0
    // and when neither a chunk nor a free block of an equal or larger class can be had.
    void* Allocate(size_t size);
    // Returns a block; the size must be the one given to Allocate. A null block and size 0 are ignored.
    void Free(void* block, size_t size);
    // Releases every chunk and empties the free lists; every block handed out before becomes invalid.
    void Clear();
    // The first of a run of count objects of size bytes (a multiple of 8) from the current chunk, taking a new
    // chunk when the current one cannot hold even one; count is lowered to what the chunk held. Null when no
    // memory can be had. Used by Allocate.
    void* AllocateChunk(size_t size, int32_t& count);

    // Bytes ever obtained from the heap for chunks (until Clear).
    size_t TotalChunkBytes() const { return total_; }
    size_t ChunkCount() const { return chunks_.size(); }
    // Heap allocations made so far: chunks and blocks above 128 bytes. Unchanged once the pool is warm.
    uint64_t HeapAllocations() const { return heapAllocations_; }
    // Blocks waiting on the free list of the class that a size falls into (0 for sizes outside 1 to 128).
    size_t FreeBlocks(size_t size) const;
    // Bytes left in the current chunk.
    size_t ChunkBytesLeft() const { return static_cast<size_t>(end_ - start_); }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    struct Chunk {
        void* memory;
        size_t size;
    };

    static size_t ClassIndex(size_t roundedSize) { return roundedSize / kGranule - 1; }
    void Push(void* block, size_t roundedSize);
    void* Pop(size_t roundedSize);

    HeapAllocate allocate_;
    HeapRelease release_;
    FreeBlock* freeLists_[kClassCount] = {};
    char* start_ = nullptr;
    char* end_ = nullptr;
    size_t total_ = 0;
    std::vector<Chunk> chunks_;
    uint64_t heapAllocations_ = 0;
};

// The process-wide pool; null while the engine is stopped.
DrawItemPool* TheDrawItemPool();
// Makes an empty process-wide pool unless one exists; true when one exists afterwards.
bool CreateDrawItemPool();
// Sets the process-wide pool to none, then clears and frees it. Safe without a pool.
void DestroyDrawItemPool();

// A block from the process-wide pool, or from the heap without one; null for size 0 or when memory is exhausted.
void* PoolAllocate(size_t size);
// Gives a block back by the same rule; the size must be the one it was allocated with.
void PoolFree(void* block, size_t size);

}  // namespace Velkor

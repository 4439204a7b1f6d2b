#include "portrayal/DrawItemPool.h"

#include <cstdlib>
#include <memory>

// Under AddressSanitizer the blocks on the free lists and the untouched rest of a chunk are poisoned, so a draw item
// used after it went back to the pool is reported like a heap block used after free.
#if defined(__SANITIZE_ADDRESS__)
#define HELMWARD_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HELMWARD_POOL_ASAN 1
#endif
#endif

#ifdef HELMWARD_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define POOL_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define POOL_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define POOL_POISON(address, size) ((void)(address), (void)(size))
#define POOL_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace Velkor {

namespace {

void* HeapAllocateDefault(size_t size)
{
    return std::malloc(size);
}
void HeapReleaseDefault(void* block)
{
    std::free(block);
}

size_t RoundUp(size_t size)
{
    return (size + DrawItemPool::kGranule - 1) & ~(DrawItemPool::kGranule - 1);
}

DrawItemPool*& PoolPointer()
{
    static DrawItemPool* pool = nullptr;
    return pool;
}

}  // namespace

DrawItemPool::DrawItemPool() : DrawItemPool(HeapAllocateDefault, HeapReleaseDefault) {}

DrawItemPool::DrawItemPool(HeapAllocate allocate, HeapRelease release)
    : allocate_(allocate != nullptr ? allocate : HeapAllocateDefault),
      release_(release != nullptr ? release : HeapReleaseDefault)
{
}

DrawItemPool::~DrawItemPool()
{
    Clear();
}

void DrawItemPool::Push(void* block, size_t roundedSize)
{
    auto* entry = static_cast<FreeBlock*>(block);
    FreeBlock*& head = freeLists_[ClassIndex(roundedSize)];
    POOL_UNPOISON(entry, sizeof(FreeBlock));
    entry->next = head;
    head = entry;
    POOL_POISON(block, roundedSize);
}

void* DrawItemPool::Pop(size_t roundedSize)
{
    FreeBlock*& head = freeLists_[ClassIndex(roundedSize)];
    FreeBlock* entry = head;
    if (entry == nullptr) {
        return nullptr;
    }
    POOL_UNPOISON(entry, roundedSize);
    head = entry->next;
    return entry;
}

void* DrawItemPool::Allocate(size_t size)
{
    if (size == 0) {
        return nullptr;
    }
    if (size > kMaxPooledSize) {
        void* block = allocate_(size);
        if (block != nullptr) {
            ++heapAllocations_;
        }
        return block;
    }
    const size_t rounded = RoundUp(size);
    if (void* block = Pop(rounded)) {
        return block;
    }
    int32_t count = kRefillCount;
    char* run = static_cast<char*>(AllocateChunk(rounded, count));
    if (run == nullptr) {
        return nullptr;
    }
    // The rest of the run goes on the (empty) free list in address order.
    FreeBlock*& head = freeLists_[ClassIndex(rounded)];
    FreeBlock* next = nullptr;
    for (int32_t i = count - 1; i >= 1; --i) {
        auto* entry = reinterpret_cast<FreeBlock*>(run + static_cast<size_t>(i) * rounded);
        entry->next = next;
        next = entry;
        POOL_POISON(entry, rounded);
    }
    head = next;
    return run;
}

void* DrawItemPool::AllocateChunk(size_t size, int32_t& count)
{
    if (size == 0 || count <= 0) {
        return nullptr;
    }
    for (;;) {
        const size_t need = size * static_cast<size_t>(count);
        const size_t left = static_cast<size_t>(end_ - start_);
        if (left >= need || left >= size) {
            if (left < need) {
                count = static_cast<int32_t>(left / size);
            }
            const size_t handed = size * static_cast<size_t>(count);
            char* run = start_;
            start_ += handed;
            POOL_UNPOISON(run, handed);
            return run;
        }
        // The leftover of the current chunk is too small for one object: keep it on the list of its own class.
        const size_t leftover = left & ~(kGranule - 1);
        if (leftover >= kGranule) {
            Push(start_, leftover);
        }
        start_ = end_ = nullptr;
        const size_t chunkSize = 2 * need + RoundUp(total_ / 16);
        char* chunk = static_cast<char*>(allocate_(chunkSize));
        if (chunk != nullptr) {
            chunks_.push_back({chunk, chunkSize});
            ++heapAllocations_;
            total_ += chunkSize;
            start_ = chunk;
            end_ = chunk + chunkSize;
            POOL_POISON(chunk, chunkSize);
            continue;
        }
        // The heap refused: a free block of an equal or larger class becomes the current chunk.
        void* reused = nullptr;
        size_t reusedSize = size;
        for (; reusedSize <= kMaxPooledSize && reused == nullptr; reusedSize += kGranule) {
            reused = Pop(reusedSize);
        }
        if (reused == nullptr) {
            return nullptr;
        }
        reusedSize -= kGranule;
        start_ = static_cast<char*>(reused);
        end_ = start_ + reusedSize;
        POOL_POISON(start_, reusedSize);
    }
}

void DrawItemPool::Free(void* block, size_t size)
{
    if (block == nullptr || size == 0) {
        return;
    }
    if (size > kMaxPooledSize) {
        release_(block);
        return;
    }
    Push(block, RoundUp(size));
}

void DrawItemPool::Clear()
{
    for (const Chunk& chunk : chunks_) {
        // Blocks inside may be poisoned; the heap takes the chunk back whole.
        POOL_UNPOISON(chunk.memory, chunk.size);
        release_(chunk.memory);
    }
    chunks_.clear();
    start_ = end_ = nullptr;
    total_ = 0;
    for (FreeBlock*& head : freeLists_) {
        head = nullptr;
    }
}

size_t DrawItemPool::FreeBlocks(size_t size) const
{
    if (size == 0 || size > kMaxPooledSize) {
        return 0;
    }
    const size_t rounded = RoundUp(size);
    size_t count = 0;
    for (FreeBlock* entry = freeLists_[ClassIndex(rounded)]; entry != nullptr;) {
        POOL_UNPOISON(entry, sizeof(FreeBlock));
        FreeBlock* next = entry->next;
        POOL_POISON(entry, sizeof(FreeBlock));
        entry = next;
        ++count;
    }
    return count;
}

DrawItemPool* TheDrawItemPool()
{
    return PoolPointer();
}

bool CreateDrawItemPool()
{
    if (PoolPointer() == nullptr) {
        PoolPointer() = new DrawItemPool();
    }
    return true;
}

void DestroyDrawItemPool()
{
    std::unique_ptr<DrawItemPool> pool(PoolPointer());
    PoolPointer() = nullptr;
    if (pool) {
        pool->Clear();
    }
}

void* PoolAllocate(size_t size)
{
    if (DrawItemPool* pool = PoolPointer()) {
        return pool->Allocate(size);
    }
    return size == 0 ? nullptr : std::malloc(size);
}

void PoolFree(void* block, size_t size)
{
    if (DrawItemPool* pool = PoolPointer()) {
        pool->Free(block, size);
        return;
    }
    std::free(block);
}

}  // namespace Velkor

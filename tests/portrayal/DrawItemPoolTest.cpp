#include "portrayal/DrawItemPool.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define POOL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POOL_TEST_ASAN 1
#endif
#endif
#ifdef POOL_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace Velkor {
namespace {

char* Bytes(void* block)
{
    return static_cast<char*>(block);
}

TEST(DrawItemPoolTest, SizeZeroIsNullAboveOneHundredTwentyEightComesFromTheHeap)
{
    DrawItemPool pool;
    EXPECT_EQ(pool.Allocate(0), nullptr);
    void* large = pool.Allocate(129);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(pool.HeapAllocations(), 1u);
    EXPECT_EQ(pool.TotalChunkBytes(), 0u);
    pool.Free(large, 129);

    // 128 bytes is the last class: a chunk of 2 x 20 x 128 bytes, one object handed out and 19 on its list.
    void* last = pool.Allocate(128);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(pool.TotalChunkBytes(), 2u * 20u * 128u);
    EXPECT_EQ(pool.FreeBlocks(128), 19u);
    EXPECT_EQ(pool.FreeBlocks(121), 19u);
    pool.Free(last, 128);
    EXPECT_EQ(pool.FreeBlocks(128), 20u);
    pool.Free(nullptr, 24);
    pool.Free(last, 0);
    EXPECT_EQ(pool.FreeBlocks(128), 20u);
}

TEST(DrawItemPoolTest, TheFirstChunkHoldsTwiceTwentyObjectsAndHandsOutAdjacentBlocks)
{
    DrawItemPool pool;
    void* first = pool.Allocate(24);
    void* second = pool.Allocate(24);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Bytes(second), Bytes(first) + 24);
    EXPECT_EQ(pool.TotalChunkBytes(), 960u);
    EXPECT_EQ(pool.ChunkCount(), 1u);
    // Twenty objects were cut from the chunk; the rest of it waits for other sizes.
    EXPECT_EQ(pool.ChunkBytesLeft(), 480u);
    EXPECT_EQ(pool.FreeBlocks(24), 18u);
    // Sizes round up to their class of 8 bytes.
    void* odd = pool.Allocate(17);
    EXPECT_EQ(pool.FreeBlocks(24), 17u);
    pool.Free(odd, 17);
    pool.Free(first, 24);
    pool.Free(second, 24);
}

TEST(DrawItemPoolTest, FreedBlocksComeBackLastInFirstOut)
{
    DrawItemPool pool;
    void* a = pool.Allocate(40);
    void* b = pool.Allocate(40);
    pool.Free(a, 40);
    pool.Free(b, 40);
    EXPECT_EQ(pool.Allocate(40), b);
    EXPECT_EQ(pool.Allocate(40), a);
    pool.Free(a, 40);
    pool.Free(b, 40);
}

TEST(DrawItemPoolTest, ChunksGrowWithTheTotalAndLeftoversJoinTheirOwnClass)
{
    DrawItemPool pool;
    ASSERT_NE(pool.Allocate(24), nullptr);  // chunk of 960, 480 left
    // 20 x 128 does not fit the 480 left: three objects do, and 96 bytes stay.
    ASSERT_NE(pool.Allocate(128), nullptr);
    EXPECT_EQ(pool.FreeBlocks(128), 2u);
    EXPECT_EQ(pool.ChunkBytesLeft(), 96u);
    // Not even one 104-byte object fits: the 96 bytes go on the 96-byte list and a chunk of
    // 2 x 20 x 104 + 960 / 16 = 4160 + 64 bytes (the sixteenth rounded up to 8) is taken.
    ASSERT_NE(pool.Allocate(104), nullptr);
    EXPECT_EQ(pool.FreeBlocks(96), 1u);
    EXPECT_EQ(pool.ChunkCount(), 2u);
    EXPECT_EQ(pool.TotalChunkBytes(), 960u + 4160u + 64u);

    pool.Clear();
    EXPECT_EQ(pool.TotalChunkBytes(), 0u);
    EXPECT_EQ(pool.ChunkCount(), 0u);
    EXPECT_EQ(pool.ChunkBytesLeft(), 0u);
    EXPECT_EQ(pool.FreeBlocks(96), 0u);
    EXPECT_EQ(pool.FreeBlocks(128), 0u);
}

// A heap that gives one chunk and then refuses.
int heapCallsLeft = 0;
void* LimitedHeap(size_t size)
{
    return heapCallsLeft-- > 0 ? std::malloc(size) : nullptr;
}
void ReleaseToHeap(void* block)
{
    std::free(block);
}

TEST(DrawItemPoolTest, WhenTheHeapRefusesAFreeBlockOfAnEqualOrLargerClassBecomesTheChunk)
{
    heapCallsLeft = 1;
    DrawItemPool pool(LimitedHeap, ReleaseToHeap);
    // One chunk of 2 x 20 x 64 = 2560 bytes: twenty 64-byte objects, the remaining 1280 cut into 48-byte ones.
    std::vector<void*> sixtyFour;
    for (int i = 0; i < 20; ++i) {
        sixtyFour.push_back(pool.Allocate(64));
    }
    void* fortyEight = pool.Allocate(48);
    ASSERT_NE(fortyEight, nullptr);
    ASSERT_EQ(pool.ChunkBytesLeft(), 320u);
    for (int i = 0; i < 19; ++i) {
        pool.Allocate(48);
    }
    ASSERT_EQ(pool.ChunkBytesLeft(), 320u);
    // 24-byte objects: twenty fit the 320 bytes left? No: 13 do, with 8 bytes over.
    void* small = pool.Allocate(24);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(pool.FreeBlocks(24), 12u);
    EXPECT_EQ(pool.ChunkBytesLeft(), 8u);

    // A 56-byte object: no 56-byte block is free and the heap refuses, so a freed 64-byte block becomes the chunk.
    pool.Free(sixtyFour[3], 64);
    void* reused = pool.Allocate(56);
    EXPECT_EQ(reused, sixtyFour[3]);
    EXPECT_EQ(pool.FreeBlocks(64), 0u);
    EXPECT_EQ(pool.FreeBlocks(8), 1u);  // the 8 bytes left of the first chunk
    EXPECT_EQ(pool.ChunkBytesLeft(), 8u);
    // Nothing of 120 bytes or more is free: the allocation fails, and the pool still works for what it has.
    EXPECT_EQ(pool.Allocate(120), nullptr);
    EXPECT_EQ(pool.ChunkBytesLeft(), 0u);
    pool.Free(sixtyFour[5], 64);
    EXPECT_EQ(pool.Allocate(64), sixtyFour[5]);
    EXPECT_EQ(pool.HeapAllocations(), 1u);
}

TEST(DrawItemPoolTest, OnceWarmTheSameAllocationsCostNoHeapCall)
{
    DrawItemPool pool;
    auto cycle = [&] {
        std::vector<std::pair<void*, size_t>> blocks;
        for (size_t i = 0; i < 3000; ++i) {
            const size_t size = 8 + (i * 37) % 121;
            blocks.emplace_back(pool.Allocate(size), size);
        }
        for (auto& [block, size] : blocks) {
            pool.Free(block, size);
        }
    };
    cycle();
    const uint64_t heapCalls = pool.HeapAllocations();
    const size_t total = pool.TotalChunkBytes();
    for (int i = 0; i < 5; ++i) {
        cycle();
    }
    EXPECT_EQ(pool.HeapAllocations(), heapCalls);
    EXPECT_EQ(pool.TotalChunkBytes(), total);
}

TEST(DrawItemPoolTest, TheProcessWidePoolComesAndGoesAndTheHeapStandsInWithoutIt)
{
    DestroyDrawItemPool();
    EXPECT_EQ(TheDrawItemPool(), nullptr);
    void* heapBlock = PoolAllocate(24);
    ASSERT_NE(heapBlock, nullptr);
    PoolFree(heapBlock, 24);
    EXPECT_EQ(PoolAllocate(0), nullptr);

    ASSERT_TRUE(CreateDrawItemPool());
    DrawItemPool* pool = TheDrawItemPool();
    ASSERT_NE(pool, nullptr);
    ASSERT_TRUE(CreateDrawItemPool());
    EXPECT_EQ(TheDrawItemPool(), pool);
    void* pooled = PoolAllocate(24);
    EXPECT_EQ(pool->TotalChunkBytes(), 960u);
    PoolFree(pooled, 24);
    EXPECT_EQ(pool->FreeBlocks(24), 20u);
    DestroyDrawItemPool();
    EXPECT_EQ(TheDrawItemPool(), nullptr);
    DestroyDrawItemPool();
}

#ifdef POOL_TEST_ASAN
TEST(DrawItemPoolTest, BlocksWaitingOnTheFreeListsArePoisoned)
{
    DrawItemPool pool;
    char* block = Bytes(pool.Allocate(32));
    char* neighbour = Bytes(pool.Allocate(32));
    EXPECT_FALSE(__asan_address_is_poisoned(block));
    EXPECT_FALSE(__asan_address_is_poisoned(block + 31));
    // Its neighbours on the list and the untouched rest of the chunk are poisoned too.
    EXPECT_TRUE(__asan_address_is_poisoned(neighbour + 32));
    EXPECT_TRUE(__asan_address_is_poisoned(neighbour + 32 * 20));
    pool.Free(block, 32);
    EXPECT_TRUE(__asan_address_is_poisoned(block));
    EXPECT_TRUE(__asan_address_is_poisoned(block + 31));
    EXPECT_EQ(Bytes(pool.Allocate(32)), block);
    EXPECT_FALSE(__asan_address_is_poisoned(block + 16));
}
#endif

}  // namespace
}  // namespace Velkor

/*
 * Drives KvCache against a table file, an in-memory map and a write batch, with a fake clock so
 * that age limits can be hit exactly. The fixture wires one table into both the cache and the
 * batch, and its helpers turn callback calls into plain return values, which works only while no
 * worker is attached. Tests unplug a store or attach a worker, move the clock, call
 * DrainCompleted, and then look at the map, the cache's own connection, or a second connection
 * that sees committed rows. The last two tests queue operations, first stepped by hand and then
 * run by a second thread.
 */
#include "base/KvCache.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

std::shared_ptr<FixedBuffer> Bytes(std::string_view text)
{
    auto buffer = std::make_shared<FixedBuffer>();
    buffer->Assign(text.data(), text.size());
    return buffer;
}

std::string Text(const std::shared_ptr<FixedBuffer>& buffer)
{
    // The length is passed explicitly, so zero bytes survive, and an empty buffer gives "" while a
    // null one gives "<null>".
    return buffer != nullptr
               ? std::string(reinterpret_cast<const char*>(buffer->Data()), static_cast<size_t>(buffer->Size()))
               : "<null>";
}

class KvCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs on a table that did
        // not open.
        ASSERT_TRUE(table.OpenFile(folder.Join("tiles.db"), "tiles"));
        // The batch must point at the same table as the cache, since the cache's writes gather in
        // a transaction on that connection.
        batch.table = &table;
        cache.memory = &memory;
        cache.table = &table;
        cache.batch = &batch;
    }

    // What another connection to the file sees: rows that reached the file.
    int64_t CommittedRows()
    {
        // A fresh connection is opened for each count, so rows in the batch's open transaction are
        // not included.
        KeyValueTable reader;
        EXPECT_TRUE(reader.OpenFile(folder.Join("tiles.db"), "tiles"));
        return reader.Count();
    }

    std::string Get(const std::string& key)
    {
        // This start value tells a callback that never ran from one that was handed null. The
        // lambda writes to a local, so it must run before GetAsync returns.
        std::string result = "<no callback>";
        cache.GetAsync(key, [&](std::shared_ptr<FixedBuffer> value) { result = Text(value); });
        return result;
    }

    bool Set(const std::string& key, std::shared_ptr<FixedBuffer> value)
    {
        // Counting the calls catches a callback that is dropped or delivered twice, which the
        // result alone would not show.
        int calls = 0;
        bool result = false;
        cache.SetAsync(key, std::move(value), [&](bool ok) {
            result = ok;
            ++calls;
        });
        EXPECT_EQ(calls, 1);
        return result;
    }

    bool Remove(const std::string& key)
    {
        int calls = 0;
        bool result = false;
        cache.RemoveAsync(key, [&](bool ok) {
            result = ok;
            ++calls;
        });
        EXPECT_EQ(calls, 1);
        return result;
    }

    // Members are destroyed in reverse order: the cache goes before the stores it points to, the
    // table before its folder, and the scoped clock before the clock it refers to.
    FakeClock clock;
    ScopedClock useClock{clock};
    TestSupport::TempDir folder;
    KeyValueTable table;
    KvMemoryMap memory;
    KvWriteBatch batch;
    KvCache cache;
};

TEST_F(KvCacheTest, WritesGatherInOneTransactionUntilItIsDue)
{
    ASSERT_TRUE(Set("1/2/3", Bytes("tile")));
    EXPECT_TRUE(batch.open);
    EXPECT_EQ(batch.count, 1u);
    ASSERT_TRUE(Set("1/2/4", Bytes("tile")));
    ASSERT_TRUE(Remove("1/2/4"));
    // Two sets and one removal: a removal counts as a write too.
    EXPECT_EQ(batch.count, 3u);
    EXPECT_EQ(CommittedRows(), 0);  // nothing has reached the file yet
    // With the map emptied, the next lookup has to be answered by the table.
    memory.clear();
    EXPECT_EQ(Get("1/2/3"), "tile");  // the cache's own connection sees its writes

    clock.AdvanceMilliseconds(60000);
    cache.DrainCompleted();
    EXPECT_TRUE(batch.open);  // 60 s is not more than 60 s
    // The batch is now 61 s old, and the drain commits it. One row remains, because "1/2/4" was
    // both set and removed inside the batch.
    clock.AdvanceMilliseconds(1000);
    cache.DrainCompleted();
    EXPECT_FALSE(batch.open);
    EXPECT_EQ(batch.count, 0u);
    EXPECT_EQ(CommittedRows(), 1);
}

// The clock stands still here, so only the number of writes can make the batch due.
TEST_F(KvCacheTest, BatchCommitsAfterMoreThanTenThousandWrites)
{
    cache.memory = nullptr;
    for (int i = 0; i < 10000; ++i) {
        // The keys cycle through k0 to k49, so 10000 writes leave 50 rows. With "last" that makes
        // the 51 rows counted at the end, which shows that the limit counts writes and not rows.
        ASSERT_TRUE(Set("k" + std::to_string(i % 50), Bytes("v" + std::to_string(i))));
    }
    EXPECT_TRUE(batch.open);
    EXPECT_EQ(batch.count, 10000u);
    ASSERT_TRUE(Set("last", Bytes("v")));  // the 10001st write makes it due
    EXPECT_FALSE(batch.open);
    EXPECT_EQ(CommittedRows(), 51);
}

TEST_F(KvCacheTest, EqualValueIsNotWrittenAgain)
{
    auto value = Bytes("tile");
    ASSERT_TRUE(Set("k", value));
    ASSERT_TRUE(table.Remove("k"));        // behind the cache's back, so a second write would show
    EXPECT_TRUE(Set("k", value));          // the same buffer
    EXPECT_TRUE(Set("k", Bytes("tile")));  // equal bytes
    // The table gives an empty string for an absent row, so neither of the two equal sets wrote it
    // back. The count stays at 1 because they never reached the batch.
    EXPECT_EQ(table.Get("k"), "");
    EXPECT_EQ(batch.count, 1u);
    EXPECT_TRUE(Set("k", Bytes("tile2")));
    EXPECT_EQ(table.Get("k"), "tile2");
}

// Setting null acts as a removal and reports success. An empty key is refused with false, yet its
// callback still runs once, as the helpers check.
TEST_F(KvCacheTest, NullValueErasesMemoryAndRow)
{
    ASSERT_TRUE(Set("k", Bytes("tile")));
    EXPECT_TRUE(Set("k", nullptr));
    EXPECT_EQ(memory.count("k"), 0u);
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(Get("k"), "<null>");
    EXPECT_FALSE(Set("", Bytes("x")));
    EXPECT_FALSE(Remove(""));
}

TEST_F(KvCacheTest, TableValuesAreReadButNotCopiedIntoMemory)
{
    // Written straight to the table, so the map knows nothing of the key and the lookup must fall
    // through to the row.
    ASSERT_TRUE(table.SetBinary("k", "row", 3));
    EXPECT_EQ(Get("k"), "row");
    EXPECT_EQ(memory.count("k"), 0u);
    EXPECT_EQ(Get("missing"), "<null>");
    EXPECT_EQ(Get(""), "<null>");
}

TEST_F(KvCacheTest, EmptyGetCallbackDoesNothing)
{
    ASSERT_TRUE(Set("k", Bytes("v")));
    clock.AdvanceMilliseconds(120000);  // the batch is due: a table read would commit it
    cache.GetAsync("k", nullptr);
    EXPECT_TRUE(batch.open);
    // This key is not in the map, so the lookup reads the table, and that read commits the 120 s
    // old batch without any drain.
    Get("other");
    EXPECT_FALSE(batch.open);
}

TEST_F(KvCacheTest, EmptyDoneCallbacksAreAllowed)
{
    cache.SetAsync("k", Bytes("v"), nullptr);
    // Reading the table directly shows that the write took place although nobody was told of it.
    EXPECT_EQ(table.Get("k"), "v");
    cache.RemoveAsync("k", nullptr);
    EXPECT_EQ(table.Count(), 0);
}

TEST_F(KvCacheTest, NoTableReadWithNoTrimAnswersMissesFromMemoryOnly)
{
    ASSERT_TRUE(table.SetBinary("k", "row", 3));
    // Both flags are needed to keep lookups away from the table. With them set, the row is there
    // but the lookup answers null.
    cache.NoTrim = true;
    cache.NoTableRead = true;
    EXPECT_EQ(Get("k"), "<null>");
    cache.NoTrim = false;  // NoTableRead alone has no effect
    EXPECT_EQ(Get("k"), "row");
}

TEST_F(KvCacheTest, MemoryPurgeKeepsTheKeysThatSortLast)
{
    cache.table = nullptr;
    cache.MaxEntries = 2;
    // The insertion order differs from the key order on purpose: "a" is the newest entry but sorts
    // first, so it is the one purged.
    for (const char* key : {"b", "c", "a"}) {
        ASSERT_TRUE(Set(key, Bytes(key)));
    }
    cache.DrainCompleted();  // the first drain starts the purge clock
    EXPECT_EQ(memory.size(), 3u);
    clock.AdvanceMilliseconds(60000);
    cache.DrainCompleted();
    EXPECT_EQ(memory.size(), 3u);
    // At 61 s the interval is exceeded and the map shrinks from 3 entries to MaxEntries. Between
    // purges it may hold more than that.
    clock.AdvanceMilliseconds(1000);
    cache.DrainCompleted();
    ASSERT_EQ(memory.size(), 2u);
    EXPECT_EQ(memory.begin()->first, "b");
    EXPECT_EQ(memory.rbegin()->first, "c");

    // The next purge waits another 60 s.
    ASSERT_TRUE(Set("d", Bytes("d")));
    clock.AdvanceMilliseconds(30000);
    cache.DrainCompleted();
    EXPECT_EQ(memory.size(), 3u);
    // 30 s and 31 s add up to 61 s since the last purge. Of "b", "c" and "d", the first is
    // dropped.
    clock.AdvanceMilliseconds(31000);
    cache.DrainCompleted();
    EXPECT_EQ(memory.size(), 2u);
    EXPECT_EQ(memory.count("b"), 0u);
}

TEST_F(KvCacheTest, PurgeClocksBelongToEachCache)
{
    KvMemoryMap otherMemory;
    KvCache other;
    other.memory = &otherMemory;
    other.MaxEntries = 1;
    cache.table = nullptr;
    cache.MaxEntries = 1;
    ASSERT_TRUE(Set("a", Bytes("a")));
    ASSERT_TRUE(Set("b", Bytes("b")));
    // Filled directly, as the second cache only needs something to purge.
    otherMemory["x"] = Bytes("x");
    otherMemory["y"] = Bytes("y");
    cache.DrainCompleted();
    // Each cache needs its own first drain to start its clock. Were the clock shared, the later
    // purge of one would restart the interval and leave the other with two entries.
    other.DrainCompleted();
    clock.AdvanceMilliseconds(61000);
    cache.DrainCompleted();  // purging this cache must not hold back the other one
    other.DrainCompleted();
    EXPECT_EQ(memory.size(), 1u);
    EXPECT_EQ(otherMemory.size(), 1u);
}

// The interval must be exceeded, not just reached, and the trim goes by key order: of the keys 1
// to 7 it deletes 1 to 4 and keeps 5, 6 and 7.
TEST_F(KvCacheTest, TableTrimDeletesTheFirstKeysAtMostEveryFiveMinutes)
{
    cache.memory = nullptr;
    cache.MaxRows = 3;
    for (const char* key : {"5", "1", "4", "2", "6", "3"}) {
        ASSERT_TRUE(Set(key, Bytes(key)));
    }
    cache.DrainCompleted();  // starts the trim clock
    EXPECT_EQ(table.Count(), 6);
    clock.AdvanceMilliseconds(300000);
    cache.DrainCompleted();  // the due batch commits, but 300 s is not more than 300 s
    EXPECT_EQ(table.Count(), 6);
    ASSERT_TRUE(Set("7", Bytes("7")));  // opens a new batch, which the trim commits first
    EXPECT_TRUE(batch.open);
    // The new batch is only 1 s old, so its age does not make it due. It closes because the trim,
    // now at 301 s, commits it.
    clock.AdvanceMilliseconds(1000);
    cache.DrainCompleted();
    EXPECT_FALSE(batch.open);
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(CommittedRows(), 3);
    EXPECT_EQ(table.Get("5"), "5");
    EXPECT_EQ(table.Get("4"), "");
    EXPECT_EQ(table.Get("7"), "7");
}

// Two rows exceed MaxRows and 301 s exceed the trim interval, so the flag alone keeps both rows.
TEST_F(KvCacheTest, NoTrimKeepsEveryRow)
{
    cache.memory = nullptr;
    cache.MaxRows = 1;
    cache.NoTrim = true;
    ASSERT_TRUE(Set("a", Bytes("a")));
    ASSERT_TRUE(Set("b", Bytes("b")));
    cache.DrainCompleted();
    clock.AdvanceMilliseconds(301000);
    cache.DrainCompleted();
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(Get("a"), "a");  // lookups still read the table
}

TEST(KvCacheShapeTest, MemoryOnlyAndNothingAtAll)
{
    KvMemoryMap memory;
    KvCache memoryOnly;
    memoryOnly.memory = &memory;
    // Each result starts as the opposite of what is expected, so a callback that never runs fails
    // the check.
    bool result = false;
    memoryOnly.SetAsync("k", Bytes("v"), [&](bool ok) { result = ok; });
    EXPECT_TRUE(result);
    std::string found;
    memoryOnly.GetAsync("k", [&](std::shared_ptr<FixedBuffer> value) { found = Text(value); });
    EXPECT_EQ(found, "v");
    memoryOnly.GetAsync("other", [&](std::shared_ptr<FixedBuffer> value) { found = Text(value); });
    EXPECT_EQ(found, "<null>");
    result = false;
    memoryOnly.RemoveAsync("k", [&](bool ok) { result = ok; });
    EXPECT_TRUE(result);
    EXPECT_TRUE(memory.empty());

    // With no store attached, writes and removals report failure, and the callbacks still run.
    KvCache nothing;
    result = true;
    nothing.SetAsync("k", Bytes("v"), [&](bool ok) { result = ok; });
    EXPECT_FALSE(result);
    result = true;
    nothing.RemoveAsync("k", [&](bool ok) { result = ok; });
    EXPECT_FALSE(result);
    nothing.GetAsync("k", [&](std::shared_ptr<FixedBuffer> value) { found = Text(value); });
    EXPECT_EQ(found, "<null>");
}

TEST_F(KvCacheTest, WorkerOperationsCompleteWhenDrained)
{
    KvWorker worker;
    cache.worker = &worker;
    ASSERT_TRUE(table.SetBinary("old", "row", 3));
    std::vector<std::string> events;
    cache.SetAsync("new", Bytes("tile"), [&](bool ok) { events.push_back(ok ? "set:ok" : "set:failed"); });
    cache.GetAsync("old", [&](std::shared_ptr<FixedBuffer> value) { events.push_back("get:" + Text(value)); });
    cache.RemoveAsync("old", [&](bool ok) { events.push_back(ok ? "remove:ok" : "remove:failed"); });
    EXPECT_EQ(worker.pending.size(), 3u);
    EXPECT_TRUE(events.empty());
    cache.DrainCompleted();
    EXPECT_TRUE(events.empty());  // nothing has run yet

    // Called on the test's own thread, this moves the three operations from pending to completed.
    // Their callbacks wait for the next drain.
    cache.RunPending();
    EXPECT_TRUE(worker.pending.empty());
    EXPECT_EQ(worker.completed.size(), 3u);
    EXPECT_TRUE(events.empty());
    cache.DrainCompleted();
    // Operations run in the order they were queued: the lookup still finds "row" because the
    // removal came after it.
    EXPECT_EQ(events, (std::vector<std::string>{"set:ok", "get:row", "remove:ok"}));
    EXPECT_TRUE(worker.completed.empty());
    EXPECT_EQ(table.Get("new"), "tile");
    EXPECT_EQ(table.Get("old"), "");
    // A memory hit is answered at once, without the worker.
    std::string hit;
    cache.GetAsync("new", [&](std::shared_ptr<FixedBuffer> value) { hit = Text(value); });
    EXPECT_EQ(hit, "tile");
}

TEST_F(KvCacheTest, WorkerThreadRunsOperationsAndTheOwnerGetsTheCallbacks)
{
    // A worker thread that sleeps on the condition variable while nothing is pending (a predicate wait).
    KvWorker worker;
    cache.worker = &worker;
    // Without the map no lookup can be answered at once, so the one below has to go through the
    // queue.
    cache.memory = nullptr;
    bool stop = false;  // guarded by the wake mutex
    std::thread thread([&] {
        std::unique_lock wake(worker.wakeMutex);
        for (;;) {
            worker.wake.wait(wake, [&] {
                // The list mutex is taken while the wake mutex is held. Code that took the two in
                // the opposite order could deadlock with this thread.
                std::lock_guard list(worker.listMutex);
                return stop || !worker.pending.empty();
            });
            // Stopping wins over pending work, so the owner may set the flag only once it has
            // finished waiting for results.
            if (stop) {
                return;
            }
            // The wake mutex is released while operations run, so the owner can take it in the
            // meantime.
            wake.unlock();
            cache.RunPending();
            wake.lock();
        }
    });

    constexpr int kWrites = 300;
    const std::thread::id owner = std::this_thread::get_id();
    std::vector<int> delivered;
    bool wrongThread = false;
    for (int i = 0; i < kWrites; ++i) {
        // The index is captured by value because the callback runs later, when the loop has moved
        // on.
        cache.SetAsync("k" + std::to_string(i), Bytes(std::to_string(i)), [&, i](bool ok) {
            wrongThread = wrongThread || std::this_thread::get_id() != owner;
            // A failure is recorded as a negative number that no success can produce: write 0
            // gives -1 and write 7 gives -8.
            delivered.push_back(ok ? i : -1 - i);
        });
        if (i % 50 == 0) {
            cache.DrainCompleted();
        }
    }
    std::string read = "<none>";
    cache.GetAsync("k7", [&](std::shared_ptr<FixedBuffer> value) { read = Text(value); });
    // Real time is used here, as the fake clock does not advance by itself. The limit turns a lost
    // callback into a failed check instead of an endless loop.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((delivered.size() < kWrites || read == "<none>") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        cache.DrainCompleted();
    }
    {
        // Setting the flag under the wake mutex keeps it from falling between the thread's
        // predicate check and its sleep, where the notification would be missed.
        std::lock_guard wake(worker.wakeMutex);
        stop = true;
    }
    worker.wake.notify_all();
    // Joined before the ASSERT below: returning early with a joinable std::thread would terminate
    // the program.
    thread.join();

    ASSERT_EQ(delivered.size(), static_cast<size_t>(kWrites));
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_EQ(delivered[static_cast<size_t>(i)], i);  // in arrival order, each a success
    }
    EXPECT_FALSE(wrongThread);
    EXPECT_EQ(read, "7");  // queued behind the writes, so it sees them
    // 300 writes and a clock that stands still make no batch due, so it is committed by hand
    // before the rows are counted.
    cache.CommitBatch();
    EXPECT_EQ(CommittedRows(), kWrites);
}

}  // namespace
}  // namespace Velkor

// A front for a binary key-value table: an optional in-memory map of recently stored values, an optional table
// behind it, table writes grouped into long transactions, periodic trimming of the map and the table, and queued
// operations whose results a worker delivers when the owner drains finished work.
//
// The cache has no lock: its owner serialises every call with its own mutex. Without a worker every operation
// runs on the caller's thread and calls its callback before it returns (with the owner's mutex held, so a
// callback must not call back into the owner). Time comes from the injectable clock (base/Clock.h).
//
// A write opens a transaction that stays open, collecting later writes, until a later call finds it due (more
// than 10000 writes or more than 60 seconds); its data reaches the file only with that commit, so the owner calls
// CommitBatch before it closes the table.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/FixedBuffer.h"
#include "base/KeyValueTable.h"

namespace Velkor {

using KvMemoryMap = std::map<std::string, std::shared_ptr<FixedBuffer>>;
using KvGetCallback = std::function<void(std::shared_ptr<FixedBuffer>)>;
using KvDoneCallback = std::function<void(bool)>;

// Transaction batching state for the table.
struct KvWriteBatch {
    KeyValueTable* table = nullptr;  // whose connection carries the transaction; null: no batching
    bool open = false;               // a transaction has been begun and not yet committed
    uint32_t count = 0;              // writes made in the open transaction
    int64_t start = 0;               // clock second at which the open transaction began
};

// Operation kinds.
enum class KvOpKind : int32_t { Get = 1, Set = 2, Remove = 3 };

class KvCache;

// A queued operation. Run does its table work on the worker's thread and keeps the result; Complete delivers the
// result to the callback, when one is set, on the thread that drains.
class DBOPBase {
public:
    DBOPBase(KvOpKind operationKind, std::string operationKey) : kind(operationKind), key(std::move(operationKey)) {}
    virtual ~DBOPBase() = default;
    virtual void Complete() = 0;
    virtual void Run(KvCache& cache) = 0;

    const KvOpKind kind;
    const std::string key;
};

class DBOPGetBinary : public DBOPBase {
public:
    DBOPGetBinary(std::string operationKey, KvGetCallback done)
        : DBOPBase(KvOpKind::Get, std::move(operationKey)), callback(std::move(done))
    {
    }
    void Complete() override;
    void Run(KvCache& cache) override;

    KvGetCallback callback;
    std::shared_ptr<FixedBuffer> result;
};

class DBOPSetBinary : public DBOPBase {
public:
    DBOPSetBinary(std::string operationKey, std::shared_ptr<FixedBuffer> newValue, KvDoneCallback done)
        : DBOPBase(KvOpKind::Set, std::move(operationKey)), value(std::move(newValue)), callback(std::move(done))
    {
    }
    void Complete() override;
    void Run(KvCache& cache) override;

    std::shared_ptr<FixedBuffer> value;  // null removes the key
    KvDoneCallback callback;
    bool result = false;
};

class DBOPRemove : public DBOPBase {
public:
    DBOPRemove(std::string operationKey, KvDoneCallback done)
        : DBOPBase(KvOpKind::Remove, std::move(operationKey)), callback(std::move(done))
    {
    }
    void Complete() override;
    void Run(KvCache& cache) override;

    KvDoneCallback callback;
    bool result = false;
};

// The hand-over to a worker: the list mutex guards both lists; the wake mutex and condition variable wake it.
struct KvWorker {
    std::mutex wakeMutex;
    std::condition_variable wake;
    std::mutex listMutex;
    std::vector<std::shared_ptr<DBOPBase>> pending;    // in arrival order
    std::vector<std::shared_ptr<DBOPBase>> completed;  // in completion order
};

class KvCache {
public:
    // Configuration, filled by the owner, which also owns the parts pointed to.
    bool NoTrim = false;       // the table is never trimmed
    bool NoTableRead = false;  // with NoTrim: a memory miss answers null without reading the table
    int64_t MaxEntries = 0;    // memory map size limit; 0 or less: none
    int64_t MaxRows = 0;       // table row limit; 0 or less: none
    KvMemoryMap* memory = nullptr;
    KeyValueTable* table = nullptr;
    KvWriteBatch* batch = nullptr;
    KvWorker* worker = nullptr;

    // Delivers the value or null. An empty callback does nothing at all. A value read from the table is not put
    // into the memory map.
    void GetAsync(const std::string& key, KvGetCallback callback);
    // Stores the value (null removes the key) and delivers success. A value equal to the one in memory is not
    // written again.
    void SetAsync(const std::string& key, std::shared_ptr<FixedBuffer> value, KvDoneCallback callback);
    void RemoveAsync(const std::string& key, KvDoneCallback callback);

    // Runs finished operations' callbacks, commits a due batch, purges the memory map (at most once per 60 s,
    // keeping the MaxEntries keys that sort last) and trims the table (without a worker).
    void DrainCompleted();
    // Appends the operation to the worker's pending list and wakes the worker.
    void Enqueue(std::shared_ptr<DBOPBase> operation);
    // What a worker does when woken: runs every pending operation in arrival order on the table, under the batch
    // rules, and moves it to the completed list.
    void RunPending();

    // Commits the open batch when more than 10000 writes or more than 60 s have gone into it.
    void CommitBatchIfDue();
    // Commits the open batch now.
    void CommitBatch();
    // Deletes the table's first keys in ascending order down to MaxRows, at most once per 300 s.
    void TrimTable();

private:
    // The operations run their table work through the cache's batch rules.
    friend class DBOPGetBinary;
    friend class DBOPSetBinary;
    friend class DBOPRemove;

    static int64_t NowSeconds();
    void BeginWrite();
    std::shared_ptr<FixedBuffer> ReadTable(const std::string& key);
    bool WriteTable(const std::string& key, const std::shared_ptr<FixedBuffer>& value);
    bool RemoveFromTable(const std::string& key);
    void PurgeMemory();

    // Seconds of the last memory purge and table trim; set on first use.
    bool purgeStarted_ = false;
    int64_t lastPurge_ = 0;
    bool trimStarted_ = false;
    int64_t lastTrim_ = 0;
};

}  // namespace Velkor

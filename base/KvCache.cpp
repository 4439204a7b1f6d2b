#include "base/KvCache.h"

#include <cstring>

#include "base/Clock.h"

namespace Velkor {

namespace {

constexpr uint32_t kBatchMaxWrites = 10000;
constexpr int64_t kBatchMaxSeconds = 60;
constexpr int64_t kPurgeIntervalSeconds = 60;
constexpr int64_t kTrimIntervalSeconds = 300;

void Notify(const KvDoneCallback& callback, bool result)
{
    if (callback) {
        callback(result);
    }
}

bool SameBytes(const std::shared_ptr<FixedBuffer>& stored, const std::shared_ptr<FixedBuffer>& value)
{
    if (stored == value) {
        return true;
    }
    if (stored == nullptr || value == nullptr || stored->Size() != value->Size()) {
        return false;
    }
    return stored->Size() == 0 || std::memcmp(stored->Data(), value->Data(), static_cast<size_t>(stored->Size())) == 0;
}

}  // namespace

void DBOPGetBinary::Complete()
{
    if (callback) {
        callback(result);
    }
}

void DBOPSetBinary::Complete()
{
    Notify(callback, result);
}

void DBOPRemove::Complete()
{
    Notify(callback, result);
}

void DBOPGetBinary::Run(KvCache& cache)
{
    result = cache.ReadTable(key);
}

void DBOPSetBinary::Run(KvCache& cache)
{
    result = cache.WriteTable(key, value);
}

void DBOPRemove::Run(KvCache& cache)
{
    result = cache.RemoveFromTable(key);
}

int64_t KvCache::NowSeconds()
{
    // The monotonic clock: a change of the wall clock must not hold a batch open or stop the trims.
    return static_cast<int64_t>(CurrentClock().MonotonicNanoseconds() / 1000000000u);
}

void KvCache::GetAsync(const std::string& key, KvGetCallback callback)
{
    if (!callback) {
        return;
    }
    if (memory != nullptr && !key.empty()) {
        auto found = memory->find(key);
        if (found != memory->end()) {
            callback(found->second);
            return;
        }
    }
    if (table == nullptr || (NoTrim && NoTableRead)) {
        callback(nullptr);
        return;
    }
    if (worker != nullptr) {
        Enqueue(std::make_shared<DBOPGetBinary>(key, std::move(callback)));
        return;
    }
    callback(ReadTable(key));
}

void KvCache::SetAsync(const std::string& key, std::shared_ptr<FixedBuffer> value, KvDoneCallback callback)
{
    if (memory != nullptr) {
        if (key.empty()) {
            Notify(callback, false);
            return;
        }
        auto found = memory->find(key);
        if (found != memory->end() && found->second != nullptr && SameBytes(found->second, value)) {
            Notify(callback, true);
            return;
        }
        if (value != nullptr) {
            (*memory)[key] = value;
        } else if (found != memory->end()) {
            memory->erase(found);
        }
    }
    if (table == nullptr) {
        Notify(callback, memory != nullptr);
        return;
    }
    if (worker != nullptr) {
        Enqueue(std::make_shared<DBOPSetBinary>(key, std::move(value), std::move(callback)));
        return;
    }
    Notify(callback, WriteTable(key, value));
}

void KvCache::RemoveAsync(const std::string& key, KvDoneCallback callback)
{
    if (memory != nullptr) {
        if (key.empty()) {
            Notify(callback, false);
            return;
        }
        memory->erase(key);
    }
    if (table == nullptr) {
        Notify(callback, memory != nullptr);
        return;
    }
    if (worker != nullptr) {
        Enqueue(std::make_shared<DBOPRemove>(key, std::move(callback)));
        return;
    }
    Notify(callback, RemoveFromTable(key));
}

void KvCache::DrainCompleted()
{
    if (table != nullptr && worker == nullptr) {
        CommitBatchIfDue();
    }
    if (worker != nullptr) {
        std::vector<std::shared_ptr<DBOPBase>> finished;
        {
            std::lock_guard lock(worker->listMutex);
            finished.swap(worker->completed);
        }
        for (auto& operation : finished) {
            operation->Complete();
            operation.reset();
        }
    }
    PurgeMemory();
    if (worker == nullptr) {
        TrimTable();
    }
}

void KvCache::Enqueue(std::shared_ptr<DBOPBase> operation)
{
    if (worker == nullptr || operation == nullptr) {
        return;
    }
    {
        std::lock_guard lock(worker->listMutex);
        worker->pending.push_back(std::move(operation));
    }
    std::lock_guard lock(worker->wakeMutex);
    worker->wake.notify_all();
}

void KvCache::RunPending()
{
    if (worker == nullptr) {
        return;
    }
    std::vector<std::shared_ptr<DBOPBase>> work;
    {
        std::lock_guard lock(worker->listMutex);
        work.swap(worker->pending);
    }
    for (auto& operation : work) {
        operation->Run(*this);
        std::lock_guard lock(worker->listMutex);
        worker->completed.push_back(std::move(operation));
    }
}

std::shared_ptr<FixedBuffer> KvCache::ReadTable(const std::string& key)
{
    CommitBatchIfDue();
    return table != nullptr ? table->GetBuffer(key) : nullptr;
}

bool KvCache::WriteTable(const std::string& key, const std::shared_ptr<FixedBuffer>& value)
{
    if (table == nullptr) {
        return false;
    }
    BeginWrite();
    bool stored = table->SetBuffer(key, value);
    CommitBatchIfDue();
    return stored;
}

bool KvCache::RemoveFromTable(const std::string& key)
{
    if (table == nullptr) {
        return false;
    }
    BeginWrite();
    bool removed = table->Remove(key);
    CommitBatchIfDue();
    return removed;
}

void KvCache::BeginWrite()
{
    if (batch == nullptr || batch->table == nullptr) {
        return;
    }
    if (batch->open) {
        ++batch->count;
        return;
    }
    auto store = batch->table->GetStore();
    if (store->IsOpen()) {
        store->Begin();
    }
    batch->open = true;
    batch->count = 1;
    batch->start = NowSeconds();
}

void KvCache::CommitBatchIfDue()
{
    if (batch == nullptr || batch->table == nullptr || !batch->open) {
        return;
    }
    if (batch->count > kBatchMaxWrites || NowSeconds() - batch->start > kBatchMaxSeconds) {
        CommitBatch();
    }
}

void KvCache::CommitBatch()
{
    if (batch == nullptr || batch->table == nullptr || !batch->open) {
        return;
    }
    auto store = batch->table->GetStore();
    if (store->IsOpen()) {
        store->Commit();
    }
    batch->open = false;
    batch->count = 0;
    batch->start = 0;
}

void KvCache::PurgeMemory()
{
    if (memory == nullptr || MaxEntries <= 0) {
        return;
    }
    int64_t now = NowSeconds();
    if (!purgeStarted_) {
        purgeStarted_ = true;
        lastPurge_ = now;
    }
    if (now - lastPurge_ <= kPurgeIntervalSeconds) {
        return;
    }
    // The keys that sort first go; the map is ordered by key.
    auto excess = static_cast<int64_t>(memory->size()) - MaxEntries;
    for (auto entry = memory->begin(); excess > 0 && entry != memory->end(); --excess) {
        entry = memory->erase(entry);
    }
    lastPurge_ = now;
}

void KvCache::TrimTable()
{
    if (table == nullptr || NoTrim || MaxRows <= 0) {
        return;
    }
    int64_t now = NowSeconds();
    if (!trimStarted_) {
        trimStarted_ = true;
        lastTrim_ = now;
    }
    if (now - lastTrim_ <= kTrimIntervalSeconds) {
        return;
    }
    CommitBatch();
    int64_t rows = table->Count();
    if (rows > MaxRows) {
        BeginWrite();
        table->RemoveByPrefix("", static_cast<uint64_t>(rows - MaxRows));
        CommitBatch();
    }
    lastTrim_ = now;
}

}  // namespace Velkor

/*
 * Keeps a space's file list, its stored form and the local copies in step with the server. Load
 * reads the stored state and asks for a sync; the list task fetches on a task thread, and
 * CompleteListSync merges its answer on the UI thread. DownloadFile then submits single downloads,
 * which end in CompleteDownload. Changes to the list are stored first and only then made in memory
 * and on disk, so a failed store leaves the old state in force. Because a task can outlive the
 * space it was made for, both completions compare the space name before they touch anything.
 */
#include "net/SpaceManager.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/Clock.h"
#include "base/FileSystem.h"
#include "base/Text.h"
#include "chart/ChartDirectory.h"
#include "chart/EngineServices.h"
#include "net/StorageClient.h"
#include "render/ChartEngine.h"

namespace Velkor {

// Steps run in order and stop at the first that returns false; an empty function counts as a
// failed step rather than being skipped.
bool RunStoreTransaction(KeyValueTable& store, const std::vector<std::function<bool()>>& steps)
{
    if (steps.empty()) {
        return true;
    }
    const std::shared_ptr<SqliteBase> database = store.GetStore();
    if (!database || !database->Begin()) {
        return false;
    }
    for (const std::function<bool()>& step : steps) {
        if (!step || !step()) {
            database->Rollback();
            return false;
        }
    }
    if (!database->Commit()) {
        // A commit that fails can leave the transaction open, so it is ended here; otherwise the
        // next Begin would fail.
        database->Rollback();
        return false;
    }
    return true;
}

SpaceManager& SpaceManager::Instance()
{
    // Allocated and never deleted, so no destructor runs at exit while tasks still hold references
    // to the manager.
    static SpaceManager* manager = new SpaceManager(TaskManager::Instance(), KeyValueTable::Settings());
    return *manager;
}

SpaceManager::SpaceManager(TaskManager& tasks, KeyValueTable& store) : tasks_(tasks), store_(store) {}

// Touches memory only: the stored values stay, and running tasks are not stopped, their results
// being turned away later by the completions. listTasksSubmitted_ is not set back, so serials keep
// growing across spaces.
void SpaceManager::Reset()
{
    spaceName_.clear();
    downloadFailures_.clear();
    if (state_ != kSpaceStateNone) {
        state_ = kSpaceStateNone;
        // Listeners called here still see the old files_; the list is emptied afterwards and
        // announced separately.
        stateListeners.Fire();
    }
    syncPending_ = false;
    const bool hadFiles = !files_.empty();
    files_.clear();
    index_.clear();
    values_ = {};
    if (hadFiles) {
        listClearedListeners.Fire();
    }
}

void SpaceManager::Load()
{
    Reset();
    if (store_.IsOpen()) {
        spaceName_ = store_.Get(kSpaceNameKey);
    }
    if (spaceName_.empty()) {
        stateListeners.Fire();
        return;
    }
    state_ = kSpaceStateActiveValue;
    // Asked for before the stored list is decoded, which is harmless because the completion runs
    // on this same thread, in a later Poll. Until that sync succeeds syncPending_ keeps
    // DownloadFile from acting on the possibly outdated list.
    SyncFileList();

    std::vector<uint8_t> bytes;
    if (store_.GetBinary(kFileListKey, bytes) <= 0) {
        stateListeners.Fire();
        return;
    }
    std::vector<SpaceFile> list;
    SpaceListValues values;
    if (ReadFileList(bytes.data(), bytes.size(), list, values)) {
        files_ = std::move(list);
        values_ = std::move(values);
        RebuildIndex();
        stateListeners.Fire();
        if (!files_.empty()) {
            listLoadedListeners.Fire();
        }
        return;
    }
    stateListeners.Fire();
    // The undecodable bytes are given up for good; the sync requested above brings a new list, in
    // which every file starts as not local.
    store_.Set(kFileListKey, "");
}

// The name is stored before anything in memory changes, so after a failure the current space
// simply stays loaded.
void SpaceManager::JoinSpace(const std::string& name)
{
    if (RunStoreTransaction(store_, {[&] { return store_.Set(kSpaceNameKey, name); }})) {
        Load();
    } else {
        eventListeners.Fire(kSpaceStoreFailed, static_cast<int32_t>(SpaceEventKind::Join));
    }
}

void SpaceManager::SyncFileList()
{
    if (state_ != kSpaceStateActiveValue) {
        return;
    }
    // Set even when a list task already exists, so downloads are held back until a list has been
    // merged.
    syncPending_ = true;
    if (tasks_.HasTask(kStorageListTaskType, 0)) {
        return;
    }
    // Running downloads carry hashes from the list about to be replaced, so they are dropped;
    // those still wanted are asked for again after the sync.
    tasks_.DropTasks(kStorageDownloadTaskType, false, 0);
    // The serial is counted up first, so the first list task carries 1. LiftDownloadPauses
    // compares it with the serial noted at each failure.
    tasks_.Submit(new StorageListTask(*this, spaceName_, DeviceId(), ++listTasksSubmitted_));
}

// Refusals are silent: callers may ask repeatedly, and false only says that no new task was
// submitted.
bool SpaceManager::DownloadFile(std::string_view name, int32_t key)
{
    if (name.empty() || state_ != kSpaceStateActiveValue || files_.empty()) {
        return false;
    }
    const auto entry = FindFileEntry(name);
    if (entry == files_.end() || entry->status != static_cast<int32_t>(SpaceFileStatus::NotLocal) || syncPending_) {
        return false;
    }
    const auto failed = downloadFailures_.find(SpaceFileKey(entry->name));
    if (failed != downloadFailures_.end()) {
        // Hashes are compared before the pause, so changed content is tried at once, even after a
        // hash mismatch. For the same hash, a mismatch refuses regardless of time, while a pause
        // ends as soon as the clock reaches retryAtMs.
        if (failed->second.hash != entry->hash) {
            downloadFailures_.erase(failed);  // other content listed now: its downloads start afresh
        } else if (failed->second.hashRefused || CurrentClock().TickMilliseconds() < failed->second.retryAtMs) {
            return false;
        }
    }
    const std::string localPath = LocalFilePath(entry->name);
    if (localPath.empty()) {
        return false;
    }
    // Held by a unique_ptr until release, so a task that turns out to have an equal is freed on
    // return.
    auto task = std::make_unique<StorageDownloadTask>(*this, key, spaceName_, entry->name, entry->hash, localPath,
                                                      DeviceId(), StorageFileLimitFor(*entry));
    if (tasks_.HasEqualTask(task.get())) {
        return false;
    }
    tasks_.Submit(task.release());
    return true;
}

bool SpaceManager::ResetSpace(bool forget)
{
    tasks_.DropTasks(kStorageListTaskType, false, 0);
    tasks_.DropTasks(kStorageDownloadTaskType, false, 0);
    // The dropped tasks notice their abort flag within a transfer pass; the wait is bounded all the same.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(resetWaitMilliseconds);
    while (true) {
        // This loop occupies the UI thread, where completions run, so it has to poll for them
        // itself. Listeners can therefore be called from within ResetSpace.
        tasks_.Poll();
        if (!tasks_.HasTask(kStorageDownloadTaskType, 0) && !tasks_.HasTask(kStorageListTaskType, 0)) {
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Reached after the deadline too, even if a task is still there.
    return ClearSpace(forget);
}

// The stored list is emptied before the files are deleted. In the opposite order an interruption
// could leave a stored list calling missing files local, and DownloadFile never fetches those. The
// name goes last, so if that store fails the space is still joined and Load starts it again with
// an empty list.
bool SpaceManager::ClearSpace(bool forget)
{
    Reset();
    if (!RunStoreTransaction(store_, {[&] { return store_.Set(kFileListKey, ""); }})) {
        // Reset has already emptied the memory, so the state is read back from the store.
        Load();
        return false;
    }
    const std::string folder = DataFolder();
    if (!folder.empty()) {
        std::vector<std::wstring> entries;
        ListDirectoryRecursive(Utf8ToWide(folder), L"*", entries, ListKind::Everything, false, 0);
        for (const std::wstring& path : entries) {
            DeletePath(path);
        }
    }
    if (forget && !RunStoreTransaction(store_, {[&] { return store_.Set(kSpaceNameKey, ""); }})) {
        Load();
        return false;
    }
    Load();
    return true;
}

// Hands out a copy, which stays valid when a later sync replaces the list; file is left untouched
// when the name is not found.
bool SpaceManager::FindFile(std::string_view name, SpaceFile& file) const
{
    const auto entry = FindFileEntry(name);
    if (entry == files_.end()) {
        return false;
    }
    file = *entry;
    return true;
}

// The returned iterator points into files_ and must not be kept across a sync, Load or Reset. The
// lookup relies on RebuildIndex having run after each replacement of files_.
std::vector<SpaceFile>::const_iterator SpaceManager::FindFileEntry(std::string_view name) const
{
    const auto found = index_.find(SpaceFileKey(name));
    if (found == index_.end() || found->second >= files_.size()) {
        return files_.end();
    }
    return files_.begin() + static_cast<std::ptrdiff_t>(found->second);
}

std::string SpaceManager::DataFolder() const
{
    if (!dataFolder.empty()) {
        return JoinPath(dataFolder);
    }
    const std::string& working = WorkingFolder();
    return working.empty() ? std::string() : JoinPath(working) + "data/";
}

std::string SpaceManager::LocalFilePath(std::string_view name) const
{
    const std::string folder = DataFolder();
    // Checked before joining because the name comes from the server's list, and one with a path
    // separator would lead out of the folder.
    if (folder.empty() || !IsValidStorageName(name, true)) {
        return {};
    }
    return folder + std::string(name);
}

void SpaceManager::DeleteLocalFile(std::string_view name) const
{
    // The listed name may differ in letter case from the local copy's (a server that renamed the file with its
    // content): the copy is found as the chart set finds it.
    if (LocalFilePath(name).empty()) {
        return;
    }
    const std::string path = FindChartFile(DataFolder(), name);
    if (!path.empty()) {
        DeletePath(Utf8ToWide(path));
    }
}

// Of entries whose names differ only in ASCII case, the last takes the key. A merged list has no
// such pairs, since CompleteListSync keeps one entry per key.
void SpaceManager::RebuildIndex()
{
    index_.clear();
    for (size_t i = 0; i < files_.size(); ++i) {
        index_[SpaceFileKey(files_[i].name)] = i;
    }
}

// Writes the given list with the current values_ and leaves files_ alone; callers change the
// memory only after this returned true.
bool SpaceManager::StoreList(const std::vector<SpaceFile>& list, const SpaceStatusOverrides* overrides)
{
    std::vector<uint8_t> bytes;
    WriteFileList(list, overrides, values_, bytes);
    return RunStoreTransaction(store_, {[&] { return store_.SetBinary(kFileListKey, bytes.data(), bytes.size()); }});
}

// Records a failure for this name and hash. A hash mismatch sets a lasting refusal and no time,
// since the same content would fail again; other results lengthen the pause.
void SpaceManager::NoteDownloadFailure(const std::string& fileName, uint64_t hash, int32_t result)
{
    DownloadFailure& failure = downloadFailures_[SpaceFileKey(fileName)];
    // Failures of earlier content say nothing about this one, so the record starts over.
    if (failure.hash != hash) {
        failure = {};
        failure.hash = hash;
    }
    failure.syncSerial = listTasksSubmitted_;
    if (result == kStorageHashMismatch) {
        failure.hashRefused = true;
        return;
    }
    failure.failures = std::min<uint32_t>(failure.failures + 1, 32);
    uint64_t pause = kDownloadRetryFirstPauseMs;
    // Doubles once per failure after the first: 30 s, 60 s, 120 s, 240 s, 480 s. The sixth reaches
    // 960 s, which the min below cuts to 600 s.
    for (uint32_t i = 1; i < failure.failures && pause < kDownloadRetryLongestPauseMs; ++i) {
        pause *= 2;
    }
    failure.retryAtMs = CurrentClock().TickMilliseconds() + std::min(pause, kDownloadRetryLongestPauseMs);
}

// Looks names up through index_, so it must run after RebuildIndex when the list was replaced.
// Records whose file is gone or has another hash are erased, refusals included.
void SpaceManager::LiftDownloadPauses(uint64_t syncSerial)
{
    for (auto failure = downloadFailures_.begin(); failure != downloadFailures_.end();) {
        const auto entry = index_.find(failure->first);
        const bool listed = entry != index_.end() && entry->second < files_.size() &&
                            files_[entry->second].hash == failure->second.hash;
        if (!listed) {
            failure = downloadFailures_.erase(failure);
            continue;
        }
        // Strictly smaller: a failure noted at serial 5 survives the end of sync 5 and is lifted
        // by sync 6. Its count returns to 0 as well, so the next failure pauses 30 s again.
        if (failure->second.syncSerial < syncSerial) {
            failure->second.failures = 0;
            failure->second.retryAtMs = 0;
        }
        ++failure;
    }
}

// Builds the merged list beside files_, which serves as the old state until the new one is stored.
// For example, with A local (1), B outdated (2), C unlisted (3) and D not local (0), an answer
// naming only A with a new hash gives A 0, B 3, C 3 and no D; A's copy is deleted and listeners
// get newFiles true.
void SpaceManager::CompleteListSync(const std::string& taskSpace, int32_t result,
                                    const std::vector<SpaceFile>& received, uint64_t syncSerial)
{
    const int32_t kind = static_cast<int32_t>(SpaceEventKind::ListSync);
    if (state_ != kSpaceStateActiveValue || spaceName_ != taskSpace) {
        eventListeners.Fire(kSpaceChangedMeanwhile, kind);
        return;
    }
    // A failed sync leaves the list and syncPending_ as they are, so downloads stay refused until
    // a later sync succeeds.
    if (result != kStorageOk) {
        eventListeners.Fire(result, kind);
        return;
    }

    std::set<std::string> seen;
    std::set<std::string> removed;
    std::vector<SpaceFile> newList;
    bool changed = false;
    bool newFiles = false;
    for (const SpaceFile& entry : received) {
        std::string key = SpaceFileKey(entry.name);
        if (seen.count(key) != 0) {
            continue;
        }
        SpaceFile next = entry;
        const auto old = FindFileEntry(entry.name);
        if (old == files_.end()) {
            next.status = static_cast<int32_t>(SpaceFileStatus::NotLocal);
            changed = true;
            newFiles = true;
        } else if (old->hash == entry.hash && old->info32 == entry.info32) {
            next.status = old->status;
        } else if (old->status == static_cast<int32_t>(SpaceFileStatus::Local)) {
            next.status = static_cast<int32_t>(SpaceFileStatus::NotLocal);
            changed = true;
            newFiles = true;
            // Takes the name as received, whose letter case may differ from the copy's;
            // DeleteLocalFile allows for that.
            removed.insert(entry.name);
        } else if (old->status == static_cast<int32_t>(SpaceFileStatus::LocalUnlisted)) {
            next.status = static_cast<int32_t>(SpaceFileStatus::LocalOutdated);
            changed = true;
        } else {
            next.status = old->status;
            changed = true;
        }
        seen.insert(std::move(key));
        newList.push_back(std::move(next));
    }
    // Old entries the answer did not name. Those kept are appended after the received ones.
    for (const SpaceFile& entry : files_) {
        std::string key = SpaceFileKey(entry.name);
        if (seen.count(key) != 0) {
            continue;
        }
        switch (static_cast<SpaceFileStatus>(entry.status)) {
        case SpaceFileStatus::Local:
            removed.insert(entry.name);
            changed = true;
            break;
        case SpaceFileStatus::LocalOutdated: {
            SpaceFile kept = entry;
            kept.status = static_cast<int32_t>(SpaceFileStatus::LocalUnlisted);
            newList.push_back(std::move(kept));
            seen.insert(std::move(key));
            changed = true;
            break;
        }
        case SpaceFileStatus::LocalUnlisted:
            newList.push_back(entry);
            seen.insert(std::move(key));
            break;
        // Covers NotLocal and unknown stored values: the entry is dropped, but no file is deleted
        // for it.
        default: changed = true; break;
        }
    }

    if (!changed) {
        syncPending_ = false;
        LiftDownloadPauses(syncSerial);
        listSyncedListeners.Fire(false);
        return;
    }
    // Stored before any copy is deleted: an interruption in between leaves at most a surplus file,
    // never a stored entry that calls a deleted file local.
    if (!StoreList(newList, nullptr)) {
        eventListeners.Fire(kSpaceStoreFailed, kind);
        return;
    }
    if (!removed.empty()) {
        // Listeners hear of the removal while the copies still exist and files_ still holds the
        // old list.
        fileListeners.Fire(removed, false);
        for (const std::string& name : removed) {
            DeleteLocalFile(name);
        }
    }
    files_ = std::move(newList);
    RebuildIndex();
    // Cleared before the listeners run, so they can call DownloadFile right away.
    syncPending_ = false;
    LiftDownloadPauses(syncSerial);
    listSyncedListeners.Fire(newFiles);
}

void SpaceManager::CompleteDownload(const std::string& taskSpace, const std::string& fileName, uint64_t hash,
                                    int32_t result, const std::string& localPath)
{
    const int32_t kind = static_cast<int32_t>(SpaceEventKind::Download);
    auto deleteDownloaded = [&] {
        if (!localPath.empty() && GetPathKind(Utf8ToWide(localPath)) == PathKind::File) {
            DeletePath(Utf8ToWide(localPath));
        }
    };
    if (state_ != kSpaceStateActiveValue || spaceName_ != taskSpace) {
        if (result == kStorageOk) {
            deleteDownloaded();
        }
        eventListeners.Fire(kSpaceChangedMeanwhile, kind);
        return;
    }
    if (result == kStorageOk) {
        downloadFailures_.erase(SpaceFileKey(fileName));
        const auto entry = FindFileEntry(fileName);
        // The list may have changed during the transfer, so the file counts only if its entry
        // still waits for exactly this hash.
        if (entry != files_.end() && entry->status == static_cast<int32_t>(SpaceFileStatus::NotLocal) &&
            entry->hash == hash) {
            // The override puts the new status into the stored bytes alone; files_ follows once
            // the store succeeded, so a failure needs no undoing.
            const SpaceStatusOverrides overrides{
                {SpaceFileKey(fileName), static_cast<int32_t>(SpaceFileStatus::Local)}};
            if (StoreList(files_, &overrides)) {
                // FindFileEntry gives a const iterator, so its offset is used to reach the
                // writable entry.
                files_[static_cast<size_t>(entry - files_.cbegin())].status =
                    static_cast<int32_t>(SpaceFileStatus::Local);
                fileListeners.Fire(std::set<std::string>{fileName}, true);
            } else {
                // The stored list still says not local, so the file is removed to match it.
                deleteDownloaded();
                eventListeners.Fire(kSpaceStoreFailed, kind);
            }
        } else {
            deleteDownloaded();
            eventListeners.Fire(kSpaceChangedMeanwhile, kind);
        }
        return;
    }
    if (result == kStorageSpaceChanged) {
        SyncFileList();
    }
    // Noted after the sync it may have asked for: that sync alone does not lift the pause.
    NoteDownloadFailure(fileName, hash, result);
    eventListeners.Fire(result, kind);
}

StorageListTask::StorageListTask(SpaceManager& manager, std::string spaceName, std::string deviceId,
                                 uint64_t syncSerial)
    : manager_(manager),
      http_(std::make_unique<RawHttp>()),
      spaceName_(std::move(spaceName)),
      deviceId_(std::move(deviceId)),
      syncSerial_(syncSerial)
{
    http_->timeout = kInactivityTimeoutSeconds;
    http_->deadline = kDownloadDeadlineSeconds;
    http_->pool = manager.pool;
}

StorageListTask::~StorageListTask() = default;

// The client's abort flag is this task's only cancel mark, so an abort raised by the client itself
// also reads as cancelled, unlike in StorageDownloadTask.
void StorageListTask::Cancel()
{
    http_->abortFlag.store(1);
}

bool StorageListTask::IsCancelled() const
{
    return http_->abortFlag.load() != 0;
}

void StorageListTask::Run()
{
    result_ = StorageList(*http_, spaceName_, &entries_, deviceId_);
}

void StorageListTask::OnComplete()
{
    manager_.CompleteListSync(spaceName_, result_, entries_, syncSerial_);
}

// The empty list is never merged, because the failure code ends CompleteListSync first; merged, it
// would drop every local file.
void StorageListTask::OnFailed()
{
    manager_.CompleteListSync(spaceName_, kStorageNoAnswer, {}, syncSerial_);
}

// Name, hash and path are copies, as Run works on a task thread while the list may be replaced.
// The size limit is cut to kStorageFileLimit, whatever the caller passes.
StorageDownloadTask::StorageDownloadTask(SpaceManager& manager, int32_t taskKey, std::string spaceName,
                                         std::string fileName, uint64_t hash, std::string localPath,
                                         std::string deviceId, uint64_t sizeLimit)
    : manager_(manager),
      http_(std::make_unique<RawHttp>()),
      spaceName_(std::move(spaceName)),
      fileName_(std::move(fileName)),
      hash_(hash),
      localPath_(std::move(localPath)),
      deviceId_(std::move(deviceId)),
      sizeLimit_(std::min(sizeLimit, kStorageFileLimit))
{
    key = taskKey;
    http_->timeout = kInactivityTimeoutSeconds;
    http_->deadline = kDownloadDeadlineSeconds;
    http_->pool = manager.pool;
}

StorageDownloadTask::~StorageDownloadTask() = default;

// The cast gives null for a null pointer or another task type, so TypeId is called only on a
// download. Hash and space are not compared: a download of the same name counts as equal even if
// it asks for other content.
bool StorageDownloadTask::IsSame(const AsyncTask* other) const
{
    const auto* download = dynamic_cast<const StorageDownloadTask*>(other);
    return download != nullptr && other->TypeId() == kStorageDownloadTaskType &&
           EqualsIgnoreAsciiCase(download->fileName_, fileName_);
}

void StorageDownloadTask::Cancel()
{
    // Set before the abort flag, so that by the time the transfer stops IsCancelled already tells
    // a requested cancel from a stop of the client's own.
    cancelled_.store(true);
    http_->abortFlag.store(1);
}

bool StorageDownloadTask::IsCancelled() const
{
    return cancelled_.load();
}

void StorageDownloadTask::Run()
{
    result_ = StorageDownload(*http_, spaceName_, fileName_, hash_, localPath_, deviceId_, sizeLimit_);
}

void StorageDownloadTask::OnComplete()
{
    manager_.CompleteDownload(spaceName_, fileName_, hash_, result_, localPath_);
}

void StorageDownloadTask::OnFailed()
{
    // Whatever the broken run wrote is no copy of the file (the download removes any earlier one before it starts).
    if (!localPath_.empty() && GetPathKind(Utf8ToWide(localPath_)) == PathKind::File) {
        DeletePath(Utf8ToWide(localPath_));
    }
    // Reported as a failure, so the file gets a retry pause like any other failed download.
    manager_.CompleteDownload(spaceName_, fileName_, hash_, kStorageNoAnswer, localPath_);
}

}  // namespace Velkor

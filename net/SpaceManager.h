// The program's copy of one cloud space: its name, whether it is active, the list of its files with the status of
// each local copy, and the local copies in the folder "data" of the working folder.
//
// The list is synchronised with the storage server by a list task (StorageListTask, type 3; at most one at a time)
// and single files are fetched on request by download tasks (StorageDownloadTask, type 4; at most four run, two of
// the same file never coexist). Name and list are kept in the settings store ("VELKOR.WSNM", "VELKOR.FLST"), so
// the space survives a restart. Files the space no longer holds are deleted locally, but only after the new list
// was stored. Listeners hear of every change:
// - stateListeners: the state may have changed (Load, Reset);
// - listLoadedListeners: a stored, non-empty list was loaded;
// - listClearedListeners: Reset emptied a non-empty list;
// - fileListeners (names, downloaded): files arrived (true) or went (false);
// - listSyncedListeners (newFiles): a list sync ended; true when it brought files to download;
// - eventListeners (code, kind): failures, with the storage result code or 16 (the list could not be stored) or 17
//   (the space was left or changed while a task ran, or a finished download no longer matches the list), and the
//   kind 1 (joining a space), 3 (list sync) or 4 (file download).
//
// Sync table (list task completed with 0): for each received entry (the first of names equal without regard to the
// case of ASCII letters wins): new name: status 0; same hash and info32: old status; changed content of a local
// copy (1): status 0 and the local copy deleted; changed content of an unlisted copy (3): status 2; other changed
// content: old status. For each entry no longer received: 1 is dropped and its copy deleted; 2 becomes 3; 3 stays;
// 0 is dropped.
//
// Downloads that fail are not asked for again at once (the list stores and the chart set ask on every tick while a
// file is not local): after a failure a file is refused for a pause that starts at 30 s and doubles with every
// further failure up to 10 minutes, or until a list sync that was asked for after the failure ends; a download whose
// hash did not match is refused for as long as the list names the same hash. A file's download holds at most the size
// its list entry announces, with a little room (StorageFileLimitFor).
//
// Thread safety: everything here runs on the UI thread (the tasks' completions run in TaskManager::Poll there).
// The tasks' Run uses only what was copied into the task when it was made.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/KeyValueTable.h"
#include "net/AsyncTask.h"
#include "net/CallbackList.h"
#include "net/SpaceFileList.h"
#include "net/StorageClient.h"
#include "net/TaskManager.h"

namespace Velkor {

class ConnectionPool;

inline constexpr int32_t kStorageListTaskType = 3;
inline constexpr int32_t kStorageDownloadTaskType = 4;
inline constexpr uint32_t kStorageDownloadLimit = 4;
inline constexpr int32_t kSpaceStateNone = 0;
inline constexpr int32_t kSpaceStateActiveValue = 2;
// Codes the manager adds to the storage results.
inline constexpr int32_t kSpaceStoreFailed = 16;
inline constexpr int32_t kSpaceChangedMeanwhile = 17;
// The pauses after failed downloads: the first, and the longest that doubling reaches.
inline constexpr uint64_t kDownloadRetryFirstPauseMs = 30000;
inline constexpr uint64_t kDownloadRetryLongestPauseMs = 600000;
inline constexpr const char* kSpaceNameKey = "VELKOR.WSNM";
inline constexpr const char* kFileListKey = "VELKOR.FLST";

enum class SpaceEventKind : int32_t { Join = 1, ListSync = 3, Download = 4 };

// Runs the steps in one transaction of the store's database: false, rolled back, when the transaction cannot
// begin, a step returns false or the commit fails. No steps: true at once.
bool RunStoreTransaction(KeyValueTable& store, const std::vector<std::function<bool()>>& steps);

class SpaceManager {
public:
    using FileListener = std::function<void(const std::set<std::string>& names, bool downloaded)>;
    using ListSyncedListener = std::function<void(bool newFiles)>;

    // The process-wide manager over the process-wide task manager and settings store; never destroyed.
    static SpaceManager& Instance();

    SpaceManager(TaskManager& tasks, KeyValueTable& store);
    SpaceManager(const SpaceManager&) = delete;
    SpaceManager& operator=(const SpaceManager&) = delete;

    // Reset, then the stored name; with one the space becomes active, a list sync is requested and the stored
    // list is loaded (a list that does not decode is discarded and its stored value emptied).
    void Load();
    // Stores the name and loads the space; a failed store reports (16, 1).
    void JoinSpace(const std::string& name);
    // Clears the in-memory state.
    void Reset();
    // While active: marks a sync pending and, unless a list task waits or runs, drops every download task and
    // submits a list task.
    void SyncFileList();
    // Submits a download of a listed file with status 0 while active, the list is not empty and no sync is
    // pending; false when it did not (an equal task waiting or running included, and a file that waits out the pause
    // after a failed download or whose listed hash did not match).
    bool DownloadFile(std::string_view name, int32_t key);
    // Drops every list and download task, waits for them (bounded) and clears the space.
    bool ResetSpace(bool forget);
    // Reset, an emptied stored list, the data folder emptied, with forget the stored name emptied too, then Load.
    // False (after a Load) when a store failed.
    bool ClearSpace(bool forget);

    bool FindFile(std::string_view name, SpaceFile& file) const;
    // The entry's position, or the end of Files().
    std::vector<SpaceFile>::const_iterator FindFileEntry(std::string_view name) const;
    // The data folder followed by the name as listed; empty for a name that may not name a local file (one with a
    // path separator, or one that begins with ".").
    std::string LocalFilePath(std::string_view name) const;
    // The folder of the local copies, with a trailing separator: the data folder set for the manager, else the
    // working folder's "data/" (empty while there is no working folder).
    std::string DataFolder() const;

    int64_t AddFileListener(FileListener listener) { return fileListeners.Add(std::move(listener)); }
    int64_t AddListListener(ListSyncedListener listener) { return listSyncedListeners.Add(std::move(listener)); }

    const std::string& SpaceName() const { return spaceName_; }
    int32_t State() const { return state_; }
    bool SyncPending() const { return syncPending_; }
    const std::vector<SpaceFile>& Files() const { return files_; }
    const SpaceListValues& ListValues() const { return values_; }
    TaskManager& Tasks() { return tasks_; }

    // Completions of the tasks (UI thread). syncSerial: the count of list tasks submitted when the task was made.
    void CompleteListSync(const std::string& taskSpace, int32_t result, const std::vector<SpaceFile>& received,
                          uint64_t syncSerial = 0);
    void CompleteDownload(const std::string& taskSpace, const std::string& fileName, uint64_t hash, int32_t result,
                          const std::string& localPath);

    CallbackList<int32_t, int32_t> eventListeners;
    CallbackList<> stateListeners;
    CallbackList<> listLoadedListeners;
    CallbackList<> listClearedListeners;
    CallbackList<const std::set<std::string>&, bool> fileListeners;
    CallbackList<bool> listSyncedListeners;

    // The connection pool of the storage tasks; null for the process-wide pool.
    ConnectionPool* pool = nullptr;
    // Where the local copies lie; empty for the working folder's "data/".
    std::string dataFolder;
    // How long ResetSpace waits for the dropped tasks at most.
    int64_t resetWaitMilliseconds = 10000;

private:
    // What a file's failed downloads left, under its upper-cased name.
    struct DownloadFailure {
        uint64_t hash = 0;         // the listed hash the downloads asked for
        uint32_t failures = 0;     // failed downloads in a row (a hash mismatch is not counted)
        uint64_t retryAtMs = 0;    // not asked for again before this tick
        uint64_t syncSerial = 0;   // list tasks submitted when it failed: a later sync lifts the pause
        bool hashRefused = false;  // the content did not match the hash: never again for this hash
    };

    void RebuildIndex();
    bool StoreList(const std::vector<SpaceFile>& list, const SpaceStatusOverrides* overrides);
    void DeleteLocalFile(std::string_view name) const;
    void NoteDownloadFailure(const std::string& fileName, uint64_t hash, int32_t result);
    // After a list sync that was submitted as syncSerial: the pauses of failures before it are lifted; refused
    // hashes stay while the list names them.
    void LiftDownloadPauses(uint64_t syncSerial);

    TaskManager& tasks_;
    KeyValueTable& store_;
    std::string spaceName_;
    int32_t state_ = kSpaceStateNone;
    bool syncPending_ = false;
    std::vector<SpaceFile> files_;
    std::map<std::string, size_t> index_;
    SpaceListValues values_;
    std::map<std::string, DownloadFailure> downloadFailures_;
    uint64_t listTasksSubmitted_ = 0;
};

// Lists the space's files (Run on a task thread: StorageList with the copied space name and device identifier).
class StorageListTask : public AsyncTask {
public:
    StorageListTask(SpaceManager& manager, std::string spaceName, std::string deviceId, uint64_t syncSerial = 0);
    ~StorageListTask() override;

    int32_t TypeId() const override { return kStorageListTaskType; }
    uint32_t MaxConcurrent() const override { return 0; }
    void Cancel() override;
    bool IsCancelled() const override;
    void Run() override;
    void OnComplete() override;
    // A list that could not be made: the sync ends with 13.
    void OnFailed() override;

private:
    SpaceManager& manager_;
    std::unique_ptr<RawHttp> http_;
    std::string spaceName_;
    std::string deviceId_;
    uint64_t syncSerial_ = 0;
    std::vector<SpaceFile> entries_;
    int32_t result_ = 13;
};

// Downloads one listed file into its local path.
class StorageDownloadTask : public AsyncTask {
public:
    // sizeLimit: the most the downloaded file may hold.
    StorageDownloadTask(SpaceManager& manager, int32_t taskKey, std::string spaceName, std::string fileName,
                        uint64_t hash, std::string localPath, std::string deviceId,
                        uint64_t sizeLimit = kStorageFileLimit);
    ~StorageDownloadTask() override;

    int32_t TypeId() const override { return kStorageDownloadTaskType; }
    uint32_t MaxConcurrent() const override { return kStorageDownloadLimit; }
    // Another download of the same file name, ASCII letter case ignored.
    bool IsSame(const AsyncTask* other) const override;
    // Cancel sets the task's own flag and its client's abort flag; IsCancelled reads the task's flag only, so a
    // download that stops itself (an answer past the size limit aborts its client) still completes, as a failure.
    void Cancel() override;
    bool IsCancelled() const override;
    void Run() override;
    void OnComplete() override;
    // A download that could not be made leaves no local file and ends with 13.
    void OnFailed() override;

    const std::string& FileName() const { return fileName_; }

private:
    SpaceManager& manager_;
    std::unique_ptr<RawHttp> http_;
    std::string spaceName_;
    std::string fileName_;
    uint64_t hash_ = 0;
    std::string localPath_;
    std::string deviceId_;
    uint64_t sizeLimit_ = kStorageFileLimit;
    std::atomic<bool> cancelled_{false};
    int32_t result_ = 13;
};

}  // namespace Velkor

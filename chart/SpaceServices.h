// What the chart set and the user-list change registry need of the network services: the user's cloud space (its
// state, its file list, its signals and listeners, and file downloads into the chart directory) and the task
// manager that runs those downloads.
//
// The network services implement these two interfaces and install them at start; until then, and in the tests of
// lower folders, nothing is installed: there is no space to listen to, nothing to download and no task running.
// Tests install fakes.
//
// Everything here is for the UI thread: the space calls its listeners there, and the chart set calls the space
// and the task manager only from there.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace Velkor {

// The space's state while it is active.
constexpr int32_t kSpaceStateActive = 2;

// The task type of a storage download (a file of the space written into the chart directory).
constexpr int32_t kStorageDownloadTask = 4;

// One file of the space's file list.
struct SpaceFileEntry {
    std::string name;
    // 0: not present locally; 1 to 3: present locally.
    int32_t localStatus = 0;

    bool IsPresentLocally() const { return localStatus >= 1 && localStatus <= 3; }
};

// The space's three signals without arguments.
enum class SpaceSignal : uint8_t {
    StateChanged = 0,  // on every change of the state, and by a reset when the state was not 0
    ListRestored = 1,  // the saved file list of the space has been restored and is not empty
    ListCleared = 2,   // by a reset when the list was not empty
};

class SpaceService {
public:
    using SignalListener = std::function<void()>;
    // Called with the file names and whether they arrived (true: a download task has written them into the data
    // folder) or went (false: the refreshed list no longer lists them or lists a changed version; the local copies
    // are deleted).
    using FileListener = std::function<void(const std::set<std::string>& names, bool downloaded)>;
    // Called after a refresh of the file list: true when the refresh changed the list.
    using ListListener = std::function<void(bool changed)>;

    virtual ~SpaceService() = default;

    // The space's state; kSpaceStateActive while active.
    virtual int32_t State() = 0;
    // The file list holds no entry.
    virtual bool FileListEmpty() = 0;
    // A new file list is to be fetched.
    virtual bool ListRefreshPending() = 0;
    // Looks the name up in the file list without regard to letter case; false when it is not listed.
    virtual bool FindFile(std::string_view name, SpaceFileEntry& entry) = 0;
    // Submits a storage download task (kStorageDownloadTask) carrying the key for a listed file that is not present
    // locally, while the space is active, its list is not empty, no list refresh is pending, no equal task exists
    // and the file does not wait out the pause after a failed download. True only when it submitted one; otherwise
    // nothing happens.
    virtual bool DownloadFile(std::string_view name, int32_t key) = 0;

    // Listeners stay connected for the life of the process; each call returns an id.
    virtual int32_t AddSignalListener(SpaceSignal signal, SignalListener listener) = 0;
    virtual int32_t AddFileListener(FileListener listener) = 0;
    virtual int32_t AddListListener(ListListener listener) = 0;
};

class TaskService {
public:
    virtual ~TaskService() = default;

    // True when a task of the type is waiting or running and, when the key is not 0, has that key.
    virtual bool HasTask(int32_t type, int32_t key) = 0;
    // Deletes the waiting tasks of the type (with the key only, when it is not 0); with waitingOnly false the running
    // ones are cancelled as well.
    virtual void DropTasks(int32_t type, bool waitingOnly, int32_t key) = 0;
};

// The installed services; none at start. Install only on the UI thread, before anything uses them.
void InstallSpaceService(SpaceService* service);
SpaceService* InstalledSpaceService();
// Counts the changes of the installed space service: installing another service (or none) starts a new
// installation, installing the same one again does not. A service installed after another is a new one even at the
// address of one installed before.
uint64_t SpaceServiceInstallation();
void InstallTaskService(TaskService* service);
TaskService* InstalledTaskService();

}  // namespace Velkor

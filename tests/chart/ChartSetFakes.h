// Fakes of the services the chart set reaches outside chart data: the engine (pause handshake, setting changes,
// deferred refreshes, the view list), the cloud space and the task manager. Each writes down what it was asked, and
// the space accepts a download by the rules of the real one: an active space with a file list, no list refresh
// pending, the file listed and not present locally, and no equal task waiting or running.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/Text.h"
#include "base/ViewTransform.h"
#include "chart/EngineServices.h"
#include "chart/SpaceServices.h"

namespace Velkor::ChartSetTesting {

// Records "pause", "resume", "change", "refresh" and "repaint" in order; a setting change is "pause", "change",
// then the change's own entries, "resume".
class FakeEngine : public EngineServices {
public:
    FakeEngine() { InstallEngineServices(this); }
    // The destructor clears the installed service whatever it is, so the lifetimes of two fake
    // engines must not overlap.
    ~FakeEngine() override { InstallEngineServices(nullptr); }

    bool RenderThreadActive() override { return threaded; }
    void PauseRenderThread() override
    {
        log.push_back("pause");
        // The depth returns to zero when each pause has its resume, so a test can check the
        // balance without reading the log.
        ++pauseDepth;
    }
    // No thread stands behind the fake, so the wait returns at once. It leaves no log entry
    // either.
    void WaitRenderThreadPaused() override {}
    void ResumeRenderThread() override
    {
        log.push_back("resume");
        --pauseDepth;
    }
    // Both functions run inside the call and between pause and resume, and either may be empty.
    // With a change that asks for a refresh and no follow-up, the log reads pause, change,
    // refresh, resume.
    void ApplySettingChange(const std::function<void()>& change, const std::function<void()>& followUp) override
    {
        log.push_back("pause");
        ++pauseDepth;
        log.push_back("change");
        if (change) {
            change();
        }
        if (followUp) {
            followUp();
        }
        log.push_back("resume");
        --pauseDepth;
    }
    void RequestDeferredRefresh() override
    {
        log.push_back("refresh");
        ++refreshes;
    }
    // Nothing in the fake carries out a refresh, so one request stays pending until the test sets
    // the counter back to zero.
    bool RefreshPending() override { return refreshes > 0; }
    void ForEachRenderingView(const std::function<void(int32_t id, const ViewTransform& transform)>& visit) override
    {
        // The loop walks the vector itself, so a visitor must not add or remove views.
        for (const auto& [id, transform] : views) {
            visit(id, transform);
        }
    }
    void RepaintViews() override { log.push_back("repaint"); }

    int Count(const std::string& entry) const
    {
        int count = 0;
        for (const std::string& e : log) {
            count += e == entry ? 1 : 0;
        }
        return count;
    }

    bool threaded = true;
    int pauseDepth = 0;
    int refreshes = 0;
    std::vector<std::string> log;
    // The view list in order: id and transform.
    std::vector<std::pair<int32_t, ViewTransform>> views;
};

struct FakeTask {
    int32_t type = 0;
    int32_t key = 0;
    std::string file;
    // False means the task is still waiting, which is how an accepted download starts; a test sets
    // it to true to act out a running one.
    bool running = false;
};

class FakeTasks : public TaskService {
public:
    FakeTasks() { InstallTaskService(this); }
    ~FakeTasks() override { InstallTaskService(nullptr); }

    // A key of 0 stands for any key, so HasTask(type, 0) finds every task of the type. Any other
    // key must match exactly.
    bool HasTask(int32_t type, int32_t key) override
    {
        for (const FakeTask& task : tasks) {
            if (task.type == type && (key == 0 || task.key == key)) {
                return true;
            }
        }
        return false;
    }
    void DropTasks(int32_t type, bool waitingOnly, int32_t key) override
    {
        // The call is noted even when no task matches, and the note leaves out whether only
        // waiting tasks were meant.
        drops.push_back({type, key});
        std::erase_if(tasks, [&](const FakeTask& task) {
            // With waitingOnly set, a running task survives although its type and key match.
            return task.type == type && (key == 0 || task.key == key) && (!waitingOnly || !task.running);
        });
    }
    // Type and key play no part here: a file counts as taken whichever key its task has, and in
    // whatever letter case it is named.
    bool HasFileTask(const std::string& file) const
    {
        for (const FakeTask& task : tasks) {
            if (AsciiToLowerText(task.file) == AsciiToLowerText(file)) {
                return true;
            }
        }
        return false;
    }
    // Here 0 is an ordinary key and not a wildcard as in HasTask and DropTasks.
    std::vector<std::string> Files(int32_t key) const
    {
        std::vector<std::string> files;
        for (const FakeTask& task : tasks) {
            if (task.key == key) {
                files.push_back(task.file);
            }
        }
        return files;
    }

    std::vector<FakeTask> tasks;
    std::vector<std::pair<int32_t, int32_t>> drops;  // (type, key)
};

class FakeSpace : public SpaceService {
public:
    // The space keeps a reference to the task list, so the FakeTasks object must be made first and
    // destroyed last.
    explicit FakeSpace(FakeTasks& taskList) : tasks_(taskList) { InstallSpaceService(this); }
    ~FakeSpace() override { InstallSpaceService(nullptr); }

    int32_t State() override { return state; }
    bool FileListEmpty() override { return files.empty(); }
    bool ListRefreshPending() override { return refreshPending; }
    bool FindFile(std::string_view name, SpaceFileEntry& entry) override
    {
        // The map is keyed by lower-cased names, so the entry gets the lower-case name and not the
        // caller's spelling. On a miss the entry is left untouched.
        const auto found = files.find(AsciiToLowerText(name));
        if (found == files.end()) {
            return false;
        }
        entry.name = found->first;
        entry.localStatus = found->second;
        return true;
    }
    bool DownloadFile(std::string_view name, int32_t key) override
    {
        // The request is noted before the checks, so this list holds refused downloads as well,
        // while the accepted list holds only those that became tasks.
        requests.emplace_back(std::string(name), key);
        SpaceFileEntry entry;
        // FindFile has to come before the test of the local status, because it fills the entry
        // that the test reads.
        if (name.empty() || state != kSpaceStateActive || files.empty() || refreshPending || !FindFile(name, entry) ||
            entry.localStatus != 0 || tasks_.HasFileTask(std::string(name))) {
            return false;
        }
        // The waiting task makes a second request for the same file fail. After Finish the task is
        // gone, but the local status of 1 then refuses it.
        tasks_.tasks.push_back({kStorageDownloadTask, key, std::string(name), false});
        accepted.emplace_back(std::string(name), key);
        return true;
    }
    int32_t AddSignalListener(SpaceSignal signal, SignalListener listener) override
    {
        signalListeners.emplace_back(signal, std::move(listener));
        // The id is the new length of the list, so the first listener gets 1. Each kind of
        // listener counts on its own, so ids repeat between the kinds.
        return static_cast<int32_t>(signalListeners.size());
    }
    int32_t AddFileListener(FileListener listener) override
    {
        fileListeners.push_back(std::move(listener));
        return static_cast<int32_t>(fileListeners.size());
    }
    int32_t AddListListener(ListListener listener) override
    {
        listListeners.push_back(std::move(listener));
        return static_cast<int32_t>(listListeners.size());
    }

    // The listeners run inside the call, in the order they were added. A listener must not add
    // another of its kind meanwhile, since that could move the vector under the loop.
    void Emit(SpaceSignal signal)
    {
        for (auto& [s, listener] : signalListeners) {
            if (s == signal) {
                listener();
            }
        }
    }
    // This only passes the names on. The local status and the tasks stay as they are, so a test
    // that acts out a completed download calls Finish as well.
    void EmitFiles(const std::set<std::string>& names, bool downloaded)
    {
        for (auto& listener : fileListeners) {
            listener(names, downloaded);
        }
    }
    void EmitList(bool changed)
    {
        for (auto& listener : listListeners) {
            listener(changed);
        }
    }
    // Lists a file (name kept in lower case) with its local status.
    void List(const std::string& name, int32_t localStatus) { files[AsciiToLowerText(name)] = localStatus; }
    // The file has been downloaded: present locally and its task gone.
    void Finish(const std::string& name)
    {
        // Listing overwrites the status, and also adds the file if it was not listed before. No
        // listener is told.
        List(name, 1);
        std::erase_if(tasks_.tasks,
                      [&](const FakeTask& task) { return AsciiToLowerText(task.file) == AsciiToLowerText(name); });
    }
    // The names keep the spelling and order of the requests and stay here after their downloads
    // are finished.
    std::vector<std::string> AcceptedFiles() const
    {
        std::vector<std::string> names;
        for (const auto& [name, key] : accepted) {
            names.push_back(name);
        }
        return names;
    }

    // The state allows downloads from the start, but the file list is empty, so each request is
    // refused until a test lists its file.
    int32_t state = kSpaceStateActive;
    bool refreshPending = false;
    std::map<std::string, int32_t> files;  // lower-cased name -> local status
    std::vector<std::pair<std::string, int32_t>> requests;
    std::vector<std::pair<std::string, int32_t>> accepted;
    std::vector<std::pair<SpaceSignal, SignalListener>> signalListeners;
    std::vector<FileListener> fileListeners;
    std::vector<ListListener> listListeners;

private:
    FakeTasks& tasks_;
};

}  // namespace Velkor::ChartSetTesting

// The web-map tile fetch (render/WebMapTiles.h) as a task of the task manager: WebMapTask requests one tile of one
// source on a task worker and stores the answer on the UI thread; TaskManagerWebMapService is the render side's
// fetch service over a task manager.
//
// A tile task is of type 5, filed under its source's task key; at most the cache's maximum concurrent tile tasks
// (8) run at once, the others wait. Two tasks are the same when they fetch the same tile of the same source.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "net/AsyncTask.h"
#include "net/RawHttp.h"
#include "net/TaskManager.h"
#include "render/WebMapTiles.h"

namespace Velkor {

constexpr int32_t kWebMapTaskType = 5;
// The largest tile image taken; a larger answer, like one slower than kSmallAnswerDeadlineSeconds, fails the fetch.
constexpr uint64_t kWebMapTileLimit = uint64_t{4} << 20;

class WebMapTask : public AsyncTask {
public:
    WebMapTask(std::shared_ptr<WebMapSource> source, const WebMapTileKey& tile);
    ~WebMapTask() override;

    int32_t TypeId() const override { return kWebMapTaskType; }
    uint32_t MaxConcurrent() const override;
    bool IsSame(const AsyncTask* other) const override;
    // Sets the abort flag of the running request; a request not yet started is not made.
    void Cancel() override;
    bool IsCancelled() const override { return cancelled_.load(); }
    void Run() override;
    void OnComplete() override;

    const WebMapSource* Source() const { return source_.get(); }

    // The pool the request's connection comes from; null for the process-wide pool.
    ConnectionPool* pool = nullptr;
    const WebMapTileKey& Tile() const { return tile_; }
    // After Run: the whole answer arrived.
    bool Answered() const { return completed_; }

private:
    std::shared_ptr<WebMapSource> source_;
    WebMapTileKey tile_;
    std::atomic<bool> cancelled_{false};
    bool completed_ = false;
    HttpResponseHeaders headers_;
    std::string body_;
    std::mutex clientMutex_;  // guards the hand-over of client_ between Run and Cancel
    std::unique_ptr<RawHttp> client_;
};

// Fetches through a task manager, which must outlive the service.
class TaskManagerWebMapService final : public WebMapFetchService {
public:
    // Tasks take their connections from the pool (null: the process-wide one), which must outlive them.
    explicit TaskManagerWebMapService(TaskManager& manager, ConnectionPool* pool = nullptr)
        : manager_(manager), pool_(pool)
    {
    }
    void Submit(const std::shared_ptr<WebMapSource>& source, const WebMapTileKey& tile) override;
    void Cancel(WebMapSource& source, const WebMapTileKey& tile) override;
    bool HasPendingFetch(const WebMapSource& source) override;

private:
    TaskManager& manager_;
    ConnectionPool* pool_;
};

// Installs a service over TaskManager::Instance() as the web-map fetch service; it lives for the rest of the
// process. Only while no render thread runs.
void InstallWebMapTaskService();

}  // namespace Velkor

/*
 * Fetches a web-map tile on a task worker and passes the outcome to the web-map code. Run builds
 * the HTTP client, publishes it in client_ for Cancel to reach, and collects headers and body in
 * the task's own members. OnComplete packs these into a result once Run is over. The service wraps
 * source and tile in such a task to submit it, and builds a throwaway task as the search key to
 * cancel it.
 */
#include "net/WebMapTask.h"

#include <utility>

namespace Velkor {

namespace {

// A probe that names a tile for TaskManager::Cancel; it never runs.
std::shared_ptr<WebMapSource> Unowned(WebMapSource& source)
{
    // The empty deleter leaves ownership with the caller, so the probe must not outlive the
    // source.
    return std::shared_ptr<WebMapSource>(&source, [](WebMapSource*) {});
}

}  // namespace

WebMapTask::WebMapTask(std::shared_ptr<WebMapSource> source, const WebMapTileKey& tile)
    : source_(std::move(source)), tile_(tile)
{
    // Reads the member, since the parameter of the same role has already been moved from.
    key = source_ != nullptr ? source_->taskKey : 0;
}

WebMapTask::~WebMapTask() = default;

uint32_t WebMapTask::MaxConcurrent() const
{
    return WebMapTileCache::Instance().maxConcurrentTasks;
}

bool WebMapTask::IsSame(const AsyncTask* other) const
{
    if (other == nullptr || other->TypeId() != kWebMapTaskType) {
        return false;
    }
    const auto* task = static_cast<const WebMapTask*>(other);
    // Sources are compared by address, and two tasks without a source never match.
    return source_ != nullptr && task->source_ != nullptr && source_.get() == task->source_.get() &&
           tile_ == task->tile_;
}

void WebMapTask::Cancel()
{
    // The flag is set before the mutex is taken, and Run reads it after storing client_ under that
    // mutex. Whichever side locks second sees what the other did, so a cancel that arrives before
    // the client exists still aborts it.
    cancelled_.store(true);
    std::lock_guard<std::mutex> guard(clientMutex_);
    if (client_ != nullptr) {
        client_->abortFlag.store(1);
    }
}

void WebMapTask::Run()
{
    completed_ = false;
    if (source_ == nullptr) {
        return;
    }
    headers_.clear();
    body_.clear();
    auto client = std::make_unique<RawHttp>();
    // Ownership goes to client_ below. The client stays there after Run, because OnComplete still
    // reads its status.
    RawHttp* http = client.get();
    {
        std::lock_guard<std::mutex> guard(clientMutex_);
        client_ = std::move(client);
        if (cancelled_.load()) {
            http->abortFlag.store(1);
        }
    }
    http->timeout = kInactivityTimeoutSeconds;
    http->deadline = kSmallAnswerDeadlineSeconds;
    http->bodyLimit = kWebMapTileLimit;
    http->pool = pool;
    WebMapRequest request;
    // On failure completed_ stays false, so OnComplete reports the fetch as unanswered.
    if (!PrepareWebMapRequest(*source_, tile_, request)) {
        return;
    }
    http->host = request.host;
    http->port = request.port;
    http->tls = request.tls ? 1 : 0;
    http->path = request.path;
    http->method = HttpMethod::Get;
    http->requestHeaders = std::move(request.headers);
    http->responseHeaders = &headers_;
    http->OnBody = [this](HttpCli& tile, const char* bytes, uint32_t length) {
        AppendBodyPiece(body_, bytes, length, tile.bodyLimit);
    };
    http->OnComplete = [this](HttpCli&) { completed_ = true; };
    http->Perform();
}

void WebMapTask::OnComplete()
{
    if (source_ == nullptr) {
        return;
    }
    WebMapFetchResult result;
    // A failed request is reported too, with answered false and the other fields left at their
    // defaults.
    result.answered = completed_ && client_ != nullptr;
    if (result.answered) {
        result.status = client_->status;
        result.headers.assign(headers_.begin(), headers_.end());
        result.body = std::move(body_);
    }
    CompleteWebMapFetch(*source_, tile_, result);
}

void TaskManagerWebMapService::Submit(const std::shared_ptr<WebMapSource>& source, const WebMapTileKey& tile)
{
    auto task = std::make_unique<WebMapTask>(source, tile);
    task->pool = pool_;
    manager_.Submit(std::move(task));
}

void TaskManagerWebMapService::Cancel(WebMapSource& source, const WebMapTileKey& tile)
{
    WebMapTask probe(Unowned(source), tile);
    manager_.Cancel(&probe);
}

bool TaskManagerWebMapService::HasPendingFetch(const WebMapSource& source)
{
    // The task constructor files each task under its source's taskKey, so this finds a fetch of
    // any tile of the source.
    return manager_.HasTask(kWebMapTaskType, source.taskKey);
}

void InstallWebMapTaskService()
{
    static TaskManagerWebMapService* service = new TaskManagerWebMapService(TaskManager::Instance());
    InstallWebMapFetchService(service);
}

}  // namespace Velkor

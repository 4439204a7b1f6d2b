/*
 * Supplies the neutral defaults of a background task, and lets a task be put together from
 * callables: the TaskBase methods here forward to the matching member when it is set and otherwise
 * fall back to a default. TaskHttp fills those members so that running, cancelling and the
 * cancelled query act on one RawHttp client, while the body collects in a shared string.
 */
#include "net/AsyncTask.h"

namespace Velkor {

AsyncTask::~AsyncTask() = default;

int32_t AsyncTask::TypeId() const
{
    return 0;
}

uint32_t AsyncTask::MaxConcurrent() const
{
    return 0;
}

bool AsyncTask::IsSame(const AsyncTask* other) const
{
    return other != nullptr && other->TypeId() == TypeId();
}

void AsyncTask::Cancel() {}

bool AsyncTask::IsCancelled() const
{
    return false;
}

void AsyncTask::Run() {}

void AsyncTask::OnComplete() {}

void AsyncTask::OnFailed() {}

TaskBase::TaskBase() = default;

TaskBase::~TaskBase() = default;

bool TaskBase::IsSame(const AsyncTask* other) const
{
    return isSame ? isSame(other) : AsyncTask::IsSame(other);
}

void TaskBase::Cancel()
{
    if (cancel) {
        cancel();
    }
}

bool TaskBase::IsCancelled() const
{
    return isCancelled ? isCancelled() : false;
}

void TaskBase::Run()
{
    if (run) {
        run();
    }
}

void TaskBase::OnComplete()
{
    if (onComplete) {
        onComplete();
    }
}

TaskHttp::TaskHttp() : ResponseBodyText(std::make_shared<std::string>())
{
    http = std::make_unique<RawHttp>();
    http->timeout = kInactivityTimeoutSeconds;
    http->deadline = kSmallAnswerDeadlineSeconds;
    http->bodyLimit = kTaskHttpBodyLimit;
    RawHttp* client = http.get();
    std::shared_ptr<std::string> text = ResponseBodyText;
    // The callback shares ownership of the string and reads bodyLimit from the client on each
    // call, so a limit the creator sets after construction still applies.
    client->OnBody = [text](HttpCli& body, const char* bytes, uint32_t length) {
        AppendBodyPiece(*text, bytes, length, body.bodyLimit);
    };
    cancel = [client] { client->abortFlag.store(1); };
    isCancelled = [this] { return http == nullptr || http->abortFlag.load() != 0; };
    run = [client] { client->Perform(); };
}

TaskHttp::~TaskHttp()
{
    http.reset();
}

}  // namespace Velkor

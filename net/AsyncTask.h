// Background work that ends in a result for the UI: an AsyncTask's Run executes on a worker thread, its OnComplete
// later on the thread that polls the task manager (net/TaskManager.h), the UI thread.
//
// TaskBase is a task whose behaviour is given by callable members instead of overrides; TaskHttp is a TaskBase that
// runs one HTTP request (net/RawHttp.h, time-out 30 seconds) and collects the response body as text, with the limits
// of a small answer (kTaskHttpBodyLimit, deadline kSmallAnswerDeadlineSeconds) unless its creator sets others.
// Cancelling a TaskHttp sets its client's abort flag, so a running request ends within one transfer pass.
//
// Whatever Run produces reaches OnComplete through the task's own fields: the manager calls OnComplete only after
// the worker has returned from Run. Cancel and IsCancelled are called from other threads while Run executes (and
// under the manager's mutex), so they must be cheap, thread-safe and must not call back into the manager.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "net/RawHttp.h"

namespace Velkor {

struct TaskRunState;

class AsyncTask {
public:
    AsyncTask() = default;
    virtual ~AsyncTask();
    AsyncTask(const AsyncTask&) = delete;
    AsyncTask& operator=(const AsyncTask&) = delete;

    // The task type.
    virtual int32_t TypeId() const;
    // How many tasks of this type may run at once; 0 means no limit and no counting.
    virtual uint32_t MaxConcurrent() const;
    // Whether the other task does the same job: by default, it is not null and has the same type.
    virtual bool IsSame(const AsyncTask* other) const;
    // Asks the running work to stop.
    virtual void Cancel();
    virtual bool IsCancelled() const;
    // The work, on a worker thread. It must not let an exception escape.
    virtual void Run();
    // The result handling, on the polling thread, only for a task that finished and was not cancelled.
    virtual void OnComplete();
    // In place of OnComplete, for a task whose Run let an exception escape (the manager logs it with the task's
    // type): whatever Run left is not a result. By default nothing.
    virtual void OnFailed();

    // An optional second identifier within a type (HasTask and DropTasks can select by it).
    int32_t key = 0;

private:
    friend class TaskManager;

    // Set by the manager, under its mutex.
    bool submitted_ = false;     // the manager owns the task
    bool counted_ = false;       // it holds a slot of its type's running count
    bool completing_ = false;    // finished; a Poll is calling its OnComplete
    int32_t submittedType_ = 0;  // the type it was queued and counted under
    std::future<void> future_;   // ready once Run has returned; not valid before the task starts
    std::shared_ptr<TaskRunState> run_;
};

class TaskBase : public AsyncTask {
public:
    TaskBase();
    ~TaskBase() override;

    int32_t TypeId() const override { return type; }
    uint32_t MaxConcurrent() const override { return limit; }
    // The isSame member when set, else the base rule.
    bool IsSame(const AsyncTask* other) const override;
    void Cancel() override;
    // The isCancelled member when set, else false.
    bool IsCancelled() const override;
    void Run() override;
    void OnComplete() override;

    int32_t type = 0;
    uint32_t limit = 0;
    std::function<bool(const AsyncTask* other)> isSame;
    std::function<void()> cancel;
    std::function<bool()> isCancelled;
    std::function<void()> run;
    std::function<void()> onComplete;
    // The HTTP client of a TaskHttp; empty otherwise.
    std::unique_ptr<RawHttp> http;
};

// The body limit of a TaskHttp whose creator sets none.
inline constexpr uint64_t kTaskHttpBodyLimit = uint64_t{1} << 20;

// One HTTP request on a worker. The creator sets the client's host, port, path, headers and callbacks (except
// OnBody, which collects the body) and, when it wants, the onComplete member, then submits the task.
class TaskHttp : public TaskBase {
public:
    TaskHttp();
    ~TaskHttp() override;

    // The response body, appended piece by piece by the client's OnBody.
    std::shared_ptr<std::string> ResponseBodyText;
};

}  // namespace Velkor

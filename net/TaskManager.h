// The task manager: starts background tasks (net/AsyncTask.h) on worker threads, limits how many of one type run
// at once (the others wait in a queue per type, oldest first), answers whether a task of a type or an equal task
// is waiting or running, cancels tasks, and, when polled by the application tick, completes finished tasks on the
// polling thread and deletes them.
//
// The manager owns every task handed to it: it deletes a task after completing it, after it finished cancelled,
// or when it is removed from a waiting list. A running task that is cancelled still runs to its end (it is
// expected to notice the request, as the HTTP tasks do through the abort flag) and is deleted at the next Poll
// without OnComplete. A task is started on a thread of its own; Run never executes on the polling thread.
//
// A task whose Run lets an exception escape is reported as failed, not completed: the failure log receives its type
// and the exception's text (by default a line on standard error), and the Poll that finds it finished calls its
// OnFailed instead of OnComplete (nothing when it was cancelled).
//
// Shutdown: Shutdown cancels everything and polls every 10 ms until nothing is waiting or running, at most the
// bound (5 seconds by default, measured on the injectable monotonic clock, base/Clock.h). A task still running
// then is abandoned: it leaves the manager without OnComplete, and its worker deletes it once Run returns.
//
// Thread safety: every operation takes the manager's mutex, so Submit, HasTask, HasEqualTask, Cancel and DropTasks
// may be called from any thread (the render thread submits and cancels web-map tiles); Poll runs on the UI thread.
// The mutex is never held while Run or OnComplete runs or a task is deleted; Cancel and IsCancelled of running
// tasks are called with it held, so those two must not call back into the manager. OnComplete may call any
// operation of the manager.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "net/AsyncTask.h"

namespace Velkor {

class TaskManager {
public:
    // Receives the type of a task whose Run threw and the exception's text, on the polling thread.
    using FailureLog = std::function<void(int32_t type, const std::string& error)>;

    static TaskManager& Instance();

    TaskManager();
    // Deletes the waiting tasks and the finished ones, and abandons those still running (see Shutdown); it never
    // waits.
    ~TaskManager();
    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

    // Starts or queues a task; the manager takes ownership. A null task, and one that was submitted before (it
    // belongs to the manager already), are ignored. A task of an unlimited type starts at once; one of a limited
    // type starts when fewer of its type run than its MaxConcurrent, else it waits.
    void Submit(AsyncTask* task);
    void Submit(std::unique_ptr<AsyncTask> task) { Submit(task.release()); }

    // A task of the type is waiting or running; with a non-zero key only tasks with that key count.
    bool HasTask(int32_t type, int32_t key);
    // A task of the same type that is the given one, or for which the given task's IsSame is true, is waiting or
    // running.
    bool HasEqualTask(const AsyncTask* task);
    // Removes and deletes the first waiting task of the given task's type that is it or IsSame-equal (when that is
    // the given task itself, the caller must not use it afterwards); or else cancels the first running task not yet
    // cancelled that is it or IsSame-equal. False when there was none. A probe task stays the caller's.
    bool Cancel(AsyncTask* task);
    // Deletes the waiting tasks of the type (only those with the key when it is not 0) and, unless waitingOnly,
    // cancels its running ones (with the key, when not 0).
    void DropTasks(int32_t type, bool waitingOnly, int32_t key);
    // Deletes every waiting task and cancels every running one.
    void CancelAll();
    // Completes finished tasks on this thread (OnComplete unless cancelled), deletes them and starts waiting tasks
    // of the types that freed a slot. Never waits.
    void Poll();

    // Nothing is waiting or running.
    bool IsIdle() const;
    // CancelAll, then Poll every 10 ms until idle or until more than the bound has passed; then every task still
    // running is abandoned. True when the manager became idle without abandoning any.
    bool Shutdown(std::chrono::milliseconds bound = std::chrono::milliseconds(5000));

    // Replaces the failure log; an empty one restores the line on standard error.
    void SetFailureLog(FailureLog log);
    // Tasks whose Run threw since the manager was made.
    size_t FailedCount() const;

    // For tests and status.
    size_t RunningCount() const;
    size_t WaitingCount() const;

private:
    using TaskList = std::vector<std::unique_ptr<AsyncTask>>;
    // A task taken into the running list, to be launched once the mutex is released.
    struct Started {
        AsyncTask* task = nullptr;
        std::shared_ptr<TaskRunState> state;
    };

    // Gives a task entering the running list its run state and future (under the mutex).
    static std::shared_ptr<TaskRunState> Prepare(AsyncTask* task);
    // Gives back the task's running-count slot (under the mutex); its type is noted as freed.
    void ReleaseSlot(AsyncTask* task, std::vector<int32_t>& freed);
    // Moves waiting tasks of the freed types into the running list while their limits allow (under the mutex).
    void TakeWaiting(const std::vector<int32_t>& freed, std::vector<Started>& taken);
    // Abandons or deletes every running task (under the mutex); deleted ones go to `doomed`.
    void AbandonRunning(TaskList& doomed);

    mutable std::mutex mutex_;
    TaskList running_;                                     // in start order
    std::unordered_map<int32_t, uint32_t> runningCounts_;  // only types with a limit; erased at 0
    std::unordered_map<int32_t, std::deque<std::unique_ptr<AsyncTask>>> waiting_;  // erased when emptied
    FailureLog failureLog_;
    size_t failedCount_ = 0;
};

}  // namespace Velkor

/*
 * Runs tasks on detached worker threads and brings their results back to the thread that calls
 * Poll. Submit takes ownership and either starts a task or queues it by type when the type's limit
 * is reached; a worker signals its end through the task's TaskRunState, and Poll then calls
 * OnComplete or OnFailed, deletes the task and starts waiting ones in the freed slots. mutex_
 * guards the lists and counts and is released around callbacks, deletions and thread starts.
 * Shutdown cancels and polls until nothing is left or its time is up, then leaves tasks still
 * running to their workers.
 */
#include "net/TaskManager.h"

#include <algorithm>
#include <exception>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/Clock.h"
#include "platform/ProgramName.h"

namespace Velkor {

// What a task's worker and the manager share: the promise that tells the manager Run has returned, and whether the
// manager has given the task up (the worker then deletes it). Guarded by its own mutex.
struct TaskRunState {
    std::mutex mutex;
    std::promise<void> finished;
    bool abandoned = false;
    // Run let an exception escape; written by the worker before the promise is set, read after the future is ready.
    bool threw = false;
    std::string error;
};

namespace {

constexpr std::chrono::milliseconds kShutdownPollStep{10};

// A zero wait asks without blocking. An invalid future, such as one already consumed by get(),
// counts as not ready; waiting on it would be undefined behaviour.
bool IsReady(const std::future<void>& future)
{
    return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The end of a run: tells the manager, or, when the manager gave the task up, deletes it.
void FinishRun(AsyncTask* task, const std::shared_ptr<TaskRunState>& state)
{
    bool abandoned = false;
    {
        // The flag is read and the promise set under one lock, matching AbandonRunning: either the
        // manager sees a ready future and keeps the task, or it has set abandoned and the worker
        // deletes it. Setting the promise after unlocking would leave a gap in which neither side
        // does.
        std::lock_guard<std::mutex> lock(state->mutex);
        abandoned = state->abandoned;
        if (!abandoned) {
            state->finished.set_value();
        }
    }
    if (abandoned) {
        delete task;
    }
}

void RunOnWorker(AsyncTask* task, const std::shared_ptr<TaskRunState>& state)
{
    // Run must not throw; should one do so anyway, the exception ends here and never reaches the polling thread.
    // The task is then reported as failed (OnFailed, and the log), never completed.
    try {
        task->Run();
    } catch (const std::exception& exception) {
        state->threw = true;
        state->error = exception.what();
    } catch (...) {
        state->threw = true;
        state->error = "an exception of unknown type";
    }
    FinishRun(task, state);
}

void WriteFailureToStandardError(int32_t type, const std::string& error)
{
    WriteProgramLine("task of type " + std::to_string(type) + " failed: " + error);
}

// A thread of its own for the run. When none can be made, the task finishes without running.
void Launch(AsyncTask* task, std::shared_ptr<TaskRunState> state)
{
    // Catching the error here still readies the future; without that the task would hold its slot
    // and never leave running_. Since threw stays false, Poll calls OnComplete for it unless it
    // was cancelled.
    try {
        std::thread([task, state] { RunOnWorker(task, state); }).detach();
    } catch (const std::system_error&) {
        FinishRun(task, state);
    }
}

}  // namespace

TaskManager& TaskManager::Instance()
{
    static TaskManager manager;
    return manager;
}

TaskManager::TaskManager() : failureLog_(WriteFailureToStandardError) {}

void TaskManager::SetFailureLog(FailureLog log)
{
    std::lock_guard<std::mutex> lock(mutex_);
    failureLog_ = log ? std::move(log) : FailureLog(WriteFailureToStandardError);
}

size_t TaskManager::FailedCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return failedCount_;
}

TaskManager::~TaskManager()
{
    TaskList doomed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        AbandonRunning(doomed);
        for (auto& [type, list] : waiting_) {
            for (auto& task : list) {
                doomed.push_back(std::move(task));
            }
        }
        waiting_.clear();
    }
}

std::shared_ptr<TaskRunState> TaskManager::Prepare(AsyncTask* task)
{
    auto state = std::make_shared<TaskRunState>();
    task->future_ = state->finished.get_future();
    task->run_ = state;
    return state;
}

// The manager owns the task from here, and the caller's pointer is good only until a poll, cancel
// or shutdown deletes it. TypeId and MaxConcurrent run under mutex_, which is not recursive, so
// they must not call back into the manager.
void TaskManager::Submit(AsyncTask* task)
{
    if (task == nullptr) {
        return;
    }
    std::shared_ptr<TaskRunState> start;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A second submission would give one pointer two owners and delete it twice.
        if (task->submitted_) {
            return;
        }
        const int32_t type = task->TypeId();
        const uint32_t limit = task->MaxConcurrent();
        task->submitted_ = true;
        task->submittedType_ = type;
        // A limit of 0 means no limit; such a task takes no slot and is not counted.
        if (limit == 0) {
            running_.emplace_back(task);
            start = Prepare(task);
        } else {
            auto count = runningCounts_.find(type);
            const uint32_t running = count != runningCounts_.end() ? count->second : 0;
            // With a limit of 2 and one running, the count becomes 2 and the task starts; the next
            // of that type waits until Poll frees a slot.
            if (running < limit) {
                runningCounts_[type] = running + 1;
                task->counted_ = true;
                running_.emplace_back(task);
                start = Prepare(task);
            } else {
                waiting_[type].emplace_back(task);
            }
        }
    }
    if (start != nullptr) {
        Launch(task, std::move(start));
    }
}

bool TaskManager::HasTask(int32_t type, int32_t key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto list = waiting_.find(type);
    if (list != waiting_.end()) {
        // Key 0 matches any key. A queue that runs empty is erased from waiting_, so finding the
        // list is proof enough of a waiting task.
        if (key == 0) {
            return true;
        }
        for (const auto& task : list->second) {
            if (task->key == key) {
                return true;
            }
        }
    }
    for (const auto& task : running_) {
        if (task->submittedType_ == type && (key == 0 || task->key == key)) {
            return true;
        }
    }
    return false;
}

bool TaskManager::HasEqualTask(const AsyncTask* task)
{
    if (task == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const int32_t type = task->TypeId();
    auto list = waiting_.find(type);
    if (list != waiting_.end()) {
        for (const auto& entry : list->second) {
            if (entry.get() == task || task->IsSame(entry.get())) {
                return true;
            }
        }
    }
    for (const auto& entry : running_) {
        if (entry->submittedType_ == type && (entry.get() == task || task->IsSame(entry.get()))) {
            return true;
        }
    }
    return false;
}

bool TaskManager::Cancel(AsyncTask* task)
{
    if (task == nullptr) {
        return false;
    }
    TaskList doomed;
    std::lock_guard<std::mutex> lock(mutex_);
    // A waiting match is removed and deleted without a callback. It may be the argument itself, so
    // the caller must not use its pointer after a true result.
    auto list = waiting_.find(task->TypeId());
    if (list != waiting_.end()) {
        auto& entries = list->second;
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            if (entry->get() == task || task->IsSame(entry->get())) {
                doomed.push_back(std::move(*entry));
                entries.erase(entry);
                if (entries.empty()) {
                    waiting_.erase(list);
                }
                // Deleted after the mutex is released (doomed is declared before the lock).
                return true;
            }
        }
    }
    for (const auto& entry : running_) {
        // A running match stays listed until its Run returns and Poll drops it. Tasks already
        // cancelled are skipped, so a second call reaches the next equal one. No type is compared
        // first, so IsSame may be handed a task of another type.
        if (!entry->IsCancelled() && (entry.get() == task || task->IsSame(entry.get()))) {
            entry->Cancel();
            return true;
        }
    }
    return false;
}

// Unlike Cancel, this takes all matches, not just the first, and key 0 stands for any key.
void TaskManager::DropTasks(int32_t type, bool waitingOnly, int32_t key)
{
    TaskList doomed;
    std::lock_guard<std::mutex> lock(mutex_);
    auto list = waiting_.find(type);
    if (list != waiting_.end()) {
        auto& entries = list->second;
        for (auto entry = entries.begin(); entry != entries.end();) {
            if (key == 0 || (*entry)->key == key) {
                doomed.push_back(std::move(*entry));
                entry = entries.erase(entry);
            } else {
                ++entry;
            }
        }
        if (entries.empty()) {
            waiting_.erase(list);
        }
    }
    if (!waitingOnly) {
        for (const auto& entry : running_) {
            if (entry->submittedType_ == type && (key == 0 || entry->key == key) && !entry->IsCancelled()) {
                entry->Cancel();
            }
        }
    }
}

void TaskManager::CancelAll()
{
    TaskList doomed;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [type, list] : waiting_) {
        for (auto& task : list) {
            doomed.push_back(std::move(task));
        }
    }
    waiting_.clear();
    for (const auto& entry : running_) {
        if (!entry->IsCancelled()) {
            entry->Cancel();
        }
    }
}

void TaskManager::ReleaseSlot(AsyncTask* task, std::vector<int32_t>& freed)
{
    // counted_ lets a slot be given back once only, and leaves out tasks without a limit.
    if (!task->counted_) {
        return;
    }
    task->counted_ = false;
    auto count = runningCounts_.find(task->submittedType_);
    // The count may be gone already: AbandonRunning clears the counts while tasks inside their
    // callbacks stay listed.
    if (count != runningCounts_.end()) {
        if (count->second <= 1) {
            runningCounts_.erase(count);
        } else {
            --count->second;
        }
    }
    freed.push_back(task->submittedType_);
}

// Moves waiting tasks into freed slots, oldest first; the caller holds mutex_ and launches them
// after releasing it. The front task's own limit decides, so a front that may not start holds back
// those behind it. With a limit of 3, one running and four waiting, two start and the count ends
// at 3.
void TaskManager::TakeWaiting(const std::vector<int32_t>& freed, std::vector<Started>& taken)
{
    for (const int32_t type : freed) {
        auto list = waiting_.find(type);
        if (list == waiting_.end()) {
            continue;
        }
        auto count = runningCounts_.find(type);
        uint32_t running = count != runningCounts_.end() ? count->second : 0;
        auto& entries = list->second;
        while (!entries.empty()) {
            AsyncTask* front = entries.front().get();
            const uint32_t limit = front->MaxConcurrent();
            if (limit != 0 && running >= limit) {
                break;
            }
            if (limit != 0) {
                ++running;
                front->counted_ = true;
            }
            running_.push_back(std::move(entries.front()));
            entries.pop_front();
            taken.push_back(Started{front, Prepare(front)});
        }
        if (running > 0) {
            runningCounts_[type] = running;
        } else if (count != runningCounts_.end()) {
            runningCounts_.erase(count);
        }
        if (entries.empty()) {
            waiting_.erase(list);
        }
    }
}

void TaskManager::Poll()
{
    TaskList doomed;
    std::vector<AsyncTask*> finished;
    std::vector<int32_t> freed;
    // Tasks whose Run threw: type and message, logged once the mutex is released.
    std::vector<std::pair<int32_t, std::string>> failures;
    FailureLog log;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto entry = running_.begin(); entry != running_.end();) {
            AsyncTask* task = entry->get();
            // completing_ marks a task whose callback is due or under way, so a Poll called from
            // inside a callback does not take it a second time.
            if (task->completing_ || !IsReady(task->future_)) {
                ++entry;
                continue;
            }
            task->future_.get();
            if (task->run_->threw) {
                failures.emplace_back(task->submittedType_, task->run_->error);
                ++failedCount_;
            }
            // A cancelled task ends without OnComplete or OnFailed, even if it threw; its slot is
            // refilled only at the end of this Poll.
            if (task->IsCancelled()) {
                ReleaseSlot(task, freed);
                doomed.push_back(std::move(*entry));
                entry = running_.erase(entry);
            } else {
                task->completing_ = true;
                finished.push_back(task);
                ++entry;
            }
        }
        if (!failures.empty()) {
            log = failureLog_;
        }
    }
    doomed.clear();
    for (const auto& [type, error] : failures) {
        log(type, error);
    }

    // Callbacks run without the mutex, so they may submit, cancel or poll. Their tasks remain in
    // running_ meanwhile, which keeps them alive and their slots taken.
    for (AsyncTask* task : finished) {
        if (task->run_->threw) {
            task->OnFailed();
        } else {
            task->OnComplete();
        }
    }

    std::vector<Started> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The callbacks may have changed running_, so each task is looked up afresh instead of
        // through a kept iterator.
        for (AsyncTask* task : finished) {
            auto entry = std::find_if(running_.begin(), running_.end(),
                                      [task](const std::unique_ptr<AsyncTask>& held) { return held.get() == task; });
            if (entry == running_.end()) {
                continue;
            }
            ReleaseSlot(task, freed);
            doomed.push_back(std::move(*entry));
            running_.erase(entry);
        }
        // TakeWaiting fills a type up to its limit in one go, so each type is needed once: 7, 3, 7
        // becomes 3, 7.
        std::sort(freed.begin(), freed.end());
        freed.erase(std::unique(freed.begin(), freed.end()), freed.end());
        TakeWaiting(freed, taken);
    }
    doomed.clear();
    for (Started& start : taken) {
        Launch(start.task, std::move(start.state));
    }
}

bool TaskManager::IsIdle() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_.empty() && waiting_.empty();
}

// Splits the running tasks by who deletes them: finished ones go to doomed without a callback, the
// others to their workers. The caller holds mutex_ and lets doomed go after releasing it.
void TaskManager::AbandonRunning(TaskList& doomed)
{
    for (auto entry = running_.begin(); entry != running_.end();) {
        AsyncTask* task = entry->get();
        if (task->completing_) {
            // The Poll that is completing it removes it.
            ++entry;
            continue;
        }
        bool finishedAlready = false;
        {
            // Taken while mutex_ is held. FinishRun takes only this inner mutex, so the two locks
            // cannot deadlock.
            std::lock_guard<std::mutex> runLock(task->run_->mutex);
            finishedAlready = IsReady(task->future_);
            if (!finishedAlready) {
                task->run_->abandoned = true;
            }
        }
        if (finishedAlready) {
            doomed.push_back(std::move(*entry));
        } else {
            // From now on the worker owns the task and deletes it when Run returns.
            static_cast<void>(entry->release());
        }
        entry = running_.erase(entry);
    }
    runningCounts_.clear();
}

bool TaskManager::Shutdown(std::chrono::milliseconds bound)
{
    const uint64_t start = CurrentClock().MonotonicNanoseconds();
    const uint64_t limit = static_cast<uint64_t>(std::chrono::nanoseconds(bound).count());
    while (true) {
        // Completions may submit further work; during shutdown it is cancelled as well.
        CancelAll();
        Poll();
        if (IsIdle()) {
            return true;
        }
        // The time is tested after a full pass, so even a bound of zero cancels and polls once.
        if (CurrentClock().MonotonicNanoseconds() - start > limit) {
            break;
        }
        std::this_thread::sleep_for(kShutdownPollStep);
    }
    TaskList doomed;
    std::lock_guard<std::mutex> lock(mutex_);
    // Tasks still inside Run go on after this returns false and are deleted by their workers, so
    // what their Run uses must outlive this call.
    AbandonRunning(doomed);
    for (auto& [type, list] : waiting_) {
        for (auto& task : list) {
            doomed.push_back(std::move(task));
        }
    }
    waiting_.clear();
    return false;
}

size_t TaskManager::RunningCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_.size();
}

size_t TaskManager::WaitingCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    size_t count = 0;
    for (const auto& [type, list] : waiting_) {
        count += list.size();
    }
    return count;
}

}  // namespace Velkor

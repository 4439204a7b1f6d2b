// Helpers of the task manager tests: a task whose work waits at a gate the test opens, with a probe that records
// what happened to it, and polling until a condition holds.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>

#include "net/AsyncTask.h"
#include "net/TaskManager.h"

namespace Velkor::TestSupport {

// What happened to one task. Shared by the test and the task, so it outlives the task.
struct TaskProbe {
    TaskProbe() : opened(gate.get_future().share()) {}

    void Open()
    {
        if (!isOpen.exchange(true)) {
            gate.set_value();
        }
    }

    std::promise<void> gate;
    std::shared_future<void> opened;
    std::atomic<bool> isOpen{false};
    std::atomic<bool> started{false};
    std::atomic<bool> ran{false};  // Run returned
    std::atomic<int> completions{0};
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> deleted{false};
    std::thread::id completedOn;  // written on the polling thread
};

// A TaskBase whose run waits at the probe's gate (at most 10 seconds). Cancellable tasks open their own gate and
// report the cancel; others ignore it.
class ProbedTask : public TaskBase {
public:
    ProbedTask(std::shared_ptr<TaskProbe> probe, int32_t taskType, uint32_t taskLimit, int32_t taskKey,
               bool cancellable = true)
        : probe_(std::move(probe))
    {
        type = taskType;
        limit = taskLimit;
        key = taskKey;
        TaskProbe* p = probe_.get();
        run = [p] {
            p->started.store(true);
            p->opened.wait_for(std::chrono::seconds(10));
            p->ran.store(true);
        };
        onComplete = [p] {
            p->completedOn = std::this_thread::get_id();
            p->completions.fetch_add(1);
        };
        if (cancellable) {
            cancel = [p] {
                p->cancelRequested.store(true);
                p->Open();
            };
            isCancelled = [p] { return p->cancelRequested.load(); };
        }
    }
    ~ProbedTask() override { probe_->deleted.store(true); }

private:
    std::shared_ptr<TaskProbe> probe_;
};

// Polls the manager every millisecond until the condition holds; false when 5 seconds passed first.
template <typename Condition>
bool PollUntil(TaskManager& manager, Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (true) {
        manager.Poll();
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace Velkor::TestSupport

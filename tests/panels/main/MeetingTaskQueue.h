// A task manager of the test's own for the meeting block's deferred switch work, behind a header free of the network
// headers (their TLS types collide with the UI namespace of the panels' headers).
#pragma once

#include <memory>

namespace Velkor {

class TaskManager;

namespace TestSupport {

class MeetingTaskQueue {
public:
    MeetingTaskQueue();
    ~MeetingTaskQueue();
    MeetingTaskQueue(const MeetingTaskQueue&) = delete;
    MeetingTaskQueue& operator=(const MeetingTaskQueue&) = delete;

    TaskManager* Manager() { return manager_.get(); }
    // Nothing waiting or running.
    bool Idle() const;
    // Polls once.
    void Poll();
    // Polls until every submitted task has run and completed (at most about five seconds of waiting for workers).
    void Settle();

private:
    std::unique_ptr<TaskManager> manager_;
};

}  // namespace TestSupport
}  // namespace Velkor

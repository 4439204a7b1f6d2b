/*
 * Wraps a privately owned TaskManager, adding a bounded wait and a shutdown on destruction.
 */
#include "tests/panels/main/MeetingTaskQueue.h"

#include <chrono>
#include <thread>

#include "net/TaskManager.h"

namespace Velkor::TestSupport {

MeetingTaskQueue::MeetingTaskQueue() : manager_(std::make_unique<TaskManager>()) {}

MeetingTaskQueue::~MeetingTaskQueue()
{
    manager_->Shutdown();
}

bool MeetingTaskQueue::Idle() const
{
    return manager_->IsIdle();
}

void MeetingTaskQueue::Poll()
{
    manager_->Poll();
}

void MeetingTaskQueue::Settle()
{
    // Gives up silently after 5000 rounds; Idle() tells whether work remains.
    for (int i = 0; i < 5000 && !manager_->IsIdle(); ++i) {
        manager_->Poll();
        if (!manager_->IsIdle()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Polls even when the loop never ran.
    manager_->Poll();
}

}  // namespace Velkor::TestSupport

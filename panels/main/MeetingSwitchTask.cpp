/*
 * Wraps the given work as the completion of an otherwise empty task and hands that task to the
 * manager, which holds it from then on.
 */
#include "panels/main/MeetingSwitchTask.h"

#include <utility>

#include "net/AsyncTask.h"
#include "net/TaskManager.h"

namespace Velkor {

void SubmitAfterNextPoll(TaskManager* manager, std::function<void()> completion)
{
    auto* task = new TaskBase;
    task->type = 0;
    task->limit = 0;
    task->run = [] {};
    task->onComplete = std::move(completion);
    (manager != nullptr ? *manager : TaskManager::Instance()).Submit(task);
}

}  // namespace Velkor

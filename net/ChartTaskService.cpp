/*
 * Connects the chart side to a task manager through an adapter and four hooks that only forward to
 * it.
 */
#include "net/ChartTaskService.h"

namespace Velkor {

void InstallChartTaskService()
{
    // Being a function static, the adapter is made once; a repeated call installs the same one.
    static TaskManagerTaskService* service = new TaskManagerTaskService(TaskManager::Instance());
    InstallTaskService(service);
}

void AddTaskManagerHooks(EngineHooks& hooks, TaskManager& manager, std::chrono::milliseconds bound)
{
    TaskManager* target = &manager;
    hooks.pollTasks = [target] { target->Poll(); };
    hooks.cancelAllTasks = [target] { target->CancelAll(); };
    hooks.tasksIdle = [target] { return target->IsIdle(); };
    hooks.shutdownTasks = [target, bound] { target->Shutdown(bound); };
}

}  // namespace Velkor

// The task manager (net/TaskManager.h) as the chart folders see it: the chart set's task interface
// (chart/SpaceServices.h) answered by a task manager, and the chart engine's task hooks (render/ChartEngine.h)
// pointed at one.
//
// The application's start installs both for the process-wide manager: InstallChartTaskService before the engine
// starts, AddTaskManagerHooks into the hooks it gives SetEngineHooks.
#pragma once

#include <chrono>
#include <cstdint>

#include "chart/SpaceServices.h"
#include "net/TaskManager.h"
#include "render/ChartEngine.h"

namespace Velkor {

// Forwards every question of the chart set to one task manager, which must outlive it.
class TaskManagerTaskService final : public TaskService {
public:
    explicit TaskManagerTaskService(TaskManager& manager) : manager_(manager) {}

    bool HasTask(int32_t type, int32_t key) override { return manager_.HasTask(type, key); }
    void DropTasks(int32_t type, bool waitingOnly, int32_t key) override { manager_.DropTasks(type, waitingOnly, key); }

private:
    TaskManager& manager_;
};

// Installs an adapter over TaskManager::Instance() as the chart set's task service (InstallTaskService). The
// adapter lives for the rest of the process.
void InstallChartTaskService();

// Points the engine's task hooks at the manager: the tick's poll (pollTasks), and at stop the manager's bounded
// shutdown (shutdownTasks: everything cancelled, then polled every 10 ms until idle, at most the bound; a task
// still running then is abandoned). cancelAllTasks and tasksIdle are set too, for callers that drain by hand. The
// manager must outlive the hooks.
void AddTaskManagerHooks(EngineHooks& hooks, TaskManager& manager = TaskManager::Instance(),
                         std::chrono::milliseconds bound = std::chrono::milliseconds(5000));

}  // namespace Velkor

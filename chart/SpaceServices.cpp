#include "chart/SpaceServices.h"

#include <atomic>

namespace Velkor {

namespace {

std::atomic<SpaceService*> installedSpace{nullptr};
std::atomic<TaskService*> installedTasks{nullptr};

}  // namespace

void InstallSpaceService(SpaceService* service)
{
    installedSpace.store(service);
}

SpaceService* InstalledSpaceService()
{
    return installedSpace.load();
}

void InstallTaskService(TaskService* service)
{
    installedTasks.store(service);
}

TaskService* InstalledTaskService()
{
    return installedTasks.load();
}

}  // namespace Velkor

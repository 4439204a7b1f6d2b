/*
 * Holds the installed space and task services as pointers it does not own, and counts the changes
 * of the space service.
 */
#include "chart/SpaceServices.h"

#include <atomic>

namespace Velkor {

namespace {

std::atomic<SpaceService*> installedSpace{nullptr};
std::atomic<uint64_t> spaceInstallation{0};
std::atomic<TaskService*> installedTasks{nullptr};

}  // namespace

void InstallSpaceService(SpaceService* service)
{
    // Installing A, then B, then A again counts three; A twice counts one.
    if (installedSpace.exchange(service) != service) {
        spaceInstallation.fetch_add(1);
    }
}

uint64_t SpaceServiceInstallation()
{
    return spaceInstallation.load();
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

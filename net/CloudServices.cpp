#include "net/CloudServices.h"

#include "net/StorageClient.h"

namespace Velkor {

namespace {

int32_t NarrowId(int64_t id)
{
    return static_cast<int32_t>(id);
}

}  // namespace

bool SpaceManagerService::FindFile(std::string_view name, SpaceFileEntry& entry)
{
    SpaceFile file;
    if (!manager_.FindFile(name, file)) {
        return false;
    }
    entry.name = file.name;
    entry.localStatus = file.status;
    return true;
}

int32_t SpaceManagerService::AddSignalListener(SpaceSignal signal, SignalListener listener)
{
    switch (signal) {
    case SpaceSignal::StateChanged: return NarrowId(manager_.stateListeners.Add(std::move(listener)));
    case SpaceSignal::ListRestored: return NarrowId(manager_.listLoadedListeners.Add(std::move(listener)));
    case SpaceSignal::ListCleared: return NarrowId(manager_.listClearedListeners.Add(std::move(listener)));
    }
    return 0;
}

int32_t SpaceManagerService::AddFileListener(FileListener listener)
{
    return NarrowId(manager_.AddFileListener(std::move(listener)));
}

int32_t SpaceManagerService::AddListListener(ListListener listener)
{
    return NarrowId(manager_.AddListListener(std::move(listener)));
}

void InstallSpaceManagerService()
{
    static SpaceManagerService* service = new SpaceManagerService(SpaceManager::Instance());
    InstallSpaceService(service);
}

void AddCloudServiceHooks(EngineHooks& hooks, CloudConfig& config, SpaceManager& manager)
{
    CloudConfig* cloud = &config;
    SpaceManager* space = &manager;
    hooks.loadCachedCloudConfig = [cloud] { cloud->LoadCached(); };
    hooks.checkCloudConfigForUpdate = [cloud] { cloud->CheckForUpdate(); };
    hooks.prepareStorageRequestEncoding = PrepareStorageRequestEncoding;
    hooks.loadSpaceManager = [space] { space->Load(); };
    hooks.spaceListSyncRequested = [space] { return space->SyncPending(); };
    hooks.syncSpaceFileList = [space] { space->SyncFileList(); };
    hooks.resetSpaceManager = [space] { space->Reset(); };
}

}  // namespace Velkor

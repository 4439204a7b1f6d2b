// The cloud configuration and the space manager as the chart folders see them: the chart set's space interface
// (chart/SpaceServices.h) answered by a space manager, and the chart engine's hooks (render/ChartEngine.h) pointed
// at the configuration and the manager.
//
// The application's start installs both for the process-wide objects: InstallSpaceManagerService before the engine
// starts (the engine's start registers the chart set's listeners with it), AddCloudServiceHooks into the hooks it
// gives SetEngineHooks.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "chart/SpaceServices.h"
#include "net/CloudConfig.h"
#include "net/SpaceManager.h"
#include "render/ChartEngine.h"

namespace Velkor {

// Forwards every question of the chart set to one space manager, which must outlive it. The three signals map to
// the manager's state, list-loaded and list-cleared listeners; the list listener hears the list syncs (true when a
// sync brought files to download).
class SpaceManagerService final : public SpaceService {
public:
    explicit SpaceManagerService(SpaceManager& manager) : manager_(manager) {}

    int32_t State() override { return manager_.State(); }
    bool FileListEmpty() override { return manager_.Files().empty(); }
    bool ListRefreshPending() override { return manager_.SyncPending(); }
    bool FindFile(std::string_view name, SpaceFileEntry& entry) override;
    bool DownloadFile(std::string_view name, int32_t key) override { return manager_.DownloadFile(name, key); }
    int32_t AddSignalListener(SpaceSignal signal, SignalListener listener) override;
    int32_t AddFileListener(FileListener listener) override;
    int32_t AddListListener(ListListener listener) override;

private:
    SpaceManager& manager_;
};

// Installs an adapter over SpaceManager::Instance() as the chart set's space service (InstallSpaceService). The
// adapter lives for the rest of the process.
void InstallSpaceManagerService();

// Points the engine's network hooks at the configuration and the manager: the cached configuration at start, its
// update check about once a second, the request body encoding, the manager's load after the chart set's listeners
// are registered, its pending list sync about once a second and its reset at stop. Both must outlive the hooks.
void AddCloudServiceHooks(EngineHooks& hooks, CloudConfig& config = CloudConfig::Instance(),
                          SpaceManager& manager = SpaceManager::Instance());

}  // namespace Velkor

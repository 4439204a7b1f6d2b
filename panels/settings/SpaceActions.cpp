/*
 * Lists the cloud space and resets the local data. StartDataReset empties the shared stores, drops
 * the space's list and download tasks and hands a ResetWait to StepDataReset, which either clears
 * the space or queues itself on the root pack for another look. Between looks the queued call
 * holds the ResetWait and PendingReset merely watches it, so a reset stops being pending when that
 * call is gone.
 */
#include "panels/settings/SpaceActions.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "base/Clock.h"
#include "chart/EngineServices.h"
#include "net/SpaceManager.h"
#include "overlays/CorrectionStore.h"
#include "overlays/NoticeStore.h"
#include "overlays/RouteStore.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

struct ResetWait {
    uiRootPack* root = nullptr;
    SpaceManager* space = nullptr;
    uint64_t deadline = 0;
    std::function<void(bool)> done;
};

std::weak_ptr<ResetWait>& PendingReset()
{
    static std::weak_ptr<ResetWait> pending;
    return pending;
}

SpaceManager* SpaceInUse()
{
    const std::function<SpaceManager*()>& space = SettingsSpaceManager();
    return space ? space() : &SpaceManager::Instance();
}

void StepDataReset(const std::shared_ptr<ResetWait>& wait)
{
    TaskManager& tasks = wait->space->Tasks();
    tasks.Poll();
    const bool idle = !tasks.HasTask(kStorageDownloadTaskType, 0) && !tasks.HasTask(kStorageListTaskType, 0);
    if (idle || CurrentClock().TickMilliseconds() >= wait->deadline) {
        // Forgotten before the clearing and the callback, so done already sees no reset pending
        // and may start another.
        PendingReset().reset();
        const bool cleared = wait->space->ClearSpace(false);
        if (wait->done) {
            wait->done(cleared);
        }
        return;
    }
    // Not yet: another look on a later timer step, the screen painting meanwhile. The root pack owns the call; a
    // root pack that goes away takes the waiting reset with it.
    PendingReset() = wait;
    wait->root->RunLater([wait]() { StepDataReset(wait); });
}

}  // namespace

std::function<SpaceManager*()>& SettingsSpaceManager()
{
    static std::function<SpaceManager*()> space;
    return space;
}

void SyncSpaceFileList()
{
    if (SpaceManager* space = SpaceInUse()) {
        space->SyncFileList();
    }
}

void StartDataReset(uiRootPack* root, std::function<void(bool cleared)> done)
{
    if (root == nullptr || DataResetPending()) {
        return;
    }
    {
        RenderPauseGuard pause;
        SharedRoutes().Clear();
        TheNoticeStore().Clear();
        TheCorrectionStore().Clear();
    }
    SpaceManager* space = SpaceInUse();
    if (space == nullptr) {
        if (done) {
            done(false);
        }
        return;
    }
    space->Tasks().DropTasks(kStorageListTaskType, false, 0);
    space->Tasks().DropTasks(kStorageDownloadTaskType, false, 0);
    auto wait = std::make_shared<ResetWait>();
    wait->root = root;
    wait->space = space;
    // A negative wait counts as 0, so the first step clears at once. At tick 5000 with a wait of
    // 3000, the steps wait for the tasks until tick 8000.
    wait->deadline =
        CurrentClock().TickMilliseconds() + static_cast<uint64_t>(std::max<int64_t>(0, space->resetWaitMilliseconds));
    wait->done = std::move(done);
    // The first look runs right here, so with no tasks left done is called before StartDataReset
    // returns.
    StepDataReset(wait);
}

bool DataResetPending()
{
    return !PendingReset().expired();
}

}  // namespace Velkor

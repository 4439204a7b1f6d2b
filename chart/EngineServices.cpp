/*
 * Passes calls from lower code to one installed services object, held as an atomic pointer that is
 * not owned here. Each call reads that pointer afresh and falls back to a plain default when it is
 * null. The working folder and the two render-thread signals are kept apart from it, so they work
 * with nothing installed.
 */
#include "chart/EngineServices.h"

#include <utility>

namespace Velkor {

namespace {

std::atomic<EngineServices*> installedServices{nullptr};

}  // namespace

void InstallEngineServices(EngineServices* services)
{
    installedServices.store(services);
}

EngineServices* InstalledEngineServices()
{
    return installedServices.load();
}

void ApplySettingChange(std::function<void()> change, std::function<void()> followUp)
{
    if (EngineServices* services = InstalledEngineServices()) {
        services->ApplySettingChange(change, followUp);
        return;
    }
    // Calling an empty std::function throws, so each is tested first.
    if (change) {
        change();
    }
    if (followUp) {
        followUp();
    }
}

void RequestDeferredRefresh()
{
    if (EngineServices* services = InstalledEngineServices()) {
        services->RequestDeferredRefresh();
    }
}

bool RefreshPending()
{
    EngineServices* services = InstalledEngineServices();
    return services != nullptr && services->RefreshPending();
}

void ForEachRenderingView(const std::function<void(int32_t id, const ViewTransform& transform)>& visit)
{
    if (EngineServices* services = InstalledEngineServices()) {
        services->ForEachRenderingView(visit);
    }
}

void RepaintViews()
{
    if (EngineServices* services = InstalledEngineServices()) {
        services->RepaintViews();
    }
}

namespace {

std::string& WorkingFolderText()
{
    // Never deleted, so references to the folder stay valid even while other statics are destroyed
    // at exit.
    static std::string* folder = new std::string;
    return *folder;
}

}  // namespace

const std::string& WorkingFolder()
{
    return WorkingFolderText();
}

void SetWorkingFolder(std::string folder)
{
    WorkingFolderText() = std::move(folder);
}

RenderPauseGuard::RenderPauseGuard()
{
    EngineServices* services = InstalledEngineServices();
    if (services != nullptr && services->RenderThreadActive()) {
        services->PauseRenderThread();
        services->WaitRenderThreadPaused();
        // Remembers the object that was paused, so the destructor resumes that one even if another
        // has been installed since. It stays null when nothing was paused.
        paused_ = services;
    }
}

RenderPauseGuard::~RenderPauseGuard()
{
    // The thread may have been stopped meanwhile; then there is nothing to resume.
    if (paused_ != nullptr && paused_->RenderThreadActive()) {
        paused_->ResumeRenderThread();
    }
}

std::atomic<int32_t>& RenderThreadedMode()
{
    static std::atomic<int32_t> mode{0};
    return mode;
}

std::atomic<bool>& RedrawRequestedFlag()
{
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace Velkor

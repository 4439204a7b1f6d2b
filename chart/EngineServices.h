// What code below the chart engine needs of it: the render thread's pause handshake and abort signal, the
// setting-change path, the deferred chart refresh and the list of views being rendered.
//
// The chart engine (render/) implements EngineServices and installs it before it starts anything; until then, and
// in the tests of lower folders, nothing is installed: there is no render thread to pause, a setting change runs at
// once, and the view list is empty. Tests install fakes of their own.
//
// All of it is for the UI thread, except RenderAbortRequested, which the drawing code polls on the render thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "base/ViewTransform.h"

namespace Velkor {

class EngineServices {
public:
    virtual ~EngineServices() = default;

    // True while the engine renders threaded and its render thread exists: only then is there anything to pause.
    virtual bool RenderThreadActive() = 0;
    // The render thread's pause handshake: ask it to pause, wait until it has paused, let it go on.
    virtual void PauseRenderThread() = 0;
    virtual void WaitRenderThreadPaused() = 0;
    virtual void ResumeRenderThread() = 0;
    // Runs the change with the render thread paused, throws away every rendered tile and image, runs the
    // follow-up, and lets the render thread draw everything again. Either callable may be empty.
    virtual void ApplySettingChange(const std::function<void()>& change, const std::function<void()>& followUp) = 0;
    // Asks for one setting change without a change, a little after the last of a burst of requests.
    virtual void RequestDeferredRefresh() = 0;
    virtual bool RefreshPending() = 0;
    // Calls the visitor for every view in the engine's view list, in list order, with the view's id and a copy of
    // its transform taken under the view mutex. The visitor runs without any engine lock held.
    virtual void ForEachRenderingView(const std::function<void(int32_t id, const ViewTransform& transform)>& visit) = 0;
    // Asks the UI to paint every view in the view list again; their rendered images are kept.
    virtual void RepaintViews() {}
};

// The installed services; none at start. Install only on the UI thread while no render thread runs.
void InstallEngineServices(EngineServices* services);
EngineServices* InstalledEngineServices();

// The calls that lower folders make; each forwards to the installed services. Without services a change and its
// follow-up run at once, a deferred refresh is dropped, there are no views and nothing to repaint.
void ApplySettingChange(std::function<void()> change, std::function<void()> followUp = {});
void RequestDeferredRefresh();
bool RefreshPending();
void ForEachRenderingView(const std::function<void(int32_t id, const ViewTransform& transform)>& visit);
void RepaintViews();

// The engine's working folder with a trailing separator: it holds the settings store and the "data" folder. Set by
// the engine's start (empty while the engine is stopped), before anything that builds paths from it runs.
const std::string& WorkingFolder();
void SetWorkingFolder(std::string folder);

// Holds the render thread paused while it lives (the writer's pattern: pause, wait until paused, change, resume).
// Does nothing when no render thread runs. Pauses nest: the thread goes on when the outermost guard ends.
class RenderPauseGuard {
public:
    RenderPauseGuard();
    ~RenderPauseGuard();
    RenderPauseGuard(const RenderPauseGuard&) = delete;
    RenderPauseGuard& operator=(const RenderPauseGuard&) = delete;

private:
    EngineServices* paused_ = nullptr;
};

// The two render-thread signals that the drawing code reads without locks. The engine writes them: threaded mode
// is 1 while a render thread exists; the redraw-requested flag is set by every redraw request, view change and
// pause request, and cleared when the render thread starts to look for due views.
std::atomic<int32_t>& RenderThreadedMode();
std::atomic<bool>& RedrawRequestedFlag();

// True when the render in progress should give up: rendering runs threaded and a redraw has been asked for since
// it began. Polled by every loop of the render steps, the chart passes and the draw-list builders.
inline bool RenderAbortRequested()
{
    return RenderThreadedMode().load() == 1 && RedrawRequestedFlag().load();
}

}  // namespace Velkor

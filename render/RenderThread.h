// The render thread: it renders every due chart view (render/ChartView.h) into its images, one at a time, round
// robin, and sleeps when nothing is due. A new redraw request aborts the render in progress; the aborted view is
// then looked at first.
//
// Every writer of data that the render thread reads pauses it around its change (RenderPauseGuard in
// chart/EngineServices.h, or PauseRenderThread, WaitRenderThreadPaused, change, ResumeRenderThread). The thread
// acknowledges a pause only between renders, and a pause request aborts the render in progress.
//
// All functions here are for the UI thread; none may be called on the render thread (those that would wait for it
// return at once there).
#pragma once

#include <chrono>
#include <cstdint>

namespace Velkor {

class ChartView;
class ViewRenderState;

// What the render thread runs. The per-view render installs its implementation before the thread starts.
class ViewRenderer {
public:
    virtual ~ViewRenderer() = default;
    // On the render thread, when it starts and when it ends: make and free the thread's working objects.
    virtual void ThreadStarted() {}
    virtual void ThreadEnding() {}
    // On the render thread, when a search found no due view: one short piece of work for inputs to come (a tile
    // drawn ahead, render/RenderView.h); true when it did one, and the thread searches again before it sleeps. It
    // gives up at a new request like a render. None by default.
    virtual bool WorkAhead() { return false; }
    // On the render thread, when a search found no due view and there is no work ahead: the thread is about to
    // sleep.
    virtual void NothingDue() {}
    // Renders one due view; true when the render finished (the view is no longer dirty), false when it was
    // aborted or the view stays dirty. Polls RenderAbortRequested (chart/EngineServices.h) and gives up once it
    // holds.
    virtual bool RenderView(ViewRenderState& state) = 0;
};

// Installs the renderer (not owned; it must outlive every render thread that uses it); nullptr installs the
// built-in one, the chart engine's per-view render (render/RenderView.h). Only while no render thread exists.
void SetViewRenderer(ViewRenderer* renderer);

// Starts the render thread when none exists; false when the thread cannot be created.
bool StartRenderThread();
// True while a render thread exists (started and not yet stopped).
bool RenderThreadExists();
// True on the render thread itself.
bool OnRenderThread();

// The pause handshake. Pauses nest: the thread goes on only when every pause has been resumed.
void PauseRenderThread();
void WaitRenderThreadPaused();
void ResumeRenderThread();

enum class PauseState : int32_t { Running = 0, Requested = 1, Paused = 2 };
PauseState RenderThreadPauseState();

// Sets the redraw-requested flag and wakes the render thread unless it is paused.
void WakeRenderThread();

// How stopping the thread ended.
enum class RenderThreadStop : uint8_t {
    NoThread,   // there was no render thread
    Joined,     // the thread ended and was joined
    Abandoned,  // the thread did not end within the limit and was left running; what it reads must stay alive
    Refused,    // called on the render thread itself: nothing was done
};
// Asks the thread to stop, aborting a render in progress, and waits for it to end, at most the stop limit.
RenderThreadStop StopRenderThread();
// The longest StopRenderThread waits; 5 s unless a test sets another.
void SetRenderThreadStopLimit(std::chrono::milliseconds limit);
// The longest the idle thread sleeps before it looks again for views due on their refresh interval; half a
// second unless a test sets another. A redraw request wakes it at once in any case.
void SetRenderThreadIdleWait(std::chrono::milliseconds wait);

// Forgets the view at which the next search for a due view starts when it is this view (any view for null).
// Called with the render thread paused or absent.
void ForgetRenderCursor(ChartView* view);

}  // namespace Velkor

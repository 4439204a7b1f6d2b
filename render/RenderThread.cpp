#include "render/RenderThread.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/Clock.h"
#include "chart/EngineServices.h"
#include "render/ChartView.h"
#include "render/RenderView.h"
#include "render/ViewRenderState.h"

namespace Velkor {

namespace {

// The stop request and the end of one started thread. Each thread has its own, so that a thread abandoned by a
// stop that timed out can never be revived by a later start.
struct ThreadControl {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable endedCondition;
    bool ended = false;  // guarded by mutex
};

struct RenderThreadState {
    // The worker mutex guards the pause state, the pause count and the two conditions.
    std::mutex workerMutex;
    std::condition_variable wakeCondition;    // wakes an idle or paused render thread
    std::condition_variable pausedCondition;  // the render thread has paused
    PauseState pauseState = PauseState::Running;
    int32_t pauseHolders = 0;  // pauses not yet resumed

    // UI thread only.
    std::thread thread;
    std::shared_ptr<ThreadControl> control;
    std::chrono::milliseconds stopLimit{5000};

    std::atomic<bool> exists{false};
    std::atomic<ViewRenderer*> renderer{nullptr};
    std::atomic<int64_t> idleWaitMilliseconds{500};
};

// Lives for the whole process, so that a thread still running at exit never meets destroyed conditions.
RenderThreadState& State()
{
    static RenderThreadState* state = new RenderThreadState;
    return *state;
}

// The view at which the next search for a due view starts; null: at the head of the list. Used by the render
// thread, and by the UI thread only while the render thread is paused or absent.
ChartView* renderCursor = nullptr;

thread_local bool isRenderThread = false;

int64_t NowNanoseconds()
{
    return static_cast<int64_t>(CurrentClock().MonotonicNanoseconds());
}

bool IsDue(ChartView& view, int64_t now)
{
    ViewRenderState* state = view.RenderState();
    if (!view.Enabled() || state == nullptr) {
        return false;
    }
    int32_t width = 0;
    int32_t height = 0;
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        width = view.transform.width;
        height = view.transform.height;
    }
    if (width <= 0 || height <= 0) {
        return false;
    }
    if (view.dirty.load()) {
        return true;
    }
    const int32_t interval = view.refreshInterval.load();
    if (interval <= 0 || view.rasterLayers.items.empty()) {
        return false;
    }
    return now / 1000000 - state->lastRenderStart / 1000000 >= interval;
}

// Round robin from the cursor: each view is visited at most once. The cursor is left on the due view; with none due
// it goes back to the head. `now` is the time of the search: the caller stamps the view with it once it is sure to
// render it, so that a view found due but passed over for a new request stays due.
ChartView* FindDueView(int64_t& now)
{
    ChartView* start = renderCursor != nullptr ? renderCursor : FirstListedView();
    if (start == nullptr) {
        renderCursor = nullptr;
        return nullptr;
    }
    now = NowNanoseconds();
    ChartView* view = start;
    do {
        if (IsDue(*view, now)) {
            renderCursor = view;
            return view;
        }
        view = view->NextView() != nullptr ? view->NextView() : FirstListedView();
    } while (view != start && view != nullptr);
    renderCursor = nullptr;
    return nullptr;
}

void RenderThreadMain(std::shared_ptr<ThreadControl> control, ViewRenderer* renderer)
{
    isRenderThread = true;
    RenderThreadState& state = State();
    renderer->ThreadStarted();

    std::unique_lock<std::mutex> lock(state.workerMutex);
    for (;;) {
        // Acknowledge pause requests; a new request right after a resume is acknowledged before any render.
        while (state.pauseState == PauseState::Requested) {
            state.pauseState = PauseState::Paused;
            state.pausedCondition.notify_all();
            state.wakeCondition.wait(lock, [&] { return state.pauseState != PauseState::Paused; });
        }
        if (control->stop.load()) {
            break;
        }
        // Cleared under the worker mutex, so that a pause or stop requested from now on finds the flag set and
        // aborts the coming render.
        RedrawRequestedFlag().store(false);
        lock.unlock();

        int64_t searchTime = 0;
        ChartView* due = FindDueView(searchTime);
        if (RedrawRequestedFlag().load()) {
            lock.lock();
            continue;
        }
        if (due != nullptr) {
            due->RenderState()->lastRenderStart = searchTime;
            const uint64_t requests = due->RedrawRequests();
            const bool finished = renderer->RenderView(*due->RenderState());
            if (control->stop.load()) {
                break;
            }
            // A request that came during the render may have been cleared with the dirty flag at its end.
            if (due->RedrawRequests() != requests) {
                due->dirty.store(true);
            }
            // An aborted view stays first in line.
            renderCursor = finished ? due->NextView() : due;
            lock.lock();
            continue;
        }

        // Idle: tiles for the inputs to come, one at a time, each search for a due view first.
        if (renderer->WorkAhead()) {
            if (control->stop.load()) {
                break;
            }
            lock.lock();
            continue;
        }
        renderer->NothingDue();
        lock.lock();
        // A request that came after the search has set the flag: the predicate sees it and the thread does not
        // sleep through it.
        const auto idleWait = std::chrono::milliseconds(state.idleWaitMilliseconds.load());
        state.wakeCondition.wait_for(lock, idleWait, [&] {
            return control->stop.load() || state.pauseState == PauseState::Requested || RedrawRequestedFlag().load();
        });
        if (control->stop.load()) {
            break;
        }
    }
    if (lock.owns_lock()) {
        lock.unlock();
    }

    renderer->ThreadEnding();
    std::lock_guard<std::mutex> guard(control->mutex);
    control->ended = true;
    control->endedCondition.notify_all();
}

}  // namespace

void SetViewRenderer(ViewRenderer* renderer)
{
    if (!RenderThreadExists()) {
        State().renderer.store(renderer);
    }
}

bool StartRenderThread()
{
    RenderThreadState& state = State();
    if (OnRenderThread()) {
        return false;
    }
    if (state.thread.joinable()) {
        return true;
    }
    ViewRenderer* renderer = state.renderer.load();
    if (renderer == nullptr) {
        renderer = &TheChartViewRenderer();
    }
    auto control = std::make_shared<ThreadControl>();
    {
        std::lock_guard<std::mutex> guard(state.workerMutex);
        state.pauseState = PauseState::Running;
        state.pauseHolders = 0;
    }
    // Both are set before the thread runs: a request that the thread's first renders cause must already take the
    // threaded path and wake it.
    RenderThreadedMode().store(1);
    state.exists.store(true);
    state.control = control;
    try {
        state.thread = std::thread(RenderThreadMain, control, renderer);
    } catch (const std::system_error&) {
        state.control.reset();
        state.exists.store(false);
        RenderThreadedMode().store(0);
        return false;
    }
    return true;
}

bool RenderThreadExists()
{
    return State().exists.load();
}

bool OnRenderThread()
{
    return isRenderThread;
}

void PauseRenderThread()
{
    if (RenderThreadedMode().load() != 1 || OnRenderThread()) {
        return;
    }
    RenderThreadState& state = State();
    std::lock_guard<std::mutex> guard(state.workerMutex);
    ++state.pauseHolders;
    if (state.pauseState == PauseState::Running) {
        state.pauseState = PauseState::Requested;
        state.wakeCondition.notify_all();
        RedrawRequestedFlag().store(true);
    }
}

void WaitRenderThreadPaused()
{
    if (RenderThreadedMode().load() != 1 || OnRenderThread()) {
        return;
    }
    RenderThreadState& state = State();
    std::unique_lock<std::mutex> lock(state.workerMutex);
    state.pausedCondition.wait(lock, [&] { return state.pauseState != PauseState::Requested; });
}

void ResumeRenderThread()
{
    if (RenderThreadedMode().load() != 1 || OnRenderThread()) {
        return;
    }
    RenderThreadState& state = State();
    std::lock_guard<std::mutex> guard(state.workerMutex);
    if (state.pauseHolders > 0) {
        --state.pauseHolders;
    }
    if (state.pauseHolders == 0) {
        if (state.pauseState == PauseState::Paused) {
            state.wakeCondition.notify_all();
        }
        state.pauseState = PauseState::Running;
    }
}

PauseState RenderThreadPauseState()
{
    RenderThreadState& state = State();
    std::lock_guard<std::mutex> guard(state.workerMutex);
    return state.pauseState;
}

void WakeRenderThread()
{
    RedrawRequestedFlag().store(true);
    RenderThreadState& state = State();
    std::lock_guard<std::mutex> guard(state.workerMutex);
    if (state.pauseState == PauseState::Running) {
        state.wakeCondition.notify_all();
    }
}

RenderThreadStop StopRenderThread()
{
    if (OnRenderThread()) {
        return RenderThreadStop::Refused;
    }
    RenderThreadState& state = State();
    std::shared_ptr<ThreadControl> control = state.control;
    if (control) {
        control->stop.store(true);
    }
    if (RenderThreadedMode().load() == 1) {
        RedrawRequestedFlag().store(true);
    }
    {
        std::lock_guard<std::mutex> guard(state.workerMutex);
        state.pauseState = PauseState::Running;
        state.pauseHolders = 0;
        state.wakeCondition.notify_all();
        state.pausedCondition.notify_all();
    }
    if (!state.thread.joinable() || !control) {
        RenderThreadedMode().store(0);
        return RenderThreadStop::NoThread;
    }

    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(control->mutex);
        ended = control->endedCondition.wait_for(lock, state.stopLimit, [&] { return control->ended; });
    }
    RenderThreadStop result = RenderThreadStop::Joined;
    if (ended) {
        state.thread.join();
    } else {
        state.thread.detach();
        result = RenderThreadStop::Abandoned;
    }
    state.control.reset();
    state.exists.store(false);
    RenderThreadedMode().store(0);
    return result;
}

void SetRenderThreadStopLimit(std::chrono::milliseconds limit)
{
    State().stopLimit = limit;
}

void SetRenderThreadIdleWait(std::chrono::milliseconds wait)
{
    State().idleWaitMilliseconds.store(wait.count());
}

void ForgetRenderCursor(ChartView* view)
{
    if (view == nullptr || renderCursor == view) {
        renderCursor = nullptr;
    }
}

}  // namespace Velkor

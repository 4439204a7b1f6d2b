// Test doubles for the engine and render-thread tests: a clock that several threads may read while the test moves
// it, a renderer that records, blocks and hands control back to the test, and a predicate wait with a generous
// limit so that a lost wake-up fails a test instead of hanging it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "base/Clock.h"
#include "chart/EngineServices.h"
#include "render/ChartView.h"
#include "render/RenderThread.h"
#include "render/ViewRenderState.h"

namespace Velkor::TestSupport {

// How long a test waits for the render thread before it fails.
inline constexpr std::chrono::seconds kThreadWaitLimit{20};

// A fake clock that the render thread may read while the test advances it.
class SharedFakeClock : public Clock {
public:
    int64_t CalendarSeconds() override { return 1700000000 + static_cast<int64_t>(nanoseconds_.load() / 1000000000); }
    uint64_t TickMilliseconds() override { return nanoseconds_.load() / 1000000; }
    uint64_t MonotonicNanoseconds() override { return nanoseconds_.load(); }
    void AdvanceMilliseconds(uint64_t milliseconds) { nanoseconds_.fetch_add(milliseconds * 1000000); }
    void AdvanceNanoseconds(uint64_t nanoseconds) { nanoseconds_.fetch_add(nanoseconds); }

private:
    std::atomic<uint64_t> nanoseconds_{0};
};

// Records every render. A render may block (those whose index blockWhen accepts) until it is released or, when it
// honours aborts, until RenderAbortRequested holds, as a real render notices a new request at its next check.
// A render that is not blocked finishes without looking at the abort flag: it stands for a render that is past its
// last check.
class StubRenderer : public ViewRenderer {
public:
    struct Render {
        ChartView* view = nullptr;
        uint64_t requestsAtStart = 0;  // the view's redraw requests when the render began
        bool aborted = false;
        bool done = false;
    };

    // Settings; change them before the thread starts or while it is paused, or under Lock().
    std::function<bool(size_t index)> blockWhen;
    bool honourAbort = true;
    // The view stays dirty after a finished render.
    bool keepDirty = false;
    // Run on the render thread at the start of a render and just before a finished render clears the dirty flag.
    std::function<void(ViewRenderState&, size_t index)> onStart;
    std::function<void(ViewRenderState&, size_t index)> onFinish;
    // Run on the render thread when it starts.
    std::function<void()> onThreadStarted;
    // Run on the render thread when it is about to sleep, with the number of times it has done so before.
    std::function<void(int count)> onNothingDue;
    // The work ahead, with the number of times it was asked for before: whether it did a piece (none by default).
    std::function<bool(int count)> workAhead;

    void ThreadStarted() override
    {
        if (onThreadStarted) {
            onThreadStarted();
        }
        std::lock_guard<std::mutex> guard(mutex_);
        threadStarted_ = true;
        changed_.notify_all();
    }

    void ThreadEnding() override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        threadEnded_ = true;
        changed_.notify_all();
    }

    bool WorkAhead() override
    {
        int count = 0;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            count = aheads_++;
            changed_.notify_all();
        }
        return workAhead && workAhead(count);
    }

    void NothingDue() override
    {
        int count = 0;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            count = idles_++;
            changed_.notify_all();
        }
        if (onNothingDue) {
            onNothingDue(count);
        }
    }

    bool RenderView(ViewRenderState& state) override
    {
        ChartView* view = state.view;
        size_t index = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            index = renders_.size();
            renders_.push_back({view, view->RedrawRequests(), false, false});
            ++inRender_;
            changed_.notify_all();
        }
        if (onStart) {
            onStart(state, index);
        }
        bool aborted = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            while (blockWhen && blockWhen(index) && !released_) {
                if (honourAbort && RenderAbortRequested()) {
                    aborted = true;
                    break;
                }
                // The render's own periodic check of the abort flag.
                changed_.wait_for(lock, std::chrono::milliseconds(1));
            }
        }
        if (!aborted && onFinish) {
            onFinish(state, index);
        }
        if (!aborted && !keepDirty) {
            view->dirty.store(false);
        }
        std::lock_guard<std::mutex> guard(mutex_);
        renders_[index].aborted = aborted;
        renders_[index].done = true;
        --inRender_;
        changed_.notify_all();
        return !aborted;
    }

    // Blocks the first render only.
    static bool FirstOnly(size_t index) { return index == 0; }

    // Lets blocked renders go on (and finish).
    void Release()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    // Waits until the predicate, evaluated under the stub's lock, holds; false after the limit.
    template <typename Predicate>
    bool WaitFor(Predicate predicate)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kThreadWaitLimit, [&] { return predicate(*this); });
    }

    // Under the stub's lock (inside WaitFor predicates, or after the thread has stopped).
    const std::vector<Render>& Renders() const { return renders_; }
    size_t Count() const { return renders_.size(); }
    bool InRender() const { return inRender_ > 0; }
    bool ThreadHasStarted() const { return threadStarted_; }
    bool ThreadHasEnded() const { return threadEnded_; }
    int Idles() const { return idles_; }
    int Aheads() const { return aheads_; }

    // A copy of the renders so far.
    std::vector<Render> Snapshot()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return renders_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Render> renders_;
    int inRender_ = 0;
    int idles_ = 0;
    int aheads_ = 0;
    bool released_ = false;
    bool threadStarted_ = false;
    bool threadEnded_ = false;
};

// Stops the render thread when it goes out of scope: declared after what a renderer's callbacks use, it ends the
// thread before those go, whichever way the test leaves.
struct RenderThreadStopper {
    RenderThreadStopper() = default;
    RenderThreadStopper(const RenderThreadStopper&) = delete;
    RenderThreadStopper& operator=(const RenderThreadStopper&) = delete;
    ~RenderThreadStopper() { StopRenderThread(); }
};

// A view of the size, enabled for rendering.
inline void EnableWithSize(ChartView& view, int32_t width, int32_t height)
{
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        view.transform.width = width;
        view.transform.height = height;
    }
    view.EnableViewRendering(true);
}

// A layer that draws nothing: a view with one is rendered again on its refresh interval.
class EmptyLayer : public TrackingLayer {
public:
    void Draw(Canvas&, ChartView&, const ViewTransform&) override {}
};

}  // namespace Velkor::TestSupport

// The render thread against a stub renderer that counts and blocks: the pause handshake while idle and while
// rendering, aborts and the view rendered next, round robin, views that are never due, stopping, and redraw
// requests that race the end of a render. The thread's idle wait is set to an hour, so that a lost wake-up makes a
// test fail at its wait limit instead of being covered by the half-second timeout.
#include "render/RenderThread.h"

#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "chart/EngineServices.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "render/ViewRenderState.h"
#include "tests/render/EngineTestSupport.h"

namespace Velkor {
namespace {

using TestSupport::EmptyLayer;
using TestSupport::EnableWithSize;
using TestSupport::RenderThreadStopper;
using TestSupport::SharedFakeClock;
using TestSupport::StubRenderer;

// Puts a stub renderer in place but starts no thread, so a test can list its views and set its
// callbacks before calling Start. Views are locals of the test body and are destroyed before
// TearDown runs. A test whose callbacks capture locals must therefore end the thread before those
// locals go.
class RenderThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetViewRenderer(&renderer);
        SetRenderThreadIdleWait(std::chrono::hours(1));
    }

    void TearDown() override
    {
        // The thread has to be gone before its renderer is taken away. The waits and hooks are set
        // outside the fixture object, so they are put back here for the tests that follow.
        StopRenderThread();
        SetViewRenderer(nullptr);
        SetRenderThreadIdleWait(std::chrono::milliseconds(500));
        SetRenderThreadStopLimit(std::chrono::milliseconds(5000));
        SetEngineHooks(DefaultEngineHooks());
    }

    // Returns once the renderer has seen the thread begin, so that a test never acts on a thread
    // that is still starting.
    void Start()
    {
        ASSERT_TRUE(StartRenderThread());
        ASSERT_TRUE(renderer.WaitFor([](StubRenderer& r) { return r.ThreadHasStarted(); }));
    }

    // Waits for the count and for no render to be in progress. The last render counted has then
    // returned, and its record and the view's flags can be checked.
    bool WaitForRenders(size_t count)
    {
        return renderer.WaitFor([count](StubRenderer& r) { return r.Count() >= count && !r.InRender(); });
    }

    StubRenderer renderer;
};

TEST_F(RenderThreadTest, PauseWaitAndResumeWhileIdle)
{
    Start();
    EXPECT_EQ(RenderThreadedMode().load(), 1);
    // The pause is only a request; the wait after it returns when the thread really stands still.
    // The state is checked after both.
    PauseRenderThread();
    WaitRenderThreadPaused();
    EXPECT_EQ(RenderThreadPauseState(), PauseState::Paused);
    ResumeRenderThread();
    EXPECT_EQ(RenderThreadPauseState(), PauseState::Running);

    // Back to work: a view that joins now (the list changes inside another pause) is rendered.
    ChartView view;
    EnableWithSize(view, 64, 32);
    ASSERT_TRUE(WaitForRenders(1));
    EXPECT_EQ(renderer.Snapshot()[0].view, &view);
    EXPECT_FALSE(view.dirty.load());
    EXPECT_EQ(RenderThreadPauseState(), PauseState::Running);
}

TEST_F(RenderThreadTest, TheThreadCountsAsRunningFromItsFirstStepSoItsFirstRequestsWakeIt)
{
    bool existed = false;
    int32_t mode = 0;
    // Runs on the render thread in its first step. Reading the two values there shows that they
    // hold that early, which a check after Start couldn't tell.
    renderer.onThreadStarted = [&] {
        existed = RenderThreadExists();
        mode = RenderThreadedMode().load();
    };
    Start();
    EXPECT_TRUE(existed);
    EXPECT_EQ(mode, 1);
}

TEST_F(RenderThreadTest, APauseAbortsTheRenderInProgressAndTheViewIsRenderedAgainAfterTheResume)
{
    // The first render blocks, so the pause is certain to meet a render in progress.
    renderer.blockWhen = StubRenderer::FirstOnly;
    ChartView view;
    EnableWithSize(view, 64, 32);
    Start();
    ASSERT_TRUE(renderer.WaitFor([](StubRenderer& r) { return r.InRender(); }));

    PauseRenderThread();
    WaitRenderThreadPaused();
    EXPECT_EQ(RenderThreadPauseState(), PauseState::Paused);
    // The render has ended as aborted and the view is still dirty. An aborted render must not mark
    // its view clean, since that flag is what makes the view due again after the resume.
    std::vector<StubRenderer::Render> renders = renderer.Snapshot();
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_TRUE(renders[0].done);
    EXPECT_TRUE(renders[0].aborted);
    EXPECT_TRUE(view.dirty.load());

    ResumeRenderThread();
    ASSERT_TRUE(WaitForRenders(2));
    renders = renderer.Snapshot();
    EXPECT_EQ(renders[1].view, &view);
    EXPECT_FALSE(renders[1].aborted);
    EXPECT_FALSE(view.dirty.load());
}

TEST_F(RenderThreadTest, PausesNestAndTheThreadGoesOnAfterTheOutermostResume)
{
    Start();
    // Two pauses need two resumes. After the first resume one pause is still open, so the state
    // stays Paused; the second brings it back to Running.
    PauseRenderThread();
    WaitRenderThreadPaused();
    PauseRenderThread();
    WaitRenderThreadPaused();
    ResumeRenderThread();
    EXPECT_EQ(RenderThreadPauseState(), PauseState::Paused);
    ResumeRenderThread();
    EXPECT_EQ(RenderThreadPauseState(), PauseState::Running);

    // The guard of the lower folders takes the same nested path.
    InstallChartEngineServices();
    {
        RenderPauseGuard outer;
        {
            RenderPauseGuard inner;
            EXPECT_EQ(RenderThreadPauseState(), PauseState::Paused);
        }
        // The end of the inner guard undoes only its own pause.
        EXPECT_EQ(RenderThreadPauseState(), PauseState::Paused);
    }
    EXPECT_EQ(RenderThreadPauseState(), PauseState::Running);
}

TEST_F(RenderThreadTest, ARequestAbortsALongRenderAndTheSameViewIsRenderedNext)
{
    renderer.blockWhen = StubRenderer::FirstOnly;
    ChartView first;
    ChartView second;
    EnableWithSize(first, 64, 32);
    EnableWithSize(second, 64, 32);
    Start();
    ASSERT_TRUE(renderer.WaitFor([](StubRenderer& r) { return r.InRender(); }));

    // The request names the second view but aborts the render of the first. The first isn't
    // overtaken: it is rendered again to the end, and only then comes the second, which makes
    // three renders.
    RequestViewRedraw({}, &second);
    ASSERT_TRUE(WaitForRenders(3));
    std::vector<StubRenderer::Render> renders = renderer.Snapshot();
    EXPECT_EQ(renders[0].view, &first);
    EXPECT_TRUE(renders[0].aborted);
    EXPECT_EQ(renders[1].view, &first);
    EXPECT_FALSE(renders[1].aborted);
    EXPECT_EQ(renders[2].view, &second);
    EXPECT_FALSE(renders[2].aborted);
}

TEST_F(RenderThreadTest, ViewsThatStayDueAreServedRoundRobin)
{
    // Every view stays due after its render. A search that began at the head of the list each time
    // would render only the first view; the expected order needs each search to go on after the
    // view rendered last.
    renderer.keepDirty = true;
    ChartView a;
    ChartView b;
    ChartView c;
    EnableWithSize(a, 10, 10);
    EnableWithSize(b, 10, 10);
    EnableWithSize(c, 10, 10);
    Start();
    // Seven renders are two full rounds of three and the step back to the first view.
    ASSERT_TRUE(renderer.WaitFor([](StubRenderer& r) { return r.Count() >= 7; }));
    StopRenderThread();

    const std::vector<StubRenderer::Render> renders = renderer.Snapshot();
    const ChartView* expected[] = {&a, &b, &c, &a, &b, &c, &a};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(renders[i].view, expected[i]) << "render " << i;
    }
}

TEST_F(RenderThreadTest, AViewWithoutWidthOrHeightIsNeverRendered)
{
    ChartView noWidth;
    ChartView noHeight;
    ChartView negative;
    ChartView shown;
    // The three views that can't be drawn are enabled before the one that can, so the search has
    // to pass them to reach it.
    EnableWithSize(noWidth, 0, 50);
    EnableWithSize(noHeight, 50, 0);
    EnableWithSize(negative, -5, 50);
    EnableWithSize(shown, 50, 50);
    Start();
    ASSERT_TRUE(WaitForRenders(1));
    // A second search passes every view again.
    RequestViewRedraw({}, &noWidth);
    RequestViewRedraw({}, &shown);
    ASSERT_TRUE(WaitForRenders(2));

    for (const StubRenderer::Render& render : renderer.Snapshot()) {
        EXPECT_EQ(render.view, &shown);
    }
    // The flags are still set: the views were passed over although they were due, and nothing
    // marked them clean.
    EXPECT_TRUE(noWidth.dirty.load());
    EXPECT_TRUE(noHeight.dirty.load());
    EXPECT_TRUE(negative.dirty.load());
}

TEST_F(RenderThreadTest, StopDuringARenderAbortsItAndEndsTheThread)
{
    renderer.blockWhen = StubRenderer::FirstOnly;
    ChartView view;
    EnableWithSize(view, 64, 32);
    Start();
    ASSERT_TRUE(renderer.WaitFor([](StubRenderer& r) { return r.InRender(); }));

    // Joined means that the thread ended within the stop limit. That is possible here because the
    // blocked render gives up when it sees the abort.
    EXPECT_EQ(StopRenderThread(), RenderThreadStop::Joined);
    const std::vector<StubRenderer::Render> renders = renderer.Snapshot();
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_TRUE(renders[0].aborted);
    EXPECT_TRUE(renderer.WaitFor([](StubRenderer& r) { return r.ThreadHasEnded(); }));
    EXPECT_FALSE(RenderThreadExists());
    EXPECT_EQ(RenderThreadedMode().load(), 0);
    // A second stop is harmless and reports that there was nothing to stop.
    EXPECT_EQ(StopRenderThread(), RenderThreadStop::NoThread);
}

TEST_F(RenderThreadTest, AThreadThatDoesNotEndIsAbandonedAndWhatItReadsIsKeptAlive)
{
    int freedGlobals = 0;
    int freedRecords = 0;
    EngineHooks hooks;
    // The hooks only count. Both counts must stay at zero, because an abandoned thread may still
    // read the globals and the records.
    hooks.freeChartEngineGlobals = [&] { ++freedGlobals; };
    hooks.clearPortrayalRecordPool = [&] { ++freedRecords; };
    SetEngineHooks(hooks);

    renderer.blockWhen = StubRenderer::FirstOnly;
    // The render ignores the abort and ends only through Release, so the stop is bound to run into
    // its limit.
    renderer.honourAbort = false;
    ChartView view;
    EnableWithSize(view, 64, 32);
    Start();
    ASSERT_TRUE(renderer.WaitFor([](StubRenderer& r) { return r.InRender(); }));

    // Keeps the wait for the stuck thread short; TearDown sets the usual limit again.
    SetRenderThreadStopLimit(std::chrono::milliseconds(50));
    StopChartEngine();
    EXPECT_FALSE(RenderThreadExists());
    EXPECT_EQ(freedGlobals, 0);
    EXPECT_EQ(freedRecords, 0);

    // Released at last, the abandoned thread ends without rendering anything more.
    renderer.Release();
    // The wait is needed for more than the check: the thread still uses the view and the renderer,
    // which are destroyed soon after the test body ends.
    EXPECT_TRUE(renderer.WaitFor([](StubRenderer& r) { return r.ThreadHasEnded(); }));
    EXPECT_EQ(renderer.Snapshot().size(), 1u);
}

TEST_F(RenderThreadTest, ThePauseAndStopCallsDoNothingOnTheRenderThreadItself)
{
    ChartView view;
    EnableWithSize(view, 64, 32);
    // Starts with a value other than the expected one, so that Refused can only come from the call
    // inside the render.
    RenderThreadStop stopResult = RenderThreadStop::Joined;
    bool onRenderThread = false;
    renderer.onStart = [&](ViewRenderState&, size_t index) {
        if (index == 0) {
            onRenderThread = OnRenderThread();
            PauseRenderThread();
            WaitRenderThreadPaused();  // would wait for itself
            stopResult = StopRenderThread();
            StopChartEngine();
        }
    };
    // Declared after everything the callback captures, so it is destroyed first. The other tests
    // with capturing callbacks keep the same order.
    RenderThreadStopper stopper;
    Start();
    ASSERT_TRUE(WaitForRenders(1));
    EXPECT_TRUE(onRenderThread);
    EXPECT_FALSE(OnRenderThread());
    EXPECT_EQ(stopResult, RenderThreadStop::Refused);
    EXPECT_TRUE(RenderThreadExists());
    EXPECT_EQ(RenderThreadPauseState(), PauseState::Running);
}

TEST_F(RenderThreadTest, ARequestThatArrivesAsARenderClearsTheDirtyFlagIsNotLost)
{
    ChartView view;
    EnableWithSize(view, 64, 32);
    // The request comes after the render's last abort check and before it marks the view clean.
    renderer.onFinish = [&](ViewRenderState&, size_t index) {
        if (index == 0) {
            // The request comes from a second thread, as it would from the UI. The join keeps the
            // render from going on until the request has been made, so the race happens in the
            // same order on every run.
            std::thread ui([&] { RequestViewRedraw({}, &view); });
            ui.join();
        }
    };
    RenderThreadStopper stopper;
    Start();
    ASSERT_TRUE(WaitForRenders(2));
    const std::vector<StubRenderer::Render> renders = renderer.Snapshot();
    EXPECT_EQ(renders[1].view, &view);
    // The second render started with a higher request count, so it has seen the request and isn't
    // just a repeat of the first.
    EXPECT_GT(renders[1].requestsAtStart, renders[0].requestsAtStart);
    EXPECT_FALSE(view.dirty.load());
}

TEST_F(RenderThreadTest, ARequestBetweenTheSearchAndTheIdleWaitWakesTheThread)
{
    ChartView view;
    EnableWithSize(view, 64, 32);
    // Right after the first search that finds nothing due, before the thread sleeps, the UI asks for a redraw.
    renderer.onNothingDue = [&](int count) {
        // The count starts at zero, so only the first empty search makes a request. One on every
        // empty search would keep the thread rendering without end.
        if (count == 0) {
            std::thread ui([&] { RequestViewRedraw({}, &view); });
            ui.join();
        }
    };
    RenderThreadStopper stopper;
    Start();
    // The first render comes from enabling the view, the second from the request. If the wake-up
    // were lost, the thread would sleep for its hour and this wait would fail.
    ASSERT_TRUE(WaitForRenders(2));
    EXPECT_EQ(renderer.Snapshot()[1].view, &view);
}

TEST_F(RenderThreadTest, EveryRequestIsFollowedByARenderThatBeginsAfterIt)
{
    ChartView view;
    EnableWithSize(view, 64, 32);
    // Renders of varying length, so that requests land before, during and at the end of renders.
    std::minstd_rand random(7);
    // The lengths run from 0 to 1999 steps and come from a fixed seed, so each run uses the same
    // ones. The index wraps round should there be more renders than lengths.
    std::vector<int> lengths(4096);
    for (int& length : lengths) {
        length = static_cast<int>(random() % 2000);
    }
    std::atomic<uint64_t> work{0};
    renderer.onFinish = [&](ViewRenderState&, size_t index) {
        for (int i = 0; i < lengths[index % lengths.size()]; ++i) {
            work.fetch_add(1, std::memory_order_relaxed);
        }
    };
    RenderThreadStopper stopper;
    Start();
    ASSERT_TRUE(WaitForRenders(1));

    for (int round = 0; round < 300; ++round) {
        RequestViewRedraw({}, &view);
        // Only this thread makes requests here, so the count read now is the number of the request
        // just made.
        const uint64_t request = view.RedrawRequests();
        ASSERT_TRUE(renderer.WaitFor([request](StubRenderer& r) {
            for (const StubRenderer::Render& render : r.Renders()) {
                // A render that began with at least this count began after the request. One render
                // may serve several requests, so the test doesn't ask for 300 renders.
                if (render.requestsAtStart >= request) {
                    return true;
                }
            }
            return false;
        })) << "request "
            << request << " was never served";
    }
}

TEST_F(RenderThreadTest, WorkAheadIsDoneWhileNothingIsDueAndARequestComesFirst)
{
    ChartView view;
    EnableWithSize(view, 64, 32);
    // The render thread writes the steps and the test reads them, so both take the lock.
    std::mutex stepsMutex;
    std::vector<std::string> steps;
    const auto step = [&](const char* what) {
        std::lock_guard<std::mutex> guard(stepsMutex);
        steps.push_back(what);
    };
    renderer.onStart = [&](ViewRenderState&, size_t) { step("render"); };
    renderer.onNothingDue = [&](int) { step("idle"); };
    // Four pieces of work ahead; the third meets a request on the way, gives up as a tile's pass would, and the
    // request is served before the work goes on.
    renderer.workAhead = [&](int count) {
        step("ahead");
        if (count == 2) {
            std::thread ui([&] { RequestViewRedraw({}, &view); });
            ui.join();
            // The request must be visible at once, in the middle of the work, or a long piece
            // would hold up the redraw.
            EXPECT_TRUE(RenderAbortRequested());
            return false;
        }
        return count < 4;
    };
    RenderThreadStopper stopper;
    Start();
    ASSERT_TRUE(renderer.WaitFor([](StubRenderer& r) { return r.Aheads() >= 5 && r.Idles() >= 2; }));
    StopRenderThread();
    std::lock_guard<std::mutex> guard(stepsMutex);
    const std::vector<std::string> expected = {"render", "ahead", "ahead", "ahead", "idle",
                                               "render", "ahead", "ahead", "idle"};
    // Only the beginning is compared, as the thread may take further steps before it stops.
    ASSERT_GE(steps.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + static_cast<ptrdiff_t>(expected.size())),
              expected);
}

TEST_F(RenderThreadTest, ARequestWithoutAViewWakesTheThreadForViewsDueOnTheirInterval)
{
    SharedFakeClock clock;
    ScopedClock useClock(clock);
    ChartView periodic;
    periodic.refreshInterval.store(1000);
    // The interval counts only for a view with raster layers, so the view gets an empty one.
    AddViewOverlay(periodic.rasterLayers, std::make_shared<EmptyLayer>());
    EnableWithSize(periodic, 64, 32);
    Start();
    ASSERT_TRUE(WaitForRenders(1));

    clock.AdvanceMilliseconds(999);
    // At 999 of 1000 milliseconds the view isn't due yet. The thread may also get to this request
    // only after the clock has moved on; it then renders the view here and finds nothing due for
    // the next request. Both ways give two renders in all.
    RequestViewRedraw({}, nullptr);
    clock.AdvanceMilliseconds(1);
    RequestViewRedraw({}, nullptr);
    ASSERT_TRUE(WaitForRenders(2));
    EXPECT_EQ(renderer.Snapshot()[1].view, &periodic);
    // Stopped first, so that the count is final and a third render would show.
    StopRenderThread();
    EXPECT_EQ(renderer.Snapshot().size(), 2u);
}

TEST_F(RenderThreadTest, AViewWithoutRasterLayersIsNotRenderedOnItsIntervalAlone)
{
    SharedFakeClock clock;
    ScopedClock useClock(clock);
    ChartView plain;
    ChartView layered;
    plain.refreshInterval.store(1000);
    layered.refreshInterval.store(1000);
    AddViewOverlay(layered.rasterLayers, std::make_shared<EmptyLayer>());
    EnableWithSize(plain, 64, 32);
    EnableWithSize(layered, 64, 32);
    Start();
    // Enabling makes both views due once, whether they have layers or not.
    ASSERT_TRUE(WaitForRenders(2));

    // Both intervals have long passed, but only the layered view may be rendered for it.
    clock.AdvanceMilliseconds(5000);
    RequestViewRedraw({}, nullptr);
    ASSERT_TRUE(WaitForRenders(3));
    // Another search, in which the plain view's turn comes before the layered one's. Were it due,
    // it would be rendered first and the fourth render would show it.
    RequestViewRedraw({}, &layered);
    ASSERT_TRUE(WaitForRenders(4));
    const std::vector<StubRenderer::Render> renders = renderer.Snapshot();
    EXPECT_EQ(renders[2].view, &layered);
    EXPECT_EQ(renders[3].view, &layered);
    StopRenderThread();
    EXPECT_EQ(renderer.Snapshot().size(), 4u);
}

TEST_F(RenderThreadTest, AViewLeavesTheListWhileTheThreadRuns)
{
    renderer.keepDirty = true;
    // Held by a pointer so that it can be destroyed in the middle of the test, while the thread is
    // busy with both views.
    auto leaving = std::make_unique<ChartView>();
    ChartView staying;
    EnableWithSize(*leaving, 10, 10);
    EnableWithSize(staying, 10, 10);
    Start();
    ASSERT_TRUE(renderer.WaitFor([](StubRenderer& r) { return r.Count() >= 4; }));

    // Kept only to compare addresses; the view itself must not be touched after the reset.
    ChartView* gone = leaving.get();
    leaving.reset();
    // Counted after the view is gone, so every render from this index on belongs to the time
    // without it.
    const size_t before = renderer.Snapshot().size();
    // With two views taking turns, four more renders would have reached the lost view again had it
    // stayed in the list.
    ASSERT_TRUE(renderer.WaitFor([before](StubRenderer& r) { return r.Count() >= before + 4; }));
    StopRenderThread();
    const std::vector<StubRenderer::Render> renders = renderer.Snapshot();
    for (size_t i = before; i < renders.size(); ++i) {
        EXPECT_NE(renders[i].view, gone);
    }
    EXPECT_EQ(ListedViewCount(), 1);
}

}  // namespace
}  // namespace Velkor

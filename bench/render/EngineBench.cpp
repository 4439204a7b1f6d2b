// Costs of the engine runtime that the UI thread pays: a tick when nothing is due, the pause handshake with an idle
// render thread, a setting change with one enabled view, and the time from a redraw request to the end of the
// render it causes (a renderer that draws nothing).
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "base/FileSystem.h"
#include "base/Text.h"
#include "chart/EngineServices.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "render/RenderThread.h"
#include "render/ViewRenderState.h"

namespace Velkor {
namespace {

// A started engine in a temporary base folder, removed afterwards.
class StartedEngine {
public:
    StartedEngine()
    {
        char pattern[] = "/tmp/helmward-engine-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            base_ = std::string(pattern) + "/";
        }
        EngineHooks hooks;
        hooks.loadPresentationLibrary = [](const std::wstring&) {};
        SetEngineHooks(hooks);
        started_ = StartChartEngine("Velkor.Pilot", base_, L"");
    }
    ~StartedEngine()
    {
        StopChartEngine();
        SetEngineHooks(DefaultEngineHooks());
        if (!base_.empty()) {
            DeletePath(Utf8ToWide(base_));
        }
    }
    bool Started() const { return started_; }

private:
    std::string base_;
    bool started_ = false;
};

// Marks the view clean and tells the waiting benchmark that a render ended.
class CountingRenderer : public ViewRenderer {
public:
    bool RenderView(ViewRenderState& state) override
    {
        state.view->dirty.store(false);
        std::lock_guard<std::mutex> guard(mutex_);
        ++renders_;
        done_.notify_all();
        return true;
    }
    void WaitForRenders(uint64_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return renders_ >= count; });
    }
    uint64_t Renders()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return renders_;
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    uint64_t renders_ = 0;
};

void BM_TickWhenNothingIsDue(benchmark::State& state)
{
    StartedEngine engine;
    if (!engine.Started()) {
        state.SkipWithError("engine did not start");
        return;
    }
    for (auto _ : state) {
        TickChartEngine();
    }
}
BENCHMARK(BM_TickWhenNothingIsDue);

void BM_PauseHandshakeWithAnIdleThread(benchmark::State& state)
{
    CountingRenderer renderer;
    SetViewRenderer(&renderer);
    StartRenderThread();
    for (auto _ : state) {
        PauseRenderThread();
        WaitRenderThreadPaused();
        ResumeRenderThread();
    }
    StopRenderThread();
    SetViewRenderer(nullptr);
}
BENCHMARK(BM_PauseHandshakeWithAnIdleThread)->UseRealTime();

void BM_SettingChangeWithOneView(benchmark::State& state)
{
    StartedEngine engine;
    CountingRenderer renderer;
    SetViewRenderer(&renderer);
    ChartView view;
    view.transform.width = 1920;
    view.transform.height = 1080;
    view.EnableViewRendering(true);
    StartRenderThread();
    for (auto _ : state) {
        ApplySettingChange(SettingChange::RasterTileSize(256));
    }
    StopRenderThread();
    view.EnableViewRendering(false);
    SetViewRenderer(nullptr);
}
BENCHMARK(BM_SettingChangeWithOneView)->UseRealTime();

void BM_RedrawRequestToRenderEnd(benchmark::State& state)
{
    CountingRenderer renderer;
    SetViewRenderer(&renderer);
    ChartView view;
    view.transform.width = 1920;
    view.transform.height = 1080;
    view.EnableViewRendering(true);
    StartRenderThread();
    renderer.WaitForRenders(1);
    for (auto _ : state) {
        const uint64_t before = renderer.Renders();
        RequestViewRedraw({}, &view);
        renderer.WaitForRenders(before + 1);
    }
    StopRenderThread();
    view.EnableViewRendering(false);
    SetViewRenderer(nullptr);
}
BENCHMARK(BM_RedrawRequestToRenderEnd)->UseRealTime();

}  // namespace
}  // namespace Velkor

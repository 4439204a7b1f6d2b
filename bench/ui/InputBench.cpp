// The cost of the root pack's input side over a flat panel of views that want taps: an idle timer step, a mouse move
// (hover), a full click, a one-finger touch drag, and queueing and running delayed calls.
#include <benchmark/benchmark.h>

#include "base/Clock.h"
#include "ui/uiWindowHost.h"

namespace Velkor {
namespace {

void FillPanel(uiRootPack& root, int count)
{
    root.rootGroup.frame = RectF{0, 0, 1000, 1000};
    for (int i = 0; i < count; ++i) {
        auto* view = new uiView;
        const float x = static_cast<float>(i % 40) * 25;
        const float y = static_cast<float>(i / 40) * 25;
        view->SetX(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(x)));
        view->SetWidth(uiDimension::Fixed(uiLength::Px(24)));
        view->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(y)));
        view->SetHeight(uiDimension::Fixed(uiLength::Px(24)));
        view->OnTap = [](uiView*, float, float) {};
        view->OnDrag = [](uiView*, unsigned, const uiDragData&) {};
        root.AddToRoot(view);
    }
    root.Layout();
}

uiMouseEvent MouseAt(uiMouseAction action, float x, float y)
{
    uiMouseEvent event;
    event.action = action;
    event.x = x;
    event.y = y;
    return event;
}

void BM_TimerStepIdle(benchmark::State& state)
{
    uiWindowHost host;
    FillPanel(host.root, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        host.Timer();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimerStepIdle)->Arg(100)->Arg(1000);

void BM_MouseMoveHover(benchmark::State& state)
{
    uiWindowHost host;
    FillPanel(host.root, static_cast<int>(state.range(0)));
    float x = 0;
    for (auto _ : state) {
        x = x >= 990 ? 0 : x + 7;
        host.Mouse(MouseAt(uiMouseAction::Move, x, 12));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MouseMoveHover)->Arg(100)->Arg(1000);

void BM_Click(benchmark::State& state)
{
    uiWindowHost host;
    FillPanel(host.root, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        host.Mouse(MouseAt(uiMouseAction::LeftDown, 12, 12));
        host.Mouse(MouseAt(uiMouseAction::LeftUp, 12, 12));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Click)->Arg(100)->Arg(1000);

// One finger down, forty moves of a running drag, up.
void BM_TouchDrag(benchmark::State& state)
{
    uiWindowHost host;
    FillPanel(host.root, static_cast<int>(state.range(0)));
    uiTouchEvent touch;
    touch.id = 1;
    for (auto _ : state) {
        touch.action = uiTouchAction::Down;
        touch.x = 12;
        touch.y = 12;
        host.Touch(touch);
        touch.action = uiTouchAction::Move;
        for (int i = 1; i <= 40; ++i) {
            touch.x = 12 + static_cast<float>(i);
            host.Touch(touch);
        }
        touch.action = uiTouchAction::Up;
        host.Touch(touch);
    }
    state.SetItemsProcessed(state.iterations() * 42);
}
BENCHMARK(BM_TouchDrag)->Arg(100)->Arg(1000);

// Queues a batch of delayed calls and runs them with one timer step 2000 ms later (on a fake clock).
void BM_RunLaterBatch(benchmark::State& state)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    uiRootPack root;
    const int batch = static_cast<int>(state.range(0));
    int64_t ran = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            root.RunLater([&ran] { ++ran; });
        }
        clock.AdvanceMilliseconds(2000);
        root.OnTimer();
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_RunLaterBatch)->Arg(1)->Arg(100);

}  // namespace
}  // namespace Velkor

#include "traffic/EngineChartViewLink.h"

#include <mutex>

#include "render/ChartView.h"
#include "render/RenderThread.h"

namespace Velkor {

bool EngineChartViewLink::MainViewTransform(ViewTransform& transform)
{
    std::lock_guard guard(ViewMutex());
    const ViewTransform& view = MainChartView().transform;
    if (view.width <= 0 || view.height <= 0) {
        return false;
    }
    transform = view;
    return true;
}

bool EngineChartViewLink::MainViewRendered()
{
    return RenderThreadExists() && MainChartView().Enabled();
}

void EngineChartViewLink::CenterMainView(double x, double y)
{
    if (RenderThreadExists()) {
        CenterViewOn(MainChartView(), x, y);
        return;
    }
    // Without a render thread the engine's setters change the view without its mutex, as the UI thread alone
    // uses it then; the traffic monitor centres from its own thread, so the change is made under the mutex here.
    std::lock_guard guard(ViewMutex());
    ChartView& view = MainChartView();
    view.transform.SetCenter(x, y);
    if (view.Enabled()) {
        view.MarkForRedraw();
    }
}

void EngineChartViewLink::RequestRedraw()
{
    if (RenderThreadExists()) {
        RequestViewRedraw({}, &MainChartView());
    }
}

void EngineChartViewLink::WakeRenderThread()
{
    if (!RenderThreadExists() || RenderThreadPauseState() != PauseState::Running) {
        return;
    }
    {
        std::lock_guard guard(ViewMutex());
    }
    ::Velkor::WakeRenderThread();
}

}  // namespace Velkor

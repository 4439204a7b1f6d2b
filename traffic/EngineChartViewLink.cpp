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

void EngineChartViewLink::CenterMainView(double x, double y)
{
    CenterViewOn(MainChartView(), x, y);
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

// The chart-view link over the chart engine: the main chart view with its view mutex (render/ChartView.h) and the
// render thread (render/RenderThread.h). The application installs one at start (SetChartViewLink), after the
// engine has started; tests of the traffic code install fakes instead.
#pragma once

#include "traffic/ChartViewLink.h"

namespace Velkor {

class EngineChartViewLink : public ChartViewLink {
public:
    // A copy of the main chart view's transform under the view mutex; false while the view has no size yet.
    bool MainViewTransform(ViewTransform& transform) override;
    // The render thread runs and the main chart view is enabled: the application made the view (its first paint)
    // and starts the render thread last, so the view is no longer being set up.
    bool MainViewRendered() override;
    // CenterViewOn the main chart view; before the render thread exists the change is made under the view mutex,
    // since the traffic monitor calls this from its own thread.
    void CenterMainView(double x, double y) override;
    // RequestViewRedraw of the main chart view, only while a render thread exists.
    void RequestRedraw() override;
    // While a render thread exists and is not paused: takes and releases the view mutex (no view update is then
    // half done), then sets the redraw-requested flag and wakes the thread.
    void WakeRenderThread() override;
};

}  // namespace Velkor

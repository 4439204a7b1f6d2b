// What the traffic code needs of the main chart view and the render thread: a copy of the view's transform, centring
// the view, a redraw request and waking the render thread. The chart engine installs its link when it starts; until
// then (and in tests that install none) there is no main chart view, and the calls do nothing.
//
// Every operation takes the chart-view mutex itself, so callers must not hold the target-table or own-ship mutex
// while they call it (the view mutex is taken alone).
#pragma once

#include "base/ViewTransform.h"

namespace Velkor {

class ChartViewLink {
public:
    virtual ~ChartViewLink() = default;
    // A copy of the main chart view's transform, taken under the view mutex; false when there is no main view.
    virtual bool MainViewTransform(ViewTransform& transform) { return false; }
    // Whether the main chart view has been made and is being rendered: the traffic monitor centres the chart on the
    // own ship's first fix only then (before, the view is still being set up from the saved centre and scale).
    virtual bool MainViewRendered() { return false; }
    // Puts the world point (Mercator metres) at the centre of the main chart view; nothing without one.
    virtual void CenterMainView(double x, double y) {}
    // Asks for a new render of the main chart view; does nothing unless the render thread runs.
    virtual void RequestRedraw() {}
    // Wakes the render thread so that it renders again with changed display values; nothing unless it runs.
    virtual void WakeRenderThread() {}
};

// Installs the link (not owned; it must outlive its use); nullptr removes it.
void SetChartViewLink(ChartViewLink* link);

// The installed link, or one that does nothing.
ChartViewLink& CurrentChartViewLink();

}  // namespace Velkor

#include "render/ViewRenderState.h"

#include "chart/PortrayalSettings.h"
#include "render/ChartView.h"

namespace Velkor {

void ViewRenderState::ResetTarget()
{
    layersCurrent.store(false);
    if (front->Image().HasBitmap() && front->Bound()) {
        // Resolved on a copy: the record is shared with the render thread.
        ColorRef noData = CurrentPortrayalSettings().NoDataColor;
        Canvas& canvas = front->Canvas();
        canvas.BeginDraw();
        canvas.Clear(Color(noData.Get()));
        canvas.EndDraw();
    }
    view->repaint.store(true);
}

}  // namespace Velkor

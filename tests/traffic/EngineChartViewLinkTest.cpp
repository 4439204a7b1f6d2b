// The chart-view link over the engine's main chart view.
#include "traffic/EngineChartViewLink.h"

#include <mutex>

#include <gtest/gtest.h>

#include "base/MercatorProjection.h"
#include "render/ChartView.h"
#include "render/RenderThread.h"

namespace Velkor {
namespace {

TEST(EngineChartViewLink, ReadsAndCentresTheMainChartView)
{
    ASSERT_FALSE(RenderThreadExists());
    EngineChartViewLink link;
    ViewTransform transform;
    SetMainViewSize(0, 0);
    EXPECT_FALSE(link.MainViewTransform(transform));

    SetMainViewSize(1000, 800);
    ASSERT_TRUE(link.MainViewTransform(transform));
    EXPECT_EQ(transform.width, 1000);
    EXPECT_EQ(transform.height, 800);

    double x = 0.0, y = 0.0;
    DefaultProjection().Forward(122.0, 31.0, x, y);
    link.CenterMainView(x, y);
    ASSERT_TRUE(link.MainViewTransform(transform));
    double centreX = 0.0, centreY = 0.0;
    transform.ScreenToWorld(transform.CentreX(), transform.CentreY(), centreX, centreY);
    EXPECT_NEAR(centreX, x, 1e-3);
    EXPECT_NEAR(centreY, y, 1e-3);

    // Without a render thread the view is not rendered yet, and a redraw request and a wake-up do nothing.
    EXPECT_FALSE(link.MainViewRendered());
    const uint64_t requests = MainChartView().RedrawRequests();
    link.RequestRedraw();
    link.WakeRenderThread();
    EXPECT_EQ(MainChartView().RedrawRequests(), requests);
    SetMainViewSize(0, 0);
}

}  // namespace
}  // namespace Velkor

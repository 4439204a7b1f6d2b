// Chart views without a render thread: the view list and its ids, enabling and disabling, layer lists, the main
// view's setters and their flags, the display-scale setter, and redraw requests that clear the image.
#include "render/ChartView.h"

#include <cmath>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "base/PixelSize.h"
#include "chart/EngineServices.h"
#include "chart/PresentationLibraryLoader.h"
#include "chart/PortrayalSettings.h"
#include "render/ChartEngine.h"
#include "render/ViewRenderState.h"
#include "tests/render/DrawingSurface.h"
#include "tests/render/EngineTestSupport.h"
#include "tests/support/portrayal/RecordingLibrary.h"

namespace Velkor {
namespace {

using TestSupport::EmptyLayer;
using TestSupport::EnableWithSize;
using TestSupport::Pixel;
using TestSupport::ReadPixel;

// The main view is process-wide: each test gets it back as it was.
class MainViewTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = MainChartView().transform; }
    void TearDown() override
    {
        // Disabling takes the process-wide view off the list, which the tests that count listed
        // views need to find empty.
        MainChartView().EnableViewRendering(false);
        MainChartView().transform = saved_;
        // The transform was assigned directly and not through a setter, so flags raised by the
        // test body have to be cleared by hand.
        MainChartView().dirty.store(false);
        MainChartView().repaint.store(false);
    }

    // Enabling raises the dirty flag by itself. Both flags are cleared here so that one found set
    // later comes from the setter under test.
    static void EnableMainView(int32_t width, int32_t height)
    {
        EnableWithSize(MainChartView(), width, height);
        MainChartView().dirty.store(false);
        MainChartView().repaint.store(false);
    }

private:
    ViewTransform saved_;
};

TEST(ChartViewTest, EnabledViewsJoinTheListInOrderWithNewIdsAndLeaveItWhenDisabled)
{
    ChartView a;
    ChartView b;
    ChartView c;
    EXPECT_EQ(a.ListId(), 0);
    EXPECT_EQ(a.RenderState(), nullptr);
    for (ChartView* view : {&a, &b, &c}) {
        view->EnableViewRendering(true);
    }
    // Ids come from a counter shared by the whole process, so the first one depends on which tests
    // ran before. Only its lower bound is checked, and the others are compared with it.
    EXPECT_GT(a.ListId(), 10000);
    EXPECT_EQ(b.ListId(), a.ListId() + 1);
    EXPECT_EQ(c.ListId(), a.ListId() + 2);
    EXPECT_EQ(ListedViewCount(), 3);
    EXPECT_EQ(FirstListedView(), &a);
    EXPECT_EQ(a.NextView(), &b);
    EXPECT_EQ(c.PreviousView(), &b);
    ASSERT_NE(a.RenderState(), nullptr);
    EXPECT_EQ(a.RenderState()->view, &a);
    // Joining the list asks for rendering but not yet for a repaint.
    EXPECT_TRUE(a.dirty.load());
    EXPECT_FALSE(a.repaint.load());

    // Leaving from the middle; joining again gives a new id (ids are never reused).
    const int32_t oldId = b.ListId();
    b.EnableViewRendering(false);
    EXPECT_FALSE(b.Enabled());
    EXPECT_EQ(b.ListId(), 0);
    EXPECT_EQ(b.RenderState(), nullptr);
    EXPECT_EQ(a.NextView(), &c);
    EXPECT_EQ(c.PreviousView(), &a);
    b.EnableViewRendering(true);
    // c already holds oldId + 1, so the next free id is oldId + 2. The view also joins at the end,
    // behind c, and does not return to its old place.
    EXPECT_EQ(b.ListId(), oldId + 2);
    EXPECT_EQ(c.NextView(), &b);

    // The list is now a, c, b, so each of these calls removes the head, and b must end up with no
    // neighbour on either side.
    a.EnableViewRendering(false);
    c.EnableViewRendering(false);
    EXPECT_EQ(FirstListedView(), &b);
    EXPECT_EQ(b.PreviousView(), nullptr);
    EXPECT_EQ(b.NextView(), nullptr);
    EXPECT_EQ(ListedViewCount(), 1);
}

TEST(ChartViewTest, EnablingTwiceOrDisablingADisabledViewChangesNothing)
{
    ChartView view;
    view.EnableViewRendering(false);
    EXPECT_EQ(ListedViewCount(), 0);
    view.EnableViewRendering(true);
    ViewRenderState* state = view.RenderState();
    const int32_t id = view.ListId();
    // The first enabling set this flag. With it cleared, a second enabling that ran through again
    // would show up as a set flag below.
    view.dirty.store(false);
    view.EnableViewRendering(true);
    EXPECT_EQ(view.RenderState(), state);
    EXPECT_EQ(view.ListId(), id);
    EXPECT_FALSE(view.dirty.load());
    EXPECT_EQ(ListedViewCount(), 1);
}

TEST(ChartViewTest, LayersAreAddedOnlyToADisabledViewAndNeverNull)
{
    ChartView view;
    // A list built with a null pointer belongs to no view, and even a valid layer is refused.
    LayerList orphan(nullptr);
    AddViewOverlay(orphan, std::make_shared<EmptyLayer>());
    EXPECT_TRUE(orphan.items.empty());
    AddViewOverlay(view.rasterLayers, nullptr);
    EXPECT_TRUE(view.rasterLayers.items.empty());

    auto first = std::make_shared<EmptyLayer>();
    auto second = std::make_shared<EmptyLayer>();
    AddViewOverlay(view.overlayLayers, first);
    AddViewOverlay(view.overlayLayers, second);
    ASSERT_EQ(view.overlayLayers.items.size(), 2u);
    EXPECT_EQ(view.overlayLayers.items[0], first);
    EXPECT_EQ(view.overlayLayers.items[1], second);
    EXPECT_EQ(view.overlayLayers.items[0]->LayerType(), 0);

    // From here on both lists drop new layers silently, so a caller has to add its layers before
    // enabling the view.
    view.EnableViewRendering(true);
    AddViewOverlay(view.overlayLayers, std::make_shared<EmptyLayer>());
    AddViewOverlay(view.rasterLayers, std::make_shared<EmptyLayer>());
    EXPECT_EQ(view.overlayLayers.items.size(), 2u);
    EXPECT_TRUE(view.rasterLayers.items.empty());
}

TEST_F(MainViewTest, TheCurrentSizeChangesNothingAndANewSizeMarksTheView)
{
    EnableMainView(640, 480);
    // Read after enabling, so that only requests made by the size setter count in the differences
    // below.
    const uint64_t requests = MainChartView().RedrawRequests();
    SetMainViewSize(640, 480);
    EXPECT_FALSE(MainChartView().dirty.load());
    EXPECT_FALSE(MainChartView().repaint.load());
    EXPECT_EQ(MainChartView().RedrawRequests(), requests);

    // One differing dimension is enough to mark the view, and the change must count as exactly one
    // request.
    SetMainViewSize(800, 480);
    EXPECT_EQ(MainChartView().transform.width, 800);
    EXPECT_EQ(MainChartView().transform.x, 0);
    EXPECT_TRUE(MainChartView().dirty.load());
    EXPECT_TRUE(MainChartView().repaint.load());
    EXPECT_EQ(MainChartView().RedrawRequests(), requests + 1);
}

TEST_F(MainViewTest, EverySetterMarksTheEnabledViewForRepaintAndRendering)
{
    struct Setter {
        const char* name;
        std::function<void()> apply;
    };
    // The setters run in this order on one view whose transform is not reset in between. Each
    // entry therefore needs values that differ from what the earlier ones left: the size setter,
    // for one, marks nothing when given the current size.
    const Setter setters[] = {
        {"scale", [] { SetMainViewScale(2.0); }},
        {"zoom at a screen point", [] { ZoomMainViewAt(2.0, 10.0, 20.0, true); }},
        {"rotate", [] { RotateMainView(4500, 100.0, 100.0); }},
        {"centre", [] { CenterViewOn(MainChartView(), 1000.0, 2000.0); }},
        {"fit",
         [] {
             FitMainViewToRect({-1e5, -1e5, 1e5, 1e5}, 1.0);
         }},
        {"display scale", [] { SetMainViewDisplayScale(50000.0); }},
        {"world rectangle", [] { SetMainViewWorldRect(-1e6, -1e6, 1e6, 1e6); }},
        {"pan", [] { PanMainView(5.0, -5.0); }},
        {"size", [] { SetMainViewSize(320, 200); }},
    };
    EnableMainView(640, 480);
    for (const Setter& setter : setters) {
        SCOPED_TRACE(setter.name);
        MainChartView().dirty.store(false);
        MainChartView().repaint.store(false);
        setter.apply();
        EXPECT_TRUE(MainChartView().dirty.load());
        EXPECT_TRUE(MainChartView().repaint.load());
    }
    // A disabled view changes without being marked.
    MainChartView().EnableViewRendering(false);
    // The last setter in the table left this flag set, so it is cleared before the disabled view
    // is tried.
    MainChartView().dirty.store(false);
    PanMainView(1.0, 1.0);
    EXPECT_FALSE(MainChartView().dirty.load());
}

TEST_F(MainViewTest, ZoomAtAScreenPointKeepsTheWorldPointUnderIt)
{
    EnableMainView(640, 480);
    SetMainViewDisplayScale(200000.0);
    // Rotations are in hundredths of a degree, so this is 30 degrees. With a turned view the fixed
    // point only holds if the zoom takes the rotation into account.
    RotateMainView(3000, 320.0, 240.0);
    double wx = 0.0;
    double wy = 0.0;
    // The world point under the pixel is taken before the zoom and projected back after it; it
    // must land on the same pixel.
    MainChartView().transform.ScreenToWorld(100.0, 50.0, wx, wy);
    ZoomMainViewAt(4.0, 100.0, 50.0, true);
    double sx = 0.0;
    double sy = 0.0;
    MainChartView().transform.WorldToScreenF(wx, wy, sx, sy);
    EXPECT_NEAR(sx, 100.0, 1e-6);
    EXPECT_NEAR(sy, 50.0, 1e-6);

    // A world point stays where it is on the screen too.
    MainChartView().transform.WorldToScreenF(5000.0, 7000.0, sx, sy);
    // With false as the last argument the coordinates are a world point, not a pixel. Its screen
    // position from before the zoom is still in sx and sy.
    ZoomMainViewAt(0.5, 5000.0, 7000.0, false);
    double after[2] = {};
    MainChartView().transform.WorldToScreenF(5000.0, 7000.0, after[0], after[1]);
    EXPECT_NEAR(after[0], sx, 1e-6);
    EXPECT_NEAR(after[1], sy, 1e-6);
    EXPECT_EQ(MainChartView().transform.rotation, 3000);
}

TEST_F(MainViewTest, TheDisplayScaleIsReachedOrLeftAloneOutsideItsRange)
{
    EnableMainView(800, 600);
    const ViewTransform before = MainChartView().transform;
    // Values outside the range are ignored, not clamped to the nearest limit: the transform stays
    // equal and the view is not marked.
    SetMainViewDisplayScale(99.0);
    SetMainViewDisplayScale(1e9);
    EXPECT_TRUE(MainChartView().transform.Equals(before));
    EXPECT_FALSE(MainChartView().dirty.load());

    // Without snapping the ratio reaches 1 within 1e-10; with it, within the world-width quantum.
    MainChartView().transform.snapToWorldWidth = false;
    SetMainViewDisplayScale(25000.0);
    const double exact = MainChartView().transform.ScaleDenominator(ChartSetProjection(), PixelSizeMm());
    // The tolerances are relative: 1e-10 of 25000 is 2.5e-6, while the 1e-5 allowed with snapping
    // lets 1500000 be off by 15.
    EXPECT_NEAR(exact / 25000.0, 1.0, 1e-10);
    MainChartView().transform.snapToWorldWidth = true;
    SetMainViewDisplayScale(1500000.0);
    const double snapped = MainChartView().transform.ScaleDenominator(ChartSetProjection(), PixelSizeMm());
    EXPECT_NEAR(snapped / 1500000.0, 1.0, 1e-5);
}

TEST_F(MainViewTest, TheWorldRectangleIsClampedToTheWorld)
{
    // Each side is limited on its own: both x values lie beyond half the world width and are cut
    // to it, while the y values lie inside and pass unchanged. The view is not enabled here, and
    // the limits are stored all the same.
    SetMainViewWorldRect(-3e7, -1e6, 3e7, 1e6);
    const DoubleRect limits = MainChartView().transform.worldLimits;
    EXPECT_EQ(limits.x1, -kHalfWorldWidth);
    EXPECT_EQ(limits.y1, -1e6);
    EXPECT_EQ(limits.x2, kHalfWorldWidth);
    EXPECT_EQ(limits.y2, 1e6);
}

// The no-data colour comes from the presentation library when one is loaded, and the library is process-wide: each
// test runs without one, whatever an earlier test left.
class RequestViewRedrawTest : public ::testing::Test {
protected:
    void SetUp() override { TestSupport::FreeLibraryAndPainters(); }
};

TEST_F(RequestViewRedrawTest, ClearingTheImageOfAnEnabledViewShowsTheNoDataColour)
{
    // With a library loaded the no-data colour would come from it, and the zero pixel expected
    // below would not hold.
    ASSERT_FALSE(PresentationLibraryLoaded());
    ChartView view;
    EnableWithSize(view, 8, 8);
    ViewRenderState& state = *view.RenderState();
    // No render thread runs, so the test sizes the front image itself and fills it with red. A
    // pixel the request failed to clear then differs from the expected zeros.
    ASSERT_TRUE(state.front->Resize(8, 8));
    state.front->Canvas().BeginDraw();
    state.front->Canvas().Clear(Color(255, 0, 0, 255));
    state.front->Canvas().EndDraw();
    // Both flags start opposite to what the request should leave, so the checks below cannot pass
    // on leftovers.
    state.layersCurrent.store(true);
    view.dirty.store(false);

    // No presentation library is loaded: the no-data colour resolves to its stored value, 0.
    RequestViewRedraw({true, &view}, &view);
    EXPECT_EQ(ReadPixel(state.front->Image(), 4, 4), (Pixel{0, 0, 0, 0}));
    EXPECT_FALSE(state.layersCurrent.load());
    EXPECT_TRUE(view.dirty.load());
    EXPECT_TRUE(view.repaint.load());
}

TEST_F(RequestViewRedrawTest, ClearingTheImageOfADisabledViewOrWithoutAViewDoesNothing)
{
    ChartView disabled;
    // A disabled view has no render state and so no image to clear. The request must leave it
    // unmarked and uncounted, and the call after it must cope with a null view.
    RequestViewRedraw({true, &disabled}, &disabled);
    RequestViewRedraw({true, nullptr}, nullptr);
    EXPECT_FALSE(disabled.dirty.load());
    EXPECT_FALSE(disabled.repaint.load());
    EXPECT_EQ(disabled.RedrawRequests(), 0u);
}

}  // namespace
}  // namespace Velkor

// The range-marker layer on a recording canvas at 0.25 mm per pixel: the centre dot, rings drawn or skipped by
// their bounding squares, rings near the pole from clamped destinations, and the ring labels at the pointer.
#include "overlays/FRMLyer.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/ChartEditState.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/ViewTransform.h"
#include "chart/PresentationLibraryLoader.h"
#include "overlays/MeasuringTools.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "render/RasterChartPainter.h"
#include "tests/overlays/support/ToolLayerFixture.h"

namespace Velkor {
namespace {

struct Drawing {
    std::vector<CanvasRecord> ellipses;
    size_t lines = 0;
    size_t labels = 0;
};

class FRMLyerTest : public ToolLayerFixture {
protected:
    FRM& AddMarker(double sx, double sy, int32_t count, float spacing)
    {
        auto marker = std::make_unique<FRM>(count, spacing);
        ScreenToCentimetres(sx, sy, marker->centreX, marker->centreY);
        FRMs::Instance().records.push_back(std::move(marker));
        return *FRMs::Instance().records.back();
    }

    Drawing Draw()
    {
        Drawing drawing;
        for (const CanvasRecord& record : DrawRecords<FRMLyer>()) {
            if (record.op == CanvasOp::Ellipse) {
                drawing.ellipses.push_back(record);
            } else if (record.op == CanvasOp::Line) {
                ++drawing.lines;
            } else if (record.op == CanvasOp::Text) {
                ++drawing.labels;
            }
        }
        return drawing;
    }
};

TEST_F(FRMLyerTest, CountZeroDrawsOnlyTheCentreDot)
{
    AddMarker(400, 300, 0, 0.5f);
    const Drawing drawing = Draw();
    ASSERT_EQ(drawing.ellipses.size(), 1U);
    const float dot = 0.5f / kPitch;
    EXPECT_NEAR(drawing.ellipses[0].coords[2] - drawing.ellipses[0].coords[0], 2.0f * dot, 1e-3);
}

TEST_F(FRMLyerTest, RingsWhoseSquareIsOffScreenAreSkipped)
{
    // A centre 200 px left of the screen, rings 1852 m (about 108 px near 31 N) apart: ring 1 stays off the
    // screen, the others reach into it.
    AddMarker(-200, 300, 3, 1.0f);
    const Drawing drawing = Draw();
    ASSERT_EQ(drawing.ellipses.size(), 3U) << "the centre dot and rings 2 and 3";
    const float r2 = (drawing.ellipses[1].coords[2] - drawing.ellipses[1].coords[0]) / 2.0f;
    const float r3 = (drawing.ellipses[2].coords[2] - drawing.ellipses[2].coords[0]) / 2.0f;
    EXPECT_GT(r2, 200.0f);
    EXPECT_NEAR(r3 / r2, 1.5f, 0.01f);
}

TEST_F(FRMLyerTest, RingsNearThePoleComeFromClampedDestinations)
{
    // Centre at 85 N: every ring due south lies within the clamped latitude range and has a finite radius.
    view_.scale = 0.0001;  // 10 km to the pixel
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(0.0, 85.0, x, y);
    view_.SetCenter(x, y);
    auto marker = std::make_unique<FRM>(2, 50.0f);
    MetresToCentimetres(x, y, marker->centreX, marker->centreY);
    FRMs::Instance().records.push_back(std::move(marker));
    const Drawing drawing = Draw();
    ASSERT_EQ(drawing.ellipses.size(), 3U);
    for (const CanvasRecord& ring : drawing.ellipses) {
        EXPECT_TRUE(std::isfinite(ring.coords[0]) && std::isfinite(ring.coords[2]));
    }
}

TEST_F(FRMLyerTest, EveryMarkerLabelsTheHoveredRingAtThePointer)
{
    AddMarker(300, 300, 2, 0.5f);
    FRM& dragged = AddMarker(500, 300, 2, 0.5f);
    ChartEditState& edit = CurrentChartEditState();
    edit.pointer = {400.0, 200.0};
    struct Case {
        bool tool, hovered, picking, pressed;
        size_t labels;
        size_t lines;  // two per cross, one drag line
    };
    const Case cases[] = {
        {true, true, true, false, 2, 4},
        {true, true, true, true, 2, 5},
        {false, true, true, false, 0, 0},
        {true, false, true, false, 0, 0},
        {true, true, false, false, 0, 0},
    };
    dragged.grabbed = true;
    for (const Case& test : cases) {
        edit.rangeMarkerTool = test.tool;
        edit.ringHovered = test.hovered;
        edit.pickingEnabled = test.picking;
        edit.pressed = test.pressed;
        edit.dragging = test.pressed;
        const Drawing drawing = Draw();
        EXPECT_EQ(drawing.labels, test.labels);
        EXPECT_EQ(drawing.lines, test.lines);
    }
}

}  // namespace
}  // namespace Velkor

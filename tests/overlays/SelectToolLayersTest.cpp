// The selection layers of the edited bearing line and range marker on a recording canvas at 0.25 mm per pixel: the
// frames, the delete boxes published at their rectangles, and boxes zeroed whenever a layer does not draw.
#include <memory>

#include <gtest/gtest.h>

#include "app/ChartEditState.h"
#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "base/ViewTransform.h"
#include "chart/PresentationLibraryLoader.h"
#include "overlays/FRMLyer.h"
#include "overlays/MeasuringTools.h"
#include "overlays/SelectEBLLyr.h"
#include "overlays/SelectFRMLyr.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "tests/overlays/support/ToolLayerFixture.h"

namespace Velkor {
namespace {

// Tests give positions in screen pixels and World turns them into the world points the edit state
// holds, so expected frames and boxes can be worked out in pixels. Draw returns only the record
// count; the delete box is read back from the edit state.
class SelectToolLayersTest : public ToolLayerFixture {
protected:
    DoublePoint World(double sx, double sy) const
    {
        DoublePoint p;
        view_.ScreenToWorld(sx, sy, p.x, p.y);
        return p;
    }

    template <class Layer>
    size_t Draw()
    {
        return DrawRecords<Layer>().size();
    }

    // The edges come from float products, so they are compared within 0.01 pixel rather than
    // exactly.
    static void ExpectBox(const EditBox& box, float left, float top, float right, float bottom)
    {
        EXPECT_NEAR(box.left, left, 0.01f);
        EXPECT_NEAR(box.top, top, 0.01f);
        EXPECT_NEAR(box.right, right, 0.01f);
        EXPECT_NEAR(box.bottom, bottom, 0.01f);
    }
};

TEST_F(SelectToolLayersTest, BearingLineFrameAndDeleteBox)
{
    ChartEditState& edit = CurrentChartEditState();
    edit.bearingLineTool = true;
    edit.toolShown = true;
    edit.points = {World(300, 200), World(100, 400)};
    EXPECT_GT(Draw<PPU::SelectEBLLyr>(), 0U);
    // Frame 100 - 3 mm .. 300 + 3 mm by 200 - 3 mm .. 400 + 3 mm; box 3 mm, 0.5 mm above its top right.
    const float right = 300.0f + 3.0f * kMm;
    const float top = 200.0f - 3.0f * kMm;
    // With 4 pixels to the millimetre, right is 312 and top 188, so the box spans 300 to 312
    // across and 174 to 186 down.
    ExpectBox(edit.bearingLineDeleteBox, right - 3.0f * kMm, top - 3.5f * kMm, right, top - 0.5f * kMm);

    // Each reason not to draw zeroes the published box and draws nothing.
    struct Case {
        const char* name;
        void (*change)(ChartEditState&);
    };
    // Each change breaks one condition of a state that draws, so a failure points at that
    // condition.
    const Case cases[] = {
        {"one tool point", [](ChartEditState& e) { e.points.resize(1); }},
        {"tool off", [](ChartEditState& e) { e.bearingLineTool = false; }},
        {"tool hidden", [](ChartEditState& e) { e.toolShown = false; }},
        {"step 1", [](ChartEditState& e) { e.mode = EditMode::AddingPoints; }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ChartEditState saved = edit;
        // Drawing in the full state first proves a non-zero box was there, so the zeros checked
        // below come from the draw after the change.
        Draw<PPU::SelectEBLLyr>();
        EXPECT_NE(edit.bearingLineDeleteBox.right, 0.0f);
        test.change(edit);
        EXPECT_EQ(Draw<PPU::SelectEBLLyr>(), 0U);
        ExpectBox(edit.bearingLineDeleteBox, 0, 0, 0, 0);
        edit = saved;
    }
}

TEST_F(SelectToolLayersTest, RangeMarkerFrameAndDeleteBox)
{
    auto marker = std::make_unique<FRM>(3, 0.5f);
    marker->id = 7;
    const DoublePoint centre = World(400, 300);
    // World gives metres, but the record keeps its centre in centimetres.
    MetresToCentimetres(centre.x, centre.y, marker->centreX, marker->centreY);
    float outer = 0.0f;
    // The radius has to be taken before the move below, which leaves marker null.
    ASSERT_TRUE(RingScreenRadius(*marker, 3, view_, outer));
    FRMs::Instance().records.push_back(std::move(marker));
    ChartEditState& edit = CurrentChartEditState();
    edit.rangeMarkerTool = true;
    edit.toolShown = true;
    edit.objectId = 7;
    EXPECT_GT(Draw<PPU::SelectFRMLyr>(), 0U);
    // This frame stands 5 pixels outside the ring, not 3 mm; the delete box keeps the bearing
    // line's size and gap.
    const float right = 400.0f + outer + 5.0f;
    const float top = 300.0f - outer - 5.0f;
    ExpectBox(edit.rangeMarkerDeleteBox, right - 3.0f * kMm, top - 3.5f * kMm, right, top - 0.5f * kMm);

    // No record added here has id 8, so the box published for marker 7 must be cleared.
    edit.objectId = 8;
    EXPECT_EQ(Draw<PPU::SelectFRMLyr>(), 0U);
    ExpectBox(edit.rangeMarkerDeleteBox, 0, 0, 0, 0);
}

}  // namespace
}  // namespace Velkor

// The snap square: drawn only for a snap on an object with the tool shown at step 1 or 3, at the snap point, and
// drawn on a render thread while the UI thread moves the snap point and switches tools (every square then lies at
// one of the points published, never at a mix of two).
#include "overlays/SnapPointLyr.h"

#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/PixelSize.h"
#include "base/ViewTransform.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"

namespace Velkor {
namespace {

constexpr float kPitch = 0.25f;

ViewTransform TestView()
{
    ViewTransform view;
    view.snapToWorldWidth = false;
    view.width = 800;
    view.height = 600;
    view.scale = 0.05;
    view.SetCenter(13.5e6, 3.6e6);
    return view;
}

// The squares drawn by one paint: their centres.
std::vector<DoublePoint> DrawSquares(const ViewTransform& view)
{
    RecordingCanvas rc(800, 600);
    PPU::SnapPointLyr layer;
    layer.Draw(rc.Canvas(), MainChartView(), view);
    std::vector<DoublePoint> centres;
    for (const CanvasRecord& record : rc.Log().Records()) {
        if (record.op == CanvasOp::Rect) {
            centres.push_back({(record.coords[0] + record.coords[2]) / 2.0, (record.coords[1] + record.coords[3]) / 2.0});
            EXPECT_FLOAT_EQ(record.coords[2] - record.coords[0], 2.0f * std::floor(1.0f / kPitch));
        }
    }
    return centres;
}

class SnapPointLyrTest : public ::testing::Test {
protected:
    void SetUp() override { StorePixelSizeMm(kPitch); }
    void TearDown() override
    {
        PublishSnapState(ChartEditState{});
        StorePixelSizeMm(kDefaultPixelSizeMm);
    }
};

TEST_F(SnapPointLyrTest, DrawsOnlyOnAnObjectWithAToolOrEditUnderWayAtStepOneOrThree)
{
    const ViewTransform view = TestView();
    ChartEditState edit;
    view.ScreenToWorld(200.0, 150.0, edit.cursorPoint.x, edit.cursorPoint.y);
    // A tool shown, or a route or mark being placed or edited (the editing flag alone).
    struct Case {
        bool onObject, shown, editing;
        EditMode mode;
        bool drawn;
    };
    const Case cases[] = {
        {true, true, false, EditMode::AddingPoints, true},   {true, true, false, EditMode::MovingPoint, true},
        {true, true, false, EditMode::Idle, false},          {true, true, false, EditMode::Inserting, false},
        {false, true, false, EditMode::AddingPoints, false}, {true, false, false, EditMode::AddingPoints, false},
        {true, false, true, EditMode::AddingPoints, true},   {false, false, true, EditMode::AddingPoints, false},
    };
    for (const Case& test : cases) {
        edit.snapOnObject = test.onObject;
        edit.toolShown = test.shown;
        edit.editing = test.editing;
        edit.mode = test.mode;
        PublishSnapState(edit);
        const std::vector<DoublePoint> squares = DrawSquares(view);
        ASSERT_EQ(squares.size(), test.drawn ? 1U : 0U);
        if (test.drawn) {
            EXPECT_NEAR(squares[0].x, 200.0, 1.0);
            EXPECT_NEAR(squares[0].y, 150.0, 1.0);
        }
    }
    // The layer reads the published copy, not the edit state written afterwards.
    edit.editing = false;
    edit.snapOnObject = true;
    edit.toolShown = true;
    edit.mode = EditMode::AddingPoints;
    PublishSnapState(edit);
    edit.snapOnObject = false;
    EXPECT_EQ(DrawSquares(view).size(), 1U);
}

TEST(SnapPointLayerThreads, RenderThreadDrawsWhileTheUiThreadMovesTheSnap)
{
    StorePixelSizeMm(kPitch);
    const ViewTransform view = TestView();
    ChartEditState a;
    view.ScreenToWorld(100.0, 100.0, a.cursorPoint.x, a.cursorPoint.y);
    a.snapOnObject = true;
    a.toolShown = true;
    a.mode = EditMode::AddingPoints;
    ChartEditState b = a;
    view.ScreenToWorld(600.0, 500.0, b.cursorPoint.x, b.cursorPoint.y);
    b.mode = EditMode::MovingPoint;
    ChartEditState off = b;
    off.toolShown = false;
    PublishSnapState(a);

    constexpr int kDraws = 300;
    int wrong = 0;
    std::thread render([&] {
        for (int i = 0; i < kDraws; ++i) {
            for (const DoublePoint& c : DrawSquares(view)) {
                const bool atA = std::fabs(c.x - 100.0) <= 1.0 && std::fabs(c.y - 100.0) <= 1.0;
                const bool atB = std::fabs(c.x - 600.0) <= 1.0 && std::fabs(c.y - 500.0) <= 1.0;
                wrong += atA || atB ? 0 : 1;
            }
        }
    });
    for (int i = 0; i < kDraws; ++i) {
        const ChartEditState* states[] = {&a, &b, &off};
        PublishSnapState(*states[i % 3]);
    }
    render.join();
    EXPECT_EQ(wrong, 0);
    PublishSnapState(ChartEditState{});
    StorePixelSizeMm(kDefaultPixelSizeMm);
}

}  // namespace
}  // namespace Velkor

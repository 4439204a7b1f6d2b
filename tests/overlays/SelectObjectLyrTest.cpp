// The selection frames of the plot list's marks on a recording canvas (800 x 600 pixels at 20 m to the pixel,
// 0.25 mm pixels, so the 3 mm margin is 12 pixels): drawn from the published record only, a circle framed by its
// circle's box, marks in store order, none outside the view, none while a tool is shown.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "overlays/SelectObjectLyr.h"
#include "overlays/SelectedMarks.h"
#include "render/RasterChartPainter.h"
#include "tests/overlays/support/MemoryMarkStore.h"
#include "tests/overlays/support/ToolLayerFixture.h"

namespace Velkor {
namespace {

using TestSupport::MemoryMarkStore;

class SelectObjectLyrTest : public ToolLayerFixture {
protected:
    void SetUp() override
    {
        ToolLayerFixture::SetUp();
        RasterChartPainter painter;
        ASSERT_TRUE(painter.SyncPresentationLibrary());
        black_ = painter.TokenColour("CHBLK");
        InstallUserMarkStore(&marks_);
        PublishSelectedMarkIds({});
        PublishToolShown(false);
    }
    void TearDown() override
    {
        PublishSelectedMarkIds({});
        PublishToolShown(false);
        InstallUserMarkStore(nullptr);
        ToolLayerFixture::TearDown();
    }

    IntPoint At(double sx, double sy) const
    {
        IntPoint p;
        ScreenToCentimetres(sx, sy, p.x, p.y);
        return p;
    }

    std::vector<std::vector<float>> Frames()
    {
        std::vector<std::vector<float>> frames;
        for (const CanvasRecord& r : DrawRecords<PPU::SelectObjectLyr>()) {
            EXPECT_EQ(r.op, CanvasOp::Rect);
            EXPECT_EQ(r.mode, PaintMode::Stroke);
            EXPECT_EQ(r.strokeColor.Word(), black_);
            EXPECT_FLOAT_EQ(r.lineWidth, 1.0f);
            frames.push_back(r.coords);
        }
        return frames;
    }

    MemoryMarkStore marks_;
    uint32_t black_ = 0;
};

TEST_F(SelectObjectLyrTest, SelectedMarksAreFramedInStoreOrder)
{
    // A line from (100, 100) to (200, 150) and a point at (500, 400); an unselected area between them.
    marks_.Add(3, 2, {At(100, 150), At(200, 100)});
    marks_.Add(9, 3, {At(300, 300), At(350, 300), At(320, 350)});
    marks_.Add(1, 1, {At(500, 400)});
    PublishSelectedMarkIds({1, 3});
    const std::vector<std::vector<float>> frames = Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], (std::vector<float>{88, 88, 212, 162}));
    EXPECT_EQ(frames[1], (std::vector<float>{488, 388, 512, 412}));
}

TEST_F(SelectObjectLyrTest, ACircleIsFramedByItsCirclesBox)
{
    // The centre at (400, 300) and a second point far off; 1000 m of radius is 50 pixels at this scale.
    UserMark& circle = marks_.Add(4, 4, {At(400, 300), At(700, 550)});
    circle.rad = 100000.0;
    PublishSelectedMarkIds({4});
    std::vector<std::vector<float>> frames = Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], (std::vector<float>{338, 238, 462, 362}));

    // The same points as a line: the box of its points.
    circle.prim = 2;
    frames = Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], (std::vector<float>{388, 288, 712, 562}));
}

TEST_F(SelectObjectLyrTest, NothingWhileAToolIsShownOrNothingVisibleIsSelected)
{
    marks_.Add(1, 1, {At(500, 400)});
    marks_.Add(2, 1, {At(1500, 400)});  // right of the view
    marks_.Add(5, 2);                   // no points
    PublishSelectedMarkIds({1, 2, 5});
    ASSERT_EQ(Frames().size(), 1u);

    PublishToolShown(true);
    EXPECT_TRUE(Frames().empty());
    PublishToolShown(false);
    PublishSelectedMarkIds({2, 5, 77});
    EXPECT_TRUE(Frames().empty());
    PublishSelectedMarkIds({});
    EXPECT_TRUE(Frames().empty());
    PublishSelectedMarkIds({1});
    InstallUserMarkStore(nullptr);
    EXPECT_TRUE(Frames().empty());
}

TEST_F(SelectObjectLyrTest, TheLayerReadsTheRecordNotTheEditState)
{
    marks_.Add(1, 1, {At(500, 400)});
    PublishSelectedMarkIds({1});
    // The chart edit state belongs to the UI thread: a tool shown there but not yet published changes nothing.
    CurrentChartEditState().toolShown = true;
    EXPECT_EQ(Frames().size(), 1u);
}

}  // namespace
}  // namespace Velkor

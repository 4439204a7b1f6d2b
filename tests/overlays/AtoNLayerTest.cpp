// The AIS aid-to-navigation layer: which aids it draws at which scales, the diamond and cross it draws for each and
// the name below. Pixel size 0.25 mm, so the symbol unit u (0.2 mm) is 0.8 pixels.
#include "overlays/AtoNLayer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/EngineServices.h"
#include "chart/PresentationLibraryLoader.h"
#include "overlays/OverlayRules.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "render/ViewRenderState.h"
#include "tests/overlays/support/RecordingLayerFixture.h"
#include "traffic/ShipUnits.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

using TestSupport::kLayerTestPixelSize;
using TestSupport::LabelShape;
using TestSupport::PartsShape;

const GeoPoint kCentre{122.0, 30.0};
constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;

class AtoNLayerTest : public TestSupport::RecordingLayerTest {
protected:
    void SetUp() override
    {
        RecordingLayerTest::SetUp();
        view_ = View(kCentre, 20000.0, kWidth, kHeight);
    }

    void DrawOnce()
    {
        Painter().parts.clear();
        TextPainter().labels.clear();
        layer_.Draw(canvas_.Canvas(), chartView_, view_);
    }

    // An aid at a screen point of the view.
    void AddAidAt(uint32_t mmsi, double sx, double sy, const std::string& name)
    {
        double x = 0.0;
        double y = 0.0;
        view_.ScreenToWorld(sx, sy, x, y);
        AddAid(mmsi, x, y, name);
    }

    // The diamonds drawn (one shape of one part each), by the point at their top.
    std::vector<IntPoint> DiamondTops() const
    {
        std::vector<IntPoint> tops;
        for (const PartsShape& shape : const_cast<AtoNLayerTest*>(this)->Painter().parts) {
            if (shape.counts.size() == 1) {
                tops.push_back(shape.points[0]);
            }
        }
        return tops;
    }

    AtoNLayer layer_;
    ChartView chartView_;
    RecordingCanvas canvas_{kWidth, kHeight};
    ViewTransform view_;
};

TEST_F(AtoNLayerTest, ScaleDecidesWhetherAidsAndTheirNamesAreDrawn)
{
    struct Case {
        double denominator;
        size_t diamonds;
        size_t names;
    };
    const Case cases[] = {
        {1000000.0, 1, 0},  // at 1:1,000,000 exactly the aids are drawn
        {1000100.0, 0, 0},  // above it none
        {50000.0, 1, 0},    // at 1:50,000 exactly no names
        {49990.0, 1, 1},    // below it the names
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.denominator);
        view_ = View(kCentre, c.denominator, kWidth, kHeight);
        ASSERT_EQ(DisplayScaleDenominator(kLayerTestPixelSize, view_.scale), c.denominator);
        TargetTable::Instance().Clear();
        AddAidAt(992000001, 400.0, 300.0, "EAST BUOY");
        DrawOnce();
        EXPECT_EQ(DiamondTops().size(), c.diamonds);
        EXPECT_EQ(TextPainter().labels.size(), c.names);
    }
}

TEST_F(AtoNLayerTest, DiamondCrossAndNameAtAQuarterMillimetrePixel)
{
    AddAidAt(992000001, 400.0, 300.0, "EAST BUOY");
    DrawOnce();

    const uint32_t resbl = TokenColour("RESBL");
    ASSERT_NE(resbl, 0u);
    ASSERT_EQ(Painter().parts.size(), 2u);
    // a = 9u = 7.2 and b = 7.5u = 6 pixels, pen 2u; c = 4.3u = 3.44, rounded to 3, pen u.
    const PartsShape& diamond = Painter().parts[0];
    EXPECT_EQ(diamond.counts, std::vector<int32_t>{5});
    EXPECT_EQ(diamond.points, (std::vector<IntPoint>{{400, 293}, {394, 300}, {400, 307}, {406, 300}, {400, 293}}));
    EXPECT_FLOAT_EQ(diamond.width, 1.6f);
    EXPECT_EQ(diamond.colour, resbl);
    const PartsShape& cross = Painter().parts[1];
    EXPECT_EQ(cross.counts, (std::vector<int32_t>{2, 2}));
    EXPECT_EQ(cross.points, (std::vector<IntPoint>{{397, 300}, {403, 300}, {400, 297}, {400, 303}}));
    EXPECT_FLOAT_EQ(cross.width, 0.8f);
    EXPECT_EQ(cross.colour, resbl);

    // The name 2 mm (10u) below the centre, centred, its top there, in CHBLK on a DEPMD halo, 10 points at text
    // scale 1.
    ASSERT_EQ(TextPainter().labels.size(), 1u);
    const LabelShape& label = TextPainter().labels[0];
    EXPECT_EQ(label.text, L"EAST BUOY");
    EXPECT_FLOAT_EQ(label.x, 400.0f);
    EXPECT_FLOAT_EQ(label.y, 308.0f);
    EXPECT_EQ(label.horizontal, 1);
    EXPECT_EQ(label.vertical, 0);
    EXPECT_EQ(label.textColour, TokenColour("CHBLK"));
    EXPECT_TRUE(label.halo);
    EXPECT_EQ(label.haloColour, TokenColour("DEPMD"));
    EXPECT_FLOAT_EQ(label.sizePoints, 10.0f);

    // Both painters are detached at the end.
    EXPECT_EQ(Painter().BoundCanvas(), nullptr);
    EXPECT_EQ(TextPainter().CurrentCanvas(), nullptr);
}

TEST_F(AtoNLayerTest, AidsOnTheViewportEdgeAreDrawnAndThoseBeyondOrWithoutPositionAreNot)
{
    struct Case {
        double sx;
        double sy;
        bool drawn;
    };
    const Case cases[] = {
        {0.0, 300.0, true},         {kWidth, 300.0, true},       {400.0, 0.0, true},
        {400.0, kHeight, true},     {-1.0, 300.0, false},        {kWidth + 1.0, 300.0, false},
        {400.0, -1.0, false},       {400.0, kHeight + 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy);
        TargetTable::Instance().Clear();
        AddAidAt(992000001, c.sx, c.sy, "");
        DrawOnce();
        EXPECT_EQ(DiamondTops().size(), c.drawn ? 1u : 0u);
    }

    // A record that has not had a position yet.
    TargetTable::Instance().Clear();
    AddAid(992000001, kNotProjected, kNotProjected, "NO FIX");
    AddAidAt(992000002, 100.0, 100.0, "FIXED");
    DrawOnce();
    EXPECT_EQ(DiamondTops(), (std::vector<IntPoint>{{100, 93}}));
    ASSERT_EQ(TextPainter().labels.size(), 1u);
    EXPECT_EQ(TextPainter().labels[0].text, L"FIXED");
}

TEST_F(AtoNLayerTest, AidWithoutANameGetsTheSymbolOnly)
{
    AddAidAt(992000001, 200.0, 200.0, "");
    AddAidAt(992000002, 300.0, 200.0, "WEST BUOY");
    DrawOnce();
    EXPECT_EQ(DiamondTops(), (std::vector<IntPoint>{{200, 193}, {300, 193}}));
    ASSERT_EQ(TextPainter().labels.size(), 1u);
    EXPECT_EQ(TextPainter().labels[0].text, L"WEST BUOY");
}

TEST_F(AtoNLayerTest, NewRedrawRequestStopsThePass)
{
    AddAidAt(992000001, 200.0, 200.0, "A");
    RenderThreadedMode().store(1);
    RedrawRequestedFlag().store(true);
    DrawOnce();
    RenderThreadedMode().store(0);
    RedrawRequestedFlag().store(false);
    EXPECT_TRUE(Painter().parts.empty());
    DrawOnce();
    EXPECT_EQ(Painter().parts.size(), 2u);
}

}  // namespace
}  // namespace Velkor

namespace Velkor {
namespace {

// In the night palette the name is the light one: it stands on the chart without the halo, which is darker than it
// and would swallow its strokes.
TEST_F(AtoNLayerTest, AtNightTheNameGoesWithoutAHaloDarkerThanIt)
{
    ASSERT_TRUE(
        Painter().SyncPresentationLibrary(CurrentPresentationLibrary(), TestSupport::kLayerTestPixelSize, 1.0f, 2));
    AddAidAt(992000001, 400.0, 300.0, "EAST BUOY");
    DrawOnce();
    ASSERT_EQ(TextPainter().labels.size(), 1u);
    const TestSupport::LabelShape& label = TextPainter().labels[0];
    EXPECT_EQ(label.textColour, Painter().TokenColour("CHBLK"));
    EXPECT_FALSE(label.halo);
}

}  // namespace
}  // namespace Velkor

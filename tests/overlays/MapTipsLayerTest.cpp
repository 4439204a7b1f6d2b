// The map tips layer with stand-in popups in a root pack of its own, on a recording canvas (800 x 600 pixels at 20 m
// to the pixel, 0.25 mm pixels): which popups get leaders (a target gone from the table skips only its popup; a new
// popup ends the draw; a chart point at the screen origin is a point like any other), the attachment point with its
// tie rule, the eight placements of a dragged popup held inside the viewport, and the leader's colour by palette.
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "chart/ChartPainter.h"
#include "overlays/MapTipsLayer.h"
#include "overlays/MapTipsPopup.h"
#include "overlays/RouteProgress.h"
#include "tests/overlays/support/ToolLayerFixture.h"
#include "traffic/TargetTable.h"
#include "ui/uiRootPack.h"

namespace Velkor {
namespace {

constexpr uint32_t kTipsBlack = 0xFF000000u;
constexpr uint32_t kTipsGrey = 0xFF808080u;
constexpr uint32_t kTipsBlue = 0xFFFF0000u;

// A popup as the layer sees it: a root child with a tag, placed by pixel rules.
class StandInPopup : public uiView, public MapTipsPopup {
public:
    uiView* PopupView() override { return this; }
};

class MapTipsLayerTest : public ToolLayerFixture {
protected:
    void SetUp() override
    {
        ToolLayerFixture::SetUp();
        root_.rootGroup.frame = {0, 0, 800, 600};
        TargetTable::Instance().Clear();
    }
    void TearDown() override
    {
        TargetTable::Instance().Clear();
        ToolLayerFixture::TearDown();
    }

    // A shown popup with its box at (left, top), of the size, laid out.
    StandInPopup* AddPopup(float left, float top, float width, float height)
    {
        auto* popup = new StandInPopup;
        popup->tag = 1;
        popup->MovePopupTo(left, top);
        popup->SetWidth(uiDimension::Fixed(uiLength::Px(width)));
        popup->SetHeight(uiDimension::Fixed(uiLength::Px(height)));
        EXPECT_TRUE(root_.AddToRoot(popup));
        EXPECT_EQ(root_.Layout(), 0u);
        return popup;
    }
    // A chart-point popup at the screen point.
    StandInPopup* AddPointPopup(float left, float top, double sx, double sy)
    {
        StandInPopup* popup = AddPopup(left, top, 100, 50);
        view_.ScreenToWorld(sx, sy, popup->pointX, popup->pointY);
        return popup;
    }
    // A target in the table at the screen point (its position rounded to the millionth of a degree).
    void AddTarget(uint32_t mmsi, double sx, double sy)
    {
        double wx = 0.0;
        double wy = 0.0;
        view_.ScreenToWorld(sx, sy, wx, wy);
        double longitude = 0.0;
        double latitude = 0.0;
        CurrentRouteGeometry().projection.Inverse(wx, wy, longitude, latitude);
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        ShipRecord* record = table.FindOrAdd(mmsi);
        ASSERT_NE(record, nullptr);
        record->latitude = static_cast<int32_t>(std::lround(latitude * 1e6));
        record->longitude = static_cast<int32_t>(std::lround(longitude * 1e6));
    }

    std::vector<CanvasRecord> Draw()
    {
        RecordingCanvas rc(view_.width, view_.height);
        layer_.Draw(rc.Canvas(), MainChartView(), view_);
        return rc.Log().Records();
    }

    // The leaders drawn: lines 0.2 mm wide.
    static std::vector<CanvasRecord> Leaders(const std::vector<CanvasRecord>& records)
    {
        std::vector<CanvasRecord> leaders;
        for (const CanvasRecord& r : records) {
            if (r.op == CanvasOp::Line && r.strokeColor.Word() != kTipsBlue) {
                EXPECT_FLOAT_EQ(r.lineWidth, 0.8f);
                leaders.push_back(r);
            }
        }
        return leaders;
    }

    uiRootPack root_;
    PPU::MapTipsLayer layer_;
};

TEST_F(MapTipsLayerTest, NothingWithoutPopupsOrRootPack)
{
    EXPECT_TRUE(Draw().empty());
    layer_.SetTipsSource(&root_);
    EXPECT_TRUE(Draw().empty());
    // A root child without a tag, or a hidden popup, is no popup to draw.
    StandInPopup* popup = AddPointPopup(500, 100, 300.5, 300.5);
    popup->tag = 0;
    EXPECT_TRUE(Draw().empty());
    popup->tag = 1;
    popup->hiddenState = uiViewState::Hidden;
    EXPECT_TRUE(Draw().empty());
    popup->hiddenState = uiViewState::Shown;
    EXPECT_EQ(Leaders(Draw()).size(), 1u);
    layer_.SetTipsSource(nullptr);
    EXPECT_TRUE(Draw().empty());
}

TEST_F(MapTipsLayerTest, APopupWhoseTargetLeftIsSkippedAndTheNextGetsItsLeader)
{
    layer_.SetTipsSource(&root_);
    StandInPopup* gone = AddPopup(100, 100, 100, 50);
    gone->targetMmsi = 412000001;
    StandInPopup* invalid = AddPopup(100, 200, 100, 50);
    invalid->targetMmsi = 412000002;
    AddTarget(412000002, 50.5, 50.5);
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        table.Find(412000002)->latitude = 91000000;
    }
    StandInPopup* ship = AddPopup(500, 300, 100, 50);
    ship->targetMmsi = 412000003;
    AddTarget(412000003, 450.5, 250.5);

    const std::vector<CanvasRecord> records = Draw();
    const std::vector<CanvasRecord> leaders = Leaders(records);
    ASSERT_EQ(leaders.size(), 1u);
    // From the ship to the box's top-left corner (500, 300), the nearest point.
    EXPECT_NEAR(leaders[0].coords[0], 450.5f, 0.05f);
    EXPECT_NEAR(leaders[0].coords[1], 250.5f, 0.05f);
    EXPECT_FLOAT_EQ(leaders[0].coords[2], 500.0f);
    EXPECT_FLOAT_EQ(leaders[0].coords[3], 300.0f);
    // A target's popup has no cross.
    EXPECT_EQ(records.size(), 1u);
}

TEST_F(MapTipsLayerTest, ANewPopupGetsItsLeaderAndTheLaterOnesWaitForTheNextPaint)
{
    layer_.SetTipsSource(&root_);
    StandInPopup* first = AddPointPopup(500, 100, 300.5, 300.5);
    StandInPopup* created = AddPointPopup(500, 300, 300.5, 500.5);
    created->isNew = 1;
    StandInPopup* last = AddPointPopup(100, 400, 300.5, 100.5);

    // The first popup's leader and cross, the new popup's leader, then nothing more.
    std::vector<CanvasRecord> records = Draw();
    std::vector<CanvasRecord> leaders = Leaders(records);
    ASSERT_EQ(leaders.size(), 2u);
    EXPECT_EQ(records.size(), 4u);
    EXPECT_EQ(created->isNew, 0);
    EXPECT_EQ(first->isNew, 0);

    records = Draw();
    leaders = Leaders(records);
    ASSERT_EQ(leaders.size(), 3u);
    EXPECT_EQ(records.size(), 9u);
    // The last popup's leader ends at its top-right corner (200, 400), the nearest to the point.
    EXPECT_FLOAT_EQ(leaders[2].coords[2], 200.0f);
    EXPECT_FLOAT_EQ(leaders[2].coords[3], 400.0f);
    EXPECT_EQ(last->isNew, 0);
}

TEST_F(MapTipsLayerTest, AChartPointAtTheScreenOriginGetsItsLeaderAndCross)
{
    layer_.SetTipsSource(&root_);
    AddPointPopup(100, 100, 0.0, 0.0);
    const StandInPopup* unset = AddPopup(300, 300, 100, 50);
    ASSERT_EQ(unset->pointX, kUnsetTipsPoint);
    AddPointPopup(500, 300, 600.5, 200.5);

    const std::vector<CanvasRecord> records = Draw();
    const std::vector<CanvasRecord> leaders = Leaders(records);
    // The origin's popup and the last one; the popup without a point is skipped.
    ASSERT_EQ(leaders.size(), 2u);
    EXPECT_NEAR(leaders[0].coords[0], 0.0f, 1e-3f);
    EXPECT_NEAR(leaders[0].coords[1], 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(leaders[0].coords[2], 100.0f);
    EXPECT_FLOAT_EQ(leaders[0].coords[3], 100.0f);
    // Each chart point gets a blue cross of 1.5 mm (6 pixels) half-length.
    std::vector<CanvasRecord> crosses;
    for (const CanvasRecord& r : records) {
        if (r.strokeColor.Word() == kTipsBlue) {
            crosses.push_back(r);
        }
    }
    ASSERT_EQ(crosses.size(), 4u);
    EXPECT_NEAR(crosses[0].coords[0], -6.0f, 1e-3f);
    EXPECT_NEAR(crosses[0].coords[2], 6.0f, 1e-3f);
    EXPECT_NEAR(crosses[3].coords[1], 194.5f, 1e-3f);
    EXPECT_NEAR(crosses[3].coords[3], 206.5f, 1e-3f);
}

TEST_F(MapTipsLayerTest, AttachmentPointsAndTheTie)
{
    const RectF box{100, 100, 300, 200};
    const struct {
        float x;
        float y;
        int32_t which;
        float ax;
        float ay;
    } cases[] = {
        {50, 250, 0, 100, 200},  {50, 150, 1, 100, 150},  {50, 50, 2, 100, 100},   {200, 50, 3, 200, 100},
        {350, 50, 4, 300, 100},  {350, 150, 5, 300, 150}, {350, 250, 6, 300, 200}, {200, 250, 7, 200, 200},
        // As far from the bottom-left corner as from the left middle: the earlier candidate, bottom-left.
        {50, 175, 0, 100, 200},
        // As far from the top-right corner as from the right middle: top-right.
        {350, 125, 4, 300, 100},
    };
    for (const auto& c : cases) {
        const PPU::TipsAttachment at = PPU::NearestTipsAttachment(c.x, c.y, box);
        EXPECT_EQ(at.which, c.which) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(at.x, c.ax);
        EXPECT_FLOAT_EQ(at.y, c.ay);
    }

    // The same tie through the layer: the anchor's half pixel is dropped, so (50.5, 175.5) ties too.
    layer_.SetTipsSource(&root_);
    AddPointPopup(100, 100, 50.5, 175.5)->SetHeight(uiDimension::Fixed(uiLength::Px(100)));
    ASSERT_EQ(root_.Layout(), 0u);
    const std::vector<CanvasRecord> leaders = Leaders(Draw());
    ASSERT_EQ(leaders.size(), 1u);
    EXPECT_FLOAT_EQ(leaders[0].coords[2], 100.0f);
    EXPECT_FLOAT_EQ(leaders[0].coords[3], 200.0f);
}

TEST_F(MapTipsLayerTest, EachCasePlacesAndClampsTheBox)
{
    // Viewport left 10, top 20, 800 x 600; boxes 100 x 50.
    const RectF viewport{10, 20, 810, 620};
    const struct {
        int32_t which;
        float ax;
        float ay;
        bool moveX;
        float left;
        bool moveY;
        float top;
    } cases[] = {
        {0, -10, 30, true, 10, true, 20},      // left -10, top -20
        {1, 750, 600, true, 710, true, 570},   // left 750, top 575
        {2, 20, 580, false, 0, true, 570},     // left 20, top 580
        {3, 20, 30, true, 10, false, 0},       // left -30, top 30
        {4, 850, 5, true, 710, true, 20},      // left 750, top 5
        {5, 50, 300, true, 10, false, 0},      // left -50, top 275
        {6, 400, 20, false, 0, true, 20},      // left 300, top -30
        {7, 790, 650, true, 710, true, 570},   // left 740, top 600
        {6, 300, 300, false, 0, false, 0},     // inside
        {8, -500, -500, false, 0, false, 0},   // no such case
        {-1, -500, -500, false, 0, false, 0},  // no such case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        const PPU::TipsHold hold = PPU::HoldTipsInside({c.which, c.ax, c.ay}, 100, 50, viewport);
        EXPECT_EQ(hold.moveX, c.moveX);
        EXPECT_EQ(hold.moveY, c.moveY);
        if (c.moveX) {
            EXPECT_FLOAT_EQ(hold.left, c.left);
        }
        if (c.moveY) {
            EXPECT_FLOAT_EQ(hold.top, c.top);
        }
    }
}

TEST_F(MapTipsLayerTest, ADraggedPopupPastBothEdgesGoesToTheLeftEdge)
{
    layer_.SetTipsSource(&root_);
    view_.x = 10;
    // 900 pixels wide in an 800-pixel viewport from x 10, dragged to -50 and 700 pixels below the top.
    StandInPopup* wide = AddPopup(-50, 580, 900, 50);
    view_.ScreenToWorld(400.5, 300.5, wide->pointX, wide->pointY);
    wide->dragging = 1;
    ASSERT_EQ(Leaders(Draw()).size(), 1u);
    EXPECT_EQ(wide->positioned, 1);
    // Laid out again at once: the left edge at the viewport's, the bottom at the viewport's bottom.
    EXPECT_FLOAT_EQ(wide->frame.left, 10.0f);
    EXPECT_FLOAT_EQ(wide->frame.bottom, 600.0f);

    // A popup not being dragged is left where it is.
    StandInPopup* still = AddPopup(-50, 100, 100, 50);
    view_.ScreenToWorld(400.5, 300.5, still->pointX, still->pointY);
    Draw();
    EXPECT_EQ(still->positioned, 0);
    EXPECT_FLOAT_EQ(still->frame.left, -50.0f);
}

TEST_F(MapTipsLayerTest, TheLeaderIsGreyUnderTheDuskAndNightPalettes)
{
    layer_.SetTipsSource(&root_);
    AddPointPopup(500, 100, 300.5, 300.5);
    const struct {
        uint8_t key;
        uint32_t colour;
    } cases[] = {{0, kTipsBlack}, {1, kTipsGrey}, {2, kTipsGrey}, {3, kTipsBlack}};
    for (const auto& c : cases) {
        StorePainterSettings({1.0f, c.key});
        const std::vector<CanvasRecord> leaders = Leaders(Draw());
        ASSERT_EQ(leaders.size(), 1u) << int(c.key);
        EXPECT_EQ(leaders[0].strokeColor.Word(), c.colour) << int(c.key);
    }
}

}  // namespace
}  // namespace Velkor

// The meeting layer with summaries built directly, drawn on a recording canvas at 0.25 mm per pixel (4 pixels to the
// millimetre): the switch, the trial mark, the safety circle by palette, the arrows and their heads, the label
// placement, the picked ship's second point, the ship search of unnamed ships, and picking by marker and label.
#include "overlays/MeetingLayer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/MercatorProjection.h"
#include "net/OnlineEndpoints.h"
#include "net/ShipSearch.h"
#include "net/TaskManager.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "render/ViewRenderState.h"
#include "tests/overlays/support/ToolLayerFixture.h"
#include "traffic/MeetingAnalysis.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {
namespace {

using ShipMeeting::ShipInfo;

// Tests place ships in pixels, change summary_ and call Draw, then compare the recorded canvas
// calls and the layer's hits. The switches and the target table are process-wide, so they are set
// before and cleared after each test.
class MeetingLayerTest : public ToolLayerFixture {
protected:
    void SetUp() override
    {
        // The base sets up view_, which the lines below copy and use to turn pixels into world
        // points.
        ToolLayerFixture::SetUp();
        chartView_.transform = view_;
        // The source copies summary_ when the layer asks for it, so a test can change the summary
        // between two draws without setting the source again.
        layer_.SetSummarySource([this](MeetingSummary& summary) { summary = summary_; });
        summary_.valid = 1;
        // Puts the waypoint under the middle of the 800 by 600 view. The safety circle stands
        // there and is the first ellipse of a draw with a valid summary, which is why the tests
        // count marker ellipses from index 1.
        WorldAt(400.0, 300.0, summary_.waypointX, summary_.waypointY);
        MeetingEnabled().store(true);
        TrialManoeuvre().store(false);
        TargetTable::Instance().Clear();
    }
    void TearDown() override
    {
        MeetingEnabled().store(false);
        TrialManoeuvre().store(false);
        TargetTable::Instance().Clear();
        ToolLayerFixture::TearDown();
    }

    void WorldAt(double sx, double sy, double& wx, double& wy) const { view_.ScreenToWorld(sx, sy, wx, wy); }

    // A ship that meets the own ship with its meeting point at a screen point.
    ShipInfo Meeting(uint32_t mmsi, const std::string& name, double sx, double sy,
                     MeetingKind kind = MeetingKind::SameDirection) const
    {
        ShipInfo entry;
        entry.mmsi = mmsi;
        entry.name = name;
        // Without this flag the ship gets no marker, label or hit. Conflict and second point keep
        // their defaults; tests that need them set them on the returned copy.
        entry.meetFound = 1;
        entry.kind = kind;
        WorldAt(sx, sy, entry.meetX, entry.meetY);
        return entry;
    }

    // Puts the ship into the target table at the world point under a screen point.
    void AddTargetAt(uint32_t mmsi, double sx, double sy) const
    {
        double x = 0.0;
        double y = 0.0;
        WorldAt(sx, sy, x, y);
        double longitude = 0.0;
        double latitude = 0.0;
        CurrentTrafficProjection().Inverse(x, y, longitude, latitude);
        TargetTable& table = TargetTable::Instance();
        // Takes the table's mutex itself, so a caller must not hold it: a std::mutex locked twice
        // by one thread is undefined behaviour.
        std::lock_guard<std::mutex> lock(table.Mutex());
        ShipRecord* record = table.FindOrAdd(mmsi);
        // Latitude and longitude are kept in millionths of a degree, so 31.5 becomes 31500000 and
        // even 180 degrees fits an int32. The world position below stays unrounded, which lets a
        // test check the centred view to 1e-3.
        record->latitude = static_cast<int32_t>(std::lround(latitude * 1e6));
        record->longitude = static_cast<int32_t>(std::lround(longitude * 1e6));
        record->x = x;
        record->y = y;
    }

    std::vector<CanvasRecord> Draw()
    {
        // A new canvas for each call, so the result holds one draw only. The layer itself lives on
        // between calls and keeps its hits and its pick.
        RecordingCanvas rc(view_.width, view_.height);
        layer_.Draw(rc.Canvas(), chartView_, chartView_.transform);
        return rc.Log().Records();
    }

    ChartView chartView_;
    MeetingSummary summary_;
    MeetingLayer layer_;
};

// Keeps the drawing order, so an index into the result tells which shape of that kind was painted
// first.
std::vector<CanvasRecord> MeetingRecordsOf(const std::vector<CanvasRecord>& records, CanvasOp op)
{
    std::vector<CanvasRecord> out;
    for (const CanvasRecord& record : records) {
        if (record.op == op) {
            out.push_back(record);
        }
    }
    return out;
}

// The points of a recorded path, in order.
std::vector<IntPoint> MeetingPathPoints(const CanvasRecord& record)
{
    std::vector<IntPoint> points;
    for (const PathElement& e : record.path.Elements()) {
        // Elements that are neither a move nor a line add no point, so closing a path does not
        // repeat its first point. The cast cuts fractions off.
        if (e.op == PathOp::Move || e.op == PathOp::Line) {
            points.push_back({static_cast<int32_t>(e.v[0]), static_cast<int32_t>(e.v[1])});
        }
    }
    return points;
}

TEST_F(MeetingLayerTest, WithTheSwitchOffNothingIsDrawnNotEvenTheTrialMark)
{
    // Both the meeting and the trial mark would show if the switch were on, so an empty record
    // proves that the switch comes before either.
    summary_.items = {Meeting(412000001, "ALPHA", 300.0, 300.0)};
    TrialManoeuvre().store(true);
    MeetingEnabled().store(false);
    EXPECT_TRUE(Draw().empty());
    EXPECT_TRUE(layer_.Hits().empty());
    // Not drawn yet: nothing can be hit.
    EXPECT_FALSE(layer_.HitTest(300.0f, 300.0f));
}

TEST_F(MeetingLayerTest, TheTrialMarkStandsInABandNinetyPixelsBelowTheTopEvenWithoutASummary)
{
    TrialManoeuvre().store(true);
    // An invalid summary removes the circle and the markers but not the trial mark, which depends
    // on the two switches alone.
    summary_.valid = 0;
    const std::vector<CanvasRecord> texts = MeetingRecordsOf(Draw(), CanvasOp::TextInRect);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, L"TRIAL");
    EXPECT_EQ(texts[0].coords, (std::vector<float>{0.0f, 90.0f, 800.0f, 12.0f}));
    EXPECT_EQ(texts[0].color.Word(), 0xff8000ffu);
    EXPECT_FLOAT_EQ(texts[0].fontSize, 32.0f);
    EXPECT_EQ(texts[0].horizontalAlign, 1);
    EXPECT_EQ(texts[0].verticalAlign, 2);

    // With the trial off as well, the invalid summary leaves nothing to draw.
    TrialManoeuvre().store(false);
    EXPECT_TRUE(Draw().empty());
}

TEST_F(MeetingLayerTest, TheSafetyCircleIsStrokedInThePalettesRedAboutTheWaypoint)
{
    double longitude = 0.0;
    double latitude = 0.0;
    const MercatorProjection projection = CurrentTrafficProjection();
    projection.Inverse(summary_.waypointX, summary_.waypointY, longitude, latitude);
    // The ground radius is stretched by the projection at the waypoint's latitude and then scaled
    // to pixels. It reads the summary's own radius, so the check holds whatever value that field
    // starts with.
    const float radius = static_cast<float>(summary_.radius * projection.a / projection.ParallelRadius(latitude) *
                                            view_.scale);
    const struct {
        uint8_t palette;
        // The first byte is the alpha: palettes 0 and 3 give an opaque red, palette 1 about half
        // of it (0x80 of 0xff) and palette 2 about a third (0x50).
        uint32_t colour;
    } cases[] = {{0, 0xff0000ff}, {1, 0x800000ff}, {2, 0x500000ff}, {3, 0xff0000ff}};
    for (const auto& c : cases) {
        StorePainterSettings({1.0f, c.palette});
        const std::vector<CanvasRecord> circles = MeetingRecordsOf(Draw(), CanvasOp::Ellipse);
        ASSERT_EQ(circles.size(), 1u) << int(c.palette);
        EXPECT_EQ(circles[0].strokeColor.Word(), c.colour) << int(c.palette);
        EXPECT_EQ(circles[0].mode, PaintMode::Stroke);
        // h = max(1, 0.15 mm) whatever the canvas held before.
        EXPECT_FLOAT_EQ(circles[0].lineWidth, 1.0f);
        // The left and the bottom edge together fix the radius and the centre in both directions.
        EXPECT_NEAR(circles[0].coords[0], 400.0f - radius, 1e-3);
        EXPECT_NEAR(circles[0].coords[3], 300.0f + radius, 1e-3);
    }
}

TEST_F(MeetingLayerTest, TheArrowsOfBothEncounterTypesStemByStemWithTheirHeads)
{
    // A box of +-3 mm about (100, 100): stems 1 mm either side, 0.8 mm short of the ends, cut to whole pixels.
    const RectF box{88.0f, 88.0f, 112.0f, 112.0f};
    // A millimetre is 4 pixels, so the stems stand at x 96 and 104. The ends are 3.2 pixels inside
    // the box: 91.2 is cut to 91 and 108.8 to 108. Both heads point up for ships on the same
    // course; for opposite courses the right one sits at the lower end.
    const struct {
        MeetingKind kind;
        std::vector<IntPoint> tips;  // right stem's head, then the left one's
    } cases[] = {
        {MeetingKind::SameDirection, {{104, 91}, {96, 91}}},
        {MeetingKind::OppositeDirection, {{104, 108}, {96, 91}}},
    };
    for (const auto& c : cases) {
        RecordingCanvas rc(200, 200);
        DrawMeetingArrows(rc.Canvas(), box, c.kind, 0xff000000, 1.0f, kPitch);
        const std::vector<CanvasRecord>& records = rc.Log().Records();
        // The order is fixed: right stem, its head, left stem, its head. A head's tip is the
        // second point of its path, hence the index 1 below.
        ASSERT_EQ(records.size(), 4u);
        EXPECT_EQ(records[0].op, CanvasOp::Line);
        EXPECT_EQ(records[0].coords, (std::vector<float>{104.0f, 91.0f, 104.0f, 108.0f}));
        EXPECT_FLOAT_EQ(records[0].lineWidth, 1.0f);
        EXPECT_EQ(records[1].op, CanvasOp::Path);
        EXPECT_EQ(MeetingPathPoints(records[1])[1], c.tips[0]);
        EXPECT_FLOAT_EQ(records[1].lineWidth, 1.6f);
        EXPECT_EQ(records[2].op, CanvasOp::Line);
        EXPECT_EQ(records[2].coords, (std::vector<float>{96.0f, 91.0f, 96.0f, 108.0f}));
        EXPECT_EQ(records[3].op, CanvasOp::Path);
        EXPECT_EQ(MeetingPathPoints(records[3])[1], c.tips[1]);
    }
    // The remaining kinds have no arrows, and the call must leave the canvas untouched for them.
    for (const MeetingKind kind : {MeetingKind::None, MeetingKind::JoiningSideClear, MeetingKind::JoiningSideSet}) {
        RecordingCanvas rc(200, 200);
        DrawMeetingArrows(rc.Canvas(), box, kind, 0xff000000, 1.0f, kPitch);
        EXPECT_TRUE(rc.Log().Records().empty());
    }
}

TEST_F(MeetingLayerTest, TheChevronOpensBackwardsAt144DegreesEitherSide)
{
    // 2 mm is 8 pixels: 8 cos 54 = 4.70 and 8 sin 54 = 6.47 pixels.
    const struct {
        double direction;
        ArrowHeadPoints expected;
    } cases[] = {
        {0.0, {{95, 106}, {100, 100}, {105, 106}}},
        {180.0, {{105, 94}, {100, 100}, {95, 94}}},
    };
    // Points are rounded here, not cut as the stems are: 104.70 becomes 105, 106.47 becomes 106
    // and, turned round, 93.53 becomes 94. The first and last points turn with the direction, so
    // at 180 degrees the first lies on the right.
    for (const auto& c : cases) {
        const ArrowHeadPoints head = MakeArrowHead({100, 100}, c.direction, kPitch);
        EXPECT_EQ(head.first, c.expected.first) << c.direction;
        EXPECT_EQ(head.tip, c.expected.tip) << c.direction;
        EXPECT_EQ(head.last, c.expected.last) << c.direction;
    }
    RecordingCanvas rc(200, 200);
    // Drawing must stroke exactly the three points that MakeArrowHead gives for the same tip and
    // direction.
    DrawArrowHead(rc.Canvas(), {100, 100}, 0.0, 1.6f, 0xc8555f55, kPitch);
    ASSERT_EQ(rc.Log().Records().size(), 1u);
    const CanvasRecord& path = rc.Log().Records()[0];
    EXPECT_EQ(MeetingPathPoints(path), (std::vector<IntPoint>{{95, 106}, {100, 100}, {105, 106}}));
    EXPECT_EQ(path.mode, PaintMode::Stroke);
    EXPECT_EQ(path.strokeColor.Word(), 0xc8555f55u);
}

TEST_F(MeetingLayerTest, AMarkerHasItsCircleLabelAndHitWithTheLabelRightOfIt)
{
    ShipInfo alarm = Meeting(412000001, "ALPHA", 300.0, 200.0);
    // The conflict flag turns the marker's circle from green to red; the second ship leaves it
    // unset to show the other colour.
    alarm.conflict = 1;
    summary_.items = {alarm, Meeting(412000002, "BRAVO", 300.0, 400.0, MeetingKind::OppositeDirection)};
    const std::vector<CanvasRecord> records = Draw();
    const std::vector<CanvasRecord> ellipses = MeetingRecordsOf(records, CanvasOp::Ellipse);
    ASSERT_EQ(ellipses.size(), 3u);  // the safety circle, then a circle per marker
    // Three millimetres are 12 pixels, so the circle about (300, 200) spans 288 to 312 and 188 to
    // 212.
    EXPECT_EQ(ellipses[1].coords, (std::vector<float>{288.0f, 188.0f, 312.0f, 212.0f}));
    EXPECT_EQ(ellipses[1].strokeColor.Word(), 0xff0000ffu);
    EXPECT_FLOAT_EQ(ellipses[1].lineWidth, 1.6f);
    EXPECT_EQ(ellipses[2].strokeColor.Word(), 0xff008000u);

    const std::vector<MeetingHit> hits = layer_.Hits();
    // Hits follow the order of the summary's ships, so index 0 is the ship with the alarm.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].mmsi, 412000001);
    EXPECT_FLOAT_EQ(hits[0].x, 300.0f);
    EXPECT_FLOAT_EQ(hits[0].y, 200.0f);
    // Right of the marker box, centred on the marker's height.
    EXPECT_GT(hits[0].left, 312.0f);
    EXPECT_NEAR((hits[0].top + hits[0].bottom) / 2.0f, 200.0f, 1.0f);

    const std::vector<CanvasRecord> rects = MeetingRecordsOf(records, CanvasOp::Rect);
    ASSERT_EQ(rects.size(), 2u);
    // The box drawn and the box that takes clicks must be the same rectangle, or a click on the
    // visible label could miss.
    EXPECT_EQ(rects[0].coords, (std::vector<float>{hits[0].left, hits[0].top, hits[0].right, hits[0].bottom}));
    EXPECT_EQ(rects[0].color.Word(), 0x80808080u);
    EXPECT_EQ(rects[0].strokeColor.Word(), 0xff000000u);
    EXPECT_EQ(rects[0].mode, PaintMode::FillStroke);
    const std::vector<CanvasRecord> texts = MeetingRecordsOf(records, CanvasOp::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, L"ALPHA");
    EXPECT_EQ(texts[0].color.Word(), 0xffffffffu);
    // 2.5 / 0.25 = 10 points on a 0.2 mm pixel.
    EXPECT_NEAR(texts[0].fontSize, 10.0f * 0.351f / 0.2f, 1e-3);
}

TEST_F(MeetingLayerTest, AClickPicksByTheMarkerStrictlyWithin3MmOrInsideTheLabel)
{
    constexpr int32_t kShip = 412000001;
    summary_.items = {Meeting(kShip, "ALPHA", 300.0, 300.0)};
    // Hits come from drawing, so a draw has to precede every pick by marker or label.
    Draw();
    const std::vector<MeetingHit> hits = layer_.Hits();
    ASSERT_EQ(hits.size(), 1u);
    const MeetingHit& h = hits[0];
    // A distance of 11.6 pixels is 2.9 mm and hits, while 12 pixels is exactly 3 mm and misses.
    // The label is different: its edges belong to it, so both corners hit.
    const struct {
        const char* what;
        float x;
        float y;
        bool hit;
    } cases[] = {
        {"2.9 mm right", 300.0f + 11.6f, 300.0f, true},
        {"2.9 mm up", 300.0f, 300.0f - 11.6f, true},
        {"3.0 mm left", 300.0f - 12.0f, 300.0f, false},
        {"3.0 mm down", 300.0f, 300.0f + 12.0f, false},
        {"3.0 mm right, short of the label", 300.0f + 12.0f, 300.0f, false},
        {"the label's middle", (h.left + h.right) / 2.0f, (h.top + h.bottom) / 2.0f, true},
        {"the label's top left corner", h.left, h.top, true},
        {"the label's bottom right corner", h.right, h.bottom, true},
        {"just past the label", h.right + 0.5f, h.bottom, false},
    };
    // Needed for the case 3 mm to the right: if the label began at 312 or before, that point would
    // hit the label and say nothing about the marker.
    ASSERT_GT(h.left, 312.0f);
    for (const auto& c : cases) {
        // Starts each case from an unrelated pick, so a hit has to replace it and a miss has to
        // clear it.
        layer_.SetPickedMmsi(7);
        EXPECT_EQ(layer_.HitTest(c.x, c.y), c.hit) << c.what;
        EXPECT_EQ(layer_.PickedMmsi(), c.hit ? kShip : MeetingLayer::kNothingPicked) << c.what;
    }
}

// The markers of the last draw with a valid summary stay pickable while the summary is not valid or the switch is off.
TEST_F(MeetingLayerTest, TheLastMarkersStayPickableWithoutAValidSummaryOrWithTheSwitchOff)
{
    summary_.items = {Meeting(412000001, "ALPHA", 300.0, 300.0)};
    Draw();
    summary_.valid = 0;
    summary_.items.clear();
    // A draw without a valid summary returns before it renews the hits, so the marker from the
    // first draw is still in the list.
    Draw();
    EXPECT_EQ(layer_.Hits().size(), 1u);
    EXPECT_TRUE(layer_.HitTest(300.0f, 300.0f));
    MeetingEnabled().store(false);
    EXPECT_TRUE(Draw().empty());
    EXPECT_TRUE(layer_.HitTest(300.0f, 300.0f));
    EXPECT_EQ(layer_.PickedMmsi(), 412000001);
}

// A ship that does not meet shows nothing but, when picked with both the speed alarm and a second point, that point.
TEST_F(MeetingLayerTest, AShipThatDoesNotMeetShowsOnlyItsSecondPointWhenPickedWithTheAlarm)
{
    // One row has all three conditions; the others drop the alarm, the second point and the pick
    // in turn, and each loss alone hides the point. A ship that does meet needs no alarm for its
    // second point.
    const struct {
        bool picked;
        uint8_t conflict;
        ArrivalKind arrival;
        size_t ellipses;  // the safety circle, then the disc and the dot
    } cases[] = {
        {true, 1, ArrivalKind::OwnFirst, 3},
        {true, 0, ArrivalKind::OwnFirst, 1},
        {true, 1, ArrivalKind::None, 1},
        {false, 1, ArrivalKind::OwnFirst, 1},
    };
    for (const auto& c : cases) {
        ShipInfo entry = Meeting(412000005, "LATE", 300.0, 300.0);
        // Meeting sets a meeting point as well, but with this flag at 0 those coordinates must not
        // bring up a marker, a label or a hit.
        entry.meetFound = 0;
        entry.conflict = c.conflict;
        entry.arrivalKind = c.arrival;
        WorldAt(200.0, 200.0, entry.arrivalX, entry.arrivalY);
        summary_.items = {entry};
        // Set before drawing because the second point is painted only for the ship picked at that
        // time.
        layer_.SetPickedMmsi(c.picked ? 412000005 : MeetingLayer::kNothingPicked);
        const std::vector<CanvasRecord> records = Draw();
        const std::vector<CanvasRecord> ellipses = MeetingRecordsOf(records, CanvasOp::Ellipse);
        ASSERT_EQ(ellipses.size(), c.ellipses) << c.picked << int(c.conflict);
        if (c.ellipses == 3) {
            EXPECT_EQ(ellipses[2].color.Word(), 0xc80000ffu);  // the alarm's status dot
        }
        EXPECT_TRUE(MeetingRecordsOf(records, CanvasOp::Rect).empty());
        EXPECT_TRUE(layer_.Hits().empty());
    }
}

TEST_F(MeetingLayerTest, AHitTestBeforeTheFirstDrawIsFalseAndClearsThePick)
{
    // A stale pick is put in first, since a miss has to clear it even when nothing has been drawn.
    layer_.SetPickedMmsi(412000001);
    EXPECT_FALSE(layer_.HitTest(300.0f, 300.0f));
    EXPECT_EQ(layer_.PickedMmsi(), MeetingLayer::kNothingPicked);
}

// The label boxes of ships drawn before push a label down 1.5 mm (6 pixels), then up, then 3 mm down ...
TEST_F(MeetingLayerTest, AnOverlappingLabelMovesDownThenUpByStepsOf1Point5Mm)
{
    // A ship drawn alone gives the place and height its label takes when nothing is in the way;
    // the cases below are measured from there.
    summary_.items = {Meeting(1, "SHIP1", 300.0, 300.0)};
    Draw();
    ASSERT_EQ(layer_.Hits().size(), 1u);
    const MeetingHit alone = layer_.Hits()[0];
    const int height = static_cast<int>(alone.bottom - alone.top);
    // In the last case one step down must still overlap the label below, which takes a height
    // above 4 pixels.
    ASSERT_GT(height, 6);

    const struct {
        const char* what;
        std::vector<double> ys;  // marker heights in drawing order; the last ship's label is checked
        float expectedTop;       // of the last label
    } cases[] = {
        {"clear of the first", {300.0, 300.0 + height}, alone.top + static_cast<float>(height)},
        {"overlapping the one above by 2 px: down", {300.0, 300.0 + height - 2}, alone.top + float(height - 2 + 6)},
        {"overlapping the one below by 2 px: down is taken, up", {300.0 + height - 2, 300.0}, alone.top - 6.0f},
    };
    for (const auto& c : cases) {
        summary_.items.clear();
        for (size_t i = 0; i < c.ys.size(); ++i) {
            // Names of equal length at the same x give labels of one size in one column, so the
            // marker's height alone decides the overlap.
            summary_.items.push_back(Meeting(static_cast<uint32_t>(i + 1), "SHIP" + std::to_string(i + 1), 300.0,
                                             c.ys[i]));
        }
        Draw();
        const std::vector<MeetingHit> hits = layer_.Hits();
        ASSERT_EQ(hits.size(), c.ys.size()) << c.what;
        EXPECT_FLOAT_EQ(hits.back().top, c.expectedTop) << c.what;
        EXPECT_FLOAT_EQ(hits.back().bottom - hits.back().top, static_cast<float>(height)) << c.what;
    }

    // A pile at one point: the first stays, and no two labels overlap.
    summary_.items.clear();
    for (uint32_t i = 1; i <= 6; ++i) {
        summary_.items.push_back(Meeting(i, "SHIP" + std::to_string(i), 300.0, 300.0));
    }
    Draw();
    const std::vector<MeetingHit> pile = layer_.Hits();
    ASSERT_EQ(pile.size(), 6u);
    EXPECT_FLOAT_EQ(pile[0].top, alone.top);
    for (size_t i = 0; i < pile.size(); ++i) {
        for (size_t j = i + 1; j < pile.size(); ++j) {
            // Strict comparisons, so labels that share an edge do not count as overlapping.
            const bool overlap = pile[i].left < pile[j].right && pile[i].right > pile[j].left &&
                                 pile[i].top < pile[j].bottom && pile[i].bottom > pile[j].top;
            EXPECT_FALSE(overlap) << i << " and " << j;
        }
        // Every step is a multiple of 1.5 mm from where the label would stand.
        EXPECT_EQ(static_cast<int>(pile[i].top - alone.top) % 6, 0) << i;
    }
}

TEST_F(MeetingLayerTest, JoiningShipsHaveNoMarkerButThePickedOnesSecondPointShows)
{
    ShipInfo clear = Meeting(412000003, "JOIN3", 300.0, 300.0, MeetingKind::JoiningSideClear);
    ShipInfo set = Meeting(412000004, "JOIN4", 500.0, 300.0, MeetingKind::JoiningSideSet);
    // Both ships are of a joining kind, but just this one has a second point, which must stay
    // hidden until the ship is picked.
    set.arrivalKind = ArrivalKind::OwnFirst;
    WorldAt(200.0, 200.0, set.arrivalX, set.arrivalY);
    summary_.items = {clear, set};
    std::vector<CanvasRecord> records = Draw();
    EXPECT_TRUE(layer_.Hits().empty());
    EXPECT_TRUE(MeetingRecordsOf(records, CanvasOp::Rect).empty());
    EXPECT_TRUE(MeetingRecordsOf(records, CanvasOp::Text).empty());
    EXPECT_EQ(MeetingRecordsOf(records, CanvasOp::Ellipse).size(), 1u);  // the safety circle only
    EXPECT_FALSE(layer_.HitTest(300.0f, 300.0f));
    EXPECT_FALSE(layer_.HitTest(500.0f, 300.0f));

    // The pick has to follow the two hit tests above, because a miss clears it.
    layer_.SetPickedMmsi(412000004);
    records = Draw();
    EXPECT_TRUE(layer_.Hits().empty());
    const std::vector<CanvasRecord> ellipses = MeetingRecordsOf(records, CanvasOp::Ellipse);
    ASSERT_EQ(ellipses.size(), 3u);  // the safety circle, the disc and the status dot
    EXPECT_EQ(ellipses[1].coords, (std::vector<float>{188.0f, 188.0f, 212.0f, 212.0f}));
    EXPECT_EQ(ellipses[1].color.Word(), 0xff808080u);
}

// Second point at (200, 200): the triangle 1 mm (4 px) below it pointing up and the dot 1.5 mm (6 px) above for the
// own ship first; the reverse pointing down for the target first; any other kind puts both on the top edge.
TEST_F(MeetingLayerTest, ThePickedShipsSecondPointByItsKind)
{
    // For the own ship first, the triangle's point is at 200 + 4 = 204, its tip at 204 - 6 = 198
    // and the dot at 200 - 6 = 194. The target first mirrors this: 196, 202 and 206. On the top
    // edge the tip lies at 0 - 6 = -6, outside the view, so the fill is clipped.
    const struct {
        uint8_t kind;
        IntPoint tip;         // the triangle's tip: 1.5 mm (6 px) ahead of its point
        IntPoint dot;         // the status dot's centre
        bool clipped;         // the fill was clipped to the viewport
    } cases[] = {
        {1, {200, 198}, {200, 194}, false},
        {2, {200, 202}, {200, 206}, false},
        {3, {200, -6}, {200, 0}, true},
    };
    constexpr uint32_t kShip = 412000009;
    for (const auto& c : cases) {
        // The meeting marker stands far from the second point, so shapes of the two cannot be
        // confused.
        ShipInfo entry = Meeting(kShip, "PICKED", 600.0, 500.0);
        // Cast from a number so that a value other than the two kinds with their own placement can
        // be tried.
        entry.arrivalKind = static_cast<ArrivalKind>(c.kind);
        WorldAt(200.0, 200.0, entry.arrivalX, entry.arrivalY);
        summary_.items = {entry};
        layer_.SetPickedMmsi(static_cast<int32_t>(kShip));
        const std::vector<CanvasRecord> records = Draw();

        const std::vector<CanvasRecord> ellipses = MeetingRecordsOf(records, CanvasOp::Ellipse);
        // The safety circle, the disc and the dot are the first three ellipses; the ship's own
        // marker circle comes after them, so the count may be higher.
        ASSERT_GE(ellipses.size(), 3u) << int(c.kind);
        EXPECT_EQ(ellipses[1].coords, (std::vector<float>{188.0f, 188.0f, 212.0f, 212.0f})) << int(c.kind);
        EXPECT_EQ(ellipses[1].mode, PaintMode::FillStroke);
        EXPECT_EQ(ellipses[1].strokeColor.Word(), 0xff000000u);
        const CanvasRecord& dot = ellipses[2];
        EXPECT_FLOAT_EQ((dot.coords[0] + dot.coords[2]) / 2.0f, static_cast<float>(c.dot.x)) << int(c.kind);
        EXPECT_FLOAT_EQ((dot.coords[1] + dot.coords[3]) / 2.0f, static_cast<float>(c.dot.y)) << int(c.kind);
        EXPECT_NEAR(dot.coords[2] - dot.coords[0], 2.0f * 4.4f, 1e-4);
        EXPECT_EQ(dot.color.Word(), 0xff008000u);  // meets, no speed alarm

        std::vector<CanvasRecord> triangle;
        // Arrow heads are paths too; the stroke colour picks out the triangle.
        for (const CanvasRecord& path : MeetingRecordsOf(records, CanvasOp::Path)) {
            if (path.strokeColor.Word() == 0xffb36f23u) {
                triangle.push_back(path);
            }
        }
        ASSERT_EQ(triangle.size(), 2u) << int(c.kind);  // the fill, then the outline
        EXPECT_EQ(triangle[0].color.Word(), 0xffb36f23u);
        const std::vector<IntPoint> outline = MeetingPathPoints(triangle[1]);
        ASSERT_FALSE(outline.empty());
        EXPECT_EQ(outline[0], c.tip) << int(c.kind);
        EXPECT_EQ(triangle[1].lineCap, LineCap::Round);
        EXPECT_EQ(triangle[1].lineJoin, LineJoin::Round);
        bool fillInside = true;
        for (const IntPoint& p : MeetingPathPoints(triangle[0])) {
            fillInside = fillInside && p.y >= 0;
        }
        EXPECT_TRUE(fillInside) << int(c.kind);
        // Only the fill is clipped. The outline keeps its tip above the view, so the two point
        // lists differ in the third case and match in the others.
        EXPECT_EQ(MeetingPathPoints(triangle[0]) != outline, c.clipped) << int(c.kind);
    }
}

TEST_F(MeetingLayerTest, TheBlocksSelectionMarksThePickedShipOnTheChart)
{
    // Create also makes this layer the one that Current returns. The fixture's layer_ is a
    // separate object and takes no part here.
    const std::shared_ptr<MeetingLayer> layer = MeetingLayer::Create();
    layer->SetSummarySource([this](MeetingSummary& summary) { summary = summary_; });
    ShipInfo second = Meeting(412000002, "BRAVO", 300.0, 400.0);
    second.arrivalKind = ArrivalKind::TargetFirst;
    WorldAt(200.0, 450.0, second.arrivalX, second.arrivalY);
    summary_.items = {Meeting(412000001, "ALPHA", 300.0, 200.0), second};

    // What the meeting block does on a selection: through the process-wide layer.
    MeetingLayer::Current()->SetPickedMmsi(412000002);
    RecordingCanvas rc(view_.width, view_.height);
    layer->Draw(rc.Canvas(), chartView_, chartView_.transform);
    const std::vector<CanvasRecord> rects = MeetingRecordsOf(rc.Log().Records(), CanvasOp::Rect);
    ASSERT_EQ(rects.size(), 2u);
    // The picked ship's label is opaque and has its own colour, while the other keeps the
    // half-transparent grey.
    EXPECT_EQ(rects[0].color.Word(), 0x80808080u);
    EXPECT_EQ(rects[1].color.Word(), 0xff0080ffu);
    bool disc = false;
    for (const CanvasRecord& e : MeetingRecordsOf(rc.Log().Records(), CanvasOp::Ellipse)) {
        // The box is 12 pixels either side of (200, 450). The disc is searched for by its box and
        // colour, so its place among the ellipses does not matter.
        disc = disc || (e.coords == std::vector<float>{188.0f, 438.0f, 212.0f, 462.0f} &&
                        e.color.Word() == 0xff808080u);
    }
    EXPECT_TRUE(disc);
}

TEST_F(MeetingLayerTest, SelectingATargetPicksItAndCentresTheViewOnIt)
{
    constexpr uint32_t kShip = 413000001;
    AddTargetAt(kShip, 100.0, 500.0);
    {
        std::lock_guard<std::mutex> lock(TargetTable::Instance().Mutex());
        TargetTable::Instance().FindOrAdd(413000002);  // no position
    }
    Draw();  // remembers the view

    // The returned point is where the target stands after the view has moved: the middle of the
    // view, not the (100, 500) where it was placed.
    EXPECT_EQ(layer_.SelectTarget(static_cast<int32_t>(kShip)), (IntPoint{400, 300}));
    {
        // The scope gives the lock back before SelectTarget is called again below.
        std::lock_guard<std::mutex> lock(TargetTable::Instance().Mutex());
        EXPECT_EQ(TargetTable::Instance().pickedMmsi, kShip);
    }
    double x = 0.0;
    double y = 0.0;
    // view_ is the fixture's own copy and has not moved, so this still gives the target's world
    // position, which the moved chartView_ must now have at its centre.
    WorldAt(100.0, 500.0, x, y);
    double cx = 0.0;
    double cy = 0.0;
    chartView_.transform.ScreenToWorld(chartView_.transform.CentreX(), chartView_.transform.CentreY(), cx, cy);
    EXPECT_NEAR(cx, x, 1e-3);
    EXPECT_NEAR(cy, y, 1e-3);

    // Unknown: nothing picked, (0, 0). Without a position: picked, but (0, 0) and the view stays.
    EXPECT_EQ(layer_.SelectTarget(413000099), (IntPoint{0, 0}));
    EXPECT_EQ(layer_.SelectTarget(413000002), (IntPoint{0, 0}));
    std::lock_guard<std::mutex> lock(TargetTable::Instance().Mutex());
    EXPECT_EQ(TargetTable::Instance().pickedMmsi, 413000002u);
}

TEST_F(MeetingLayerTest, APickHandsTheShipWithItsNewScreenPointToTheCallback)
{
    constexpr uint32_t kShip = 413000001;
    // Marker and ship stand apart, so the point handed to the callback shows which of them was
    // used: it is the ship's place after centring, neither (300, 300) nor (600, 150).
    AddTargetAt(kShip, 600.0, 150.0);
    summary_.items = {Meeting(kShip, "ALPHA", 300.0, 300.0)};
    std::vector<std::vector<int32_t>> picks;
    layer_.SetPickCallback([&](int32_t mmsi, int32_t x, int32_t y) { picks.push_back({mmsi, x, y}); });
    Draw();
    EXPECT_TRUE(layer_.HitTest(302.0f, 301.0f));
    EXPECT_EQ(picks, (std::vector<std::vector<int32_t>>{{static_cast<int32_t>(kShip), 400, 300}}));
    EXPECT_EQ(layer_.PickedMmsi(), static_cast<int32_t>(kShip));
    // A miss clears the pick without calling the callback.
    EXPECT_FALSE(layer_.HitTest(50.0f, 50.0f));
    EXPECT_EQ(picks.size(), 1u);
}

// A search task that holds its MMSI's slot until released.
class MeetingHeldSearch : public AsyncTask {
public:
    MeetingHeldSearch(uint32_t mmsi, std::mutex& mutex, std::condition_variable& wake, bool& released)
        : mutex_(mutex), wake_(wake), released_(released)
    {
        // The manager finds a task by its type and key, so this key makes HasTask report a running
        // search for that ship.
        key = static_cast<int32_t>(mmsi);
    }
    int32_t TypeId() const override { return kShipSearchTask; }
    void Run() override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The wait checks the flag first, so a release set before the task starts is not lost. The
        // references belong to the test, which must let the task end before they go out of scope.
        wake_.wait(lock, [this] { return released_; });
    }

private:
    std::mutex& mutex_;
    std::condition_variable& wake_;
    bool& released_;
};

// A loopback listener that takes connections into its backlog and never answers: a search sent there waits until
// it is cancelled.
class MeetingSilentHost {
public:
    MeetingSilentHost()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in the address is zero, so the system chooses a free one and getsockname reads
        // it back. If any step fails, the port stays 0 and the test stops at its first assertion.
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd_, 8) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~MeetingSilentHost()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time.
    MeetingSilentHost(const MeetingSilentHost&) = delete;
    MeetingSilentHost& operator=(const MeetingSilentHost&) = delete;
    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

TEST_F(MeetingLayerTest, AnUnnamedShipStartsAtMostOneSearchWhileOneRuns)
{
    MeetingSilentHost host;
    ASSERT_NE(host.Port(), 0);
    // The endpoints are process-wide, so the test resets them at its end.
    OnlineEndpoints::Instance().SetTileHost({"127.0.0.1", host.Port()});
    TaskManager manager;
    layer_.SetSearchManager(&manager);
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
    // One search already runs for the first ship.
    manager.Submit(new MeetingHeldSearch(412000001, mutex, wake, released));
    // A name made of "MMSI:" and the number marks a ship without a name. The third ship has one
    // and must not start a search.
    summary_.items = {Meeting(412000001, "MMSI:412000001", 300.0, 200.0),
                      Meeting(412000002, "MMSI:412000002", 300.0, 400.0),
                      Meeting(412000003, "NAMED", 300.0, 500.0)};
    // Repeated draws must not repeat the second ship's search while it is waiting for its answer.
    for (int i = 0; i < 3; ++i) {
        Draw();
    }
    EXPECT_TRUE(manager.HasTask(kShipSearchTask, 412000001));
    EXPECT_TRUE(manager.HasTask(kShipSearchTask, 412000002));
    EXPECT_FALSE(manager.HasTask(kShipSearchTask, 412000003));
    // The held task and the second ship's search are the two running, and an empty queue shows
    // that no repeat was put in line.
    EXPECT_EQ(manager.RunningCount(), 2u);
    EXPECT_EQ(manager.WaitingCount(), 0u);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The flag changes under the task's mutex, so the task cannot check it and fall asleep
        // between the change and the wake-up.
        released = true;
    }
    wake.notify_all();
    // The held task watches nothing but its flag, so it has to be released before the shutdown.
    // The manager is declared before the mutex and the flag and outlives them, so its tasks must
    // have ended here.
    EXPECT_TRUE(manager.Shutdown());
    OnlineEndpoints::Instance().Reset();
}

}  // namespace
}  // namespace Velkor

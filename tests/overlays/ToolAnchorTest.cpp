// Ends and centres that follow the own ship or a target: each draw of the bearing-line and range-marker layers
// moves them to the ship's position (and the edited tool's matching point with them); a target that has left the
// table, reports an invalid position, or an own ship without a position leaves them where they were.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ChartEditState.h"
#include "base/MercatorProjection.h"
#include "overlays/EBLLyer.h"
#include "overlays/FRMLyer.h"
#include "overlays/MeasuringTools.h"
#include "render/CanvasRecorder.h"
#include "tests/overlays/support/ToolLayerFixture.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipUnits.h"
#include "traffic/TargetTable.h"

namespace Velkor {
namespace {

// The tests store bearing lines and range markers in shared lists, anchor them to the own ship or
// a target, run a layer's draw and compare the coordinates before and after. Positions come from
// the shared own-ship state and target table, so both must be set before the draw that is to read
// them. Records hold centimetres, while the own ship and the edited tool's points are in metres.
// Because the lists, the table and the edit state outlive a loop pass, the table-driven tests
// reset what they use at the start of each case.
constexpr uint32_t kAnchorTarget = 413000001;
// Millionths of a degree of a target inside the fixture's view (near 121.27 E, 30.7 N).
constexpr int32_t kAnchorLatitude = 30700000;
constexpr int32_t kAnchorLongitude = 121270000;

// Takes latitude first, but Forward wants longitude first, so the order is swapped in the call.
// 30700000 becomes 30.7 degrees, is projected to metres and ends in centimetres, the unit of the
// records' coordinates.
IntPoint AnchorCentimetresOf(int32_t latitude, int32_t longitude)
{
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(longitude / 1e6, latitude / 1e6, x, y);
    IntPoint point;
    MetresToCentimetres(x, y, point.x, point.y);
    return point;
}

class ToolAnchorTest : public ToolLayerFixture {
protected:
    void SetUp() override
    {
        ToolLayerFixture::SetUp();
        // The own ship is shared by the whole process, so it starts without a position here; a
        // test that wants one calls SetOwnShip itself.
        SetOwnShip(kNotProjected, kNotProjected);
    }
    void TearDown() override
    {
        // The shared own ship and target are cleared before the fixture's own teardown, so later
        // tests find neither.
        SetOwnShip(kNotProjected, kNotProjected);
        RemoveTarget();
        ToolLayerFixture::TearDown();
    }

    // Coordinates are projected metres. The lock ends with the call, so a following draw doesn't
    // run while the test holds the mutex.
    static void SetOwnShip(double x, double y)
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard<std::mutex> lock(own.Mutex());
        own.ownShip.x = x;
        own.ownShip.y = y;
    }
    // Overwrites the position if the target is already in the table. A failed ASSERT leaves this
    // helper but not the calling test, which goes on.
    static void PutTarget(int32_t latitude, int32_t longitude)
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        ShipRecord* record = table.FindOrAdd(kAnchorTarget);
        ASSERT_NE(record, nullptr);
        record->latitude = latitude;
        record->longitude = longitude;
    }
    // Also called when no target was put, as in the first case of the loop and in the teardown of
    // tests without one.
    static void RemoveTarget()
    {
        TargetTable& table = TargetTable::Instance();
        std::lock_guard<std::mutex> lock(table.Mutex());
        table.Remove(kAnchorTarget);
    }

    // The list owns the line through a pointer, so the returned reference survives further
    // additions but not records.clear(). Id 7 is what the edit state must name to be editing this
    // line. Neither end is anchored here; the caller does that.
    EBL& AddAnchoredLine()
    {
        auto line = std::make_unique<EBL>();
        line->id = 7;
        ScreenToCentimetres(100, 100, line->startX, line->startY);
        ScreenToCentimetres(300, 200, line->endX, line->endY);
        EBLs::Instance().records.push_back(std::move(line));
        return *EBLs::Instance().records.back();
    }
    // Like AddAnchoredLine, but with id 9, so that a line's id never matches the marker.
    FRM& AddAnchoredMarker()
    {
        auto marker = std::make_unique<FRM>(3, 0.5f);
        marker->id = 9;
        ScreenToCentimetres(600, 400, marker->centreX, marker->centreY);
        FRMs::Instance().records.push_back(std::move(marker));
        return *FRMs::Instance().records.back();
    }
};

TEST_F(ToolAnchorTest, AnEndOrCentreOnATargetFollowsItUnlessItIsGoneOrInvalid)
{
    const IntPoint there = AnchorCentimetresOf(kAnchorLatitude, kAnchorLongitude);
    struct Case {
        const char* name;
        bool inTable;
        int32_t latitude;
        int32_t longitude;
        bool follows;
    };
    // The limits are inclusive: 90000000 and -180000000 are still followed, while one millionth of
    // a degree more in either direction leaves the end and the centre in place.
    const Case cases[] = {
        {"a valid position", true, kAnchorLatitude, kAnchorLongitude, true},
        {"at the latitude and longitude limits", true, 90000000, -180000000, true},
        {"gone from the table", false, kAnchorLatitude, kAnchorLongitude, false},
        {"no position", true, kNoPosition, kNoPosition, false},
        {"latitude beyond 90 degrees", true, 90000001, kAnchorLongitude, false},
        {"longitude beyond 180 degrees", true, kAnchorLatitude, -180000001, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EBLs::Instance().records.clear();
        FRMs::Instance().records.clear();
        // Without this the target of the previous case would still be in the table, and "gone from
        // the table" would find it.
        RemoveTarget();
        if (test.inTable) {
            PutTarget(test.latitude, test.longitude);
        }
        EBL& line = AddAnchoredLine();
        // The anchor field is signed; 413000001 is below 2147483647, so the cast keeps the value.
        line.endTarget = static_cast<int32_t>(kAnchorTarget);
        FRM& marker = AddAnchoredMarker();
        marker.centreTarget = static_cast<int32_t>(kAnchorTarget);
        // These must be copies: the references name the very records that the draws change.
        const EBL lineBefore = line;
        const FRM markerBefore = marker;

        DrawRecords<EBLLyer>();
        DrawRecords<FRMLyer>();

        // The empty point is a filler that the checks below don't read when nothing is followed.
        const IntPoint expected = test.follows ? AnchorCentimetresOf(test.latitude, test.longitude) : IntPoint{};
        EXPECT_EQ(line.startX, lineBefore.startX) << "the start follows nothing";
        EXPECT_EQ(line.startY, lineBefore.startY);
        EXPECT_EQ(line.endX, test.follows ? expected.x : lineBefore.endX);
        EXPECT_EQ(line.endY, test.follows ? expected.y : lineBefore.endY);
        EXPECT_EQ(marker.centreX, test.follows ? expected.x : markerBefore.centreX);
        EXPECT_EQ(marker.centreY, test.follows ? expected.y : markerBefore.centreY);
    }
    // The end is drawn where the target is: the green dot centred on its screen point.
    EBLs::Instance().records.clear();
    FRMs::Instance().records.clear();
    // The last case left the target with an invalid longitude, so a valid position is written over
    // it.
    PutTarget(kAnchorLatitude, kAnchorLongitude);
    AddAnchoredLine().endTarget = static_cast<int32_t>(kAnchorTarget);
    IntPoint screen;
    // World coordinates are metres here, hence the division of the centimetres by 100.
    view_.WorldToScreen(there.x / 100.0, there.y / 100.0, screen.x, screen.y);
    bool sawEndDot = false;
    for (const CanvasRecord& record : DrawRecords<EBLLyer>()) {
        // The ellipse is recorded by two opposite corners of its box, so their mean is the centre.
        if (record.op == CanvasOp::Ellipse && record.color == Color(0, 122, 0, 255)) {
            sawEndDot = true;
            EXPECT_FLOAT_EQ((record.coords[0] + record.coords[2]) / 2.0f, static_cast<float>(screen.x));
            EXPECT_FLOAT_EQ((record.coords[1] + record.coords[3]) / 2.0f, static_cast<float>(screen.y));
        }
    }
    // Without this the test would pass if no green dot were drawn, since the checks in the loop
    // would not run.
    EXPECT_TRUE(sawEndDot);
}

TEST_F(ToolAnchorTest, TheOwnShipWinsOverATargetAndAShipWithoutPositionLeavesThePoint)
{
    PutTarget(kAnchorLatitude, kAnchorLongitude);
    EBL& line = AddAnchoredLine();
    line.startOnOwnShip = true;
    // Both anchors are set on the same end. With the own ship unplaced, the draw must not fall
    // back to the target, although that has a valid position.
    line.startTarget = static_cast<int32_t>(kAnchorTarget);
    const EBL before = line;

    // No own position yet: the start stays.
    DrawRecords<EBLLyer>();
    EXPECT_EQ(line.startX, before.startX);
    EXPECT_EQ(line.startY, before.startY);

    SetOwnShip(13.49e6, 3.61e6);
    DrawRecords<EBLLyer>();
    // 13.49e6 metres times 100 is 1349000000 centimetres, which still fits a 32-bit integer.
    EXPECT_EQ(line.startX, 1349000000);
    EXPECT_EQ(line.startY, 361000000);
    EXPECT_EQ(line.endX, before.endX) << "the end follows nothing";
}

TEST_F(ToolAnchorTest, TheEditedToolsMatchingPointMovesWithItsAnchor)
{
    SetOwnShip(13.49e6, 3.61e6);
    const DoublePoint ownShip{13.49e6, 3.61e6};
    // Differs from the ship's position in both coordinates, so a moved point can't be mistaken for
    // one left alone.
    const DoublePoint untouched{1.0, 2.0};
    struct Case {
        const char* name;
        bool lineTool;     // else the range-marker tool
        bool endAnchored;  // a line's end rather than its start (lines only)
        size_t points;
        int32_t editedId;
        bool shown;
        int movedPoint;  // -1: none
    };
    // Point 0 matches a line's start or a marker's centre, point 1 a line's end. With one point
    // held, an anchored end has no matching point and nothing may move. The id must match as well:
    // 8 is no line here, and 7 is the line's id, not the marker's.
    const Case cases[] = {
        {"a line's start", true, false, 2, 7, true, 0},
        {"a line's start, one point held", true, false, 1, 7, true, 0},
        {"a line's end", true, true, 2, 7, true, 1},
        {"a line's end, one point held", true, true, 1, 7, true, -1},
        {"another line edited", true, false, 2, 8, true, -1},
        {"the tool not shown", true, false, 2, 7, false, -1},
        {"a marker's centre", false, false, 1, 9, true, 0},
        {"a marker's centre, no point held", false, false, 0, 9, true, -1},
        {"another marker edited", false, false, 1, 7, true, -1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EBLs::Instance().records.clear();
        FRMs::Instance().records.clear();
        ChartEditState& edit = CurrentChartEditState();
        // Replaces the whole state, so no tool flag, id or point carries over from the previous
        // case.
        edit = ChartEditState{};
        edit.bearingLineTool = test.lineTool;
        edit.rangeMarkerTool = !test.lineTool;
        edit.toolShown = test.shown;
        edit.objectId = test.editedId;
        edit.points.assign(test.points, untouched);
        if (test.lineTool) {
            EBL& line = AddAnchoredLine();
            (test.endAnchored ? line.endOnOwnShip : line.startOnOwnShip) = true;
            DrawRecords<EBLLyer>();
        } else {
            AddAnchoredMarker().onOwnShip = true;
            DrawRecords<FRMLyer>();
        }
        // The draw may move a point but not add or drop one; an anchored end must not create the
        // missing point 1.
        ASSERT_EQ(edit.points.size(), test.points);
        for (size_t i = 0; i < edit.points.size(); ++i) {
            EXPECT_EQ(edit.points[i], static_cast<int>(i) == test.movedPoint ? ownShip : untouched) << "point " << i;
        }
    }
}

}  // namespace
}  // namespace Velkor

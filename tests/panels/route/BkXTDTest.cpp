// The cross-track indicator inside the route block: the magnitude and its side triangle (corners checked on the
// recording), the alarm colour, the limit of 999 m, the bearing to the next waypoint of the current route, and what
// losing the fix leaves.
#include "panels/route/BkXTD.h"

#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "base/MercatorProjection.h"
#include "base/Text.h"
#include "panels/route/BkRoute.h"
#include "tests/panels/route/RouteBlockFixture.h"
#include "traffic/OwnShipState.h"
#include "ui/DisplayModePalette.h"
#include "ui/TextView.h"

namespace Velkor {
namespace {

using TestSupport::FindText;
using TestSupport::PathPoints;
using TestSupport::RecordsOf;
using TestSupport::RouteBlockProgress;
using TestSupport::RouteBlockScene;
using TestSupport::U;

// The route A (31 N 122 E) east to B (31 N 122.1 E), then north to C.
const TestSupport::RouteBlockRoute kCrossTrackRoute{
    "East", {{31.0, 122.0}, {31.0, 122.1}, {31.1, 122.1}}, {"A", "B", "C"}};

enum class Triangle { None, Left, Right };

TEST(CrossTrackTest, MagnitudeSideTriangleAndAlarmColour)
{
    struct Case {
        double crossTrack;
        bool alarm;
        std::wstring text;
        Triangle triangle;
        bool red;
    } cases[] = {
        {-35.4, false, L"35", Triangle::Left, false},     {35.5, false, L"36", Triangle::Right, false},
        {0.0, false, L"0", Triangle::None, false},        {999.0, false, L"999", Triangle::Right, false},
        {1000.0, false, L">999", Triangle::Right, false}, {-999.6, false, L">999", Triangle::Left, false},
        {-12.0, true, L"12", Triangle::Left, true},       {12.0, true, L"12", Triangle::Right, true},
        {0.0, true, L"0", Triangle::None, false},
    };
    for (const Case& c : cases) {
        RouteBlockScene scene;
        scene.ScriptFix(1);
        RouteBlockScene::SetDeviationAlarm(c.alarm);
        scene.SetProgress(RouteBlockProgress(c.crossTrack, 500.0, 60, "B", 1500.0, 200.0));
        UI::BkRoute* block = scene.AddBlock();
        const auto records = scene.Paint();
        UI::BkXTD* indicator = block->CrossTrack();
        ASSERT_NE(indicator, nullptr);
        EXPECT_EQ(indicator->crossTrackText, WideToUtf8(c.text)) << c.crossTrack;
        EXPECT_EQ(indicator->alarm, c.alarm);

        const RectF f = indicator->pack.FindView(UI::kCrossTrackValueView)->frame;
        const float h = f.Height();
        const CanvasRecord* text = FindText(records, c.text);
        ASSERT_NE(text, nullptr) << c.crossTrack;
        EXPECT_EQ(text->color, c.red ? ModeColorAlert() : ModeColorText()) << c.crossTrack;
        EXPECT_TRUE(text->bold);
        EXPECT_FLOAT_EQ(text->fontSize, 0.7f * h);

        const auto paths = RecordsOf(records, CanvasOp::Path);
        if (c.triangle == Triangle::None) {
            EXPECT_TRUE(paths.empty()) << c.crossTrack;
            continue;
        }
        ASSERT_EQ(paths.size(), 1u) << c.crossTrack;
        const auto corners = PathPoints(paths[0]);
        ASSERT_EQ(corners.size(), 3u);
        const float base = c.triangle == Triangle::Left ? f.left + 0.4f * h : f.right - 0.4f * h;
        const float apex = c.triangle == Triangle::Left ? f.left : f.right;
        EXPECT_FLOAT_EQ(corners[0].first, base);
        EXPECT_FLOAT_EQ(corners[0].second, f.top + 0.3f * h);
        EXPECT_FLOAT_EQ(corners[1].first, apex);
        EXPECT_FLOAT_EQ(corners[1].second, f.top + 0.5f * h);
        EXPECT_FLOAT_EQ(corners[2].first, base);
        EXPECT_FLOAT_EQ(corners[2].second, f.top + 0.7f * h);
        EXPECT_EQ(paths[0].color, c.triangle == Triangle::Left ? ModeColorAlert() : ModeColorBrightGreen());
    }
}

// The value view spans 1.5 u to 0.4 W, half a unit above and below the indicator; the label and bearing share the
// rest, the label 4 u high.
TEST(CrossTrackTest, ViewsOfTheIndicator)
{
    RouteBlockScene scene;
    UI::BkRoute* block = scene.AddBlock();
    scene.Paint();
    UI::BkXTD* indicator = block->CrossTrack();
    const RectF root = indicator->pack.rootGroup.frame;
    EXPECT_FLOAT_EQ(root.Height(), U(9));
    EXPECT_FLOAT_EQ(indicator->Width(), block->Width());
    const RectF value = indicator->pack.FindView(UI::kCrossTrackValueView)->frame;
    EXPECT_FLOAT_EQ(value.left, root.left + U(1.5f));
    EXPECT_FLOAT_EQ(value.right, root.left + 0.4f * root.Width());
    EXPECT_FLOAT_EQ(value.top, root.top - U(0.5f));
    EXPECT_FLOAT_EQ(value.bottom, root.bottom - U(0.5f));
    const RectF label = indicator->pack.FindView(UI::kBearingLabelView)->frame;
    const RectF bearing = indicator->pack.FindView(UI::kBearingValueView)->frame;
    EXPECT_FLOAT_EQ(label.left, value.right);
    EXPECT_FLOAT_EQ(label.Height(), U(4));
    EXPECT_FLOAT_EQ(bearing.top, label.bottom);
    EXPECT_FLOAT_EQ(bearing.bottom, root.bottom);
    EXPECT_EQ(indicator->BlockId(), -1);
    UI::BkXTD loose;
    EXPECT_EQ(loose.Width(), 0.0f);
}

// A ship 0.02 degrees east of A steers for B due east; on the local route north to D the bearing is north.
TEST(CrossTrackTest, BearingToTheNextWaypointOfTheCurrentRoute)
{
    struct Case {
        bool local;
        double latitude, longitude;
        std::string bearing;
    } cases[] = {
        {false, 31.0, 122.02, "90.0\u00B0"},
        {true, 31.02, 122.0, "0.0\u00B0"},
    };
    for (const Case& c : cases) {
        RouteBlockScene scene;
        scene.ScriptFix(0, c.latitude, c.longitude);
        const TestSupport::RouteBlockRoute north{"North", {{31.0, 122.0}, {31.1, 122.0}}, {"C", "D"}};
        scene.LoadRoutes({kCrossTrackRoute}, {north}, c.local ? "" : "East", c.local ? "North" : "");
        RouteStore& store = c.local ? LocalRoutes() : SharedRoutes();
        double x = 0.0;
        double y = 0.0;
        DefaultProjection().Forward(c.longitude, c.latitude, x, y);
        store.UpdateProgress(c.longitude, c.latitude, x, y, 5144.0, c.local ? 0.0 : 90.0);
        scene.SetProgress(RouteBlockProgress(0.0, 8000.0, 900, "B", 8000.0, 900.0));
        UI::BkRoute* block = scene.AddBlock();
        const auto records = scene.Paint();
        EXPECT_EQ(block->CrossTrack()->bearingText, c.bearing);
        const CanvasRecord* shown = FindText(records, Utf8ToWide(c.bearing));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->color, ModeColorText());
    }
    // A bearing that rounds to 360 reads 0.
    EXPECT_EQ(UI::BearingText(359.96), "0.0\u00B0");
    EXPECT_EQ(UI::BearingText(359.94), "359.9\u00B0");
    EXPECT_EQ(UI::CrossTrackText(-0.4), "0");
    EXPECT_EQ(UI::CrossTrackText(998.5), "999");
}

// Without a route being steered there is no distance off it: "-.-", not "0", which reads as on the line.
TEST(CrossTrackTest, WithoutARouteNeitherTheDistanceNorTheBearingIsKnown)
{
    RouteBlockScene scene;
    scene.ScriptFix(0);
    UI::BkRoute* block = scene.AddBlock();
    const auto records = scene.Paint();
    EXPECT_EQ(block->CrossTrack()->crossTrackText, "-.-");
    EXPECT_EQ(FindText(records, L"0"), nullptr);
    EXPECT_EQ(block->CrossTrack()->bearingText, "---");
    EXPECT_EQ(block->CrossTrack()->side, 0);
    EXPECT_TRUE(RecordsOf(records, CanvasOp::Path).empty());
}

// With the fix lost the next paint shows "-.-" in white and "---", without the last side and alarm.
TEST(CrossTrackTest, LosingTheFixAtTheNextPaint)
{
    RouteBlockScene scene;
    scene.ScriptFix(0, 31.0, 122.02);
    scene.LoadRoutes({kCrossTrackRoute}, {}, "East", "");
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(122.02, 31.0, x, y);
    SharedRoutes().UpdateProgress(122.02, 31.0, x, y, 5144.0, 90.0);
    RouteBlockScene::SetDeviationAlarm(true);
    scene.SetProgress(RouteBlockProgress(-250.0, 8000.0, 900, "B", 8000.0, 900.0));
    UI::BkRoute* block = scene.AddBlock();
    scene.Paint();
    EXPECT_EQ(block->CrossTrack()->crossTrackText, "250");
    EXPECT_EQ(block->CrossTrack()->bearingText, "90.0\u00B0");

    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.ownShip.latitude = 91000000;
    }
    const auto records = scene.Paint();
    EXPECT_EQ(block->CrossTrack()->crossTrackText, "-.-");
    EXPECT_EQ(block->CrossTrack()->bearingText, "---");
    const CanvasRecord* value = FindText(records, L"-.-");
    ASSERT_NE(value, nullptr);
    // The cross-track "-.-" is the first one drawn after the indicator's label; it is white and has no triangle.
    EXPECT_EQ(value->color, ModeColorText());
    EXPECT_NE(FindText(records, L"---"), nullptr);
    EXPECT_TRUE(RecordsOf(records, CanvasOp::Path).empty());
}

}  // namespace
}  // namespace Velkor

// The ruler's points and distances (checked against GeographicLib's rhumb lines as points come and go), the points
// clicked on the main chart view, and the chart edit record's clear and point adding by mode.
#include <GeographicLib/Rhumb.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "app/ChartEditState.h"
#include "app/RulerStore.h"
#include "base/Ellipsoid.h"
#include "base/MercatorProjection.h"
#include "base/ViewTransform.h"
#include "render/ChartView.h"
#include "ui/EditPoints.h"

namespace Velkor {
namespace {

RulerPoint At(double latitude, double longitude)
{
    RulerPoint point;
    point.latitude = latitude;
    point.longitude = longitude;
    return point;
}

// The rhumb line by GeographicLib (exact mode), course brought into [0, 360).
struct ReferenceLeg {
    double distance = 0.0;
    double course = 0.0;
};

ReferenceLeg Reference(const RulerPoint& from, const RulerPoint& to)
{
    const Ellipsoid& ellipsoid = DefaultEllipsoid();
    const GeographicLib::Rhumb rhumb(ellipsoid.a, ellipsoid.f, true);
    ReferenceLeg leg;
    rhumb.Inverse(from.latitude, from.longitude, to.latitude, to.longitude, leg.distance, leg.course);
    if (leg.course < 0.0) {
        leg.course += 360.0;
    }
    return leg;
}

void ExpectCourse(double course, double expected)
{
    EXPECT_LT(std::fabs(NormalizeLongitude(course - expected)), 1e-8) << course << " " << expected;
}

// A path of legs of every kind: along a meridian, along the parallel of 60, a diagonal over the equator, a long
// leg westwards, and one near 85 N.
const std::vector<RulerPoint>& Path()
{
    static const std::vector<RulerPoint> path = {At(30.0, 122.0), At(30.9, 122.0), At(60.0, 5.0), At(60.0, 6.5),
                                                 At(-0.5, -10.0), At(0.4, -9.1), At(84.5, -40.0), At(85.0, 10.0)};
    return path;
}

// The total is the sum of the legs and the last leg is the one into the last point, as points are added and taken
// back; with one point or none everything is 0.
TEST(RulerStoreTest, LegsAndTotalAgreeWithGeographicLibAsPointsComeAndGo)
{
    RulerStore ruler;
    const std::vector<RulerPoint>& path = Path();
    const auto expectPrefix = [&](size_t count) {
        const RulerCopy copy = ruler.Copy();
        ASSERT_EQ(copy.points.size(), count);
        double total = 0.0;
        for (size_t i = 1; i < count; ++i) {
            total += Reference(path[i - 1], path[i]).distance;
        }
        EXPECT_NEAR(copy.total, total, 1e-9 * total) << count << " points";
        if (count < 2) {
            EXPECT_EQ(copy.total, 0.0);
            EXPECT_EQ(copy.lastLeg, 0.0);
            EXPECT_EQ(copy.lastCourse, 0.0);
            return;
        }
        const ReferenceLeg last = Reference(path[count - 2], path[count - 1]);
        EXPECT_NEAR(copy.lastLeg, last.distance, 1e-9 * last.distance) << count << " points";
        ExpectCourse(copy.lastCourse, last.course);
    };
    for (size_t i = 0; i < path.size(); ++i) {
        ASSERT_TRUE(ruler.AddPoint(path[i], DefaultEllipsoid()));
        expectPrefix(i + 1);
    }
    for (size_t count = path.size(); count > 0; --count) {
        ruler.RemoveLastPoint(DefaultEllipsoid());
        expectPrefix(count - 1);
    }
    ruler.RemoveLastPoint(DefaultEllipsoid());
    expectPrefix(0);
}

TEST(RulerStoreTest, TheRulerHoldsAtMost129PointsAndClears)
{
    RulerStore ruler;
    for (size_t i = 0; i < RulerStore::kMaxPoints; ++i) {
        ASSERT_TRUE(ruler.AddPoint(At(30.0 + 0.01 * static_cast<double>(i), 122.0), DefaultEllipsoid()));
    }
    const double total = ruler.TotalDistance();
    EXPECT_FALSE(ruler.AddPoint(At(40.0, 122.0), DefaultEllipsoid()));
    // A full ruler does not even ask for the point.
    int asked = 0;
    EXPECT_FALSE(ruler.AddPointFrom(
        [&asked]() -> std::optional<RulerPoint> {
            ++asked;
            return At(40.0, 122.0);
        },
        DefaultEllipsoid()));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ruler.Points().size(), 129u);
    EXPECT_EQ(ruler.TotalDistance(), total);
    ruler.Clear();
    EXPECT_TRUE(ruler.Points().empty());
    EXPECT_EQ(ruler.TotalDistance(), 0.0);
    EXPECT_EQ(ruler.LastLegDistance(), 0.0);
    EXPECT_EQ(ruler.LastLegCourse(), 0.0);
}

// A point that is no position is refused and leaves the ruler as it was; so is no point at all.
TEST(RulerStoreTest, APointThatIsNoPositionIsRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const RulerPoint refused[] = {At(nan, 122.0), At(31.0, nan), At(31.0, infinity), At(90.5, 122.0),
                                  At(-91.0, 122.0)};
    for (const bool first : {true, false}) {
        for (const RulerPoint& point : refused) {
            RulerStore ruler;
            if (!first) {
                ASSERT_TRUE(ruler.AddPoint(At(31.0, 122.0), DefaultEllipsoid()));
                ASSERT_TRUE(ruler.AddPoint(At(31.1, 122.0), DefaultEllipsoid()));
            }
            const RulerCopy before = ruler.Copy();
            EXPECT_FALSE(ruler.AddPoint(point, DefaultEllipsoid())) << point.latitude << " " << point.longitude;
            const RulerCopy after = ruler.Copy();
            EXPECT_EQ(after.points.size(), before.points.size());
            EXPECT_EQ(after.total, before.total);
            EXPECT_EQ(after.lastLeg, before.lastLeg);
            EXPECT_EQ(after.lastCourse, before.lastCourse);
        }
    }
    RulerStore ruler;
    EXPECT_FALSE(ruler.AddPointFrom([] { return std::optional<RulerPoint>(); }, DefaultEllipsoid()));
    EXPECT_FALSE(ruler.AddPointFrom(nullptr, DefaultEllipsoid()));
    EXPECT_TRUE(ruler.Points().empty());
}

// --- Points added from the main chart view --------------------------------------------------------------------------

class AddRulerPointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RulerStore::Instance().Clear();
        std::lock_guard<std::mutex> guard(ViewMutex());
        saved_ = MainChartView().transform;
    }
    void TearDown() override
    {
        RulerStore::Instance().Clear();
        std::lock_guard<std::mutex> guard(ViewMutex());
        MainChartView().transform = saved_;
    }
    // An 800 x 600 view at the scale (pixels per metre) centred on the world point, turned by the rotation.
    static void ShowView(double scale, double wx, double wy, int32_t rotation = 0)
    {
        ViewTransform t;
        t.snapToWorldWidth = false;
        t.width = 800;
        t.height = 600;
        t.scale = scale;
        t.SetCenter(wx, wy);
        t.SetRotationCenter(wx, wy);
        t.SetRotation(rotation);
        std::lock_guard<std::mutex> guard(ViewMutex());
        MainChartView().transform = t;
    }
    static ViewTransform MainTransform()
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        return MainChartView().transform;
    }

private:
    ViewTransform saved_;
};

TEST_F(AddRulerPointTest, TheHundredAndThirtiethClickAddsNothing)
{
    ShowView(0.01, 13.5e6, 3.6e6);
    for (int32_t i = 0; i < 129; ++i) {
        ASSERT_TRUE(AddRulerPoint(100 + 4 * i, 300 + (i % 2) * 50)) << i;
    }
    const RulerCopy full = RulerStore::Instance().Copy();
    EXPECT_FALSE(AddRulerPoint(700, 100));
    const RulerCopy after = RulerStore::Instance().Copy();
    ASSERT_EQ(after.points.size(), 129u);
    EXPECT_EQ(after.points.back().x, full.points.back().x);
    EXPECT_EQ(after.total, full.total);
    EXPECT_EQ(after.lastLeg, full.lastLeg);
}

// At the scale of 4 pixels to 100 km the world is a square of about 1603 pixels centred on the view: clicks beyond
// its sides add nothing; clicks inside add the point under them.
TEST_F(AddRulerPointTest, AClickOutsideTheWorldSquareAddsNothing)
{
    ShowView(4e-5, 0.0, 0.0);
    const struct {
        int32_t x;
        int32_t y;
        bool added;
    } clicks[] = {
        {400, 300, true},    {-390, 300, true},  {1190, 300, true},  {400, -490, true},  {400, 1090, true},
        {-410, 300, false},  {1210, 300, false}, {400, -510, false}, {400, 1110, false}, {-2000, -2000, false},
    };
    for (const auto& click : clicks) {
        RulerStore::Instance().Clear();
        EXPECT_EQ(AddRulerPoint(click.x, click.y), click.added) << click.x << ", " << click.y;
        EXPECT_EQ(RulerStore::Instance().Points().size(), click.added ? 1u : 0u);
    }
}

// The point added lies under the pointer in a view turned any way (screen to world and back within half a pixel),
// and its position is the projection's of its world point.
TEST_F(AddRulerPointTest, ARotatedViewAddsThePointUnderThePointer)
{
    const IntPoint pointer{613, 122};
    for (const int32_t rotation : {0, 1, 3000, 9000, 18000, 24550, 35999}) {
        RulerStore::Instance().Clear();
        ShowView(0.05, 13.5e6, 3.6e6, rotation);
        ASSERT_TRUE(AddRulerPoint(pointer.x, pointer.y));
        const RulerPoint point = RulerStore::Instance().Points().at(0);
        double sx = 0.0;
        double sy = 0.0;
        MainTransform().WorldToScreenF(point.x, point.y, sx, sy);
        EXPECT_NEAR(sx, pointer.x, 0.5) << rotation;
        EXPECT_NEAR(sy, pointer.y, 0.5) << rotation;
        double longitude = 0.0;
        double latitude = 0.0;
        DefaultProjection().Inverse(point.x, point.y, longitude, latitude);
        EXPECT_EQ(point.longitude, longitude);
        EXPECT_EQ(point.latitude, latitude);
    }
    // Turned half round, a pointer right of the centre lies west of it.
    RulerStore::Instance().Clear();
    ShowView(0.05, 13.5e6, 3.6e6, 18000);
    ASSERT_TRUE(AddRulerPoint(500, 300));
    EXPECT_NEAR(RulerStore::Instance().Points().at(0).x, 13.5e6 - 100.0 / 0.05, 1e-6);
}

// Clicked legs are measured on the ellipsoid, as GeographicLib measures them.
TEST_F(AddRulerPointTest, ClickedLegsAgreeWithGeographicLib)
{
    ShowView(0.002, 13.5e6, 3.6e6, 4500);
    const IntPoint clicks[] = {{50, 40}, {700, 90}, {640, 560}, {120, 500}};
    for (const IntPoint& click : clicks) {
        ASSERT_TRUE(AddRulerPoint(click.x, click.y));
    }
    const RulerCopy copy = RulerStore::Instance().Copy();
    ASSERT_EQ(copy.points.size(), 4u);
    double total = 0.0;
    for (size_t i = 1; i < copy.points.size(); ++i) {
        total += Reference(copy.points[i - 1], copy.points[i]).distance;
    }
    const ReferenceLeg last = Reference(copy.points[2], copy.points[3]);
    EXPECT_GT(total, 100000.0);
    EXPECT_NEAR(copy.total, total, 1e-9 * total);
    EXPECT_NEAR(copy.lastLeg, last.distance, 1e-9 * last.distance);
    ExpectCourse(copy.lastCourse, last.course);
}

TEST(ChartEditStateTest, ClearLeavesNothingBeingEdited)
{
    ChartEditState state;
    EXPECT_EQ(state.geometry, EditGeometry::None);
    EXPECT_EQ(state.activeIndex, -1);
    EXPECT_TRUE(state.pickingEnabled);
    state.points = {{1, 2}};
    state.selected = {0};
    state.json = nlohmann::json::array();
    state.mode = EditMode::MovingPoint;
    state.geometry = EditGeometry::Area;
    state.editing = true;
    state.activeIndex = 0;
    state.objectId = 7;
    state.Clear();
    EXPECT_TRUE(state.points.empty());
    EXPECT_TRUE(state.selected.empty());
    EXPECT_TRUE(state.json.is_null());
    EXPECT_EQ(state.mode, EditMode::Idle);
    EXPECT_EQ(state.geometry, EditGeometry::None);
    EXPECT_FALSE(state.editing);
    EXPECT_EQ(state.activeIndex, -1);
    EXPECT_EQ(state.objectId, 7);
}

TEST(ChartEditStateTest, PointsAreAddedByTheMode)
{
    ChartEditState state;
    int32_t index = -5;
    // Nothing being edited.
    EXPECT_FALSE(state.AddPoint({1, 1}, index));

    state.editing = true;
    state.geometry = EditGeometry::Line;
    state.mode = EditMode::AddingPoints;
    ASSERT_TRUE(state.AddPoint({1, 1}, index));
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(state.AddPoint({3, 3}, index));
    EXPECT_EQ(index, 1);

    // Inserting before the one selected point; a route's data gets an entry at the same place.
    state.json = nlohmann::json::array({{{"maxv", 8}, {"tgname", "A"}, {"xte", 50}}, {{"maxv", 9}, {"xte", 60}}});
    state.mode = EditMode::Inserting;
    state.selected = {1};
    ASSERT_TRUE(state.AddPoint({2, 2}, index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(state.points, (std::vector<DoublePoint>{{1, 1}, {2, 2}, {3, 3}}));
    ASSERT_EQ(state.json.size(), 3u);
    EXPECT_EQ(state.json[1], (nlohmann::json{{"maxv", 0}, {"xte", 0}}));
    EXPECT_EQ(state.json[2]["maxv"], 9);

    // Inserting needs exactly one selected point inside the points.
    state.selected = {0, 1};
    EXPECT_FALSE(state.AddPoint({5, 5}, index));
    state.selected = {3};
    EXPECT_FALSE(state.AddPoint({5, 5}, index));
    state.selected.clear();
    EXPECT_FALSE(state.AddPoint({5, 5}, index));
    // Moving adds nothing.
    state.mode = EditMode::MovingPoint;
    state.selected = {0};
    EXPECT_FALSE(state.AddPoint({5, 5}, index));
    EXPECT_EQ(state.points.size(), 3u);

    // A point geometry takes one point; a second ends the adding.
    ChartEditState point;
    point.editing = true;
    point.geometry = EditGeometry::Point;
    point.mode = EditMode::AddingPoints;
    ASSERT_TRUE(point.AddPoint({1, 1}, index));
    EXPECT_FALSE(point.AddPoint({2, 2}, index));
    EXPECT_EQ(point.mode, EditMode::Idle);
    EXPECT_EQ(point.points.size(), 1u);
}

TEST(ChartEditStateTest, TheCoordinateListReadsTheRecordsPoints)
{
    ChartEditState& state = CurrentChartEditState();
    InstallChartEditState();
    state.points = {{10, 20}, {30, 40}};
    state.selected = {1};
    EXPECT_EQ(EditPoints(), state.points);
    EXPECT_EQ(EditPointSelection(), state.selected);
    state.Clear();
    InstallEditPoints(nullptr, nullptr);
}

}  // namespace
}  // namespace Velkor

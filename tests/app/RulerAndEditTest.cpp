// The ruler's points and distances (a point taken back leaves the earlier legs), and the chart edit record's clear
// and point adding by mode.
#include <gtest/gtest.h>

#include "app/ChartEditState.h"
#include "app/RulerStore.h"
#include "base/Ellipsoid.h"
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

double Leg(double lat1, double lon1, double lat2, double lon2, double* course = nullptr)
{
    double c = 0.0;
    double d = 0.0;
    DefaultEllipsoid().RhumbInverse(lat1, lon1, lat2, lon2, c, d);
    if (course != nullptr) {
        *course = c;
    }
    return d;
}

TEST(RulerStoreTest, TakingBackThePointOfAThreePointRulerLeavesTheFirstLeg)
{
    RulerStore ruler;
    const Ellipsoid& ellipsoid = DefaultEllipsoid();
    ASSERT_TRUE(ruler.AddPoint(At(31.0, 122.0), ellipsoid));
    ASSERT_TRUE(ruler.AddPoint(At(31.1, 122.0), ellipsoid));
    ASSERT_TRUE(ruler.AddPoint(At(31.1, 122.2), ellipsoid));
    double firstCourse = 0.0;
    const double first = Leg(31.0, 122.0, 31.1, 122.0, &firstCourse);
    const double second = Leg(31.1, 122.0, 31.1, 122.2);
    EXPECT_NEAR(ruler.TotalDistance(), first + second, 1e-6);
    EXPECT_NEAR(ruler.LastLegDistance(), second, 1e-6);

    ruler.RemoveLastPoint(ellipsoid);
    EXPECT_EQ(ruler.Points().size(), 2u);
    EXPECT_NEAR(ruler.TotalDistance(), first, 1e-6);
    EXPECT_NEAR(ruler.LastLegDistance(), first, 1e-6);
    EXPECT_NEAR(ruler.LastLegCourse(), firstCourse, 1e-9);

    // Two points, then one: the distances become 0.
    ruler.RemoveLastPoint(ellipsoid);
    EXPECT_EQ(ruler.Points().size(), 1u);
    EXPECT_EQ(ruler.TotalDistance(), 0.0);
    EXPECT_EQ(ruler.LastLegDistance(), 0.0);
    EXPECT_EQ(ruler.LastLegCourse(), 0.0);
    ruler.RemoveLastPoint(ellipsoid);
    ruler.RemoveLastPoint(ellipsoid);
    EXPECT_TRUE(ruler.Points().empty());
}

TEST(RulerStoreTest, TheRulerHoldsAtMost129PointsAndClears)
{
    RulerStore ruler;
    for (size_t i = 0; i < RulerStore::kMaxPoints; ++i) {
        ASSERT_TRUE(ruler.AddPoint(At(30.0 + 0.01 * static_cast<double>(i), 122.0), DefaultEllipsoid()));
    }
    EXPECT_FALSE(ruler.AddPoint(At(40.0, 122.0), DefaultEllipsoid()));
    EXPECT_EQ(ruler.Points().size(), 129u);
    EXPECT_GT(ruler.TotalDistance(), 0.0);
    ruler.Clear();
    EXPECT_TRUE(ruler.Points().empty());
    EXPECT_EQ(ruler.TotalDistance(), 0.0);
    EXPECT_EQ(ruler.LastLegDistance(), 0.0);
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

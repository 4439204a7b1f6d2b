// The route stores on temporary route list files: reading rows (GEOM records, names from the document, order,
// skipped rows), writing (the padded compact document, a failed write leaving memory alone), creating and deleting,
// the active route and its progress, reversal, the shared file's download, the zoom rectangle, and damaged files.
#include "overlays/RouteStore.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/SqlCursor.h"
#include "chart/DataSourceLayer.h"
#include "chart/EngineServices.h"
#include "chart/UserListFile.h"
#include "tests/chart/ChartSetFakes.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/RouteListWriter.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {
namespace {

using TestSupport::TempDir;
using Writers::PackRouteGeometry;
using Writers::RouteDocumentOfNames;
using Writers::RouteListRow;
using Writers::WriteRouteList;

// Chart centimetres of a position on the default projection.
RoutePoint PointAt(double latitude, double longitude)
{
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(longitude, latitude, x, y);
    int32_t cx = 0;
    int32_t cy = 0;
    MetresToCentimetres(x, y, cx, cy);
    return {cx, cy};
}

const std::vector<RoutePoint> kThreePoints = {PointAt(30.0, 122.0), PointAt(30.05, 122.05), PointAt(30.1, 122.0)};

// What a list file holds: name, Json text and GEOM size per row, in id order.
struct StoredRow {
    std::string name;
    std::string json;
    size_t geometrySize = 0;
    friend bool operator==(const StoredRow&, const StoredRow&) = default;
};

std::vector<StoredRow> StoredRows(const std::string& path)
{
    std::vector<StoredRow> rows;
    UserListFile file;
    if (!file.Open(path)) {
        return rows;
    }
    DataSourceLayer& layer = *file.DefaultLayer();
    DataSourceFilter filter;
    filter.tail = "ORDER BY VELKOR_ID";
    SqlCursor cursor;
    EXPECT_TRUE(layer.OpenQuery(filter, cursor, layer.Fields(), false, false));
    while (cursor.Next()) {
        StoredRow row;
        row.name = cursor.GetText("Name");
        row.json = cursor.GetText("Json");
        cursor.GetBlob("GEOM", row.geometrySize);
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> WaypointNames(const Route& route)
{
    std::vector<std::string> names;
    for (const RouteWaypoint& waypoint : route.waypoints) {
        names.push_back(waypoint.name);
    }
    return names;
}

class RouteStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetClock(&clock_);
        clock_.SetCalendarSeconds(1765500000);
    }
    void TearDown() override
    {
        store_.Clear();
        SetClock(nullptr);
    }

    // A local store loaded from a new file with the rows.
    void LoadRows(const std::vector<RouteListRow>& rows)
    {
        ASSERT_TRUE(WriteRouteList(path_, rows));
        ASSERT_TRUE(store_.LoadLocalRoutes(path_));
    }

    TempDir dir_;
    std::string path_ = dir_.Join("localRoute.lst");
    FakeClock clock_;
    RouteStore store_;
};

TEST_F(RouteStoreTest, ReadsRowsInOrderNumberOrderAndSkipsEmptyAndRepeatedNames)
{
    std::vector<uint8_t> twentyBytes = PackRouteGeometry({kThreePoints[0], kThreePoints[1]});
    twentyBytes.insert(twentyBytes.end(), {1, 2, 3, 4});
    LoadRows({
        {3, "late", PackRouteGeometry(kThreePoints), RouteDocumentOfNames({"x", "y", "z"})},
        {1, "twenty", twentyBytes, RouteDocumentOfNames({"first"})},
        {2, "", PackRouteGeometry(kThreePoints), std::nullopt},
        {4, "twenty", PackRouteGeometry(kThreePoints), std::nullopt},
        {5, "empty", std::vector<uint8_t>{}, std::string("[")},
        {6, "null geometry", std::nullopt, std::string()},
    });
    EXPECT_EQ(store_.RouteNames(), (std::vector<std::string>{"twenty", "late", "empty", "null geometry"}));

    const Route* twenty = store_.FindRoute("twenty");
    ASSERT_NE(twenty, nullptr);
    EXPECT_EQ(twenty->id, 2);  // the first row written is id 1
    // 20 bytes: two whole records, the last 4 bytes ignored; the document names the first waypoint only.
    EXPECT_EQ(WaypointNames(*twenty), (std::vector<std::string>{"first", ""}));
    EXPECT_NEAR(twenty->waypoints[1].latitude, 30.05, 1e-7);
    EXPECT_NEAR(twenty->waypoints[1].longitude, 122.05, 1e-7);
    EXPECT_GT(twenty->waypoints[0].distance, 0.0);
    EXPECT_EQ(twenty->waypoints[1].distance, 0.0);
    EXPECT_FALSE(twenty->reversed);

    const Route* empty = store_.FindRoute("empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->waypoints.empty());
    EXPECT_TRUE(empty->document.is_null());  // "[" does not parse; the row is still read
    ASSERT_NE(store_.FindRoute("null geometry"), nullptr);
    EXPECT_TRUE(store_.FindRoute("null geometry")->waypoints.empty());
    EXPECT_EQ(store_.FindRoute(""), nullptr);
}

TEST_F(RouteStoreTest, SavingPadsTheDocumentToOneDefaultElementPerWaypoint)
{
    LoadRows({});
    ASSERT_GT(store_.CreateRoute("R"), 0);
    ASSERT_TRUE(store_.SaveRoute("R", kThreePoints, nullptr));
    const std::string padded = R"([{"maxv":0,"tgname":"未命名","xte":0},{"maxv":0,"tgname":"未命名","xte":0},)"
                               R"({"maxv":0,"tgname":"未命名","xte":0}])";
    EXPECT_EQ(StoredRows(path_), (std::vector<StoredRow>{{"R", padded, 24}}));
    EXPECT_EQ(WaypointNames(*store_.FindRoute("R")), (std::vector<std::string>(3, "未命名")));
    EXPECT_EQ(store_.FindRoute("R")->lastWriteTime, 1765500000);

    // A document with an element per waypoint is written as it is, compact with its keys in order; an element
    // without a name reads "未命名" in memory, and nothing is added to the file for it.
    nlohmann::json document = nlohmann::json::parse(R"([{"xte": 5, "tgname": "甲", "maxv": 12.5}, {"maxv": 1},
                                                        {"tgname": "丙"}])");
    ASSERT_TRUE(store_.SaveRoute("R", kThreePoints, document));
    EXPECT_EQ(StoredRows(path_)[0].json, R"([{"maxv":12.5,"tgname":"甲","xte":5},{"maxv":1},{"tgname":"丙"}])");
    EXPECT_EQ(WaypointNames(*store_.FindRoute("R")), (std::vector<std::string>{"甲", "未命名", "丙"}));

    // Read back, every waypoint keeps its name, and the one without reads empty.
    store_.Clear();
    ASSERT_TRUE(store_.LoadLocalRoutes(path_));
    EXPECT_EQ(WaypointNames(*store_.FindRoute("R")), (std::vector<std::string>{"甲", "", "丙"}));
}

TEST_F(RouteStoreTest, AFailedWriteLeavesTheRouteInMemoryAsTheFileHoldsIt)
{
    LoadRows({{1, "R", PackRouteGeometry(kThreePoints), RouteDocumentOfNames({"a", "b", "c"})}});
    const std::vector<RoutePoint> two = {kThreePoints[2], kThreePoints[0]};
    // Not an array: refused, nothing written.
    EXPECT_FALSE(store_.SaveRoute("R", two, nlohmann::json::object()));
    EXPECT_FALSE(store_.SaveRoute("unknown", two, nullptr));
    // The row removed behind the store's back: the edit changes no row.
    {
        UserListFile file;
        ASSERT_TRUE(file.Open(path_));
        ASSERT_TRUE(file.DefaultLayer()->DeleteFeature(1));
    }
    EXPECT_FALSE(store_.SaveRoute("R", two, nullptr));
    const Route* route = store_.FindRoute("R");
    EXPECT_EQ(WaypointNames(*route), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(route->document, nlohmann::json::parse(RouteDocumentOfNames({"a", "b", "c"})));
    EXPECT_EQ(route->lastWriteTime, 0);
}

TEST_F(RouteStoreTest, CreatesAndDeletesRoutesInOneTransaction)
{
    LoadRows({{1, "old", PackRouteGeometry(kThreePoints), std::nullopt}});
    EXPECT_EQ(store_.CreateRoute(""), -1);
    const int32_t id = store_.CreateRoute("new");
    EXPECT_EQ(id, 2);
    EXPECT_EQ(store_.RouteNames(), (std::vector<std::string>{"old", "new"}));
    EXPECT_EQ(store_.FindRoute("new")->lastWriteTime, 1765500000);

    // One unknown name: nothing is removed, from memory or from the file.
    EXPECT_FALSE(store_.DeleteRoutes({"new", "unknown"}));
    EXPECT_EQ(store_.RouteNames(), (std::vector<std::string>{"old", "new"}));
    EXPECT_EQ(StoredRows(path_).size(), 2u);

    EXPECT_TRUE(store_.DeleteRoutes({"new", "old"}));
    EXPECT_TRUE(store_.RouteNames().empty());
    EXPECT_TRUE(StoredRows(path_).empty());
}

TEST_F(RouteStoreTest, DeletingTheActiveRouteLeavesNoneActive)
{
    LoadRows({{1, "A", PackRouteGeometry(kThreePoints), std::nullopt},
              {2, "B", PackRouteGeometry(kThreePoints), std::nullopt}});
    ASSERT_TRUE(store_.SetActiveRoute("A"));
    store_.UpdateProgress(122.0, 29.99, 0.0, 0.0, 5000.0, 0.0);
    EXPECT_TRUE(store_.DeleteRoutes({"A"}));
    EXPECT_EQ(store_.ActiveRouteName(), "");
    std::lock_guard lock(store_.Mutex());
    EXPECT_FALSE(store_.HasActiveRoute());
    EXPECT_EQ(store_.Progress().leg, -1);
    EXPECT_EQ(store_.Progress().timeToNext, kNoTimeToGo);
}

TEST_F(RouteStoreTest, SettingTheActiveRouteAgainKeepsTheProgressAndAnUnknownNameLeavesNone)
{
    LoadRows({{1, "A", PackRouteGeometry(kThreePoints), std::nullopt}});
    ASSERT_TRUE(store_.SetActiveRoute("A"));
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(122.0, 29.99, x, y);
    store_.UpdateProgress(122.0, 29.99, x, y, 5000.0, 0.0);
    RouteProgress before;
    {
        std::lock_guard lock(store_.Mutex());
        before = store_.Progress();
    }
    EXPECT_EQ(before.leg, 0);
    EXPECT_EQ(before.waypointTimes.size(), 3u);

    EXPECT_TRUE(store_.SetActiveRoute("A"));
    {
        std::lock_guard lock(store_.Mutex());
        EXPECT_EQ(store_.Progress().leg, before.leg);
        EXPECT_EQ(store_.Progress().timeToNext, before.timeToNext);
        EXPECT_EQ(store_.Progress().crossTrack, before.crossTrack);
    }
    EXPECT_FALSE(store_.SetActiveRoute("nothing"));
    EXPECT_EQ(store_.ActiveRouteName(), "");
    std::lock_guard lock(store_.Mutex());
    EXPECT_EQ(store_.Progress().leg, -1);
    EXPECT_EQ(store_.Progress().crossTrack, 0.0);
    EXPECT_EQ(store_.Progress().distanceToNext, 0.0);
    EXPECT_EQ(store_.Progress().timeToNext, kNoTimeToGo);
}

TEST_F(RouteStoreTest, ReversingTurnsTheWaypointsAndTheirLegsRound)
{
    LoadRows({{1, "R", PackRouteGeometry(kThreePoints), RouteDocumentOfNames({"A", "B", "C"})}});
    const std::vector<RouteWaypoint> before = store_.FindRoute("R")->waypoints;
    ASSERT_TRUE(store_.SetActiveRoute("R"));
    store_.ReverseActiveRoute();
    const Route& route = *store_.FindRoute("R");
    EXPECT_TRUE(route.reversed);
    EXPECT_EQ(WaypointNames(route), (std::vector<std::string>{"C", "B", "A"}));
    // The new first leg is the old last leg sailed the other way: the reciprocal rhumb course, the same length.
    EXPECT_NEAR(route.waypoints[0].course, std::fmod(before[1].course + 180.0, 360.0), 1e-9);
    EXPECT_NEAR(route.waypoints[0].distance, before[1].distance, 1e-6);
    EXPECT_EQ(route.waypoints[2].course, 0.0);
    EXPECT_EQ(route.waypoints[2].distance, 0.0);
    // The document and the file are not changed.
    EXPECT_EQ(route.document, nlohmann::json::parse(RouteDocumentOfNames({"A", "B", "C"})));
    {
        std::lock_guard lock(store_.Mutex());
        EXPECT_EQ(store_.Progress().leg, -1);
        EXPECT_TRUE(store_.ActiveRouteReversedLocked());
    }
    store_.ReverseActiveRoute();
    EXPECT_FALSE(store_.FindRoute("R")->reversed);
}

TEST_F(RouteStoreTest, ZoomHandsTheCentimetreBoxOfTheActiveRouteWithTheMargin)
{
    LoadRows({{1, "R", PackRouteGeometry(kThreePoints), std::nullopt}, {2, "empty", std::nullopt, std::nullopt}});
    std::vector<std::pair<DoubleRect, double>> fits;
    store_.SetViewFitter([&](const DoubleRect& world, double margin) { fits.emplace_back(world, margin); });
    store_.ZoomToActiveRoute();
    ASSERT_TRUE(store_.SetActiveRoute("empty"));
    store_.ZoomToActiveRoute();
    EXPECT_TRUE(fits.empty());

    ASSERT_TRUE(store_.SetActiveRoute("R"));
    store_.ZoomToActiveRoute();
    ASSERT_EQ(fits.size(), 1u);
    const auto [minX, maxX] = std::minmax({kThreePoints[0].first, kThreePoints[1].first, kThreePoints[2].first});
    const auto [minY, maxY] = std::minmax({kThreePoints[0].second, kThreePoints[1].second, kThreePoints[2].second});
    // The waypoints' metres come back from their positions to within a centimetre of the stored values.
    EXPECT_NEAR(fits[0].first.x1, minX / 100.0, 0.011);
    EXPECT_NEAR(fits[0].first.y1, minY / 100.0, 0.011);
    EXPECT_NEAR(fits[0].first.x2, maxX / 100.0, 0.011);
    EXPECT_NEAR(fits[0].first.y2, maxY / 100.0, 0.011);
    EXPECT_EQ(fits[0].second, 0.7);
}

TEST_F(RouteStoreTest, TheSharedFileIsAskedForUntilItsCopyExistsThenLoadedOnce)
{
    ChartSetTesting::FakeTasks tasks;
    ChartSetTesting::FakeSpace space(tasks);
    SetWorkingFolder(dir_.Path());
    RouteStore shared;

    EXPECT_FALSE(shared.LoadSharedRoutes());  // not listed
    EXPECT_TRUE(space.requests.empty());
    space.List("route.lst", 0);
    EXPECT_FALSE(shared.LoadSharedRoutes());
    EXPECT_FALSE(shared.LoadSharedRoutes());
    EXPECT_EQ(space.requests, (std::vector<std::pair<std::string, int32_t>>{{"route.lst", 0}, {"route.lst", 0}}));
    EXPECT_FALSE(shared.Loaded());

    dir_.MakeDir("data");
    ASSERT_TRUE(WriteRouteList(dir_.Join("data/route.lst"), {{1, "S", PackRouteGeometry(kThreePoints), {}}}));
    space.Finish("route.lst");
    EXPECT_TRUE(shared.LoadSharedRoutes());
    EXPECT_EQ(shared.RouteNames(), (std::vector<std::string>{"S"}));
    EXPECT_EQ(shared.FilePath(), dir_.Join("data/route.lst"));
    EXPECT_FALSE(shared.LoadSharedRoutes());
    EXPECT_EQ(space.requests.size(), 2u);

    // A cleared store loads again.
    shared.Clear();
    EXPECT_TRUE(shared.RouteNames().empty());
    EXPECT_TRUE(shared.LoadSharedRoutes());
    EXPECT_EQ(shared.RouteNames(), (std::vector<std::string>{"S"}));
    shared.Clear();
    SetWorkingFolder({});
}

TEST_F(RouteStoreTest, AMissingLocalFileIsMadeEmptyAndAGarbageFileIsLeftAlone)
{
    EXPECT_TRUE(store_.LoadLocalRoutes(path_));
    EXPECT_TRUE(StoredRows(path_).empty());
    EXPECT_FALSE(store_.LoadLocalRoutes(path_));  // loaded already
    EXPECT_GT(store_.CreateRoute("R"), 0);

    const std::string garbage(3000, 'g');
    const std::string garbagePath = dir_.WriteFile("userdb/localRoute.lst", garbage);
    RouteStore local;
    EXPECT_TRUE(local.LoadLocalRoutes(garbagePath));
    EXPECT_TRUE(local.Loaded());
    EXPECT_TRUE(local.RouteNames().empty());
    EXPECT_EQ(local.CreateRoute("R"), -1);
    EXPECT_FALSE(local.DeleteRoutes({"R"}));
    EXPECT_EQ(TestSupport::ReadWholeFile(garbagePath), garbage);
    local.Clear();
}

TEST_F(RouteStoreTest, TheMeetingAnalysisGetsCopiesOfTheRoutes)
{
    LoadRows({{1, "A", PackRouteGeometry(kThreePoints), RouteDocumentOfNames({"p", "q", "r"})},
              {2, "B", PackRouteGeometry({kThreePoints[0]}), std::nullopt}});
    RouteSnapshot snapshot;
    EXPECT_FALSE(store_.CopyActiveRoute(snapshot));
    ASSERT_TRUE(store_.SetActiveRoute("A"));
    ASSERT_TRUE(store_.CopyActiveRoute(snapshot));
    EXPECT_EQ(snapshot.name, "A");
    ASSERT_EQ(snapshot.waypoints.size(), 3u);
    const RouteWaypoint& first = store_.FindRoute("A")->waypoints[0];
    EXPECT_EQ(snapshot.waypoints[0].name, "p");
    EXPECT_EQ(snapshot.waypoints[0].x, first.x);
    EXPECT_EQ(snapshot.waypoints[0].legCourse, first.course);
    EXPECT_EQ(snapshot.waypoints[0].legLength, first.distance);
    ASSERT_TRUE(store_.CopyRoute("B", snapshot));
    EXPECT_EQ(snapshot.waypoints.size(), 1u);
    EXPECT_FALSE(store_.CopyRoute("C", snapshot));
    std::vector<std::string> names;
    store_.RouteNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));

    double course = -1.0;
    const double secondCourse = store_.FindRoute("A")->waypoints[1].course;
    std::lock_guard lock(store_.Mutex());
    EXPECT_FALSE(store_.ActiveLegCourseLocked(course));
    store_.Progress().leg = 2;
    ASSERT_TRUE(store_.ActiveLegCourseLocked(course));
    EXPECT_EQ(course, secondCourse);
    store_.Progress().leg = 3;
    EXPECT_FALSE(store_.ActiveLegCourseLocked(course));
}

// The installed links hand every setting of the application core's local-route flag to the traffic side, which
// advances and reports the progress of that store's route.
TEST(RouteStoreLinksTest, TheTrafficSideFollowsTheLocalRouteFlag)
{
    SetActiveRouteIsLocal(true);
    InstallRouteStoreLinks();
    EXPECT_EQ(LocalRouteActive().load(), 1);
    EXPECT_EQ(LocalRouteProgress(), &LocalRoutes());
    for (const bool local : {false, true, false}) {
        SetActiveRouteIsLocal(local);
        EXPECT_EQ(LocalRouteActive().load(), local ? 1 : 0);
    }
    SetRouteLocationListener(nullptr);
    SetActiveRouteIsLocal(true);
    EXPECT_EQ(LocalRouteActive().load(), 0);
    SetActiveRouteIsLocal(false);
    InstallRouteStores(nullptr, nullptr);
    SetRouteProgressStores(nullptr, nullptr);
    SetMeetingRouteStores(nullptr, nullptr);
}

// The waypoint editor extends its copy of the document with nulls up to the waypoint it shows, and a chart tap saves
// that copy with the new point: the nulls are written as default elements, so the names the store shows after the
// save are the names a restart reads from the file.
TEST_F(RouteStoreTest, NullElementsOfASavedDocumentAreWrittenAsDefaultsAndReadBackWithTheSameNames)
{
    LoadRows({});
    ASSERT_GT(store_.CreateRoute("R"), 0);
    ASSERT_TRUE(store_.SaveRoute("R", kThreePoints, nlohmann::json::parse(R"([null,null])")));
    const std::string written = R"([{"maxv":0,"tgname":"未命名","xte":0},{"maxv":0,"tgname":"未命名","xte":0},)"
                                R"({"maxv":0,"tgname":"未命名","xte":0}])";
    EXPECT_EQ(StoredRows(path_)[0].json, written);
    const std::vector<std::string> names(3, "未命名");
    EXPECT_EQ(WaypointNames(*store_.FindRoute("R")), names);
    store_.Clear();
    ASSERT_TRUE(store_.LoadLocalRoutes(path_));
    EXPECT_EQ(WaypointNames(*store_.FindRoute("R")), names);
}

}  // namespace
}  // namespace Velkor

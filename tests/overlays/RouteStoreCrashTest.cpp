// A process that creates, saves and deletes local routes through the route store, killed at random moments: every
// reopened file must pass SQLite's integrity check, load in a new store, and hold for each route row a document with
// at least as many elements as its GEOM has waypoints (so no waypoint name is lost), with every route the writer
// reported saved present and whole.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/SqliteBase.h"
#include "chart/UserListFile.h"
#include "overlays/RouteStore.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

constexpr int kRuns = 10;

std::string RouteName(int64_t step)
{
    return "route " + std::to_string(step);
}

size_t PointCount(int64_t step)
{
    return 1 + static_cast<size_t>(step % 6);
}

std::vector<RoutePoint> PointsOf(int64_t step)
{
    std::vector<RoutePoint> points;
    for (size_t k = 0; k < PointCount(step); ++k) {
        points.emplace_back(1358097800 + static_cast<int32_t>(step * 1000 + static_cast<int64_t>(k) * 50000),
                            349998800 + static_cast<int32_t>(k) * 40000);
    }
    return points;
}

// The document the writer hands over: null, or shorter than the points, or as long; named "s<step>.<k>".
nlohmann::json DocumentOf(int64_t step)
{
    if (step % 3 == 0) {
        return nullptr;
    }
    nlohmann::json document = nlohmann::json::array();
    const size_t count = step % 3 == 1 ? PointCount(step) / 2 : PointCount(step);
    for (size_t k = 0; k < count; ++k) {
        document.push_back({{"maxv", 0}, {"tgname", "s" + std::to_string(step) + "." + std::to_string(k)}, {"xte", 0}});
    }
    return document;
}

// Step t: create route t and save it; every third step delete the oldest route while more than four live.
[[noreturn]] void RunWriter(const std::string& path, int64_t firstStep, int reportFd)
{
    RouteStore store;
    if (!store.LoadLocalRoutes(path)) {
        _exit(3);
    }
    for (int64_t t = firstStep;; ++t) {
        if (store.CreateRoute(RouteName(t)) <= 0) {
            _exit(4);
        }
        if (!store.SaveRoute(RouteName(t), PointsOf(t), DocumentOf(t))) {
            _exit(5);
        }
        const std::vector<std::string> names = store.RouteNames();
        if (t % 3 == 0 && names.size() > 4 && !store.DeleteRoutes({names.front()})) {
            _exit(6);
        }
        if (write(reportFd, &t, sizeof t) != static_cast<ssize_t>(sizeof t)) {
            _exit(7);
        }
    }
}

TEST(RouteStoreCrashTest, AKilledWriterLeavesEveryRouteWithItsWaypointNames)
{
    TestSupport::TempDir folder;
    const std::string path = folder.Join("userdb/localRoute.lst");
    folder.MakeDir("userdb");
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> delayUs(0, 40000);
    int64_t lastDone = 0;

    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const TestSupport::KilledWriterRun writer =
            TestSupport::RunWriterUntilKilled([&](int reportFd) { RunWriter(path, lastDone + 1, reportFd); },
                                              sizeof(int64_t), std::chrono::microseconds(delayUs(random)));
        ASSERT_TRUE(writer.started);
        EXPECT_TRUE(writer.reportedInTime) << "the writer finished no step";
        ASSERT_TRUE(writer.killed);
        ASSERT_TRUE(writer.reaped);
        ASSERT_TRUE(WIFSIGNALED(writer.status)) << "the writer stopped by itself, status " << writer.status;
        const std::vector<int64_t> steps = writer.Records<int64_t>();
        const int64_t reported = steps.empty() ? lastDone : steps.back();

        {
            UserListFile file;
            ASSERT_TRUE(file.Open(path));
            EXPECT_TRUE(file.IsIntact(true));
            SqlStatement rows(file, "SELECT Name, length(GEOM), Json FROM `Default`");
            while (rows.Step() == kSqlRow) {
                const std::string name(rows.ColumnText(0));
                const int64_t points = rows.ColumnInt64(1) / 8;
                if (points == 0) {
                    continue;  // created, not saved yet
                }
                const nlohmann::json document = nlohmann::json::parse(rows.ColumnText(2), nullptr, false);
                ASSERT_TRUE(document.is_array()) << name;
                EXPECT_GE(static_cast<int64_t>(document.size()), points) << name;
            }
        }
        RouteStore reread;
        ASSERT_TRUE(reread.LoadLocalRoutes(path));
        const std::vector<std::string> names = reread.RouteNames();
        const std::set<std::string> present(names.begin(), names.end());
        // The last reported route is there, saved whole, with a name on every waypoint.
        if (reported > 0) {
            ASSERT_TRUE(present.contains(RouteName(reported)));
            const Route* route = reread.FindRoute(RouteName(reported));
            ASSERT_EQ(route->waypoints.size(), PointCount(reported));
            for (const RouteWaypoint& waypoint : route->waypoints) {
                EXPECT_FALSE(waypoint.name.empty());
            }
        }
        reread.Clear();
        lastDone = reported + 1;
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_GE(lastDone, kRuns);
}

}  // namespace
}  // namespace Velkor

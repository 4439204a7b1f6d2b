// The route block painted on the test's thread while a second thread moves the own ship and runs the traffic
// monitor's cycle, which advances the route progress and the deviation alarm under their locks: every paint shows
// whole readouts, and the last one the state the monitor left.
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/RouteSelection.h"
#include "base/Clock.h"
#include "base/Text.h"
#include "panels/route/BkRoute.h"
#include "panels/route/BkXTD.h"
#include "tests/panels/route/RouteBlockFixture.h"
#include "traffic/MeetingRoutes.h"
#include "traffic/OwnShipState.h"
#include "traffic/TrafficMonitor.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {
namespace {

using TestSupport::RouteBlockScene;

constexpr int kRouteBlockPaints = 150;

// A readout the block may show for a distance off the line.
bool WholeCrossTrackText(const std::string& text)
{
    if (text == "-.-" || text == ">999") {
        return true;
    }
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

TEST(RouteBlockThreads, PaintsWhileTheMonitorAdvancesTheRoute)
{
    RouteBlockScene scene;
    scene.ScriptFix(0, 31.0, 122.01);
    scene.LoadRoutes({{"East", {{31.0, 122.0}, {31.0, 122.2}}, {"A", "B"}}}, {}, "East", "");
    InstallRouteStoreLinks();
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.alarms.checkDeviation = 1;
        own.alarms.maxCrossTrack = 50.0f;
        own.ownShip.sog = 5144;
        own.ownShip.cog = 9000;
    }
    UI::BkRoute* block = scene.AddBlock();

    std::atomic<bool> stop{false};
    std::atomic<int> cycles{0};
    std::thread monitorThread([&] {
        TrafficMonitor monitor;
        const int64_t now = CurrentClock().CalendarSeconds();
        for (int k = 0; !stop.load(); ++k) {
            {
                // Swings 110 m either side of the line while she makes her way east; each fix a new one.
                OwnShipState& own = OwnShipState::Instance();
                std::lock_guard lock(own.Mutex());
                const double latitude = 31.0 + 0.001 * std::sin(k * 0.7);
                const double longitude = 122.01 + 0.0001 * (k % 500);
                own.ownShip.MoveToQuiet(true, now - (k % 2), static_cast<int32_t>(std::lround(longitude * 1e6)),
                                        static_cast<int32_t>(std::lround(latitude * 1e6)),
                                        CurrentTrafficProjection());
            }
            monitor.RunCycle();
            cycles.fetch_add(1);
        }
    });

    for (int paint = 0; paint < kRouteBlockPaints; ++paint) {
        scene.Paint();
        const UI::BkXTD* indicator = block->CrossTrack();
        EXPECT_TRUE(WholeCrossTrackText(indicator->crossTrackText)) << indicator->crossTrackText;
        const std::string& bearing = indicator->bearingText;
        EXPECT_TRUE(bearing == "---" || bearing.ends_with("\u00B0")) << bearing;
        EXPECT_EQ(RouteBlockScene::ViewText(block, UI::kRouteName), L"East");
        EXPECT_FALSE(RouteBlockScene::ViewText(block, UI::kRouteDistanceValue).empty());
    }
    stop.store(true);
    monitorThread.join();
    EXPECT_GT(cycles.load(), 0);

    // At rest the block shows what the monitor left: the leg to B, due east of her.
    scene.Paint();
    EXPECT_EQ(RouteBlockScene::ViewText(block, UI::kRouteNextWaypoint), L"B");
    EXPECT_NEAR(LeadingDecimal(block->CrossTrack()->bearingText), 90.0, 1.0) << block->CrossTrack()->bearingText;

    SetRouteLocationListener(nullptr);
    InstallRouteStores(nullptr, nullptr);
    SetMeetingRouteStores(nullptr, nullptr);
}

}  // namespace
}  // namespace Velkor

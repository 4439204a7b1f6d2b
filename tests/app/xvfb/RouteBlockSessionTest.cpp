// The route navigation block in the real program on the X server that xvfb-run started for this test: the replay
// tool serves the crossing recording (the own ship northbound from 31 N 122 E at 10 knots) on a loopback TCP port,
// and a temporary "localRoute.lst" holds an own route ahead of her, made current through the settings record (route
// name, local location). The information shelf shows the connection block and the route block under it; the route
// block's readouts keep changing while the fixes arrive. Screenshot: helmward-xvfb-route-block.png in the build
// folder.
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "base/MercatorProjection.h"
#include "tests/app/xvfb/ScreenPlaces.h"
#include "tests/app/xvfb/XvfbSession.h"
#include "tests/support/writers/RouteListWriter.h"

namespace Velkor {
namespace {

using namespace std::chrono_literals;
using namespace XvfbSession;
using namespace ScreenPlaces;

// At 0.25 mm per pixel the shelf stands under the 8 mm title bar, 50 mm wide at the right: the connection block
// (16.5 mm) from y 32, the route block (54.5 mm) from 98 to 316; its readouts from the cross-track indicator down.
constexpr int kRouteReadoutsTop = 98 + 76;

// Chart centimetres of a position on the default projection.
std::pair<int32_t, int32_t> RouteSessionPoint(double latitude, double longitude)
{
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(longitude, latitude, x, y);
    std::pair<int32_t, int32_t> point;
    MetresToCentimetres(x, y, point.first, point.second);
    return point;
}

class RouteBlockSessionTest : public XvfbRunTest {
protected:
    std::vector<uint32_t> Readouts(const std::vector<uint32_t>& screen) const
    {
        std::vector<uint32_t> area;
        for (int y = kRouteReadoutsTop; y < kRouteBlockBottom; y += 2) {
            for (int x = kInfoLeft; x < screenWidth_; x += 2) {
                area.push_back(screen[static_cast<size_t>(y * screenWidth_ + x)]);
            }
        }
        return area;
    }
};

TEST_F(RouteBlockSessionTest, TheRouteBlockFollowsTheOwnRoute)
{
    std::optional<Program> replay;
    const std::optional<std::string> port = StartCrossingReplay(replay);
    ASSERT_TRUE(port.has_value());
    StoreCrossingSettings(*port, "122.000000", "31.010000", "40000.000000");

    // The own route: from just south-west of the start north to "北锚地" and on to "终点", the ship a little east of
    // its first leg.
    fs::create_directories(work_ / "Velkor.Pilot" / "userdb");
    const std::vector<std::pair<int32_t, int32_t>> points = {
        RouteSessionPoint(30.995, 121.9995), RouteSessionPoint(31.02, 122.0), RouteSessionPoint(31.05, 122.003)};
    std::string error;
    ASSERT_TRUE(Writers::WriteRouteList((work_ / "Velkor.Pilot" / "userdb" / "localRoute.lst").string(),
                                        {{1, "引航航线", Writers::PackRouteGeometry(points),
                                          Writers::RouteDocumentOfNames({"起点", "北锚地", "终点"})}},
                                        &error))
        << error;
    {
        KeyValueTable store;
        ASSERT_TRUE(store.OpenFile(StorePath(), "config"));
        const std::pair<const char*, std::string> settings[] = {
            {"RouteName", "引航航线"},
            {"RouteLocation", "1"},
            {"RouteReverse", "0"},
            {"PannelSetting", R"({"panels":[{"panel":0,"visible":true},{"panel":2,"visible":true}],"version":"1.4"})"},
        };
        for (const auto& [key, value] : settings) {
            ASSERT_TRUE(store.Set(key, value));
        }
    }

    Program program(executable_, Environment());
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(MainWindowShown(program));

    // Live readouts: once the screen is drawn, the cross-track, distance and time values change as the fixes
    // arrive.
    EXPECT_TRUE(WaitForChartsAfter(program, 0, 1).has_value()) << "no chart drawn";
    const std::vector<uint32_t> first = CaptureScreen();
    EXPECT_TRUE(WaitFor([&] { return Readouts(CaptureScreen()) != Readouts(first); }, kReportLimit))
        << "the route block's readouts did not change while the fixes arrived";
    EXPECT_TRUE(Screenshot("helmward-xvfb-route-block.png"));

    EndWithReplay(program, replay);
}

}  // namespace
}  // namespace Velkor

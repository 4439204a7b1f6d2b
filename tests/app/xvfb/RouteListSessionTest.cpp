// The route list in the real program on the X server that xvfb-run started for this test, over the Chart 1 charts
// and a "localRoute.lst" of two routes written into the user folder: a real click on the tool bar's "航线" shows the
// list with its "我的航线" header, a click on the second route makes it the current route (its row turns the current
// colour, the settings store holds it and the chart zooms to it), and after a restart the list shows it current
// again. The screen goes into the build folder as helmward-xvfb-route-list.png (and
// helmward-xvfb-route-list-restarted.png).
#include "tests/app/xvfb/Chart1Session.h"
#include "tests/app/xvfb/ScreenPlaces.h"
#include "tests/support/RouteShapes.h"
#include "tests/support/writers/RouteListWriter.h"

namespace Velkor {
namespace {

using namespace XvfbSession;
using namespace ScreenPlaces;

// At 0.25 mm per pixel: the tool bar's "航线" button is its lowest, 10 mm high with its bottom 3 mm above the
// screen's; the tool shelf is 60 mm wide right of the 10 mm tool bar; in the route list the title row is 8 mm, the
// header 10 mm and each route row 8 mm.
constexpr int kSecondRouteY = 32 + 40 + 32 + 16;
constexpr int kRowProbeX = kShelfLeft + 200;

int Channel(uint32_t pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xFF);
}

Writers::RouteListRow SessionRoute(int32_t order, const std::string& name, double north)
{
    const auto points =
        TestSupport::RouteCentimetres({{15.06 + north, -5.09}, {15.07 + north, -5.07}, {15.08 + north, -5.05}});
    return {order, name, Writers::PackRouteGeometry(points), Writers::RouteDocumentOfNames({"A", "B", "C"})};
}

class RouteListSessionTest : public Chart1Session {
protected:
    uint32_t At(const std::vector<uint32_t>& screen, int x, int y) const
    {
        return screen[static_cast<size_t>(y * screenWidth_ + x)];
    }
    // The current route's fill 0xE80F539A (red 0x9A, green 0x53, blue 0x0F) over what lies behind it.
    static bool IsCurrentColour(uint32_t pixel)
    {
        return std::abs(Channel(pixel, 16) - 0x9A) < 0x20 && std::abs(Channel(pixel, 8) - 0x53) < 0x20 &&
               Channel(pixel, 0) < 0x30;
    }
    // The route list's header: the palette's mid grey over the list's background.
    bool ListShown(const std::vector<uint32_t>& screen) const
    {
        const uint32_t header = At(screen, kShelfLeft + 200, kHeaderY);
        return std::abs(Channel(header, 16) - 0x80) < 0x10 && std::abs(Channel(header, 8) - 0x80) < 0x10 &&
               std::abs(Channel(header, 0) - 0x80) < 0x10;
    }
    // Clicks "航线" until the list shows, once the program has drawn its chart; the screen once the list stands still.
    std::vector<uint32_t> OpenRouteList(Program& program)
    {
        EXPECT_TRUE(WaitForChartsAfter(program, 0, 1).has_value()) << "no chart drawn";
        EXPECT_TRUE(WaitFor([&] { return SampledColours(CaptureScreen()) > 20; }, kStartLimit));
        // Away from the panels, so nothing shows a hover look.
        pace_ = ClickPace{.restX = 900, .restY = 400};
        EXPECT_TRUE(ClickUntil(kToolX, kRouteY, [this](const std::vector<uint32_t>& screen) {
            return ListShown(screen);
        })) << "no route list";
        const std::optional<std::vector<uint32_t>> settled = SettledArea(kShelfLeft, 0, kShelfWidth, 400);
        EXPECT_TRUE(settled.has_value()) << "the route list kept changing";
        return settled.has_value() ? *settled : CaptureScreen();
    }
    std::string Stored(const char* key)
    {
        KeyValueTable store;
        return store.OpenFile(StorePath(), "config") ? store.Get(key) : std::string("<closed>");
    }
};

TEST_F(RouteListSessionTest, AClickedRouteBecomesCurrentZoomsTheChartAndIsCurrentAgainAfterARestart)
{
    const fs::path userFolder = work_ / "Velkor.Pilot" / "userdb";
    fs::create_directories(userFolder);
    ASSERT_TRUE(Writers::WriteRouteList((userFolder / "localRoute.lst").string(),
                                        {SessionRoute(1, "进港航线", 0.0), SessionRoute(2, "出港航线", 0.05)}));
    {
        Program program(executable_, SessionEnvironment());
        ASSERT_TRUE(program.Started());
        ASSERT_NE(StartAndWaitForChart(program), 0u) << "the program ended without showing its window";
        const std::vector<uint32_t> listed = OpenRouteList(program);
        ASSERT_TRUE(ListShown(listed));
        EXPECT_FALSE(IsCurrentColour(At(listed, kRowProbeX, kSecondRouteY)));
        const std::optional<ChartReport> before = Reports().LastChart(program.Pid());
        ASSERT_TRUE(before.has_value());

        // The row becomes current and the chart zooms to the route: the chart drawn for its new view.
        const size_t from = ReportCount(program);
        EXPECT_TRUE(ClickUntil(kRowProbeX, kSecondRouteY, [](const std::vector<uint32_t>& screen) {
            return IsCurrentColour(PixelAt(screen, kRowProbeX, kSecondRouteY));
        })) << "the route did not become current";
        std::optional<ChartScreen> chosen;
        EXPECT_TRUE(WaitFor(
            [&] {
                chosen = CaptureChart(program, from);
                return chosen.has_value() && !SameView(chosen->chart, *before);
            },
            kReportLimit))
            << "the chart did not zoom to the route";
        ASSERT_TRUE(chosen.has_value());
        EXPECT_TRUE(WritePng(chosen->pixels, screenWidth_, screenHeight_, "helmward-xvfb-route-list.png"));
        EXPECT_TRUE(IsCurrentColour(At(chosen->pixels, kRowProbeX, kSecondRouteY)));
        EXPECT_TRUE(WaitFor([&] { return Stored("RouteName") == "出港航线"; }, std::chrono::seconds(20)))
            << Stored("RouteName");
        EXPECT_EQ(Stored("RouteLocation"), "1");
        // The chart right of the shelf moved to the route.
        size_t changed = 0;
        for (int y = 100; y < 700; y += 8) {
            for (int x = 400; x < 1000; x += 8) {
                changed += At(listed, x, y) != At(chosen->pixels, x, y) ? 1u : 0u;
            }
        }
        EXPECT_GT(changed, 500u);
        EndProgram(program);
    }
    {
        Program program(executable_, SessionEnvironment());
        ASSERT_TRUE(program.Started());
        ASSERT_NE(StartAndWaitForChart(program), 0u);
        const std::vector<uint32_t> again = OpenRouteList(program);
        EXPECT_TRUE(Screenshot("helmward-xvfb-route-list-restarted.png"));
        EXPECT_TRUE(IsCurrentColour(At(again, kRowProbeX, kSecondRouteY)));
        EndProgram(program);
    }
}

}  // namespace
}  // namespace Velkor

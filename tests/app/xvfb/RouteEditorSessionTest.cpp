// The waypoint editor in the real program on the X server that xvfb-run started for this test, over the Chart 1
// charts and a "localRoute.lst" of one route written into the user folder: real clicks on "航线" and "添加", a name
// typed with real keys and confirmed, then four real clicks on the chart give a new route of four waypoints, saved at
// once, that the editor lists (helmward-xvfb-route-editor.png). The right button ends the adding and one waypoint is
// dragged with the real pointer to a new place, where it is saved. Closing the editor brings the route list back;
// the new route chosen there and "编辑" show it drawn by the route layer with its leg labels
// (helmward-xvfb-route-editor-labels.png); a waypoint tapped in the list is brought to the view's centre and dragged
// from there on the drawn route (helmward-xvfb-route-editor-dragged.png). After a restart the file still holds the
// four waypoints where they were left.
#include <array>
#include <cstring>

#include "base/MercatorProjection.h"
#include "base/SqliteBase.h"
#include "tests/app/xvfb/Chart1Session.h"
#include "tests/app/xvfb/ScreenPlaces.h"
#include "tests/support/RouteShapes.h"
#include "tests/support/writers/RouteListWriter.h"

namespace Velkor {
namespace {

using namespace XvfbSession;
using namespace ScreenPlaces;

// At 0.25 mm per pixel: the tool bar's "航线" button is its lowest, 10 mm high with its bottom 3 mm above the
// screen's; the tool shelf is 60 mm wide right of the 10 mm tool bar and as high as the screen; the route list's
// title row is 8 mm, its header 10 mm and each route row 8 mm; its two button rows (8 mm each) stand at its bottom.
constexpr int kSecondRouteY = 32 + 40 + 32 + 16;
constexpr int kAddX = kShelfLeft + kShelfWidth * 15 / 100;
constexpr int kEditX = kShelfLeft + kShelfWidth * 85 / 100;
constexpr int kUpperButtonsY = 800 - 32 - 16;
// The four taps on the chart, right of the shelf; the third waypoint is dragged to the drop point.
constexpr std::array<std::array<int, 2>, 4> kTaps{{{520, 300}, {700, 380}, {860, 300}, {1020, 420}}};
constexpr int kDropX = 900;
constexpr int kDropY = 520;
// In the editor the waypoint rows (6 mm each) start below the 8 mm title and the 6 mm button row; the main view's
// centre, where a tapped waypoint is brought.
constexpr int kSecondWaypointRowY = 32 + 24 + 24 + 12;
constexpr int kViewCentreX = 640;
constexpr int kViewCentreY = 400;

int Channel(uint32_t pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xFF);
}

Writers::RouteListRow SessionRoute(int32_t order, const std::string& name)
{
    const auto points = TestSupport::RouteCentimetres({{15.06, -5.09}, {15.07, -5.07}, {15.08, -5.05}});
    return {order, name, Writers::PackRouteGeometry(points), Writers::RouteDocumentOfNames({"A", "B", "C"})};
}

class RouteEditorSessionTest : public Chart1Session {
protected:
    uint32_t At(const std::vector<uint32_t>& screen, int x, int y) const
    {
        return screen[static_cast<size_t>(y * screenWidth_ + x)];
    }
    bool ListShown(const std::vector<uint32_t>& screen) const
    {
        const uint32_t header = At(screen, kShelfLeft + 200, kHeaderY);
        return std::abs(Channel(header, 16) - 0x80) < 0x10 && std::abs(Channel(header, 8) - 0x80) < 0x10 &&
               std::abs(Channel(header, 0) - 0x80) < 0x10;
    }
    // The editor's background 0xE83B494B (red 0x4B, green 0x49, blue 0x3B) left of its TG label.
    bool EditorShown(const std::vector<uint32_t>& screen) const
    {
        const uint32_t face = At(screen, kShelfLeft + 3, EditorBottom() - 130);
        return std::abs(Channel(face, 16) - 0x4B) < 0x14 && std::abs(Channel(face, 8) - 0x49) < 0x14 &&
               std::abs(Channel(face, 0) - 0x3B) < 0x14;
    }
    // The editor is half the shelf's height high (at most 120 units).
    static int EditorBottom() { return 400; }
    // The pictures of the edited route: taken once two charts finished after now show it (its layer draws into the
    // chart).
    bool ShotOfDrawnRoute(Program& program, const std::string& name)
    {
        EXPECT_TRUE(WaitForChartsAfter(program, ReportCount(program)).has_value()) << "no chart drawn for " << name;
        return Screenshot(name);
    }
    // The waypoints (centimetres) of the named route in the local route file.
    std::vector<std::array<int32_t, 2>> StoredWaypoints(const std::string& name)
    {
        std::vector<std::array<int32_t, 2>> points;
        SqliteBase file;
        if (!file.Open((work_ / "Velkor.Pilot" / "userdb" / "localRoute.lst").string())) {
            return points;
        }
        SqlStatement query;
        if (!query.Prepare(file, "SELECT GEOM FROM \"Default\" WHERE Name=?") || !query.BindText(1, name) ||
            query.Step() != kSqlRow) {
            return points;
        }
        size_t size = 0;
        const uint8_t* blob = query.ColumnBlob(0, size);
        for (size_t at = 0; blob != nullptr && at + 8 <= size; at += 8) {
            std::array<int32_t, 2> point{};
            std::memcpy(point.data(), blob + at, 8);
            points.push_back(point);
        }
        return points;
    }
};

TEST_F(RouteEditorSessionTest, FourClicksMakeARouteADraggedWaypointStaysWhereItWasDroppedAfterARestart)
{
    const fs::path userFolder = work_ / "Velkor.Pilot" / "userdb";
    fs::create_directories(userFolder);
    ASSERT_TRUE(Writers::WriteRouteList((userFolder / "localRoute.lst").string(), {SessionRoute(1, "进港航线")}));
    const std::string name = "east";
    std::vector<std::array<int32_t, 2>> dropped;
    {
        Program program(executable_, SessionEnvironment());
        ASSERT_TRUE(program.Started());
        ASSERT_NE(StartAndWaitForChart(program), 0u) << "the program ended without showing its window";
        EXPECT_TRUE(WaitForChartsAfter(program, 0, 1).has_value()) << "no chart drawn";
        EXPECT_TRUE(WaitFor([&] { return SampledColours(CaptureScreen()) > 20; }, kStartLimit));
        pace_ = ClickPace{.restX = 1200, .restY = 700};
        ASSERT_TRUE(ClickUntil(kToolX, kRouteY, [this](const std::vector<uint32_t>& screen) {
            return ListShown(screen);
        })) << "no route list";

        ASSERT_TRUE(ClickUntil(kAddX, kUpperButtonsY, [](const std::vector<uint32_t>& screen) {
            return Near(PixelAt(screen, kInputLeft + 6, kInputBottom - 6), 0x4B493B, 0x14);
        })) << "no route name form";
        TypeInto(kRouteNameFieldX, kRouteNameFieldY, name);
        ASSERT_TRUE(ClickUntil(kRouteNameOkX, kRouteNameOkY, [this](const std::vector<uint32_t>& screen) {
            return EditorShown(screen);
        })) << "the waypoint editor did not open";

        // Each tap on the chart saves its waypoint at once.
        for (size_t k = 0; k < kTaps.size(); ++k) {
            ClickAt(kTaps[k][0], kTaps[k][1]);
            MovePointer(pace_.restX, pace_.restY);
            EXPECT_TRUE(WaitFor([&] { return StoredWaypoints(name).size() == k + 1; }, kReportLimit))
                << "waypoint " << k + 1 << " was not saved";
        }
        ASSERT_EQ(StoredWaypoints(name).size(), 4u);
        EXPECT_TRUE(ShotOfDrawnRoute(program, "helmward-xvfb-route-editor.png"));
        const std::vector<std::array<int32_t, 2>> placed = StoredWaypoints(name);
        // From left to right on the screen: east is up the x axis.
        EXPECT_LT(placed[0][0], placed[1][0]);
        EXPECT_LT(placed[1][0], placed[2][0]);
        EXPECT_LT(placed[2][0], placed[3][0]);

        // The right button ends the adding; the third waypoint is dragged down and a little to the right.
        XTestFakeMotionEvent(display_, DefaultScreen(display_), 1100, 650, CurrentTime);
        XTestFakeButtonEvent(display_, 3, True, CurrentTime);
        XTestFakeButtonEvent(display_, 3, False, CurrentTime);
        XSync(display_, False);
        DragFromTo(kTaps[2][0], kTaps[2][1], kDropX, kDropY);
        EXPECT_TRUE(WaitFor([&] { return StoredWaypoints(name) != placed; }, kReportLimit));
        dropped = StoredWaypoints(name);
        ASSERT_EQ(dropped.size(), 4u);
        EXPECT_EQ(dropped[0], placed[0]);
        EXPECT_EQ(dropped[1], placed[1]);
        EXPECT_EQ(dropped[3], placed[3]);
        // Down the screen is south: a smaller y; right is east: a larger x.
        EXPECT_LT(dropped[2][1], placed[2][1]);
        EXPECT_GT(dropped[2][0], placed[2][0]);

        // Closed, the new route chosen in the list and edited: the route layer draws it with its leg labels.
        EXPECT_TRUE(ClickUntil(kBlockCloseX, kTitleRowY, [this](const std::vector<uint32_t>& screen) {
            return ListShown(screen);
        })) << "the route list did not come back";
        EXPECT_TRUE(
            ClickUntilChanged(kShelfLeft + 120, kSecondRouteY, kShelfLeft, kSecondRouteY - 14, kShelfWidth, 28, 3.0))
            << "the new route's row did not take the tap";
        ASSERT_TRUE(ClickUntil(kEditX, kUpperButtonsY, [this](const std::vector<uint32_t>& screen) {
            return EditorShown(screen);
        })) << "the waypoint editor did not open again";
        EXPECT_TRUE(ShotOfDrawnRoute(program, "helmward-xvfb-route-editor-labels.png"));

        // A tap on the second row centres the chart on that waypoint; dragged from there with the real pointer, it
        // is saved where it is dropped.
        const std::vector<std::array<int32_t, 2>> before = StoredWaypoints(name);
        double longitude = 0.0;
        double latitude = 0.0;
        DefaultProjection().Inverse(before[1][0] / 100.0, before[1][1] / 100.0, longitude, latitude);
        ClickAt(kShelfLeft + 120, kSecondWaypointRowY);
        MovePointer(pace_.restX, pace_.restY);
        EXPECT_TRUE(WaitForChart(program,
                                 [&](const ChartReport& chart) {
                                     return MetresBetween(chart.longitude, chart.latitude, longitude, latitude) < 2.0;
                                 })
                        .has_value())
            << "the chart was not centred on the second waypoint";
        DragFromTo(kViewCentreX, kViewCentreY, kViewCentreX + 60, kViewCentreY - 80);
        EXPECT_TRUE(WaitFor([&] { return StoredWaypoints(name) != before; }, kReportLimit));
        dropped = StoredWaypoints(name);
        ASSERT_EQ(dropped.size(), 4u);
        EXPECT_EQ(dropped[0], before[0]);
        EXPECT_EQ(dropped[2], before[2]);
        EXPECT_EQ(dropped[3], before[3]);
        // Up the screen is north, right is east.
        EXPECT_GT(dropped[1][1], before[1][1]);
        EXPECT_GT(dropped[1][0], before[1][0]);
        EXPECT_TRUE(ShotOfDrawnRoute(program, "helmward-xvfb-route-editor-dragged.png"));
        EndProgram(program);
    }
    {
        Program program(executable_, SessionEnvironment());
        ASSERT_TRUE(program.Started());
        ASSERT_NE(StartAndWaitForChart(program), 0u);
        EXPECT_TRUE(WaitForChartsAfter(program, 0, 1).has_value()) << "no chart drawn";
        EXPECT_TRUE(WaitFor([&] { return SampledColours(CaptureScreen()) > 20; }, kStartLimit));
        EXPECT_EQ(StoredWaypoints(name), dropped);
        EndProgram(program);
    }
}

}  // namespace
}  // namespace Velkor

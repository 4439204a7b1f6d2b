// Draws the route navigation block five times side by side: on a route left of the track with the deviation alarm
// on, right of the track, with her GPS's speed lapsed, without a fix, and with a fix but no route; in the day, dusk
// and night display modes (see CMakeLists.txt).
//
//   route-block-picture <output folder>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "base/MercatorProjection.h"
#include "panels/route/BkRoute.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "tests/panels/route/RouteBlockFixture.h"
#include "tools/support/SheetSupport.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipUnits.h"
#include "ui/DisplayModePalette.h"

using namespace Velkor;

namespace {

constexpr float kPixelsPerMm = TestSupport::kBenchPixelsPerMm;
constexpr int kColumns = 5;
constexpr int kColumnWidth = 300;
constexpr int kColumnHeight = 290;
constexpr int kMargin = 20;
constexpr int kWidth = kColumns * kColumnWidth + (kColumns + 1) * kMargin;
constexpr int kHeight = kColumnHeight + 2 * kMargin;

// One shelf holding one route block, in a root pack of its own.
struct RouteColumn {
    RouteColumn()
    {
        host.root.displayScale = 1.0f / kPixelsPerMm;
        host.Resize(kColumnWidth, kColumnHeight);
        shelf = new UI::TransShelf;
        shelf->id = 111;
        uiView::FillPack(shelf);
        host.root.AddToRoot(shelf);
        shelf->Model().AddBlock(new UI::BkRoute);
        shelf->ReloadData();
        host.root.Layout();
    }
    uiWindowHost host;
    UI::TransShelf* shelf = nullptr;
};

// The own ship at 31.2 N 121.52 E, the shared route "长江口航线" east from 31.2 N 121.5 E to "宝山锚地" and on
// north-east, the progress on its second leg.
void ScriptRoute(TestSupport::RouteBlockScene& scene, double latitude, double crossTrack, double toNext,
                 int32_t timeToNext, double toEnd, double timeToEnd, bool alarm)
{
    scene.ScriptFix(1, latitude, 121.52);
    scene.LoadRoutes({{"长江口航线", {{31.2, 121.5}, {31.2, 121.6}, {31.3, 121.7}}, {"吴淞口", "宝山锚地", "外高桥"}}},
                     {}, "长江口航线", "");
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(121.52, latitude, x, y);
    SharedRoutes().UpdateProgress(121.52, latitude, x, y, 5144.0, 90.0);
    scene.SetProgress(TestSupport::RouteBlockProgress(crossTrack, toNext, timeToNext, "宝山锚地", toEnd, timeToEnd));
    TestSupport::RouteBlockScene::SetDeviationAlarm(alarm);
}

void DrawColumn(Canvas& canvas, RouteColumn& column, int index)
{
    canvas.Save();
    canvas.Translate(static_cast<float>(kMargin + index * (kColumnWidth + kMargin)), kMargin);
    canvas.ClipRect(0, 0, kColumnWidth, kColumnHeight);
    // A plain stand-in for the chart under the shelf's faint fill.
    canvas.SetColor(TestSupport::StandInSea());
    canvas.FillRect(0, 0, kColumnWidth, kColumnHeight);
    canvas.SetColor(ModeChrome(Color(0x783B494Bu)));
    canvas.FillRect(0, 0, kColumnWidth, kColumnHeight);
    column.host.root.Draw(&canvas);
    canvas.Restore();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: route-block-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    TestSupport::RouteBlockScene scene;
    RouteColumn columns[kColumns];
    const std::function<void()> scripts[kColumns] = {
        // 86 m left of the track with the alarm on; 3.9 km and 25 min 30 s to go.
        [&] { ScriptRoute(scene, 31.1992, -86.4, 3890.0, 1530, 12500.0, 4200.0, true); },
        // 24 m right of it; 640 m and 59 s to go, the end beyond 100 nm.
        [&] { ScriptRoute(scene, 31.2002, 23.6, 640.0, 59, 190000.0, 36000.0, false); },
        // Her GPS's speed lapsed (every sentence stopped 4 s ago): the distances from her last fix stay, the times go
        // with the speed.
        [&] {
            ScriptRoute(scene, 31.1992, -86.4, 3890.0, 1530, 12500.0, 4200.0, false);
            OwnShipState& own = OwnShipState::Instance();
            std::lock_guard lock(own.Mutex());
            own.ownShip.sog = kSogNotAvailable;
            own.ownShip.cog = kCogLimit;
        },
        // No fix: the route and the next waypoint stay, the readouts go.
        [&] {
            ScriptRoute(scene, 31.2, 10.0, 640.0, 59, 12500.0, 4200.0, false);
            scene.ScriptFix(-1);
        },
        // A fix without a route.
        [&] {
            scene.LoadRoutes({}, {}, "", "");
            scene.SetProgress(RouteProgress{});
            scene.ScriptFix(1, 31.2, 121.52);
        },
    };
    const int failures = TestSupport::WriteModePictures(folder, "route-block", kWidth, kHeight, [&](Canvas& canvas) {
        for (int index = 0; index < kColumns; ++index) {
            scripts[index]();
            DrawColumn(canvas, columns[index], index);
        }
    });
    return failures == 0 ? 0 : 1;
}

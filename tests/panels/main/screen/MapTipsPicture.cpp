// Draws map-tips popups over a plain stand-in for the chart at true size (0.2 mm per pixel), in the three display
// modes, into PNG files (see CMakeLists.txt): a named ship's popup with two pilotage plans under it, a collapsed
// ship popup, a pinned popup of a ship the target table holds no name for, and a chart point's popup (without an own
// fix: its position, but no bearing or distance). A small ring marks each pick (the leader lines belong to the
// map-tips layer).
//
//   map-tips-picture <output folder>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/ShellState.h"
#include "base/Clock.h"
#include "net/PlanPush.h"
#include "panels/main/MapTips.h"
#include "panels/main/MapTipsHost.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "tools/support/SheetSupport.h"
#include "traffic/TrafficProjection.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiWindowHost.h"

using namespace Velkor;

namespace {

constexpr int kPictureWidth = 1100;
constexpr int kPictureHeight = 560;

struct Pick {
    float x;
    float y;
};
constexpr Pick kShipPick{60, 230};
constexpr Pick kCollapsedPick{420, 120};
constexpr Pick kPinnedPick{420, 500};
constexpr Pick kPointPick{760, 300};

// The plans the push holds: two for the named ship (times in UTC: 2026-12-13 02:00 and 14:30), one for another.
constexpr const char* kPlans = R"({"items":[
  {"mmsi":412000001,"planTime":1797127200,"nameZH":"东港航运","dynamic":"进港","pilots":["王海","李明"],
   "startPos":"长江口灯船","endPos":"外高桥四期"},
  {"mmsi":412000001,"planTime":1797172200,"nameZH":"东港航运","dynamic":"移泊","pilots":[],
   "startPos":"外高桥四期码头东侧泊位","endPos":"吴淞口锚地北侧"},
  {"mmsi":413000002,"planTime":1797127200,"nameZH":"海星","dynamic":"出港","pilots":["张"],
   "startPos":"宝山","endPos":""}]})";

bool DrawPicture(uiRootPack& root, const std::string& path)
{
    Image image;
    Canvas canvas;
    if (!image.Create(kPictureWidth, kPictureHeight) || !canvas.BeginImage(image)) {
        return false;
    }
    canvas.BeginDraw();
    canvas.Clear(TestSupport::StandInSea());
    canvas.SetColor(TestSupport::StandInShore());
    canvas.MoveTo(0, 400);
    canvas.BezierTo(300, 330, 600, 480, 1100, 360);
    canvas.LineTo(1100, 560);
    canvas.LineTo(0, 560);
    canvas.ClosePath();
    canvas.EndPath(PaintMode::Fill);
    canvas.SetLineWidth(2.0f);
    canvas.SetStrokeColor(Color(0xFF0000C0u));
    for (const Pick& pick : {kShipPick, kCollapsedPick, kPinnedPick, kPointPick}) {
        canvas.DrawEllipse(pick.x - 6, pick.y - 6, pick.x + 6, pick.y + 6, PaintMode::Stroke);
    }
    root.Draw(&canvas);
    canvas.EndDraw();
    return ToolSupport::WritePngFile(image, path);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: map-tips-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    FakeClock clock;
    ScopedClock scopedClock(clock);
    uiWindowHost host;
    host.Resize(kPictureWidth, kPictureHeight);
    host.root.displayScale = 0.2f;
    SetMainViewSize(kPictureWidth, kPictureHeight);
    // The stand-in chart lies off the Yangtze estuary at 1:20,000, so the point's popup shows a real position.
    SetMainViewDisplayScale(20000.0);
    double centreX = 0.0;
    double centreY = 0.0;
    CurrentTrafficProjection().Forward(122.0, 31.0, centreX, centreY);
    CenterViewOn(MainChartView(), centreX, centreY);
    SetRootPack(&host.root);
    // The target table as the pictures need it: two named ships (GBK), the third without a name; no searches.
    const std::map<uint32_t, std::string> names = {{412000001, "EAST HARBOUR"}, {413000002, "HAI XING"}};
    UI::MapTipsServices& services = UI::CurrentMapTipsServices();
    services.targetName = [&names](uint32_t mmsi) {
        const auto found = names.find(mmsi);
        return found == names.end() ? std::string() : found->second;
    };
    services.startShipSearch = [](uint32_t) {};
    ApplyPlanText(kPlans);

    std::vector<UI::MapTips*> popups;
    auto last = [&host]() -> UI::MapTips* {
        UI::MapTips* found = nullptr;
        for (uiView* child : host.root.rootGroup.children) {
            if (auto* tips = dynamic_cast<UI::MapTips*>(AsMapTipsPopup(child))) {
                found = tips;
            }
        }
        return found;
    };
    UI::ShowMapTipsOn(host.root, 412000001, kShipPick.x, kShipPick.y);
    popups.push_back(last());
    popups.back()->pinned = 1;
    UI::ShowMapTipsOn(host.root, 413000002, kCollapsedPick.x, kCollapsedPick.y);
    popups.push_back(last());
    popups.back()->ToggleCollapsed();
    popups.back()->pinned = 1;
    UI::ShowMapTipsOn(host.root, 414000003, kPinnedPick.x, kPinnedPick.y);
    popups.push_back(last());
    popups.back()->pinned = 1;
    UI::ShowPointTipsOn(host.root, kPointPick.x, kPointPick.y);
    // Only the third keeps its pin in the picture.
    popups[0]->pinned = 0;
    popups[1]->pinned = 0;
    host.root.Layout();

    int failures = 0;
    const char* modes[] = {"day", "dusk", "night"};
    for (int mode = 0; mode < 3; ++mode) {
        SetDisplayModePalette(mode);
        const std::string path = folder + "/map-tips-" + modes[mode] + ".png";
        if (DrawPicture(host.root, path)) {
            std::printf("%s\n", path.c_str());
        } else {
            std::fprintf(stderr, "map-tips-picture: cannot write %s\n", path.c_str());
            ++failures;
        }
    }
    SetRootPack(nullptr);
    host.root.RemoveView(0, true);
    UI::ResetMapTipsServices();
    return failures == 0 ? 0 : 1;
}

// Draws the main screen's panels with the information blocks of a ship under way (the route and tide panels as the
// tests' stand-in blocks) at true size, in the three display modes, resting
// and with every button pressed, into PNG files (see CMakeLists.txt).
//
//   panels-screen <output folder>
#include <cstdio>
#include <string>

#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "panels/main/MainPanelServices.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/ToolBar.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "tests/panels/main/InfoBlockBench.h"
#include "tests/panels/main/MainScreenTestSupport.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "tests/traffic/TrafficLinkFakes.h"
#include "tools/support/SheetSupport.h"
#include "ui/DisplayModePalette.h"

using namespace Velkor;

namespace {

using TestSupport::kScreenHeight;
using TestSupport::kScreenWidth;
using TestSupport::MainScreen;

// 2026-07-03 09:05 UTC: the clock reads "07-03 09:05" with TZ=UTC.
constexpr int64_t kClockSeconds = 1783069500;

// Every button of the bars, with the press state it shows in the pressed picture.
struct PressedButton {
    uiViewId id;
    uiPressState state;
};
constexpr PressedButton kPressed[] = {
    {MainViewId::kQuitButton, uiPressState::Pressed},     {MainViewId::kFullScreenButton, uiPressState::Hover},
    {MainViewId::kMinimiseButton, uiPressState::Pressed}, {MainViewId::kShelfButton, uiPressState::Hover},
    {MainViewId::kSettingsButton, uiPressState::Hover},   {MainViewId::kRouteButton, uiPressState::Pressed},
    {MainViewId::kShipSearchButton, uiPressState::Hover}, {MainViewId::kPlotButton, uiPressState::Pressed},
    {MainViewId::kMeetingButton, uiPressState::Hover},
};

bool DrawScreen(uiRootPack& root, bool pressed, const std::string& path)
{
    Image image;
    Canvas canvas;
    if (!image.Create(kScreenWidth, kScreenHeight) || !canvas.BeginImage(image)) {
        return false;
    }
    canvas.BeginDraw();
    // A plain sea with a shore stands for the chart.
    canvas.Clear(TestSupport::StandInSea());
    canvas.SetColor(TestSupport::StandInShore());
    canvas.MoveTo(0, 520);
    canvas.BezierTo(300, 430, 600, 650, 1280, 470);
    canvas.LineTo(1280, 800);
    canvas.LineTo(0, 800);
    canvas.ClosePath();
    canvas.EndPath(PaintMode::Fill);
    root.Draw(&canvas);
    if (pressed) {
        for (const PressedButton& button : kPressed) {
            uiView* view = root.FindView(button.id);
            root.pressTarget = view;
            root.pressState = button.state;
            if (view != nullptr && view->OnDraw) {
                view->OnDraw(view, &canvas);
            }
        }
        root.pressTarget = nullptr;
        root.pressState = uiPressState::None;
    }
    canvas.EndDraw();
    return ToolSupport::WritePngFile(image, path);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: panels-screen <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    int failures = 0;
    MainScreen screen;
    screen.clock.SetCalendarSeconds(kClockSeconds);
    AddInformationBlockMakers(screen.hooks.panels);
    SetAppCoreHooks(screen.hooks);
    TestSupport::ScriptUnderWayScene();
    // The chart view under the panels: 1:50,000 centred on the own ship; the pointer rests east of it.
    TestSupport::RecordingChartView chart;
    chart.view.width = kScreenWidth;
    chart.view.height = kScreenHeight;
    chart.view.snapToWorldWidth = false;
    chart.view.scale = 1000.0 / PixelSizeMm() / 50000.0;
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(122.0, 31.0, x, y);
    chart.view.SetCenter(x, y);
    screen.Build();
    screen.host->root.mouse.x = 900.0f;
    screen.host->root.mouse.y = 300.0f;
    UI::ToolBar::OpenSettings(screen.View(MainViewId::kSettingsButton));
    uiRootPack& root = screen.host->root;
    root.Layout();
    const char* modes[] = {"day", "dusk", "night"};
    for (int mode = 0; mode < 3; ++mode) {
        SetDisplayModePalette(mode);
        for (const bool pressed : {false, true}) {
            const std::string path = folder + "/panels-screen-" + modes[mode] + (pressed ? "-pressed" : "") + ".png";
            if (DrawScreen(root, pressed, path)) {
                std::printf("%s\n", path.c_str());
            } else {
                std::fprintf(stderr, "panels-screen: cannot write %s\n", path.c_str());
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}

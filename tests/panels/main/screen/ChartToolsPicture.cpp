// Draws the chart tools panel and the other-tools panel at true size (0.2 mm per pixel), four times side by side:
// resting with the base category, north up and the lock off; the standard category and head up with the category
// button pressed and the palette button hovered; all categories and route up with the lock, the ruler and the
// boarding on; and with every button pressed. The palette button shows the display mode's palette. Into
// chart-tools-{day,dusk,night}.png (see CMakeLists.txt).
//
//   chart-tools-picture <output folder>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ShellState.h"
#include "chart/PortrayalSettings.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/ToolOthers.h"
#include "panels/main/ToolsForm.h"
#include "render/Canvas.h"
#include "tests/panels/main/MainScreenTestSupport.h"
#include "tests/panels/main/screen/ModePictures.h"
#include "traffic/OwnShipState.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiRootPack.h"

using namespace Velkor;

namespace {

using TestSupport::MainScreen;
namespace Id = MainViewId;

struct PressedButton {
    uiViewId id;
    uiPressState state;
};

struct ToolsState {
    uint8_t category;
    OrientationMode orientation;
    bool following;
    bool ruler;
    bool boarded;
    std::vector<PressedButton> pressed;
};

constexpr float kCellGap = 20.0f;

// The panel and its buttons drawn with the panel's top left corner at (x, y).
void DrawPanelAt(Canvas& canvas, uiRootPack& root, uiGroup* panel, const std::vector<PressedButton>& pressed, float x,
                 float y)
{
    canvas.Save();
    canvas.Translate(x - panel->frame.left, y - panel->frame.top);
    if (panel->OnDraw) {
        panel->OnDraw(panel, &canvas);
    }
    for (uiView* button : panel->children) {
        root.pressTarget = nullptr;
        root.pressState = uiPressState::None;
        for (const PressedButton& p : pressed) {
            if (p.id == button->id) {
                root.pressTarget = button;
                root.pressState = p.state;
            }
        }
        button->OnDraw(button, &canvas);
    }
    root.pressTarget = nullptr;
    root.pressState = uiPressState::None;
    canvas.Restore();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: chart-tools-picture <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    MainScreen screen;
    screen.Build();
    uiRootPack& root = screen.host->root;
    root.Layout();
    auto* tools = dynamic_cast<UI::ToolsForm*>(screen.View(Id::kChartToolsPanel));
    auto* others = dynamic_cast<UI::ToolOthers*>(screen.View(Id::kOtherToolsPanel));
    if (tools == nullptr || others == nullptr) {
        std::fprintf(stderr, "chart-tools-picture: the panels were not built\n");
        return 1;
    }
    const std::vector<PressedButton> everyButton = {
        {Id::kCategoryButton, uiPressState::Hover},     {Id::kPaletteButton, uiPressState::Pressed},
        {Id::kOrientationButton, uiPressState::Hover},  {Id::kBearingLineButton, uiPressState::Pressed},
        {Id::kRangeRingButton, uiPressState::Hover},    {Id::kLockButton, uiPressState::Pressed},
        {Id::kRulerButton, uiPressState::Hover},        {Id::kNoticeButton, uiPressState::Pressed},
        {Id::kBoardingButton, uiPressState::Hover},
    };
    const ToolsState states[] = {
        {1, OrientationMode::NorthUp, false, false, false, {}},
        {2, OrientationMode::HeadUp, false, false, false,
         {{Id::kCategoryButton, uiPressState::Pressed}, {Id::kPaletteButton, uiPressState::Hover}}},
        {3, OrientationMode::RouteUp, true, true, true, {}},
        {2, OrientationMode::NorthUp, false, false, false, everyButton},
    };
    bool boarded = false;
    UI::ToolOthers::BoardingActive() = [&boarded] { return boarded; };
    const float toolsWidth = tools->frame.Width();
    const float othersWidth = others->frame.Width();
    const float cellWidth = othersWidth + kCellGap + toolsWidth + kCellGap;
    const int width = static_cast<int>(kCellGap + cellWidth * 4.0f);
    const int height = static_cast<int>(kCellGap * 2.0f + std::max(tools->frame.Height(), others->frame.Height()));
    const int failures = TestSupport::WriteModePictures(folder, "chart-tools", width, height, [&](Canvas& canvas) {
        CurrentPortrayalSettings().PaletteKey = static_cast<uint8_t>(DisplayMode());
        float x = kCellGap;
        for (const ToolsState& s : states) {
            CurrentPortrayalSettings().DisplayCategory = s.category;
            OwnShipState::Instance().orientationMode.store(s.orientation);
            tools->orientationLabel = UI::OrientationLabel(static_cast<int>(s.orientation));
            MainFollowState().FollowingOwnShip = s.following;
            SetRulerActive(s.ruler);
            boarded = s.boarded;
            DrawPanelAt(canvas, root, others, s.pressed, x, kCellGap);
            DrawPanelAt(canvas, root, tools, s.pressed, x + othersWidth + kCellGap, kCellGap);
            x += cellWidth;
        }
    });
    UI::ToolOthers::BoardingActive() = nullptr;
    return failures == 0 ? 0 : 1;
}

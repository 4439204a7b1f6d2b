// Draws the main screen's panels with stand-in blocks at true size, in the three display modes, resting and with
// every button pressed, into PNG files (see CMakeLists.txt).
//
//   panels-screen <output folder>
#include <cstdio>
#include <string>

#include "app/AppCoreHooks.h"
#include "base/Clock.h"
#include "panels/main/MainPanelServices.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/ToolBar.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "tools/support/SheetSupport.h"
#include "ui/DisplayModePalette.h"
#include "ui/UiConstants.h"
#include "ui/uiBlock.h"
#include "ui/uiDrawing.h"
#include "ui/uiWindowHost.h"

using namespace Velkor;

namespace {

// At five pixels per millimetre the picture stands for a screen of 256 by 160 mm.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr float kPixelsPerMm = 5.0f;
// 2026-07-03 09:05 UTC: the clock reads "07-03 09:05" with TZ=UTC.
constexpr int64_t kClockSeconds = 1783069500;

// A labelled plate of a kind, lengthMm long.
class StandInBlock : public uiBlock {
public:
    // The draw callback captures the kind by value and not the block itself, so it reads nothing
    // from the object when it runs. The plate is inset by half a millimetre, 2.5 pixels, on each
    // side, so neighbouring blocks stay apart in the picture.
    StandInBlock(int kind, float lengthMm) : kind_(kind), lengthMm_(lengthMm)
    {
        pack.rootGroup.OnDraw = [kind](uiView* view, Canvas* canvas) {
            const RectF& f = view->frame;
            const float inset = 0.5f * kPixelsPerMm;
            canvas->SetColor(Color(0x90603818u));
            canvas->SetStrokeColor(Color(0xC0FFFFFFu));
            canvas->SetLineWidth(1.0f);
            canvas->DrawRect(f.left + inset, f.top + inset, f.right - inset, f.bottom - inset, PaintMode::FillStroke);
            canvas->SetFont(kFontMain, 3.0f * kPixelsPerMm, false, false);
            canvas->SetTextColor(Color(0xFFFFFFFFu));
            DrawTextAligned(canvas, L"block kind " + std::to_wstring(kind), f, 1, 2, false);
        };
    }
    int BlockId() const override { return kind_; }
    // Sizes are given in millimetres and returned in pixels: an information block of 16 mm is 80
    // pixels wide, the settings block of 60 mm is 300.
    float Width() const override { return lengthMm_ * kPixelsPerMm; }
    float Height() const override { return lengthMm_ * kPixelsPerMm; }

private:
    int kind_;
    float lengthMm_;
};

AppCoreHooks StandInHooks()
{
    AppCoreHooks hooks;
    AddMainPanelHooks(hooks);
    for (int panel = 0; panel < PanelHooks::kInfoBlockSlots; ++panel) {
        // The slot number doubles as the block's kind, which makes the label in the picture tell
        // which slot was filled. Each call makes a new block.
        hooks.panels.infoBlockMakers[panel] = [panel]() -> uiBlock* { return new StandInBlock(panel, 16.0f); };
    }
    // The callback handed to the maker is ignored, since nothing in a still picture can call it.
    hooks.panels.makeSettingsBlock = [](std::function<void()>) -> uiBlock* { return new StandInBlock(5, 60.0f); };
    return hooks;
}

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

// Draws one picture of the host's screen and writes it; false means that the image, the canvas or
// the file failed. It expects the screen to be laid out and the palette to be set already.
bool DrawScreen(uiWindowHost& host, bool pressed, const std::string& path)
{
    Image image;
    Canvas canvas;
    if (!image.Create(kWidth, kHeight) || !canvas.BeginImage(image)) {
        return false;
    }
    canvas.BeginDraw();
    // A plain sea with a shore stands for the chart.
    canvas.Clear(Color(0xFFE0C890u));
    // The shore runs as one curve from (0, 520) to (1280, 470), and the two bottom corners close
    // it into a filled shape.
    canvas.SetColor(Color(0xFFA0D0E8u));
    canvas.MoveTo(0, 520);
    canvas.BezierTo(300, 430, 600, 650, 1280, 470);
    canvas.LineTo(1280, 800);
    canvas.LineTo(0, 800);
    canvas.ClosePath();
    canvas.EndPath(PaintMode::Fill);
    host.root.Draw(&canvas);
    if (pressed) {
        // The root holds a single press target, so one pass cannot show several buttons pressed.
        // Instead each listed button is made the target in turn and drawn again over the resting
        // picture.
        uiRootPack& root = host.root;
        for (const PressedButton& button : kPressed) {
            uiView* view = root.FindView(button.id);
            root.pressTarget = view;
            root.pressState = button.state;
            // A button that the screen does not contain, or that has no draw callback, is passed
            // over.
            if (view != nullptr && view->OnDraw) {
                view->OnDraw(view, &canvas);
            }
        }
        // The same root serves the next picture too, so the press state is cleared or it would
        // show up there.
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
    // The fixed clock gives the same time text on every run. It is declared before the scoped
    // clock that refers to it and is therefore destroyed after it.
    FakeClock clock;
    clock.SetCalendarSeconds(kClockSeconds);
    ScopedClock scopedClock(clock);
    SetAppCoreHooks(StandInHooks());
    const std::string folder = argv[1];
    int failures = 0;
    {
        // The inner scope ends the host's life before the hooks are reset below.
        uiWindowHost host;
        host.root.displayScale = 1.0f / kPixelsPerMm;
        host.Resize(kWidth, kHeight);
        BuildMainScreen(host.root, nullptr);
        // The settings panel is opened before the layout, so it takes part in it and appears in
        // all the pictures.
        UI::ToolBar::OpenSettings(host.root.FindView(MainViewId::kSettingsButton));
        host.root.Layout();
        const char* modes[] = {"day", "dusk", "night"};
        for (int mode = 0; mode < 3; ++mode) {
            SetDisplayModePalette(mode);
            // Three modes with two states each give six files, such as
            // panels-screen-dusk-pressed.png. The screen is built once and only the palette and
            // the press state change between them.
            for (const bool pressed : {false, true}) {
                const std::string path =
                    folder + "/panels-screen-" + modes[mode] + (pressed ? "-pressed" : "") + ".png";
                if (DrawScreen(host, pressed, path)) {
                    std::printf("%s\n", path.c_str());
                } else {
                    std::fprintf(stderr, "panels-screen: cannot write %s\n", path.c_str());
                    // A failed picture is counted and the rest are still tried; any failure turns
                    // the exit status into 1.
                    ++failures;
                }
            }
        }
    }
    SetAppCoreHooks(AppCoreHooks{});
    return failures == 0 ? 0 : 1;
}

/*
 * Places and draws the title bar with its clock and four buttons, and carries out their taps. The
 * constructor ties the bar to the root group; BuildViews then adds the buttons, whose static
 * handlers receive the button and reach the bar or the pack through it. Quit, minimise and full
 * screen go to the current main dialog and do nothing to it when there is none, while the shelf
 * button changes a view of its own pack. Pressed looks and the clock are worked out again at each
 * paint.
 */
#include "panels/main/AppTitle.h"

#include <ctime>

#include "app/MainDialogControl.h"
#include "base/Clock.h"
#include "base/Text.h"
#include "panels/main/ButtonLook.h"
#include "panels/main/MainViewIds.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/uiDrawing.h"
#include "ui/uiGlyphs.h"
#include "ui/uiList.h"
#include "ui/uiRootPack.h"

using namespace Velkor;

namespace {

// Layout units (millimetres).
constexpr float kBarWidth = 50.0f;
constexpr float kBarHeight = 8.0f;
constexpr float kButtonWidth = 5.0f;
// The inset is used at the sides and above and below: 8 - 2 × 1.5 leaves buttons 5 high, equal to
// kButtonWidth. Changing one of the three alone makes them no longer square.
constexpr float kButtonInset = 1.5f;
constexpr float kButtonGap = 1.0f;
constexpr float kClockLeft = 8.5f;
constexpr float kMinimiseHalfLength = 1.2f;
constexpr float kMinimisePen = 0.38f;
// Font sizes as parts of the bar's and of the button's height.
constexpr float kClockFontPart = 0.38f;
constexpr float kShelfGlyphFontPart = 1.2f;

constexpr Color kQuitPressed = kColorHighlightRed;
constexpr Color kWindowButtonPressed = kColorButtonPressed1;
constexpr Color kQuitOutline = kColorButtonBorder;
constexpr Color kWindowButtonOutline = kColorLightText;

bool HasArea(const RectF& frame)
{
    return frame.Width() > 0.0f && frame.Height() > 0.0f;
}

// Drawn last by the button handlers, so the one-pixel frame lies over the pressed fill and the
// glyph.
void Outline(Canvas* canvas, const RectF& frame, Color colour)
{
    canvas->SetStrokeColor(colour);
    canvas->SetLineWidth(1.0f);
    canvas->DrawRect(frame, PaintMode::Stroke);
}

void FillPressed(uiView* button, Canvas* canvas, Color colour, bool pressed)
{
    if (pressed) {
        canvas->SetColor(colour);
        canvas->DrawRect(button->frame, PaintMode::Fill);
    }
}

void DrawQuit(uiView* button, Canvas* canvas)
{
    FillPressed(button, canvas, kQuitPressed, ButtonPressState(button) != 0);
    const RectF& f = button->frame;
    DrawCrossGlyph(canvas, (f.left + f.right) / 2.0f, (f.top + f.bottom) / 2.0f);
    Outline(canvas, f, kQuitOutline);
}

void DrawFullScreen(uiView* button, Canvas* canvas)
{
    // The other three buttons look pressed at any state but 0; this one does so at state 1 or
    // while it is the list's gesture target.
    const bool pressed = ButtonPressState(button) == 1 || uiList::IsGestureTarget(button);
    FillPressed(button, canvas, kWindowButtonPressed, pressed);
    const auto* bar = dynamic_cast<const UI::AppTitle*>(button->parent);
    RectF box = button->frame;
    // Without an AppTitle parent the glyph is drawn as for a window that is not full screen.
    DrawBoxGlyph(canvas, box, bar != nullptr && bar->fullScreen);
    Outline(canvas, button->frame, kWindowButtonOutline);
}

void DrawMinimise(uiView* button, Canvas* canvas)
{
    FillPressed(button, canvas, kWindowButtonPressed, ButtonPressState(button) != 0);
    const float scale = button->DisplayScale();
    const RectF& f = button->frame;
    const float cx = (f.left + f.right) / 2.0f;
    const float cy = (f.top + f.bottom) / 2.0f;
    // Dividing layout units by the display scale gives pixels: at 0.2 units a pixel, 1.2 becomes 6
    // pixels on each side of the centre.
    const float half = kMinimiseHalfLength / scale;
    canvas->SetStrokeColor(ModeColorText());
    canvas->SetLineWidth(kMinimisePen / scale);
    canvas->DrawLine(cx - half, cy, cx + half, cy);
    Outline(canvas, f, kWindowButtonOutline);
}

// A missing root pack or shelf counts as shown; any state other than Shown counts as hidden.
bool ShelfShown(const uiView* button)
{
    uiRootPack* root = button->RootPack();
    const uiView* shelf = root != nullptr ? root->FindView(MainViewId::kInformationShelf) : nullptr;
    return shelf == nullptr || shelf->hiddenState == uiViewState::Shown;
}

void DrawShelfButton(uiView* button, Canvas* canvas)
{
    FillPressed(button, canvas, kWindowButtonPressed, ButtonPressState(button) != 0);
    const RectF& f = button->frame;
    canvas->SetFont(kFontMain, f.Height() * kShelfGlyphFontPart, false, false);
    canvas->SetTextColor(ModeColorText());
    // The triangle points up while the shelf is shown and down while it is hidden.
    DrawTextAligned(canvas, ShelfShown(button) ? L"\u25B3" : L"\u25BD", f, 1, 2, false);
    Outline(canvas, f, ModeColorText());
}

uiDimension RightOf(uiViewId id, float offsetMm)
{
    return uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(0.0f, id), uiLength::Mm(-offsetMm));
}

}  // namespace

namespace Velkor {

std::wstring TitleClockText(int64_t calendarSeconds)
{
    const std::time_t seconds = static_cast<std::time_t>(calendarSeconds);
    std::tm local{};
    // localtime_r writes into the caller's structure, so the result does not depend on a buffer
    // shared with other callers.
    if (localtime_r(&seconds, &local) == nullptr) {
        return {};
    }
    char buffer[128] = {};
    // A result of 0 means the text did not fit and the buffer's contents are unspecified. The
    // format gives 11 characters, such as "03-07 09:05".
    if (std::strftime(buffer, sizeof buffer, "%m-%d %H:%M", &local) == 0) {
        return {};
    }
    return Utf8ToWide(buffer);
}

}  // namespace Velkor

namespace UI {

AppTitle::AppTitle()
{
    id = MainViewId::kTitleBar;
    // The bar's right edge stands on the root group's right edge, so with the fixed width it grows
    // to the left.
    SetX(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
    SetWidth(uiDimension::Fixed(uiLength::Mm(kBarWidth)));
    SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kRootGroupId)));
    SetHeight(uiDimension::Fixed(uiLength::Mm(kBarHeight)));
    OnDraw = &AppTitle::DrawBar;
}

AppTitle::~AppTitle() = default;

void AppTitle::DrawBar(uiView* view, Canvas* canvas)
{
    const RectF& f = view->frame;
    if (!HasArea(f)) {
        return;
    }
    canvas->SetColor(ModeChrome(kColorTitleBackground));
    canvas->DrawRect(f, PaintMode::Fill);
    const std::wstring text = TitleClockText(CurrentClock().CalendarSeconds());
    canvas->SetFont(kFontMain, f.Height() * kClockFontPart, false, false);
    canvas->SetTextColor(ModeColorText());
    const RectF box = canvas->MeasureText(0.0f, 0.0f, text);
    const float x = f.left + kClockLeft / view->DisplayScale();
    // Subtracting box.top centres the measured box rather than the drawing origin. With a bar 40
    // high at 0 and a box 14 high whose top is 3, y is 13 - 3 = 10 and the text fills 13 to 27.
    const float y = f.top + (f.Height() - box.Height()) / 2.0f - box.top;
    canvas->DrawText(x - box.left, y, text);
}

void AppTitle::TapQuit(uiView*)
{
    if (MainDialogControl* dialog = CurrentMainDialog()) {
        dialog->Quit();
    }
}

void AppTitle::TapFullScreen(uiView* button)
{
    auto* bar = dynamic_cast<AppTitle*>(button->parent);
    if (bar == nullptr) {
        return;
    }
    bar->fullScreen = !bar->fullScreen;
    if (MainDialogControl* dialog = CurrentMainDialog()) {
        // The flag has already been flipped, so leaving full screen makes it false and asks for a
        // windowed dialog.
        dialog->SetWindowed(!bar->fullScreen);
    }
}

void AppTitle::TapMinimise(uiView*)
{
    if (MainDialogControl* dialog = CurrentMainDialog()) {
        dialog->Minimize();
    }
}

void AppTitle::TapShelf(uiView* button)
{
    uiPack* pack = button->hostPack;
    uiRootPack* root = button->RootPack();
    if (pack == nullptr || root == nullptr) {
        return;
    }
    uiView* shelf = pack->FindView(MainViewId::kInformationShelf);
    if (shelf == nullptr) {
        return;
    }
    const uiViewState next = shelf->hiddenState == uiViewState::Shown ? uiViewState::Gone : uiViewState::Shown;
    pack->SetViewState(MainViewId::kInformationShelf, next);
    pack->Layout();
    root->repaint = true;
}

void AppTitle::BuildViews(AppTitle* bar)
{
    if (bar == nullptr) {
        return;
    }
    struct Button {
        uiViewId id;
        uiDrawHandler draw;
        void (*tap)(uiView*);
    };
    const Button buttons[] = {
        {MainViewId::kQuitButton, DrawQuit, &AppTitle::TapQuit},
        {MainViewId::kFullScreenButton, DrawFullScreen, &AppTitle::TapFullScreen},
        {MainViewId::kMinimiseButton, DrawMinimise, &AppTitle::TapMinimise},
        {MainViewId::kShelfButton, DrawShelfButton, &AppTitle::TapShelf},
    };
    for (const Button& spec : buttons) {
        auto* button = new uiView;
        button->id = spec.id;
        switch (spec.id) {
        case MainViewId::kQuitButton:
            button->SetX(uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(1.0f, MainViewId::kTitleBar),
                                                     uiLength::Mm(-kButtonInset)));
            break;
        case MainViewId::kFullScreenButton: button->SetX(RightOf(MainViewId::kQuitButton, kButtonGap)); break;
        case MainViewId::kMinimiseButton: button->SetX(RightOf(MainViewId::kFullScreenButton, kButtonGap)); break;
        // The default case is the shelf button, the only one tied to the bar's left edge. A
        // further button needs a case of its own, or it lands on top of this one.
        default:
            button->SetX(uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(0.0f, MainViewId::kTitleBar),
                                                     uiLength::Mm(kButtonInset)));
            break;
        }
        button->SetWidth(uiDimension::Fixed(uiLength::Mm(kButtonWidth)));
        button->SetY(uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(0.0f, MainViewId::kTitleBar),
                                                 uiLength::Mm(kButtonInset)));
        // The height is given by where the bottom edge stands, 1.5 units above the bar's bottom,
        // so it follows the bar's height.
        button->SetHeight(uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(1.0f, MainViewId::kTitleBar),
                                                      uiLength::Mm(-kButtonInset)));
        button->OnDraw = spec.draw;
        // The function pointer is copied into the handler because the table spec refers to is gone
        // once this method returns.
        button->OnTap = [tap = spec.tap](uiView* view, float, float) { tap(view); };
        button->OnDoubleTap = [](uiView*, float, float) {};
        bar->AddChild(button);
    }
}

}  // namespace UI

// Draws the display-mode palette and every shared glyph painter in the day, dusk and night modes, side by side,
// and below them two toasts shown over a root pack (a short one, and a long one that the layout keeps inside the
// window), into one PNG, so a person can look at them:
//
//   glyph-sheet [output.png]      (default: glyph-sheet.png)
//
// Each mode's column shows its colours as swatches with their names, then every glyph in a 6 mm box (dotted grey)
// enlarged three times, then all of them at their true size. The sheet is drawn at 0.2 mm per pixel over a panel of
// the mode's panel colour on a dark ground, as the screens draw them.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/PixelSize.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "tools/support/SheetSupport.h"
#include "ui/DisplayModePalette.h"
#include "ui/UiConstants.h"
#include "ui/uiGlyphs.h"
#include "ui/uiRootPack.h"
#include "ui/uiToast.h"

using namespace Velkor;

namespace {

constexpr int kMargin = 20;
constexpr int kPanelWidth = 440;
constexpr int kPanels = 3;
constexpr int kWidth = kMargin + kPanels * (kPanelWidth + kMargin);
constexpr int kToastHeight = 160;
constexpr int kPanelHeight = 830;
constexpr int kHeight = kMargin + kPanelHeight + kMargin + kToastHeight + kMargin;
// The glyph box: 6 mm at 0.2 mm per pixel, drawn three times enlarged.
constexpr float kBox = 30;
constexpr float kEnlarge = 3;
constexpr int kColumns = 4;
constexpr float kCellWidth = 104;
constexpr float kCellHeight = 120;

const Color kLabel{255, 255, 255, 255};
const Color kGround{40, 40, 40, 255};
const Color kBoxOutline{140, 140, 140, 255};

// One glyph, drawn into the 30 × 30 pixel box at the origin.
struct Glyph {
    const wchar_t* name;
    std::function<void(Canvas&)> draw;
};

std::vector<Glyph> Glyphs()
{
    const RectF box{0, 0, kBox, kBox};
    return {
        {L"three-part H", [box](Canvas& c) { DrawThreePartGlyph(&c, box, true); }},
        {L"three-part V", [box](Canvas& c) { DrawThreePartGlyph(&c, box, false); }},
        {L"status up", [](Canvas& c) { DrawStatusGlyph(&c, 15, 3, kBox, StatusGlyph::Up); }},
        {L"status right", [](Canvas& c) { DrawStatusGlyph(&c, 9, 0, kBox, StatusGlyph::Right); }},
        {L"status left", [](Canvas& c) { DrawStatusGlyph(&c, 21, 0, kBox, StatusGlyph::Left); }},
        {L"status down", [](Canvas& c) { DrawStatusGlyph(&c, 15, 8, kBox, StatusGlyph::Down); }},
        {L"pause 2 mm", [](Canvas& c) { DrawPauseGlyph(&c, 15, 15, 2 / PixelSizeMm(), ModeColorText()); }},
        {L"box",
         [box](Canvas& c) {
             RectF inset = box;
             DrawBoxGlyph(&c, inset, false);
         }},
        {L"box + bar",
         [box](Canvas& c) {
             RectF inset = box;
             DrawBoxGlyph(&c, inset, true);
         }},
        {L"cross", [](Canvas& c) { DrawCrossGlyph(&c, 15, 15); }},
        {L"cross in rect", [box](Canvas& c) { DrawCrossInRect(&c, box); }},
        {L"chevron", [](Canvas& c) { DrawChevronGlyph(&c, 15, 15); }},
        {L"icon 168", [box](Canvas& c) { DrawDimmedIcon(&c, box, 168, kBox); }},
        {L"icon 135", [box](Canvas& c) { DrawDimmedIcon(&c, box, 135, kBox); }},
    };
}

struct Swatch {
    const wchar_t* name;
    Color (*colour)();
};

const Swatch kSwatches[] = {
    {L"Label", &ModeColorLabel},
    {L"Text", &ModeColorText},
    {L"Highlight", &ModeColorHighlight},
    {L"Inactive", &ModeColorInactive},
    {L"Alert", &ModeColorAlert},
    {L"Green", &ModeColorGreen},
    {L"BrightGreen", &ModeColorBrightGreen},
    {L"SwitchOn", &ModeColorSwitchOn},
    {L"SwitchTrack", &ModeColorSwitchTrack},
    {L"Pressed", &ModeColorPressed},
    {L"Panel", &ModeColorPanel},
    {L"Button", &ModeColorButton},
    {L"Cyan", &PaletteCyan},
};

void Label(Canvas& canvas, float x, float y, std::wstring_view text, float size)
{
    canvas.SetFont(kFontMain, size, false, false);
    canvas.SetTextColor(kLabel);
    canvas.DrawText(x, y, text);
}

// The dotted outline of a glyph's box.
void BoxOutline(Canvas& canvas, float left, float top, float side)
{
    canvas.SetColor(kBoxOutline);
    for (float d = 0; d < side; d += 6) {
        const float end = std::min(d + 2, side);
        canvas.FillRect(left + d, top, left + end, top + 1);
        canvas.FillRect(left + d, top + side - 1, left + end, top + side);
        canvas.FillRect(left, top + d, left + 1, top + end);
        canvas.FillRect(left + side - 1, top + d, left + side, top + end);
    }
}

void DrawPanel(Canvas& canvas, int32_t mode, const wchar_t* title, float left, float top)
{
    SetDisplayModePalette(mode);
    const float bottom = top + kPanelHeight;
    canvas.SetColor(kGround);
    canvas.FillRect(left, top, left + kPanelWidth, bottom);
    canvas.SetColor(ModeColorPanel());
    canvas.FillRect(left, top, left + kPanelWidth, bottom);
    Label(canvas, left + 10, top + 8, title, 16);

    // The colours, two columns of swatches.
    float y = top + 40;
    int index = 0;
    for (const Swatch& swatch : kSwatches) {
        const float x = left + 10 + static_cast<float>(index % 2) * 210;
        const float rowTop = y + static_cast<float>(index / 2) * 22;
        canvas.SetColor(swatch.colour());
        canvas.FillRect(x, rowTop, x + 50, rowTop + 16);
        canvas.SetStrokeColor(kBoxOutline);
        canvas.SetLineWidth(1);
        canvas.DrawRect(x - 0.5f, rowTop - 0.5f, x + 50.5f, rowTop + 16.5f, PaintMode::Stroke);
        Label(canvas, x + 58, rowTop + 1, swatch.name, 11);
        ++index;
    }
    y += 7 * 22 + 16;

    // Every glyph enlarged three times in its box.
    const std::vector<Glyph> glyphs = Glyphs();
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const float cellLeft = left + 10 + static_cast<float>(i % kColumns) * kCellWidth;
        const float cellTop = y + static_cast<float>(i / kColumns) * kCellHeight;
        Label(canvas, cellLeft, cellTop, glyphs[i].name, 11);
        const float boxLeft = cellLeft + 2;
        const float boxTop = cellTop + 20;
        BoxOutline(canvas, boxLeft, boxTop, kBox * kEnlarge);
        canvas.Save();
        canvas.Translate(boxLeft, boxTop);
        canvas.Scale(kEnlarge, kEnlarge);
        glyphs[i].draw(canvas);
        canvas.Restore();
    }
    const size_t rows = (glyphs.size() + kColumns - 1) / kColumns;
    y += static_cast<float>(rows) * kCellHeight + 6;

    // And at their true size.
    Label(canvas, left + 10, y, L"true size", 11);
    y += 20;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const float boxLeft = left + 10 + static_cast<float>(i % 7) * (kBox + 28);
        const float boxTop = y + static_cast<float>(i / 7) * (kBox + 16);
        BoxOutline(canvas, boxLeft, boxTop, kBox);
        canvas.Save();
        canvas.Translate(boxLeft, boxTop);
        glyphs[i].draw(canvas);
        canvas.Restore();
    }
}

// A root pack of the size with a chart-coloured background, its toast shown with the text, drawn at (left, top).
bool DrawToast(Canvas& canvas, float left, float top, float width, float height, const char* text)
{
    uiRootPack root;
    root.rootGroup.frame = RectF{0, 0, width, height};
    auto* sea = new uiView;
    uiView::FillPack(sea);
    sea->OnDraw = [](uiView* self, Canvas* c) {
        c->SetColor(Color{212, 234, 238, 255});
        c->DrawRect(self->frame, PaintMode::Fill);
    };
    if (!root.AddToRoot(sea)) {
        return false;
    }
    ShowToast(&root, text);
    root.OnTimer();
    if (root.FindView(kToastId) == nullptr) {
        return false;
    }
    canvas.Save();
    canvas.Translate(left, top);
    canvas.ClipRect(0, 0, width, height);
    root.Draw(&canvas);
    canvas.Restore();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string output = argc > 1 ? argv[1] : "glyph-sheet.png";
    Image image;
    Canvas canvas;
    if (!image.Create(kWidth, kHeight) || !canvas.BeginImage(image)) {
        std::fprintf(stderr, "glyph-sheet: cannot make a %d x %d image\n", kWidth, kHeight);
        return 1;
    }
    canvas.BeginDraw();
    canvas.Clear(Color{0, 0, 0, 255});
    const wchar_t* const titles[kPanels] = {L"day (mode 0)", L"dusk (mode 1)", L"night (mode 2)"};
    for (int32_t mode = 0; mode < kPanels; ++mode) {
        DrawPanel(canvas, mode, titles[mode], static_cast<float>(kMargin + mode * (kPanelWidth + kMargin)),
                  static_cast<float>(kMargin));
    }
    const float toastTop = static_cast<float>(kHeight - kMargin - kToastHeight);
    const float toastWidth = static_cast<float>((kWidth - 3 * kMargin) / 2);
    std::string longText;
    for (int i = 0; i < 12; ++i) {
        longText += "本船偏离航线 ";
    }
    const bool drawn =
        DrawToast(canvas, kMargin, toastTop, toastWidth, kToastHeight, "航线已保存 Route saved") &&
        DrawToast(canvas, 2 * kMargin + toastWidth, toastTop, toastWidth, kToastHeight, longText.c_str());
    canvas.EndDraw();
    if (!drawn) {
        std::fprintf(stderr, "glyph-sheet: a toast could not be shown\n");
        return 1;
    }
    if (!ToolSupport::WritePngFile(image, output)) {
        std::fprintf(stderr, "glyph-sheet: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s\n", output.c_str());
    return 0;
}

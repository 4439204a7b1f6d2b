// Builds a sample screen from the view toolkit without a window (a title bar, a block of labelled rows in Chinese,
// a row of buttons in columns, a draggable card with the stand-in images, a modeless popup and a form shown over a
// mask), lays it out, draws it into an off-screen image and writes that as a PNG, so anyone can look at what the
// toolkit makes.
//
//   ui-sample [output.png]      (default: ui-sample.png)
#include <cstdio>
#include <string>
#include <vector>

#include "render/Canvas.h"
#include "render/Image.h"
#include "tools/support/SheetSupport.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/UiTexts.h"
#include "ui/uiDrawing.h"
#include "ui/uiForm.h"
#include "ui/uiRootPack.h"

using namespace Velkor;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

uiAnchor Root(float fraction)
{
    return uiAnchor::OfId(fraction, kRootGroupId);
}

uiDimension Mm(float millimetres)
{
    return uiDimension::Fixed(uiLength::Mm(millimetres));
}

uiDimension Below(uiView* view, float gapMm)
{
    return uiDimension::RelativeOffset(0, uiAnchor::Of(1, view), uiLength::Mm(gapMm));
}

// A view that fills its frame and draws a text in it.
uiView* Label(std::wstring text, uint32_t fill, Color textColour, float sizeMm, int horizontal)
{
    auto* view = new uiView;
    view->OnDraw = [text, fill, textColour, sizeMm, horizontal](uiView* self, Canvas* canvas) {
        DrawViewBackground(self, canvas, fill, 0, 0);
        canvas->SetFont(kFontMain, sizeMm / self->DisplayScale(), false, false);
        canvas->SetTextColor(textColour);
        RectF inner = self->frame;
        inner.left += 2 / self->DisplayScale();
        inner.right -= 2 / self->DisplayScale();
        DrawTextAligned(canvas, text, inner, horizontal, 2, true);
    };
    return view;
}

// A button: the button face, a border and a centred caption.
uiView* Button(std::wstring caption, bool pressed)
{
    auto* view = new uiView;
    view->OnDraw = [caption, pressed](uiView* self, Canvas* canvas) {
        const Color face = pressed ? kColorButtonPressed1 : kColorPanel;
        DrawViewBackground(self, canvas, face.Word(), kColorButtonBorder.Word(), 0.3f);
        canvas->SetFont(kFontMain, 3.5f / self->DisplayScale(), false, false);
        canvas->SetTextColor(kColorButtonText);
        DrawTextAligned(canvas, caption, self->frame, 1, 2, false);
    };
    view->OnTap = [](uiView*, float, float) {};
    return view;
}

// An image resource drawn at the height of the view's frame, keeping its aspect ratio.
uiView* Icon(int32_t id)
{
    auto* view = new uiView;
    view->OnDraw = [id](uiView* self, Canvas* canvas) {
        Image* image = GetCachedImage(id, L"PNG");
        if (image == nullptr || image->Height() <= 0) {
            return;
        }
        const float height = self->frame.Height();
        const float width = static_cast<float>(image->Width()) * height / static_cast<float>(image->Height());
        const float left = (self->frame.left + self->frame.right - width) / 2;
        canvas->DrawImage(*image, RectF{left, self->frame.top, left + width, self->frame.top + height});
    };
    return view;
}

void Place(uiView* view, uiDimension x, uiDimension width, uiDimension y, uiDimension height)
{
    view->SetX(x)->SetWidth(width)->SetY(y)->SetHeight(height);
}

// The title bar across the top and the settings block on the left.
void BuildPanels(uiRootPack& root)
{
    auto* background = new uiView;
    uiView::FillPack(background);
    background->OnDraw = [](uiView* self, Canvas* canvas) { DrawViewBackground(self, canvas, 0xFF6E5A3C, 0, 0); };
    root.AddToRoot(background);

    uiView* title = Label(
        std::wstring(Texts::SettingsMenu::kSettings) + L" · " + std::wstring(Texts::SettingsMenu::kDisplaySettings),
        kColorTitleBackground.Word(), kColorLightText, 4, 0);
    Place(title, uiDimension::Relative(0, Root(0)), uiDimension::Relative(1, Root(1)),
          uiDimension::Relative(0, Root(0)), Mm(9));
    root.AddToRoot(title);

    // A block of rows: caption on the left, value on the right, laid out in equal rows.
    auto* block = new uiGroup;
    block->layoutMode = uiLayoutMode::Rows;
    Place(block, uiDimension::RelativeOffset(0, Root(0), uiLength::Mm(4)), Mm(70), Below(title, 4), Mm(48));
    block->OnDraw = [](uiView* self, Canvas* canvas) {
        DrawViewBackground(self, canvas, kColorPanel.Word(), kColorButtonBorder.Word(), 0.2f);
    };
    root.AddToRoot(block);
    const std::wstring rows[][2] = {
        {std::wstring(Texts::DisplaySettings::kSymbolScale), L"1.0"},
        {std::wstring(Texts::DisplaySettings::kTextScale), L"1.2"},
        {std::wstring(Texts::DisplaySettings::kScreenSize), L"13.3 " + std::wstring(Texts::DisplaySettings::kUnitInch)},
        {std::wstring(Texts::ChartSettings::kSafetyContour), L"10 m"},
        {std::wstring(Texts::ChartSettings::kShowNotices), L"开启"},
    };
    for (const auto& row : rows) {
        auto* line = new uiGroup;
        block->AddChild(line);
        uiView* caption = Label(row[0], 0, kColorRowCaption, 3.5f, 0);
        Place(caption, uiDimension::Relative(0, uiAnchor::Of(0, line)),
              uiDimension::Relative(1, uiAnchor::Of(0.6f, line)), uiDimension::Relative(0, uiAnchor::Of(0, line)),
              uiDimension::Relative(1, uiAnchor::Of(1, line)));
        uiView* value = Label(row[1], 0, kColorRowValue, 3.5f, 2);
        Place(value, uiDimension::Relative(0, uiAnchor::Of(0.6f, line)),
              uiDimension::Relative(1, uiAnchor::Of(1, line)), uiDimension::Relative(0, uiAnchor::Of(0, line)),
              uiDimension::Relative(1, uiAnchor::Of(1, line)));
        line->AddChild(caption);
        line->AddChild(value);
    }

    // Buttons in equal columns under the block; the middle one shows its pressed face.
    auto* buttons = new uiGroup;
    buttons->layoutMode = uiLayoutMode::Columns;
    Place(buttons, uiDimension::Relative(0, uiAnchor::Of(0, block)), uiDimension::Relative(1, uiAnchor::Of(1, block)),
          Below(block, 3), Mm(9));
    root.AddToRoot(buttons);
    buttons->AddChild(Button(std::wstring(Texts::Common::kOk), false));
    buttons->AddChild(Button(std::wstring(Texts::Common::kApply), true));
    buttons->AddChild(Button(std::wstring(Texts::Common::kCancel), false));

    // A draggable card, dragged once, with the stand-in images in a row and a caption under them.
    auto* card = new uiGroup;
    uiView::MakeDraggable(card, 72, 44, 360, 70, uiLengthUnit::Millimetres);
    card->OnDraw = [](uiView* self, Canvas* canvas) {
        DrawViewBackground(self, canvas, kColorPanel.Word(), kColorButtonPressed1.Word(), 0.4f);
    };
    root.AddToRoot(card);
    const int32_t ids[] = {135, 147, 168, 170, 206, 169, 201, 202};
    uiView* previous = nullptr;
    for (int32_t id : ids) {
        uiView* icon = Icon(id);
        Place(icon,
              previous == nullptr ? uiDimension::RelativeOffset(0, uiAnchor::Of(0, card), uiLength::Mm(3))
                                  : uiDimension::RelativeOffset(0, uiAnchor::Of(1, previous), uiLength::Mm(2)),
              Mm(6.5f), uiDimension::RelativeOffset(0, uiAnchor::Of(0, card), uiLength::Mm(3)), Mm(6.5f));
        card->AddChild(icon);
        previous = icon;
    }
    uiView* logo = Icon(178);
    Place(logo, uiDimension::RelativeOffset(0, uiAnchor::Of(0, card), uiLength::Mm(3)), Mm(60), Below(previous, 3),
          Mm(12));
    card->AddChild(logo);
    uiView* caption =
        Label(std::wstring(Texts::TargetInfo::kShipInfo) + L"  MMSI 412345678", 0, kColorLightText, 3.2f, 0);
    Place(caption, uiDimension::RelativeOffset(0, uiAnchor::Of(0, card), uiLength::Mm(3)),
          uiDimension::RelativeOffset(1, uiAnchor::Of(1, card), uiLength::Mm(-3)), Below(logo, 1), Mm(6));
    card->AddChild(caption);

    // A modeless popup that closes on a press outside it.
    uiView* popup =
        Label(std::wstring(Texts::ToolBar::kNoticesHidden), kColorContentBackground.Word(), kColorMessageText, 3.5f, 1);
    Place(popup, uiDimension::RelativeOffset(0, Root(0), uiLength::Mm(4)), Mm(50), Below(buttons, 6), Mm(10));
    popup->style[std::string(kStyleModeless)] = true;
    popup->style[std::string(kStyleOutClickToClose)] = true;
    root.AddToRoot(popup);
}

// A confirmation form: a title row, a message and two buttons, centred over the window.
uiForm* ConfirmationForm()
{
    auto* form = new uiForm;
    Place(form, uiDimension::Relative(0.5f, Root(0.5f)), Mm(70), uiDimension::Relative(0.5f, Root(0.6f)), Mm(38));
    form->pack.rootGroup.OnDraw = [](uiView* self, Canvas* canvas) {
        DrawViewBackground(self, canvas, kColorContentBackground.Word(), kColorButtonBorder.Word(), 0.3f);
    };
    uiPack& pack = form->pack;
    uiView* title =
        Label(std::wstring(Texts::SettingsMenu::kResetData), kColorTitleBackground.Word(), kColorLightText, 4, 0);
    Place(title, uiDimension::Relative(0, Root(0)), uiDimension::Relative(1, Root(1)),
          uiDimension::Relative(0, Root(0)), Mm(8));
    pack.AddToRoot(title);
    uiView* message = Label(std::wstring(Texts::SettingsMenu::kResetDataConfirm), 0, kColorMessageText, 3.5f, 1);
    Place(message, uiDimension::Relative(0, Root(0)), uiDimension::Relative(1, Root(1)), Below(title, 3), Mm(12));
    pack.AddToRoot(message);
    uiView* ok = Button(std::wstring(Texts::Common::kOk), false);
    Place(ok, uiDimension::Relative(1, Root(0.5f)), Mm(25), uiDimension::RelativeOffset(1, Root(1), uiLength::Mm(-3)),
          Mm(7));
    ok->SetX(uiDimension::RelativeOffset(1, Root(0.5f), uiLength::Mm(-3)));
    pack.AddToRoot(ok);
    uiView* cancel = Button(std::wstring(Texts::Common::kCancel), false);
    Place(cancel, uiDimension::RelativeOffset(0, Root(0.5f), uiLength::Mm(3)), Mm(25),
          uiDimension::RelativeOffset(1, Root(1), uiLength::Mm(-3)), Mm(7));
    pack.AddToRoot(cancel);
    return form;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string output = argc > 1 ? argv[1] : "ui-sample.png";
    uiRootPack root;
    root.rootGroup.frame = RectF{0, 0, kWidth, kHeight};
    root.displayScale = 0.2f;
    BuildPanels(root);
    if (const uiViewId failed = root.Layout(); failed != 0) {
        std::fprintf(stderr, "ui-sample: view %d could not be placed\n", failed);
        return 1;
    }
    // Drag the card 40 px right and 20 px down, the way the root pack's drag recogniser would.
    for (const auto& entry : root.views) {
        uiView* view = entry.second;
        if (view->clampMode == uiClampMode::KeepPartInside && view->OnDrag) {
            uiDragData drag;
            drag.previous = uiPoint{0, 0, 6, 0};
            drag.current = uiPoint{40, 20, 6, 0};
            view->OnDrag(view, 1, drag);
        }
    }
    if (root.ShowForm(ConfirmationForm(), 0x80000000, true) == nullptr) {
        std::fprintf(stderr, "ui-sample: the form could not be shown\n");
        return 1;
    }

    Image image;
    Canvas canvas;
    if (!image.Create(kWidth, kHeight) || !canvas.BeginImage(image)) {
        std::fprintf(stderr, "ui-sample: cannot make a %d x %d image\n", kWidth, kHeight);
        return 1;
    }
    canvas.BeginDraw();
    canvas.Clear(Color{0, 0, 0, 255});
    root.Draw(&canvas);
    canvas.EndDraw();
    if (!ToolSupport::WritePngFile(image, output)) {
        std::fprintf(stderr, "ui-sample: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s\n", output.c_str());
    return 0;
}

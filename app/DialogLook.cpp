/*
 * Builds the small dialogs' views and text style from pixel positions and millimetre sizes.
 * AddDialogButton creates a view, places it with PlaceDialogView, gives it its drawing and tap
 * handlers and hands it to the root. The drawing handler takes its text style from
 * SetDialogTextFont, so a label matches the dialog's other text.
 */
#include "app/DialogLook.h"

#include <utility>

#include "render/Canvas.h"
#include "ui/UiConstants.h"
#include "ui/uiDrawing.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

constexpr uint32_t kDialogText = 0xFFFFFFFF;
constexpr uint32_t kButtonFace = 0xFF505050;
constexpr uint32_t kButtonPressedFace = 0xFF7A7A7A;
constexpr uint32_t kButtonBorder = 0xFFC8C8C8;
// Millimetres.
constexpr float kButtonBorderMm = 0.3f;

}  // namespace

void SetDialogTextFont(Canvas& canvas, float displayScale)
{
    // Millimetres divided by millimetres a pixel give pixels: 3.6 mm at 0.3 mm a pixel makes a
    // font of 12.
    canvas.SetFont(kFontMain, kDialogTextMm / displayScale, false, false);
    canvas.SetTextColor(Color(kDialogText));
}

void PlaceDialogView(uiView* view, float x, float y, float width, float height)
{
    const auto at = [](float pixels) {
        return uiDimension::RelativeOffset(0, uiAnchor::OfId(0, kRootGroupId), uiLength::Px(pixels));
    };
    const auto size = [](float pixels) { return uiDimension::Fixed(uiLength::Px(pixels)); };
    view->SetX(at(x))->SetWidth(size(width))->SetY(at(y))->SetHeight(size(height));
}

uiView* AddDialogButton(uiRootPack& root, const std::wstring& label, float x, float y, std::function<void()> action)
{
    auto* view = new uiView;
    PlaceDialogView(view, x, y, kDialogButtonWidth, kDialogButtonHeight);
    view->OnDraw = [label](uiView* self, Canvas* canvas) {
        uiRootPack* pack = self->RootPack();
        // A view that belongs to no root has no pressed state to ask for and is drawn with the
        // plain face.
        const bool pressed = pack != nullptr && pack->TakePressedLook(self);
        DrawViewBackground(self, canvas, pressed ? kButtonPressedFace : kButtonFace, kButtonBorder, kButtonBorderMm);
        SetDialogTextFont(*canvas, self->DisplayScale());
        DrawTextAligned(canvas, label, self->frame, 1, 2, false);
    };
    view->OnTap = [action = std::move(action)](uiView*, float, float) {
        // Calling an empty std::function throws, so a button made without an action ignores its
        // tap.
        if (action) {
            action();
        }
    };
    root.AddToRoot(view);
    return view;
}

}  // namespace Velkor

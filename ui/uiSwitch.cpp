/*
 * Draws an on/off switch as a pill with a round thumb at one end. Draw only reads state: the on
 * flag picks the pill's colour and the thumb's side, and the root pack's press state decides
 * whether a grey veil is added.
 */
#include "ui/uiSwitch.h"

#include "render/Canvas.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

// The grey laid over the pill while the switch is hovered or pressed.
constexpr Color kPressedVeil{160, 160, 160, 128};

}  // namespace

uiSwitch::uiSwitch()
{
    SetWidth(uiDimension::Fixed(uiLength::Mm(8)));
    SetHeight(uiDimension::Fixed(uiLength::Mm(5)));
    OnDraw = &uiSwitch::Draw;
}

void uiSwitch::Draw(uiView* view, Canvas* canvas)
{
    auto* self = dynamic_cast<uiSwitch*>(view);
    if (self == nullptr || canvas == nullptr) {
        return;
    }
    const RectF& f = self->frame;
    if (f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    // Half the height as corner radius makes the ends semicircles. At 8 by 5 mm the thumb's centre
    // lies 2.5 mm from the left when off and 5.5 mm when on.
    const float r = f.Height() / 2;
    canvas->SetColor(self->on ? self->onColor : self->offColor);
    canvas->DrawRoundedRect(f.left, f.top, f.right, f.bottom, r, r, PaintMode::Fill);
    if (uiRootPack* root = self->RootPack();
        root != nullptr && root->pressTarget == self &&
        (root->pressState == uiPressState::Hover || root->pressState == uiPressState::Pressed)) {
        // Laid over the pill before the thumb is drawn, so the thumb keeps its own colour.
        canvas->SetColor(kPressedVeil);
        canvas->DrawRoundedRect(f.left, f.top, f.right, f.bottom, r, r, PaintMode::Fill);
    }
    const float thumb = r - 0.3f / self->DisplayScale();
    const float cx = self->on ? f.right - r : f.left + r;
    const float cy = (f.top + f.bottom) / 2;
    canvas->SetColor(self->thumbColor);
    canvas->DrawEllipse(cx - thumb, cy - thumb, cx + thumb, cy + thumb, PaintMode::Fill);
}

}  // namespace Velkor

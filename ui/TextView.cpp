#include "ui/TextView.h"

#include "base/PixelSize.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/UiConstants.h"
#include "ui/uiRootPack.h"

namespace UI {

using namespace Velkor;

namespace {

void FillShape(Canvas* canvas, const TextView& view, const Color& colour)
{
    canvas->SetColor(colour);
    const RectF& f = view.frame;
    if (view.rounded) {
        canvas->DrawRoundedRect(f.left, f.top, f.right, f.bottom, view.radiusX, view.radiusY, PaintMode::Fill);
    } else {
        canvas->DrawRect(f, PaintMode::Fill);
    }
}

}  // namespace

TextView::TextView() : fontFamily(kFontMain), radiusX(1.0f / PixelSizeMm()), radiusY(1.0f / PixelSizeMm())
{
    OnDraw = &TextView::Draw;
}

void TextView::Draw(uiView* view, Canvas* canvas)
{
    auto* self = dynamic_cast<TextView*>(view);
    if (self == nullptr || canvas == nullptr) {
        return;
    }
    const RectF& f = self->frame;
    if (f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    if (self->background.Word() != 0) {
        FillShape(canvas, *self, self->chromeBackground ? ModeChrome(self->background) : self->background);
    }
    if (uiRootPack* root = self->RootPack(); root != nullptr && root->pressTarget == self) {
        Color overlay{0u};
        if (root->pressState == uiPressState::Hover) {
            overlay = self->pressColour1;
        } else if (root->pressState == uiPressState::Pressed) {
            overlay = self->pressColour2;
        }
        if (overlay.Word() != 0) {
            FillShape(canvas, *self, overlay);
        }
    }
    if (!self->text.empty()) {
        canvas->SetTextColor(self->textColour);
        canvas->SetFont(self->fontFamily, f.Height() * self->fontFactor, self->italic, self->bold);
        const RectF box = canvas->MeasureText(0, 0, self->text);
        float x = f.left + self->offsetX - box.left;
        if (self->hAlign == 1) {
            x += (f.Width() - box.Width()) * 0.5f;
        } else if (self->hAlign == 2) {
            x += f.Width() - box.Width();
        }
        float y = f.top + self->offsetY - box.top;
        if (self->vAlign == 2) {
            y += (f.Height() - box.Height()) * 0.5f;
        } else if (self->vAlign == 1) {
            y += f.Height() - box.Height();
        }
        canvas->DrawText(x, y, self->text);
    }
    if (self->border.Word() != 0) {
        canvas->SetLineWidth(self->borderWidth);
        canvas->SetStrokeColor(self->border);
        if (self->rounded) {
            canvas->DrawRoundedRect(f.left, f.top, f.right, f.bottom, self->radiusX, self->radiusY, PaintMode::Stroke);
        } else {
            canvas->DrawRect(f, PaintMode::Stroke);
        }
    }
}

}  // namespace UI

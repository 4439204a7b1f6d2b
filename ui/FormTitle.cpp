/*
 * Lays out and paints a title row and builds its buttons. The row is pinned to the pack's root
 * group by id, and the buttons are pinned to the row by its id, so the id must be settled before
 * Setup runs. Setup needs the host pack, because it clears old buttons there before adding new
 * ones as children. Painting goes through static functions that read the fields and the mode
 * colours at each paint.
 */
#include "ui/FormTitle.h"

#include "base/PixelSize.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/uiGlyphs.h"
#include "ui/uiPack.h"
#include "ui/uiRootPack.h"

namespace UI {

using namespace Velkor;

namespace {

void DoNothing(uiView*, float, float) {}

// A view outside a root pack counts as not pressed.
bool IsPressed(uiView* view)
{
    uiRootPack* root = view->RootPack();
    return root != nullptr && root->pressTarget == view &&
           (root->pressState == uiPressState::Hover || root->pressState == uiPressState::Pressed);
}

}  // namespace

FormTitle::FormTitle()
{
    Reinit(kDefaultId);
}

void FormTitle::Reinit(uiViewId rowId)
{
    OnBack = nullptr;
    OnClose = nullptr;
    showBack = false;
    showClose = false;
    id = rowId;
    layoutMode = uiLayoutMode::Rules;
    // Each dimension ties a fraction of the row to a fraction of the root group: X puts the left
    // edge on its left edge, and the width puts the right edge on its right edge.
    SetX(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
    SetWidth(uiDimension::Relative(1, uiAnchor::OfId(1, kRootGroupId)));
    SetY(uiDimension::Relative(0, uiAnchor::OfId(0, kRootGroupId)));
    // The height field is read here, so a later change to it does not resize the row until the
    // dimension is set again.
    SetHeight(uiDimension::Fixed(uiLength::Mm(height)));
    OnDraw = &FormTitle::Draw;
}

void FormTitle::Setup()
{
    if (hostPack == nullptr) {
        return;
    }
    // Removing both buttons first keeps a repeated Setup from adding a second view with the same
    // id, and drops a button whose flag has been cleared.
    hostPack->RemoveView(kCloseButtonId, true);
    hostPack->RemoveView(kBackButtonId, true);
    if (showClose) {
        auto* button = new uiView;
        button->id = kCloseButtonId;
        // The button's right edge sits on the row's right edge. With the width equal to the row's
        // height in millimetres, it is square.
        button->SetX(uiDimension::Relative(1, uiAnchor::OfId(1, id)));
        button->SetWidth(uiDimension::Fixed(uiLength::Mm(height)));
        button->SetY(uiDimension::Relative(0, uiAnchor::OfId(0, id)));
        button->SetHeight(uiDimension::Relative(1, uiAnchor::OfId(1, id)));
        button->OnDraw = &FormTitle::DrawCloseButton;
        button->OnTap = [this](uiView*, float, float) {
            // A copy: closing may delete the row and this button with it.
            const std::function<void()> close = OnClose;
            if (close) {
                close();
            }
        };
        button->OnDoubleTap = &DoNothing;
        // A button that was not accepted still belongs to this function and is deleted.
        if (!AddChild(button)) {
            delete button;
        }
    }
    if (showBack) {
        auto* button = new uiView;
        button->id = kBackButtonId;
        button->SetX(uiDimension::Relative(0, uiAnchor::OfId(0, id)));
        button->SetWidth(uiDimension::Fixed(uiLength::Mm(kBackButtonWidthMm)));
        button->SetY(uiDimension::Relative(0, uiAnchor::OfId(0, id)));
        button->SetHeight(uiDimension::Relative(1, uiAnchor::OfId(1, id)));
        button->OnDraw = &FormTitle::DrawBackButton;
        button->OnTap = [this](uiView*, float, float) {
            // Copied for the same reason as OnClose: going back may delete the row.
            const std::function<void()> back = OnBack;
            if (back) {
                back();
            }
        };
        button->OnDoubleTap = &DoNothing;
        if (!AddChild(button)) {
            delete button;
        }
    }
}

void FormTitle::Draw(uiView* view, Canvas* canvas)
{
    // OnDraw passes a plain view; one that is not a FormTitle is left unpainted.
    auto* row = dynamic_cast<FormTitle*>(view);
    if (row == nullptr || canvas == nullptr) {
        return;
    }
    const RectF& f = row->frame;
    if (f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    canvas->SetColor(ModeChrome(kColorTitleBackground));
    canvas->DrawRect(f, PaintMode::Fill);
    // The size follows the laid-out frame, not the height field: a frame 40 pixels high gives 16
    // at the default factor.
    canvas->SetFont(kFontMain, f.Height() * row->fontFactor, false, false);
    canvas->SetTextColor(ModeColorText());
    const RectF box = canvas->MeasureText(0, 0, row->title);
    float x;
    if (row->alignment == 1) {
        // Taking off box.left puts the visible text, not its drawing origin, in the centre: a box
        // 100 wide with a left of 2 in a frame 400 wide from 0 is drawn at 148 and starts at 150.
        x = f.left + (f.Width() - box.Width()) / 2 - box.left;
    } else if (row->alignment == 0) {
        x = f.left + 1.0f / PixelSizeMm() - box.left;
    } else {
        // The background is already filled, so the row still shows as an empty band.
        return;
    }
    const float y = f.top + (f.Height() - box.Height()) / 2 - box.top;
    canvas->DrawText(x, y, row->title);
}

void FormTitle::DrawCloseButton(uiView* button, Canvas* canvas)
{
    if (button == nullptr || canvas == nullptr) {
        return;
    }
    if (IsPressed(button)) {
        canvas->SetColor(kColorHighlightRed);
        canvas->DrawRect(button->frame, PaintMode::Fill);
    }
    DrawCrossInRect(canvas, button->frame);
}

void FormTitle::DrawBackButton(uiView* button, Canvas* canvas)
{
    if (button == nullptr || canvas == nullptr) {
        return;
    }
    const RectF& f = button->frame;
    if (IsPressed(button)) {
        canvas->SetColor(kColorPressedBack);
        canvas->DrawRect(f, PaintMode::Fill);
    }
    const float px = PixelSizeMm();
    canvas->SetLineCap(LineCap::Flat);
    canvas->SetLineWidth(0.38f / px);
    canvas->SetStrokeColor(ModeColorText());
    const float cx = (f.left + f.right) / 2;
    const float cy = (f.top + f.bottom) / 2;
    // The chevron spans 2g by 4.4g around the button's centre, 1.2 by 2.64 mm. At 0.2 mm per pixel
    // g is 3, and the points lie 3 pixels either side of cx and 6.6 above and below cy.
    const float g = 0.6f / px;
    canvas->MoveTo(cx + g, cy - 2.2f * g);
    canvas->LineTo(cx - g, cy);
    canvas->LineTo(cx + g, cy + 2.2f * g);
    canvas->EndPath(PaintMode::Stroke);
}

}  // namespace UI

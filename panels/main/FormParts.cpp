/*
 * Supplies the shared layout rules, views and text drawing that popup forms are assembled from.
 * FormEdge is the base of the placing functions: each edge is a point of the view tied to a
 * fraction of another view, found by id. The functions that add views put them in the caller's
 * pack, while MakeFlipSwitch and PlaceBottomButtons leave the adding to the caller. Painting reads
 * the display mode's colours afresh, apart from the field text, which has fixed ones.
 */
#include "panels/main/FormParts.h"

#include <string>
#include <utility>

#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/uiDrawing.h"
#include "ui/uiPack.h"
#include "ui/uiRootPack.h"
#include "ui/uiSwitch.h"

namespace UI {

using namespace Velkor;

namespace {

// Layout units (millimetres).
constexpr float kCancelStart = 0.501f;
// Measured from the form's right edge, Cancel spans 16.5 to 5.5 and is 11 wide. OK is measured
// from Cancel's left edge, so it spans 16.5 + 13.5 = 30 to 16.5 + 2 = 18.5 and is 11.5 wide.
constexpr float kRightCancelInset = 5.5f;
constexpr float kRightCancelWidth = 16.5f;
constexpr float kRightOkWidth = 13.5f;
constexpr float kRightPairGap = 2.0f;
constexpr float kTextIndentMm = 1.0f;
// Without a usable display scale, text 3.5 units high becomes 3.5 / 0.2 = 17.5 pixels.
constexpr float kScaleWithoutRoot = 0.2f;

void DoNothing(uiView*, float, float) {}

void FlipSwitch(uiView* view, float, float)
{
    // The handler receives the base type, so a view that is not a switch is left untouched.
    auto* flip = dynamic_cast<uiSwitch*>(view);
    if (flip == nullptr) {
        return;
    }
    flip->on = !flip->on;
    // The state flips even when the switch is in no root pack; only the repaint request is
    // dropped.
    if (uiRootPack* root = flip->RootPack()) {
        root->repaint = true;
    }
}

// The switch in the palette's colours of the mode in force (by day those it is made with).
void DrawFlipSwitch(uiView* view, Canvas* canvas)
{
    if (auto* flip = dynamic_cast<uiSwitch*>(view)) {
        // The colours are set again at every paint, so a change of display mode shows at the next
        // one without the switch being told.
        flip->onColor = ModeColorSwitchOn();
        flip->thumbColor = ModeColorText();
        flip->offColor = ModeChrome(uiSwitch::kDayOffColor);
    }
    uiSwitch::Draw(view, canvas);
}

void DrawCaption(uiView* caption, Canvas* canvas, std::wstring_view text)
{
    const RectF& f = caption->frame;
    if (!(f.Width() > 0.0f && f.Height() > 0.0f)) {
        return;
    }
    canvas->SetFont(kFontMain, f.Height(), false, false);
    canvas->SetTextColor(ModeColorText());
    DrawTextAligned(canvas, text, f, 0, 2, false);
}

}  // namespace

uiDimension FormEdge(float self, float fraction, uiViewId anchorId, float offsetMm)
{
    return uiDimension::RelativeOffset(self, uiAnchor::OfId(fraction, anchorId), uiLength::Mm(offsetMm));
}

void CentreForm(uiView& form, float widthMm, float heightMm)
{
    form.SetX(FormEdge(0.5f, 0.5f, kRootGroupId));
    form.SetWidth(uiDimension::Fixed(uiLength::Mm(widthMm)));
    form.SetY(FormEdge(0.5f, kFormCentreY, kRootGroupId));
    form.SetHeight(uiDimension::Fixed(uiLength::Mm(heightMm)));
}

FormTitle* AddClosingTitle(uiPack& pack, std::wstring_view title, std::function<void()> onClose)
{
    auto* titleRow = new FormTitle;
    titleRow->title = std::wstring(title);
    titleRow->showClose = true;
    pack.AddToRoot(titleRow);
    // Setup runs with the title, the close flag and the place in the pack already settled. The
    // callback is assigned afterwards, so nothing Setup does can replace it.
    titleRow->Setup();
    titleRow->OnClose = std::move(onClose);
    return titleRow;
}

void PlaceBottomButtons(uiView& ok, uiView& cancel, float heightMm)
{
    ok.SetX(FormEdge(0.0f, 0.0f, kRootGroupId));
    ok.SetWidth(FormEdge(1.0f, 0.5f, kRootGroupId));
    // Starting at 0.501 leaves a thin gap: in a form 1000 pixels wide OK ends at 500 and Cancel
    // starts at 501.
    cancel.SetX(FormEdge(0.0f, kCancelStart, kRootGroupId));
    cancel.SetWidth(FormEdge(1.0f, 1.0f, kRootGroupId));
    for (uiView* button : {&ok, &cancel}) {
        button->SetY(FormEdge(1.0f, 1.0f, kRootGroupId));
        button->SetHeight(uiDimension::Fixed(uiLength::Mm(heightMm)));
    }
}

void AddOkCancelAtRight(uiPack& pack, uiView* ok, uiView* cancel, uiViewId below, float gapMm)
{
    cancel->SetX(FormEdge(1.0f, 1.0f, kRootGroupId, -kRightCancelInset));
    cancel->SetWidth(FormEdge(0.0f, 1.0f, kRootGroupId, -kRightCancelWidth));
    cancel->SetY(FormEdge(0.0f, 1.0f, below, gapMm));
    pack.AddToRoot(cancel);

    // OK hangs on Cancel's id, so the caller must have given Cancel its final id before this call.
    ok->SetX(FormEdge(0.0f, 0.0f, cancel->id, -kRightOkWidth));
    ok->SetWidth(FormEdge(1.0f, 0.0f, cancel->id, -kRightPairGap));
    ok->SetY(FormEdge(0.5f, 0.5f, cancel->id));
    pack.AddToRoot(ok);
}

uiSwitch* MakeFlipSwitch(uiViewId switchId)
{
    auto* flip = new uiSwitch;
    flip->id = switchId;
    flip->OnTap = &FlipSwitch;
    flip->OnDoubleTap = &DoNothing;
    flip->OnDraw = &DrawFlipSwitch;
    return flip;
}

void AddSwitchCaption(uiPack& pack, uiViewId captionId, uiViewId switchId, float gapMm, std::wstring_view text)
{
    auto* caption = new uiView;
    caption->id = captionId;
    caption->SetX(FormEdge(0.0f, 1.0f, switchId, gapMm));
    caption->SetWidth(FormEdge(1.0f, 1.0f, kRootGroupId, -gapMm));
    caption->SetY(FormEdge(0.0f, 0.0f, switchId));
    caption->SetHeight(FormEdge(1.0f, 1.0f, switchId));
    // The callback keeps a view of the text and not a copy, so the characters must live as long as
    // the caption; string literals do.
    caption->OnDraw = [text](uiView* view, Canvas* canvas) { DrawCaption(view, canvas, text); };
    pack.AddToRoot(caption);
}

void DrawFieldText(Canvas* canvas, const RectF& field, const uiRootPack* root, std::wstring_view text,
                   std::wstring_view placeholder)
{
    // A scale of zero or less is treated like a missing root pack, which keeps the divisions below
    // valid.
    const float scale = root != nullptr && root->displayScale > 0 ? root->displayScale : kScaleWithoutRoot;
    canvas->SetFont(kFontMain, kFormFieldFontMm / scale, false, false);
    std::wstring_view shown = text;
    if (shown.empty()) {
        shown = placeholder;
        canvas->SetTextColor(kColorEditHint);
    } else {
        canvas->SetTextColor(kColorEditText);
    }
    // The measuring has to follow SetFont, since the box depends on the font in force.
    const RectF box = canvas->MeasureText(0, 0, shown);
    // Subtracting the box's own offset puts its corner, not the drawing origin, at the wanted
    // place. With a field top of 100, a height of 40 and a box 20 high whose top is -15, y is 100
    // + 10 + 15 = 125.
    canvas->DrawText(field.left + kTextIndentMm / scale - box.left,
                     field.top + (field.Height() - box.Height()) / 2 - box.top, shown);
}

}  // namespace UI

/*
 * Supplies the shared parts of the coordinate editors: edge rules, buttons, field drawing and the
 * block's size and refusal state. A refusal is recorded in the block and shown as a toast, and a
 * repaint is requested. The refused state reaches DrawEditorField as an argument, so that function
 * keeps no state of its own and the caller decides which field is marked.
 */
#include "panels/route/CoordinateEditorViews.h"

#include <algorithm>

#include "app/ShellState.h"
#include "base/Text.h"
#include "panels/main/InfoBlock.h"
#include "render/Canvas.h"
#include "ui/TextView.h"
#include "ui/UiConstants.h"
#include "ui/uiEditView.h"
#include "ui/uiRootPack.h"
#include "ui/uiShelf.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr float kTextIndentUnits = 1.0f;
// The display scale of a field outside any root pack.
constexpr float kDetachedScale = 0.2f;

}  // namespace

uiDimension EditorEdge(float self, float fraction, uiViewId anchorId, float offsetUnits)
{
    return uiDimension::RelativeOffset(self, uiAnchor::OfId(fraction, anchorId), uiLength::Mm(offsetUnits));
}

// The position is interpolated between the root group's near edge (t = 0) and far edge (t = 1), so
// t = 0.5 lies in the middle.
uiDimension EditorBetween(float self, float t)
{
    return uiDimension::Between(self, uiAnchor::OfId(0, kRootGroupId), uiAnchor::OfId(1, kRootGroupId), t,
                                uiLength::Mm(0));
}

uiDimension EditorUnits(float units)
{
    return uiDimension::Fixed(uiLength::Mm(units));
}

TextView* MakeEditorButton(std::wstring_view text, uiViewId viewId, Color textColour, Color face, Color pressed1,
                           Color pressed2, float rowUnits)
{
    auto* button = new TextView;
    button->id = viewId;
    button->text = text;
    button->textColour = textColour;
    button->background = face;
    button->chromeBackground = true;
    button->pressColour1 = pressed1;
    button->pressColour2 = pressed2;
    button->SetHeight(EditorUnits(rowUnits));
    return button;
}

// Callers divide by this value, so a scale of zero or below is replaced just like a missing root
// pack.
float EditorFieldScale(const uiEditView* field)
{
    const uiRootPack* root = field != nullptr ? field->RootPack() : nullptr;
    return root != nullptr && root->displayScale > 0 ? root->displayScale : kDetachedScale;
}

void DrawEditorField(uiEditView* field, Canvas* canvas, bool refused, Color refusedColour, Color frameColour,
                     Color textColour, float fontPixels)
{
    if (field == nullptr || canvas == nullptr) {
        return;
    }
    const RectF& f = field->frame;
    if (f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    // Refusal is tested before editing, so a field still marked refused keeps its refused frame
    // even during an edit.
    if (refused) {
        canvas->SetStrokeColor(refusedColour);
        canvas->DrawRect(f, PaintMode::Stroke);
    } else if (!field->IsEditing()) {
        canvas->SetStrokeColor(frameColour);
        canvas->DrawRect(f, PaintMode::Stroke);
    }
    const std::wstring_view shown = field->text;
    // Tested after the frame is drawn, so an empty field still shows its outline.
    if (shown.empty()) {
        return;
    }
    const float scale = EditorFieldScale(field);
    canvas->SetFont(kFontMain, fontPixels, false, false);
    canvas->SetTextColor(textColour);
    // The font must be set before measuring. The box is measured for text drawn at the origin, and
    // subtracting its left and top below removes the glyphs' own offset. With the detached scale
    // 0.2 the indent is 1 / 0.2 = 5 pixels.
    const RectF box = canvas->MeasureText(0, 0, shown);
    canvas->DrawText(f.left + kTextIndentUnits / scale - box.left, f.top + (f.Height() - box.Height()) / 2 - box.top,
                     shown);
}

float CoordinateEditorBlock::Width() const
{
    return Velkor::HostShelfWidth(*this);
}

// A shelf 200 units high gives 100; one 300 units high gives the cap of 120, not 150.
float CoordinateEditorBlock::Height() const
{
    const float most = Velkor::Units(kMaxUnits);
    return shelf != nullptr ? std::min(shelf->frame.Height() / 2, most) : most;
}

Velkor::uiRootPack* CoordinateEditorBlock::Root() const
{
    return pack.rootGroup.RootPack();
}

void CoordinateEditorBlock::Toast(std::string_view utf8) const
{
    Velkor::ShowReplyToast(Root(), utf8);
}

void CoordinateEditorBlock::Refuse(Velkor::uiEditView* field, std::wstring_view message)
{
    // Stored before the repaint is requested, so the next paint can already find the refused
    // field.
    refused_ = field;
    Toast(Velkor::WideToUtf8(message));
    if (Velkor::uiRootPack* root = Root()) {
        root->repaint = true;
    }
}

}  // namespace UI

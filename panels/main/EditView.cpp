/*
 * Builds a form row from a drawn label and an edit field, and moves text in and out of it. The
 * constructor adds both views to the row's pack, ties the field's left edge to the label by its
 * id, and hands the value to the field last. A new label shows at the next paint because the
 * drawing reads the row's string, whereas a new value has to be pushed into the field. GetText
 * reads the field itself, so valueText holds the last value set by code and not what was typed
 * since.
 */
#include "panels/main/EditView.h"

#include "base/Text.h"
#include "render/Canvas.h"
#include "ui/UiConstants.h"
#include "ui/uiDrawing.h"
#include "ui/uiEditView.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr float kLabelFontFraction = 0.5f;

}  // namespace

EditView::EditView(std::string_view label, std::string_view value) : labelText(label), valueText(value)
{
    labelView = new uiView;
    labelView->id = kLabelId;
    // margin and labelWidth are read here, during construction, so changing them later does not
    // move the views; labelColour is read at each paint.
    labelView->SetX(uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(0.0f, kRootGroupId), uiLength::Mm(margin)));
    labelView->SetWidth(uiDimension::Fixed(uiLength::Mm(labelWidth)));
    labelView->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kRootGroupId)));
    labelView->SetHeight(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
    // The callback holds a raw pointer to the row, so the label must not be painted once the row
    // is gone.
    labelView->OnDraw = [this](uiView* view, Canvas* canvas) { DrawLabel(this, view, canvas); };
    pack.AddToRoot(labelView);

    editView = new uiEditViewEx;
    editView->id = kEditId;
    editView->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, kLabelId)));
    editView->SetWidth(uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(1.0f, kRootGroupId), uiLength::Mm(-margin)));
    editView->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kRootGroupId)));
    editView->SetHeight(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
    pack.AddToRoot(editView);
    editView->SetText(valueText);
}

EditView::~EditView() = default;

void EditView::SetTexts(std::string_view label, std::string_view value)
{
    labelText = label;
    valueText = value;
    if (editView != nullptr) {
        editView->SetText(valueText);
    }
}

std::string EditView::GetText() const
{
    if (editView == nullptr) {
        return "0";
    }
    if (editView->editView == nullptr) {
        return std::string();
    }
    return WideToUtf8(editView->editView->text);
}

void EditView::DrawLabel(EditView* row, uiView* label, Canvas* canvas)
{
    if (row == nullptr || label == nullptr || canvas == nullptr) {
        return;
    }
    const RectF& f = label->frame;
    // Written as a negated test so that a NaN size is refused along with zero and negative ones.
    if (!(f.Width() > 0.0f && f.Height() > 0.0f)) {
        return;
    }
    // The size comes from the row's frame, not the label's: a row 40 pixels high gives 20 pixel
    // text.
    canvas->SetFont(kFontMain, row->frame.Height() * kLabelFontFraction, false, false);
    canvas->SetTextColor(row->labelColour);
    DrawTextAligned(canvas, Utf8ToWide(row->labelText), f, 0, 2, false);
}

}  // namespace UI

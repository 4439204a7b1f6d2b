/*
 * Builds a row of a caption, a value and an optional unit as child views placed by anchors on one
 * another. The value is either a plain view that paints the row's valueText or an edit view that
 * holds its own text. The children's closures point back to the row, which must therefore outlive
 * them. The value view is found again later by its id, which is derived from the row's id.
 */
#include "ui/LabelText.h"

#include "base/PixelSize.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/uiEditView.h"
#include "ui/uiPack.h"

namespace Velkor {

namespace {

// The value text's size: 72 % of the value view's 6 mm.
constexpr float kValueFontMm = 4.32f;
constexpr float kEditFontMm = 3.5f;
constexpr int kEditMaxLength = 20;

// Ties the fraction self of the view being placed to a fraction of the reference, shifted by
// offsetMm. Edge(0, this, 0.8f, 1) puts a left edge 1 mm past 80 % of the row: at 81 mm in a row
// 100 mm wide.
uiDimension Edge(float self, uiView* reference, float fraction, float offsetMm = 0)
{
    return uiDimension::RelativeOffset(self, uiAnchor::Of(fraction, reference), uiLength::Mm(offsetMm));
}

// The text's measured box placed by its left edge (alignment 0), centre (1) or right edge (2) in the frame and
// centred vertically.
void DrawPlaced(Canvas* canvas, const RectF& frame, const std::wstring& text, int alignment, float leftInset = 0)
{
    const RectF box = canvas->MeasureText(0, 0, text);
    // The left position is the default, and the inset counts for it alone; the two branches below
    // replace x entirely.
    float x = frame.left + leftInset - box.left;
    if (alignment == 1) {
        x = frame.left + (frame.Width() - box.Width()) / 2 - box.left;
    } else if (alignment == 2) {
        // With a right edge of 200, a box width of 50 and a box left of 2, x is 148 and the text
        // covers 150 to 200.
        x = frame.right - box.Width() - box.left;
    }
    const float y = frame.top + (frame.Height() - box.Height()) / 2 - box.top;
    canvas->DrawText(x, y, text);
}

}  // namespace

LabelText::LabelText(int readOnlyValue) : readOnly(readOnlyValue) {}

// The row's id must be set first. A row with id 200 uses 201 for the caption, 202 for the value
// and 203 for the unit, so other views in the pack must stay off these numbers. The order matters
// as well: the value is anchored to the caption and the unit to the value, so a child that cannot
// be added ends the build before anything refers to it.
void LabelText::BuildChildren()
{
    childIdBase = id + 1;
    const uiViewId b = childIdBase;

    auto* caption = new uiView;
    caption->id = b;
    caption->SetX(Edge(0, this, 0, 2));
    caption->SetWidth(Edge(1, this, 0.4f));
    caption->SetY(Edge(0, this, 0));
    caption->SetHeight(Edge(1, this, 1));
    caption->OnDraw = [this](uiView* view, Canvas* canvas) { DrawCaption(this, view, canvas); };
    if (!AddChild(caption)) {
        delete caption;
        return;
    }

    uiView* value = nullptr;
    if (readOnly != 0) {
        value = new uiView;
        value->OnDraw = [this](uiView* view, Canvas* canvas) { DrawValue(this, view, canvas); };
    } else {
        auto* edit = new uiEditView;
        // The edit view gets its text once, here; later changes to valueText do not reach it.
        edit->SetText(valueText);
        edit->backgroundColor = kColorEditBackground;
        edit->textColor = kColorEditText;
        edit->fontSize = kEditFontMm;
        edit->maxLength = kEditMaxLength;
        edit->OnDraw = [this](uiView* view, Canvas* canvas) { DrawEdit(this, static_cast<uiEditView*>(view), canvas); };
        // Typed text goes to the owner's callback and is not written back to valueText. The
        // callback is looked up at each change, so it may be set after the build.
        edit->OnTextChanged = [this](uiEditView* changed) {
            if (OnTextChanged) {
                OnTextChanged(changed->text);
            }
        };
        value = edit;
    }
    value->id = b + 1;
    value->SetX(Edge(0, caption, 1, 1));
    value->SetWidth(Edge(1, this, 0.8f));
    // Lines up the vertical centres of value and caption, so the value keeps its 6 mm and stays
    // centred whatever the row's height.
    value->SetY(Edge(0.5f, caption, 0.5f));
    value->SetHeight(uiDimension::Fixed(uiLength::Mm(6)));
    if (!AddChild(value)) {
        delete value;
        return;
    }

    // Decided at build time: a unit text set afterwards has no view to show it.
    if (!unitText.empty()) {
        auto* unit = new uiView;
        unit->id = b + 2;
        unit->SetX(Edge(0, this, 0.8f, 1));
        unit->SetWidth(Edge(1, this, 1));
        unit->SetY(Edge(0, value, 0));
        unit->SetHeight(Edge(1, value, 1));
        unit->OnDraw = [this](uiView* view, Canvas* canvas) { DrawUnit(this, view, canvas); };
        if (!AddChild(unit)) {
            delete unit;
        }
    }
}

uiEditView* LabelText::ValueEdit() const
{
    // A childIdBase of 0 means that the children have not been built.
    if (readOnly != 0 || hostPack == nullptr || childIdBase == 0) {
        return nullptr;
    }
    return dynamic_cast<uiEditView*>(hostPack->FindView(childIdBase + 1));
}

void LabelText::SetValueText(std::wstring text)
{
    // Has an effect just on an editable row whose edit view is in the pack; valueText is left as
    // it was.
    if (uiEditView* edit = ValueEdit()) {
        edit->SetText(text);
    }
}

void LabelText::DrawCaption(LabelText* row, uiView* view, Canvas* canvas)
{
    if (canvas == nullptr || view->frame.Width() <= 0 || view->frame.Height() <= 0) {
        return;
    }
    // DrawPlaced would set an unknown alignment to the left; here such a value hides the caption.
    if (row->captionAlignment < 0 || row->captionAlignment > 2) {
        return;
    }
    canvas->SetFont(kFontMain, 0.5f * view->frame.Height(), false, false);
    canvas->SetTextColor(ModeColorLabel());
    DrawPlaced(canvas, view->frame, row->captionText, row->captionAlignment);
}

void LabelText::DrawValue(LabelText* row, uiView* view, Canvas* canvas)
{
    if (canvas == nullptr || view->frame.Width() <= 0 || view->frame.Height() <= 0) {
        return;
    }
    // Millimetres to pixels: at 0.2 mm per pixel the text is 21.6 pixels high.
    canvas->SetFont(kFontMain, kValueFontMm / PixelSizeMm(), false, false);
    canvas->SetTextColor(ModeColorText());
    DrawPlaced(canvas, view->frame, row->valueText, 0);
}

void LabelText::DrawUnit(LabelText* row, uiView* view, Canvas* canvas)
{
    if (canvas == nullptr || view->frame.Width() <= 0 || view->frame.Height() <= 0) {
        return;
    }
    canvas->SetFont(kFontMain, 0.6f * view->frame.Height(), false, false);
    canvas->SetTextColor(ModeColorLabel());
    DrawPlaced(canvas, view->frame, row->unitText, 0);
}

void LabelText::DrawEdit(LabelText* row, uiEditView* edit, Canvas* canvas)
{
    if (canvas == nullptr || edit == nullptr || edit->frame.Width() <= 0 || edit->frame.Height() <= 0) {
        return;
    }
    // The outline belongs to the idle state and is left out during editing.
    if (!edit->IsEditing()) {
        canvas->SetLineWidth(1.0f);
        canvas->SetStrokeColor(ModeColorText());
        canvas->DrawRect(edit->frame, PaintMode::Stroke);
    }
    canvas->SetFont(kFontMain, edit->fontSize / edit->DisplayScale(), false, false);
    const float inset = 1.0f / PixelSizeMm();
    if (!edit->text.empty()) {
        canvas->SetTextColor(ModeColorText());
        // The placeholder shows while the edit text is empty; if both are empty, no text is drawn.
        DrawPlaced(canvas, edit->frame, edit->text, 0, inset);
    } else if (!row->placeholder.empty()) {
        canvas->SetTextColor(kColorEditHint);
        DrawPlaced(canvas, edit->frame, row->placeholder, 0, inset);
    }
}

}  // namespace Velkor

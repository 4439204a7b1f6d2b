/*
 * Puts the window's shared edit field over a view for the length of an edit, and draws the framed
 * edit view while no field stands for it. The link between the two is the field's owner pointer
 * alone: PlaceEditWindow sets it as its last step, FieldOf compares it to tell whether a view is
 * being edited, and the view's destructor clears it. Begin-edit, text-changed and another view's
 * closing callbacks can run owner code in the middle of these methods, so life tokens are checked
 * before a view is touched again. The layout handler and PlaceEditWindow share FieldRect, which
 * keeps the field on the view.
 */
#include "ui/uiEditView.h"

#include <algorithm>
#include <cmath>

#include "base/PixelSize.h"
#include "base/Text.h"
#include "render/Canvas.h"
#include "ui/uiDrawing.h"
#include "ui/uiEditField.h"
#include "ui/uiEditWindow.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

// Window coordinates beyond this are taken as this (the casts to int stay defined).
constexpr float kMaxCoordinate = 1.0e6f;
// The frame's border width, millimetres.
constexpr float kFrameBorderMm = 0.4f;

int TruncateCoordinate(float value)
{
    // NaN would pass through the clamp, and casting it to int is undefined. Finite values are cut
    // toward zero: 12.9 gives 12 and -3.7 gives -3.
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value, -kMaxCoordinate, kMaxCoordinate));
}

// The field that stands for the view, found through the view's root pack; null when none does.
uiEditField* FieldOf(const uiEditView* view)
{
    uiEditWindow* window = uiEditWindow::Find(view->RootPack());
    if (window == nullptr) {
        return nullptr;
    }
    uiEditField* field = window->GetNativeEdit(false, view->multiLine);
    // Views of the same kind in a window share one field, so finding a field proves nothing until
    // its owner is this view.
    return field != nullptr && field->owner == view ? field : nullptr;
}

// OnTap of an edit view.
void TapEditView(uiView* view, float, float)
{
    auto* edit = dynamic_cast<uiEditView*>(view);
    // Only the tap is refused here; PlaceEditWindow does not test readOnly but hands it on to the
    // field.
    if (edit != nullptr && !edit->readOnly) {
        edit->PlaceEditWindow();
    }
}

// OnLayout of an edit view: the field follows the view.
void LayoutEditView(uiView* view)
{
    auto* edit = dynamic_cast<uiEditView*>(view);
    if (edit == nullptr || edit->hostPack == nullptr) {
        return;
    }
    uiEditWindow* window = uiEditWindow::Find(edit->RootPack());
    if (window == nullptr) {
        return;
    }
    uiEditField* field = window->GetNativeEdit(false, edit->multiLine);
    if (field == nullptr || field->owner != edit) {
        return;
    }
    const RectI rect =
        uiEditView::FieldRect(edit->frame, edit->hostPack->originX, edit->hostPack->originY, window->CoordinateRatio());
    field->Move(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

}  // namespace

bool CallEditCallback(uiEditView* view, const uiEditCallback uiEditView::*callback)
{
    if (view == nullptr) {
        return false;
    }
    // Taken before the call, because the callback may destroy the view and the token is then all
    // that can still be asked. A callback that is not set counts as survived.
    const std::weak_ptr<void> life = view->LifeToken();
    // A copy: the callback may replace itself.
    const uiEditCallback call = view->*callback;
    if (call) {
        call(view);
    }
    return !life.expired();
}

// --- uiEditView ---

uiEditView::uiEditView() : life_(std::make_shared<char>(0))
{
    OnTap = &TapEditView;
    OnLayout = &LayoutEditView;
}

uiEditView::~uiEditView()
{
    // Expires the tokens before the field is hidden, not only when the members are destroyed after
    // this body.
    life_.reset();
    // Goes through all windows instead of the view's root pack, so a field is also found when the
    // view was detached during its edit.
    for (uiEditWindow* window : uiEditWindow::All()) {
        uiEditField* field = window->GetNativeEdit(false, multiLine);
        if (field != nullptr && field->owner == this) {
            field->owner = nullptr;
            field->Hide();
        }
    }
}

int uiEditView::FontPixelHeight(float fontSizeMm, float displayScale, float coordinateRatio)
{
    const float pixels = fontSizeMm / displayScale * coordinateRatio;
    // A display scale of 0 gives infinity or NaN, which lround cannot turn into a usable number.
    // Otherwise 3.8 mm at scale 0.25 and ratio 1 is 15.2, so 15 pixels.
    if (!std::isfinite(pixels) || std::fabs(pixels) > kMaxCoordinate) {
        return 0;
    }
    return static_cast<int>(std::lround(pixels));
}

RectI uiEditView::FieldRect(const RectF& frame, float originX, float originY, float coordinateRatio)
{
    const float left = (frame.left + originX) * coordinateRatio;
    const float top = (frame.top + originY) * coordinateRatio;
    const float right = (frame.right + originX) * coordinateRatio;
    const float bottom = (frame.bottom + originY) * coordinateRatio;
    const int x = TruncateCoordinate(left);
    const int y = TruncateCoordinate(top);
    // The size comes from the untruncated edges. With left 15.6 and right 75.3 the difference 59.7
    // becomes 59 + 1 = 60, and the field spans 15 to 75. An empty frame still gets one pixel.
    const int width = TruncateCoordinate(right - left) + 1;
    const int height = TruncateCoordinate(bottom - top) + 1;
    return RectI{x, y, x + width, y + height};
}

bool uiEditView::IsEditing() const
{
    return FieldOf(this) != nullptr;
}

void uiEditView::PlaceEditWindow()
{
    uiRootPack* root = RootPack();
    if (hostPack == nullptr || root == nullptr) {
        return;
    }
    uiEditWindow* window = uiEditWindow::Find(root);
    if (window == nullptr) {
        return;
    }
    // The other view's callbacks and this view's begin-edit may each destroy this view; the lambda
    // below uses its members, so it checks this token after calling out.
    const std::weak_ptr<void> life = life_;
    // An edit another view still has ends first, as on loss of focus. Callbacks run here, so the field is asked for
    // again after them.
    auto takeField = [&]() -> uiEditField* {
        uiEditField* field = window->GetNativeEdit(true, multiLine);
        if (field == nullptr || life.expired()) {
            return nullptr;
        }
        if (field->owner != nullptr && field->owner != this) {
            field->EndEditAsFocusLost();
            if (life.expired()) {
                return nullptr;
            }
            field = window->GetNativeEdit(true, multiLine);
            // The callbacks may have started yet another edit. If a third view now has the field,
            // this edit gives up instead of ending that one too, so two owners cannot keep taking
            // the field from each other.
            if (field == nullptr || (field->owner != nullptr && field->owner != this)) {
                return nullptr;
            }
        }
        return field;
    };
    uiEditField* field = takeField();
    if (field == nullptr) {
        return;
    }
    // While the text is put in below, the field stands for no view: that is not reported.
    field->owner = nullptr;
    // Set before the callback so that begin-edit can read it. The field has no owner at this
    // point, so SetText called from begin-edit takes the path for a view not being edited, and the
    // new text is what gets loaded below.
    textAtEditStart = text;
    // The window was looked up for this root pack, so a view that begin-edit moved or detached
    // must not go on. RootPack is asked only when the view survived.
    if (!CallEditCallback(this, &uiEditView::OnBeginEdit) || RootPack() != root) {
        return;
    }
    // Begin-edit may have opened the field for another view, or for this one, so it is taken anew.
    field = takeField();
    if (field == nullptr) {
        return;
    }
    // Needed a second time: begin-edit may have made this view the owner by calling
    // PlaceEditWindow itself.
    field->owner = nullptr;

    const float ratio = window->CoordinateRatio();
    field->SetColors(backgroundColor, textColor);
    field->SetFont(fontFamily, FontPixelHeight(fontSize, root->displayScale, ratio));
    field->SetRightAligned(rightAligned);
    field->SetReadOnly(readOnly);
    field->SetDigitsOnly(digitsOnly);
    field->SetPassword(password);
    field->SetLimit(maxLength);
    field->SetVerticalScrollBar(multiLine && verticalScrollBar);
    const RectI rect = FieldRect(frame, hostPack->originX, hostPack->originY, ratio);
    field->Move(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    // Comes before the selection, since loading the text moves the caret to the start. The limit
    // set above does not cut it: a longer text is loaded whole.
    field->SetWindowText(text);
    if (caretPosition < 0) {
        field->SelectAll();
    } else {
        field->SetCaretUtf16(static_cast<size_t>(caretPosition));
    }
    field->ScrollCaret();
    // Runs after ScrollCaret and so decides the final position: a multi-line field opens at its
    // end even when caretPosition is 0.
    if (multiLine) {
        field->ScrollToEnd();
    }
    field->Show();
    field->Focus();
    root->repaint = true;
    // From here on IsEditing is true and the field's reports reach the view; anything reported
    // while loading, showing and focusing found no owner.
    field->owner = this;
}

void uiEditView::SetText(std::wstring_view newText)
{
    if (newText == text) {
        return;
    }
    text.assign(newText);
    // textAtEditStart stays as it is on this path, so it still holds the text from before the
    // edit.
    if (uiEditField* field = FieldOf(this)) {
        field->SetWindowText(text);
        return;
    }
    textAtEditStart = text;
    // Must stay the last step: the callback may destroy the view, and the result is not looked at.
    CallEditCallback(this, &uiEditView::OnTextChanged);
}

// --- uiEditViewEx ---

uiEditViewEx::uiEditViewEx()
{
    frameView = new uiView;
    uiView::FillPack(frameView);
    frameView->OnDraw = [this](uiView* view, Canvas* canvas) { DrawFrame(this, view, canvas); };
    pack.AddToRoot(frameView);

    editView = new uiEditView;
    uiView::PlaceInside(frameView, editView, inset, inset, inset, inset);
    // These are copies made once. Changing the form's text colour or font later does not reach the
    // edit view, whereas the border, hint and frame background colours are read at each draw.
    editView->backgroundColor = backgroundColor;
    editView->textColor = textColor;
    editView->fontFamily = fontFamily;
    editView->fontSize = fontSize;
    editView->OnDraw = [this](uiView* view, Canvas* canvas) {
        DrawEdit(this, dynamic_cast<uiEditView*>(view), canvas);
    };
    pack.AddToRoot(editView);
}

uiEditViewEx::~uiEditViewEx() = default;

void uiEditViewEx::SetText(std::string_view utf8)
{
    if (editView == nullptr) {
        return;
    }
    // Text-changed may destroy the edit view, and the form with it, so after the call only the
    // local token and pointer are used, not the form's members.
    const std::weak_ptr<void> life = editView->LifeToken();
    uiEditView* edit = editView;
    edit->SetText(Utf8ToWide(utf8));
    if (life.expired()) {
        return;
    }
    if (uiRootPack* root = edit->RootPack()) {
        root->repaint = true;
    }
}

void uiEditViewEx::DrawFrame(uiEditViewEx* form, uiView* frame, Canvas* canvas)
{
    if (form == nullptr || frame == nullptr || canvas == nullptr) {
        return;
    }
    DrawViewBackground(frame, canvas, form->backgroundColor.Word(), 0, 0);
    canvas->SetStrokeColor(form->borderColor);
    // Converts millimetres to the view's units: at a display scale of 0.25 the line is 0.4 / 0.25
    // = 1.6 wide.
    canvas->SetLineWidth(kFrameBorderMm / frame->DisplayScale());
    canvas->DrawRect(frame->frame, PaintMode::Stroke);
}

void uiEditViewEx::DrawEdit(uiEditViewEx* form, uiEditView* edit, Canvas* canvas)
{
    if (form == nullptr || edit == nullptr || canvas == nullptr || edit->IsEditing()) {
        return;
    }
    const RectF& box = edit->frame;
    canvas->SetFont(edit->fontFamily, edit->fontSize / PixelSizeMm(), false, false);
    canvas->SetTextAlign(kAlignLeading, kAlignNear);
    canvas->SetEllipsis(!edit->multiLine);
    if (!edit->text.empty()) {
        // A password never shows in the clear, editing or not.
        std::wstring shown = edit->text;
        // Replaces a copy, one bullet per wchar_t, and leaves line breaks so that the lines stay
        // apart: "ab", a break and "c" show as two bullets, a break and one bullet.
        if (edit->password) {
            std::replace_if(
                shown.begin(), shown.end(), [](wchar_t c) { return c != L'\n'; }, kPasswordBullet);
        }
        canvas->SetTextColor(edit->textColor);
        canvas->DrawTextInRect(box.left, box.top, box.Width(), box.Height(), shown);
        return;
    }
    if (form->hintText.empty()) {
        return;
    }
    const std::wstring hint = Utf8ToWide(form->hintText);
    canvas->SetTextColor(form->hintColor);
    // Measured at the origin to learn how far the text's box lies from the drawing point; that
    // offset is taken off again below. With a box top of 10 and height 20, and a measured top of 2
    // and height 12, y is 10 + 4 - 2 = 12, which leaves 4 above and below the hint.
    const RectF measured = canvas->MeasureText(0, 0, hint);
    canvas->DrawText(box.left - measured.left, box.top + (box.Height() - measured.Height()) / 2 - measured.top, hint);
}

}  // namespace Velkor

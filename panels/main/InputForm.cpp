/*
 * Runs a modal question with one edit field, from building its views to judging the answer. The
 * constructor lays out the views and ties their handlers to the form. OK leads to Confirm, which
 * checks the text, lets OnConfirm judge it and closes the form or marks a refusal; Cancel and the
 * title row only close. Two flags carry the outcome to the painting: ErrorShown for a wrong number
 * format, FrameNormal for a refused text. Closing may destroy the form, so no member is touched
 * after it.
 */
#include "panels/main/InputForm.h"

#include <utility>

#include "base/Text.h"
#include "panels/main/FormParts.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/TextView.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/UiTexts.h"
#include "ui/uiEditView.h"
#include "ui/uiRootPack.h"

namespace Velkor {

bool IsNumberTextW(std::wstring_view text)
{
    // Every unit of a number is ASCII; the narrow check then holds the rules.
    std::string narrow;
    narrow.reserve(text.size());
    // Units outside ASCII are refused before the cast, which could otherwise turn them into
    // digits: U+0131 cut to one byte is 0x31, the character '1'. The test for 0 or less also
    // covers platforms where wchar_t is signed.
    for (wchar_t unit : text) {
        if (unit <= 0 || unit > 0x7F) {
            return false;
        }
        narrow.push_back(static_cast<char>(unit));
    }
    return IsNumberText(narrow);
}

}  // namespace Velkor

namespace UI {

using namespace Velkor;

namespace {

constexpr float kFormWidthMm = 67.0f;
constexpr float kFormHeightMm = 32.0f;
constexpr float kRowMm = 6.0f;
constexpr float kErrorRowMm = 4.0f;
constexpr float kGapMm = 4.0f;
constexpr Color kFieldFrame = kColorLightText;
constexpr Color kRefusedFrame = kColorRedAccent;
constexpr Color kFormatErrorFill = kColorInputFormDrawing;

void DoNothing(uiView*, float, float) {}

// The button comes back unattached and without a tap action; the constructor sets OnTap and then
// hands it to the pack.
TextView* MakeButton(std::wstring_view text, uiViewId viewId)
{
    auto* button = new TextView;
    button->id = viewId;
    button->text = text;
    button->textColour = kColorButtonText;
    button->background = kColorPanel;
    button->chromeBackground = true;
    button->border = kColorButtonBorder;
    button->pressColour1 = kColorButtonPressed1;
    button->pressColour2 = kColorButtonPressed2;
    button->SetHeight(uiDimension::Fixed(uiLength::Mm(kRowMm)));
    button->OnLongPress = &DoNothing;
    return button;
}

}  // namespace

InputForm::InputForm()
{
    id = kFormId;
    CentreForm(*this, kFormWidthMm, kFormHeightMm);
    pack.rootGroup.OnDraw = [this](uiView* content, Canvas* canvas) { DrawBackground(this, content, canvas); };

    titleRow = AddClosingTitle(pack, {}, [this]() { Cancel(); });

    // The hint ends at 0.4 of the root group's width and the field takes the rest up to 5.5 mm
    // from the right edge. At a width of 67 mm the hint ends at 26.8 and the field runs from there
    // to 61.5. The hint hangs from the title row's id, so the title row is made first.
    hintView = new TextView;
    hintView->id = kHintId;
    hintView->text = L" ";
    hintView->textColour = kColorLightGreyText;
    hintView->SetX(FormEdge(0, 0, kRootGroupId));
    hintView->SetWidth(
        uiDimension::Between(1, uiAnchor::OfId(0, kRootGroupId), uiAnchor::OfId(1, kRootGroupId), 0.4f, uiLength{}));
    hintView->SetY(FormEdge(0, 1, titleRow->id, kGapMm));
    hintView->SetHeight(uiDimension::Fixed(uiLength::Mm(kRowMm)));
    pack.AddToRoot(hintView);

    editView = new uiEditView;
    editView->id = kEditId;
    editView->fontFamily = std::wstring(kFontMain);
    editView->fontSize = kFormFieldFontMm;
    editView->backgroundColor = kColorEditBackground;
    editView->textColor = kColorEditText;
    editView->SetX(FormEdge(0, 1, kHintId));
    editView->SetWidth(FormEdge(1, 1, kRootGroupId, -5.5f));
    editView->SetY(FormEdge(0.5f, 0.5f, kHintId));
    editView->SetHeight(uiDimension::Fixed(uiLength::Mm(kRowMm)));
    editView->OnDraw = [this](uiView* view, Canvas* canvas) {
        DrawEdit(this, dynamic_cast<uiEditView*>(view), canvas);
    };
    // FrameNormal is left alone here: typing clears the format error, while a red frame goes only
    // when DrawEdit finds the field being edited.
    editView->OnTextChanged = [this](uiEditView*) {
        ErrorShown = false;
        if (errorView != nullptr) {
            errorView->text.clear();
        }
        if (uiRootPack* root = RootPack()) {
            root->repaint = true;
        }
    };
    pack.AddToRoot(editView);

    errorView = new TextView;
    errorView->id = kErrorId;
    errorView->text = L" ";
    errorView->textColour = kColorInputFormRedText;
    errorView->hAlign = 0;
    errorView->SetX(FormEdge(0, 0, kEditId));
    errorView->SetWidth(FormEdge(1, 1, kEditId));
    errorView->SetY(FormEdge(0, 1, kEditId));
    errorView->SetHeight(uiDimension::Fixed(uiLength::Mm(kErrorRowMm)));
    pack.AddToRoot(errorView);

    TextView* cancel = MakeButton(Texts::Common::kCancel, kCancelId);
    cancel->OnTap = [this](uiView*, float, float) { Cancel(); };
    TextView* ok = MakeButton(Texts::Common::kOk, kOkId);
    ok->OnDoubleTap = &DoNothing;
    ok->OnTap = [this](uiView*, float, float) { Confirm(); };
    AddOkCancelAtRight(pack, ok, cancel, kEditId, kGapMm);
}

InputForm::~InputForm() = default;

void InputForm::SetTitle(std::wstring text)
{
    if (titleRow != nullptr) {
        titleRow->title = std::move(text);
    }
}

void InputForm::SetHint(std::wstring text)
{
    if (hintView != nullptr) {
        hintView->text = std::move(text);
    }
}

void InputForm::Confirm()
{
    EnteredText = editView != nullptr ? editView->text : std::wstring();
    ErrorShown = false;
    uiRootPack* root = RootPack();
    if (root != nullptr) {
        root->repaint = true;
    }
    // A wrong format such as "12a" leaves the text in the field for correction, unlike a refusal
    // by OnConfirm, which empties it.
    if (CheckNumber && !IsNumberTextW(EnteredText)) {
        ErrorShown = true;
        if (errorView != nullptr) {
            errorView->text = Texts::InputForm::kInvalidInput;
        }
        return;
    }
    if (OnConfirm) {
        // The judge may destroy the form, and with it life_ and OnConfirm. The weak pointer and
        // the copied callback live on the stack, so the call can finish and the test below can be
        // made without reading a member.
        const std::weak_ptr<void> alive = life_;
        // A copy: the judge may replace the callback.
        const std::function<bool(std::wstring)> judge = OnConfirm;
        const bool accepted = judge(EnteredText);
        if (alive.expired()) {
            return;  // the judge closed the form itself
        }
        if (!accepted) {
            if (editView != nullptr) {
                // Only the field is emptied; EnteredText keeps the refused text until the next OK.
                editView->SetText(L"");
            }
            FrameNormal = false;
            return;
        }
    }
    // CloseTopForm takes no form to close, so a judge that returns true must leave this one on
    // top.
    if (root != nullptr) {
        root->CloseTopForm();
    }
}

void InputForm::Cancel()
{
    if (uiRootPack* root = RootPack()) {
        root->CloseTopForm();
    }
}

void InputForm::DrawBackground(InputForm* form, uiView* content, Canvas* canvas)
{
    if (form == nullptr || canvas == nullptr || content->frame.Width() <= 0 || content->frame.Height() <= 0) {
        return;
    }
    canvas->SetColor(ModeChrome(kColorPanel));
    canvas->DrawRect(content->frame, PaintMode::Fill);
    // The fill belongs to the content's paint because DrawEdit draws only a frame and text and
    // would not cover it. Its colour does not go through ModeChrome, so it is the same in every
    // display mode.
    if (form->ErrorShown && form->editView != nullptr) {
        canvas->SetColor(kFormatErrorFill);
        canvas->DrawRect(form->editView->frame, PaintMode::Fill);
    }
}

void InputForm::DrawEdit(InputForm* form, uiEditView* edit, Canvas* canvas)
{
    if (form == nullptr || edit == nullptr || canvas == nullptr) {
        return;
    }
    const RectF& f = edit->frame;
    if (f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    // Painting changes state here: one paint during editing ends the refusal, and the next paint
    // after editing draws the normal frame.
    if (edit->IsEditing()) {
        form->FrameNormal = true;
    } else {
        canvas->SetStrokeColor(form->FrameNormal ? kFieldFrame : kRefusedFrame);
        canvas->DrawRect(f, PaintMode::Stroke);
    }
    // The default prompt is stored in the form, so later paints find it there; a placeholder set
    // by the caller is kept.
    if (edit->text.empty() && form->Placeholder.empty()) {
        form->Placeholder = Texts::InputForm::kEnterPrompt;
    }
    DrawFieldText(canvas, f, form->RootPack(), edit->text, form->Placeholder);
}

}  // namespace UI

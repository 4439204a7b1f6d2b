/*
 * Builds a question form, ties its buttons to Confirm and Cancel, and draws its message in lines
 * cut by measured width. OK does not call the action itself: Confirm sets a flag and asks the root
 * pack to close the top form, and the destructor runs the action if it finds the flag set. Confirm
 * must therefore reckon with the form being deleted in the middle of its own call. Cancel clears
 * the flag, runs its callback and then closes.
 */
#include "ui/ConfirmForm.h"

#include <utility>

#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/TextView.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/UiTexts.h"
#include "ui/uiRootPack.h"

namespace UI {

using namespace Velkor;

namespace {

void DoNothing(uiView*, float, float) {}

uiDimension Position(float self, float fraction, uiViewId anchorId, float offsetMm = 0)
{
    return uiDimension::RelativeOffset(self, uiAnchor::OfId(fraction, anchorId), uiLength::Mm(offsetMm));
}

TextView* MakeButton(std::wstring_view text)
{
    auto* button = new TextView;
    button->text = text;
    button->background = kColorPanel;
    button->chromeBackground = true;
    button->textColour = kColorButtonText;
    button->border = kColorButtonBorder;
    button->pressColour1 = kColorButtonPressed1;
    button->pressColour2 = kColorButtonPressed2;
    button->SetHeight(uiDimension::Fixed(uiLength::Mm(6)));
    return button;
}

}  // namespace

ConfirmForm::ConfirmForm()
{
    id = kFormId;
    SetX(Position(0.5f, 0.5f, kRootGroupId));
    SetWidth(uiDimension::Fixed(uiLength::Mm(60)));
    SetY(Position(0.5f, 0.45f, kRootGroupId));
    SetHeight(uiDimension::Fixed(uiLength::Mm(35)));

    pack.rootGroup.OnDraw = [](uiView* content, Canvas* canvas) {
        if (canvas != nullptr && content->frame.Width() > 0 && content->frame.Height() > 0) {
            // The colour passes through ModeChrome at each draw instead of being fixed at
            // construction.
            canvas->SetColor(ModeChrome(kColorPanel));
            canvas->DrawRect(content->frame, PaintMode::Fill);
        }
    };

    titleRow = new FormTitle;
    // Copied once, as is initialMessage below; text assigned to either member after construction
    // does not reach the views, which is what SetTitle and SetMessage are for.
    titleRow->title = initialTitle;
    titleRow->showClose = true;
    pack.AddToRoot(titleRow);
    titleRow->Setup();
    titleRow->OnClose = [this]() { Cancel(); };

    messageView = new TextView;
    messageView->id = kMessageId;
    messageView->SetX(Position(0.5f, 0.5f, kRootGroupId, 2));
    messageView->SetWidth(Position(1, 1, kRootGroupId, -2));
    messageView->SetY(Position(0, 1, titleRow->id, 5));
    messageView->SetHeight(Position(1, 1, kRootGroupId, -13));
    messageView->text = L" " + initialMessage;
    messageView->OnDraw = &ConfirmForm::DrawMessage;
    pack.AddToRoot(messageView);

    // The ids double as layout anchors: Cancel is placed from kMessageId and OK from kCancelId, so
    // taking out one view affects the placing of the next.
    TextView* cancel = MakeButton(Texts::Common::kCancel);
    cancel->id = kCancelId;
    cancel->SetX(Position(1, 1, kRootGroupId, -5.5f));
    cancel->SetWidth(Position(0, 1, kRootGroupId, -16.5f));
    cancel->SetY(Position(0, 1, kMessageId, 4));
    cancel->OnLongPress = &DoNothing;
    cancel->OnTap = [this](uiView*, float, float) { Cancel(); };
    pack.AddToRoot(cancel);

    TextView* ok = MakeButton(Texts::Common::kOk);
    ok->id = kOkId;
    ok->SetX(Position(0, 0, kCancelId, -13.5f));
    ok->SetWidth(Position(1, 0, kCancelId, -2));
    ok->SetY(Position(0.5f, 0.5f, kCancelId));
    ok->OnDoubleTap = &DoNothing;
    ok->OnLongPress = &DoNothing;
    ok->OnTap = [this](uiView*, float, float) { Confirm(); };
    pack.AddToRoot(ok);
}

ConfirmForm::~ConfirmForm()
{
    // Taken out first: the action may close or show forms, and whatever it does, it finds no action left to run.
    std::function<void()> action = std::exchange(OnConfirm, nullptr);
    const bool run = std::exchange(confirmed, false);
    // Within this class only Confirm sets the flag, and only for the span of its close, so a form
    // deleted at another time drops its action unrun.
    if (run && action) {
        action();
    }
}

void ConfirmForm::SetTitle(std::wstring text)
{
    if (titleRow != nullptr) {
        titleRow->title = std::move(text);
    }
}

void ConfirmForm::SetMessage(std::wstring text)
{
    if (messageView != nullptr) {
        messageView->text = std::move(text);
    }
}

void ConfirmForm::Confirm()
{
    uiRootPack* root = RootPack();
    // A flag already set means a Confirm is still inside its close, so a nested call must not
    // close a second form.
    if (root == nullptr || confirmed) {
        return;
    }
    // The weak pointer lives on the stack and can be tested after the form is deleted; reading any
    // member to find that out would touch freed memory.
    const std::weak_ptr<void> alive = life_;
    // Set before the close, because the destructor reads it during that call.
    confirmed = true;
    root->CloseTopForm();
    if (alive.expired()) {
        return;  // closed and deleted: the action ran during the close
    }
    // The close failed, or closed some other popup: this form stays on the screen and is not confirmed.
    confirmed = false;
}

void ConfirmForm::Cancel()
{
    // The root pack and the callback are taken into locals first: the callback may replace
    // OnCancel or delete the form, and nothing after it touches a member. The flag is cleared
    // beforehand, so a deletion inside the callback does not run the confirmed action.
    uiRootPack* root = RootPack();
    confirmed = false;
    const std::function<void()> cancel = OnCancel;
    if (cancel) {
        cancel();
    }
    if (root != nullptr) {
        root->CloseTopForm();
    }
}

// Grows each line by one character and measures the whole run again each time. With characters 4
// wide and a width of 10, "abcde" gives "ab" (8; a third would make 12), "cd" and "e". Empty text
// gives no lines.
std::vector<std::wstring> ConfirmForm::WrapByCharacter(Canvas* canvas, const std::wstring& text, float width)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start + 1;  // a line holds at least one character
        while (end < text.size()) {
            const RectF box = canvas->MeasureText(0, 0, std::wstring_view(text).substr(start, end + 1 - start));
            if (box.Width() > width) {
                break;
            }
            ++end;
        }
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

void ConfirmForm::DrawMessage(uiView* view, Canvas* canvas)
{
    auto* message = dynamic_cast<TextView*>(view);
    if (message == nullptr || canvas == nullptr) {
        return;
    }
    const RectF& f = message->frame;
    if (f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    canvas->SetTextColor(kColorMessageText);
    // The font must be set before the wrapping, which measures with the canvas's current font.
    canvas->SetFont(kFontMain, f.Height() * 0.35f, false, false);
    float top = f.top;
    for (const std::wstring& line : WrapByCharacter(canvas, message->text, f.Width())) {
        const RectF box = canvas->MeasureText(0, 0, line);
        // The measured box need not start at the origin, so its left and top are subtracted to
        // bring its corner to the wanted place. With a box from -12 to 3 and top at 40, the text
        // is drawn at 52 and the next line starts at 55.
        canvas->DrawText(f.left - box.left, top - box.top, line);
        top += box.Height();
    }
}

}  // namespace UI

// A modal question: a 60 × 35 mm form with a title row, a message wrapped character by character, and the buttons
// "确定" (OK) and "取消" (Cancel). Callers build it, set the title, the message and OnConfirm, and show it with
// uiRootPack::ShowForm(form, 0x50000000, false); from then on the root pack owns it.
//
// The confirmed action: OK marks the form confirmed and closes it with CloseTopForm. The action runs exactly once,
// while CloseTopForm deletes the form: after the form has left the view tree and before the popup counter is lowered
// and the root pack laid out again. It never runs for a form that was not confirmed, never for one whose close
// failed, and never twice (a second OK, or a close during the action, finds it gone). Cancel and the title row's
// close button run OnCancel when set and close the form.
//
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/uiForm.h"

namespace UI {

class FormTitle;
class TextView;

class ConfirmForm : public Velkor::uiForm {
public:
    static constexpr Velkor::uiViewId kFormId = 1003;
    static constexpr Velkor::uiViewId kMessageId = 1;
    static constexpr Velkor::uiViewId kOkId = 2;
    static constexpr Velkor::uiViewId kCancelId = 3;

    // The form with its content: title row, message view, Cancel and OK, placed by their rules.
    ConfirmForm();
    // Runs the confirmed action when the form was confirmed (see above).
    ~ConfirmForm() override;

    // The title row's title; nothing without a title row.
    void SetTitle(std::wstring text);
    // The message view's text (without the leading blank the initial message had); nothing without a message view.
    void SetMessage(std::wstring text);

    // The OK button's action: confirmed, then the top form closed. A form whose close fails is not confirmed.
    void Confirm();
    // The Cancel action: OnCancel, then the top form closed.
    void Cancel();

    // The message view's draw: lines cut where the next character no longer fits the view's width, not at blanks;
    // each line left-aligned below the one before; lines below the view are drawn too.
    static void DrawMessage(Velkor::uiView* view, Velkor::Canvas* canvas);
    // The lines DrawMessage draws, measured with the canvas's current font: each the longest run of characters
    // whose width does not exceed the width (a character wider than the width stands alone).
    static std::vector<std::wstring> WrapByCharacter(Velkor::Canvas* canvas, const std::wstring& text, float width);

    std::wstring initialTitle;
    std::wstring initialMessage;
    TextView* messageView = nullptr;
    FormTitle* titleRow = nullptr;
    std::function<void()> OnConfirm;
    std::function<void()> OnCancel;
    bool confirmed = false;

private:
    // Expires when the form is destroyed.
    std::shared_ptr<void> life_ = std::make_shared<int>(0);
};

}  // namespace UI

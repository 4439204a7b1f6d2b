// The program's one-line question: a modal form with a title row, a short hint, one edit field with a grey
// placeholder, an error line and the buttons "确定" (OK) and "取消" (Cancel). The route list asks for a new route's
// name with it, the settings editors for one number each.
//
// Use: construct; set CheckNumber (number editors only), Placeholder, the title (SetTitle), the hint (SetHint), the
// initial text (the edit field's SetText) and OnConfirm in any order; show it with
// uiRootPack::ShowForm(form, 0x50000000, false). From then on the root pack owns it.
//
// OK copies the field's text into EnteredText. With CheckNumber a text that is not a decimal number (IsNumberTextW)
// shows "*输入格式不正确" on the error line and fills the field reddish; nothing is passed on. Otherwise OnConfirm
// judges the text: false keeps the form open with the field emptied, the placeholder shown and the field framed red
// until the edit window next stands over it; true (or no OnConfirm) closes the form. Cancel and the title row's close
// button only close it. Any change of the text clears the error.
//
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ui/uiForm.h"

namespace Velkor {

class uiEditView;

// True for a decimal number in UTF-16 units: an optional sign, digits with at most one '.', and an optional exponent
// mark with an optional sign; at least one digit in the mantissa and one after an exponent mark. Only ASCII digits
// count ("１" is not a number); "-", ".", "1e", "+." and "1e+" are not numbers.
bool IsNumberTextW(std::wstring_view text);

}  // namespace Velkor

namespace UI {

class FormTitle;
class TextView;

class InputForm : public Velkor::uiForm {
public:
    static constexpr Velkor::uiViewId kFormId = 1001;
    static constexpr Velkor::uiViewId kHintId = 1;
    static constexpr Velkor::uiViewId kEditId = 2;
    static constexpr Velkor::uiViewId kOkId = 3;
    static constexpr Velkor::uiViewId kCancelId = 4;
    static constexpr Velkor::uiViewId kErrorId = 5;

    // The form with its views, rules and handlers; not shown.
    InputForm();
    ~InputForm() override;

    // The title row's text; nothing without a title row.
    void SetTitle(std::wstring text);
    // The hint's text.
    void SetHint(std::wstring text);

    // The OK button's action (see the top of this file).
    void Confirm();
    // The Cancel and close action: the top form closed, OnConfirm not called.
    void Cancel();

    // The content's draw: the background, and the reddish fill behind the field while the format error shows.
    static void DrawBackground(InputForm* form, Velkor::uiView* content, Velkor::Canvas* canvas);
    // The field's draw: its frame (white, red after a refusal; none while the edit window stands over it), then the
    // text or the placeholder ("请输入..." when none was given).
    static void DrawEdit(InputForm* form, Velkor::uiEditView* edit, Velkor::Canvas* canvas);

    // Judges the text; true accepts it and closes the form.
    std::function<bool(std::wstring)> OnConfirm;
    // The field's text as copied by the last OK.
    std::wstring EnteredText;
    bool CheckNumber = false;
    std::wstring Placeholder;
    bool ErrorShown = false;
    bool FrameNormal = true;

    FormTitle* titleRow = nullptr;
    TextView* hintView = nullptr;
    Velkor::uiEditView* editView = nullptr;
    TextView* errorView = nullptr;

private:
    // Expires when the form is destroyed.
    std::shared_ptr<void> life_ = std::make_shared<int>(0);
};

}  // namespace UI

// The screen-size question: a small dialog that asks for the screen's diagonal in inches ("您的屏幕尺寸 … 英寸") and
// stores it under "ScreenSize". OK with a decimal number above 0 stores it (above 2000 as 2000) and closes; any other
// text shows "请输入合法数字!" and keeps the dialog open. Cancel ("退出") stores 15 and closes; the program then
// ends. Nobody answered when the program is asked to end meanwhile (a termination signal): nothing is stored and the
// program ends, to ask again at its next start. A store that fails shows "设置屏幕尺寸失败!", and the dialog closes as
// asked all the same; a store that is not open stores nothing.
//
// The dialog's views are drawn with the view toolkit into a root pack (Build); the program shows it in a window of
// its own (app/SdlShell.h).
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Velkor {

class KeyValueTable;
class uiEditViewEx;
class uiRootPack;
class uiView;

// How a modal dialog ended.
enum class DialogResult : int32_t { None = 0, Ok = 1, Cancel = 2 };

// The dialog's texts.
constexpr const char* kScreenSizeCaption = "设置屏幕尺寸";
constexpr const char* kInvalidNumberMessage = "请输入合法数字!";
constexpr const char* kStoreScreenSizeFailedMessage = "设置屏幕尺寸失败!";
// The largest diagonal stored, inches.
constexpr float kLargestScreenSize = 2000.0f;
// The diagonal stored when the question is cancelled, inches.
constexpr float kCancelledScreenSize = 15.0f;

// A screen size text: digits with at most one decimal point, at least one digit, nothing else, and a value above 0.
// The value is read in single precision and limited to kLargestScreenSize. False for anything else.
bool ParseScreenSizeText(std::string_view text, float& inches);

class ScreenSizeDialog {
public:
    // The store is not owned; null or closed stores nothing.
    explicit ScreenSizeDialog(KeyValueTable* store);

    // Builds the dialog's views into the root pack (its root group covers the dialog); the edit view shows text.
    void Build(uiRootPack& root);

    // The OK button: true when the dialog closes (with Ok).
    bool OnOK();
    // The Cancel button (and the window's close): 15 is stored and the dialog closes with Cancel.
    void OnCancel();
    // The program is asked to end while the question is open (a termination signal, the display lost): the dialog
    // closes with Cancel and stores nothing, so that the next start asks again.
    void OnQuit();

    // The text of the edit field; the caller sets it before the dialog shows ("15").
    std::wstring text;
    DialogResult result = DialogResult::None;

    // The dialog's size in pixels at the toolkit's default display scale.
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 150;

    // The views once built (owned by the root pack).
    uiEditViewEx* edit = nullptr;
    uiView* okButton = nullptr;
    uiView* cancelButton = nullptr;

private:
    KeyValueTable* store_;
};

}  // namespace Velkor

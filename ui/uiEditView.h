// Text input. Every text field of the program is an edit view: a plain view that its owner draws like any other.
// Only while the user edits a view does the window's edit field (ui/uiEditField.h) stand over it, placed exactly
// over the view and styled like it, with the text loaded and selected and the keyboard focus given to it; every
// change is copied back into the view, and Enter or the loss of focus ends the edit, hides the field and tells the
// owner through the view's callbacks.
//
// The order of the callbacks:
// - beginning an edit (a tap, or PlaceEditWindow): an edit another view still has ends first as on loss of focus;
//   then begin-edit, with the text at edit start already set;
// - every change of the text by the user: text-changed (SetText while editing: once, from the field's change
//   report, in a single-line field; not at all in a multi-line field);
// - Enter in a single-line field: end-edit, then enter, then the field hides; a following loss of focus calls
//   nothing more. Enter in a multi-line field: enter, then a line break is typed and editing goes on;
// - loss of focus: focus-lost, then end-edit;
// - a view detached from its root pack while editing hears nothing more: the field lets it go at its next report;
// - destroying a view that is being edited hides the field without any callback.
//
// uiEditViewEx is a ready-made framed field: a form holding a bordered background and an edit view with a hint.
//
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/Color.h"
#include "ui/uiForm.h"

namespace Velkor {

class uiEditView;

using uiEditCallback = std::function<void(uiEditView*)>;

class uiEditView : public uiView {
public:
    // The defaults below, with the tap handler (begin editing unless read-only) and the layout handler (the field
    // follows the view while it stands for it).
    uiEditView();
    // Lets go of every edit field that stands for the view and hides it, without any callback.
    ~uiEditView() override;

    // Begins editing the view. Nothing without a root pack or without a window that gives edit fields for it. A
    // read-only view opened this way gets a read-only field.
    void PlaceEditWindow();
    // Nothing when the text equals the current text. Otherwise the view takes the text; while the view is being
    // edited the field takes it too (and a single-line field reports the change, which calls text-changed once);
    // otherwise the text at edit start takes it as well and text-changed is called.
    void SetText(std::wstring_view newText);
    // The field stands for this view.
    bool IsEditing() const;

    // The font's em height in window pixels for the root pack: the font size over the display scale, times the
    // window's coordinate ratio, rounded with halves away from zero.
    static int FontPixelHeight(float fontSizeMm, float displayScale, float coordinateRatio);
    // The field's rectangle for a view frame in window pixels (frame plus the host pack's origin, times the ratio):
    // left and top truncated, width and height the truncated difference plus one.
    static RectI FieldRect(const RectF& frame, float originX, float originY, float coordinateRatio);

    Color backgroundColor{255, 255, 255, 255};
    Color textColor{0, 0, 0, 255};
    std::wstring fontFamily = L"Consolas";
    // Millimetres.
    float fontSize = 3.8f;
    // A tap opens no field.
    bool readOnly = false;
    bool digitsOnly = false;
    // Shown as U+25CF bullets.
    bool password = false;
    // A multi-line field; Enter types a line break.
    bool multiLine = false;
    // Multi-line fields only.
    bool verticalScrollBar = false;
    // UTF-16 units; 0 leaves the field's own limit (kEditSystemLimit).
    int maxLength = 0;
    // Below 0 the whole text is selected when editing begins; otherwise the caret goes to this index (UTF-16 units).
    int caretPosition = -1;
    uiEditCallback OnBeginEdit;
    uiEditCallback OnEndEdit;
    uiEditCallback OnEnter;
    uiEditCallback OnTextChanged;
    uiEditCallback OnFocusLost;
    std::wstring text;
    // The text as it was when editing began (and any text SetText gave while not editing); for the owner's use.
    std::wstring textAtEditStart;
    bool rightAligned = false;

    // Expires when the view is destroyed: code that calls a callback checks it before touching the view again.
    std::weak_ptr<void> LifeToken() const { return life_; }

private:
    std::shared_ptr<void> life_;
};

// Calls the callback (when set) with the view; false when the view did not survive it.
bool CallEditCallback(uiEditView* view, const uiEditCallback uiEditView::*callback);

class uiEditViewEx : public uiForm {
public:
    // The form with the frame view (covering the form, drawing background and border) and the edit view inside it
    // at the inset, which takes the colours, font family and font size below and the hint's draw.
    uiEditViewEx();
    ~uiEditViewEx() override;

    // Sets the edit view's text from UTF-8 and asks for a repaint.
    void SetText(std::string_view utf8);

    // Millimetres between the frame and the edit view on every side.
    float inset = 0.5f;
    Color backgroundColor{255, 255, 255, 255};
    Color borderColor{200, 200, 200, 200};
    Color hintColor{128, 128, 128, 200};
    Color textColor{0, 0, 0, 255};
    std::wstring fontFamily = L"Consolas";
    float fontSize = 3.8f;
    // UTF-8; shown while the text is empty.
    std::string hintText;
    // Owned by the form's pack.
    uiView* frameView = nullptr;
    uiEditView* editView = nullptr;

    // The frame view's draw: the background, then the border 0.4 mm wide.
    static void DrawFrame(uiEditViewEx* form, uiView* frame, Canvas* canvas);
    // The edit view's draw while no field stands for it: the text (bullets for a password) in the edit view's font
    // and colour, on one line ending in an ellipsis or wrapped in a multi-line field, or the hint while it is empty.
    static void DrawEdit(uiEditViewEx* form, uiEditView* edit, Canvas* canvas);
};

}  // namespace Velkor

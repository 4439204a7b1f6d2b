// The edit field: the one text box of the program, drawn by us over an edit view while the user edits it. It is
// placed over a rectangle of the window, styled (colours, font, alignment), filled, focused and hidden by the edit
// view (ui/uiEditView.h), and it reports text changes, the loss of focus and the Enter key to the edit view it
// currently stands for (its owner), in the order the edit views promise their owners.
//
// While focused it takes the keys (Windows virtual-key codes with uiKeyModifier flags), the typed text and the input
// method's composition (shown underlined at the caret until it is committed), and mouse presses inside its
// rectangle. It shows a caret and a selection, keeps the caret scrolled into view, selects all on Ctrl+A, edits with
// Backspace, Delete, the arrows, Home, End, Page Up and Page Down (Ctrl moves by words or to the ends, Shift extends
// the selection), cuts, copies and pastes through the window's clipboard (never out of a password field), shows a
// password as bullets, and honours read-only, digits only and the length limit (ui/uiEditBuffer.h). A single-line
// field scrolls sideways; a multi-line field wraps words, scrolls up and down and types a line break on Enter.
//
// Fields are made and kept by the window's uiEditWindow (ui/uiEditWindow.h), one per root pack. Coordinates are
// window pixels. UI thread only.
#pragma once

#include <string>
#include <string_view>

#include "base/Color.h"
#include "render/CanvasTypes.h"
#include "render/TextLayout.h"
#include "ui/uiEditBuffer.h"

namespace Velkor {

class Canvas;
class uiClipboard;
class uiEditView;
class uiRootPack;
class uiTextInputPort;

// The pixel height of the font a field uses when it is given none that can be made.
constexpr int kEditSystemFontHeight = 16;
// The width of a multi-line field's vertical scroll bar, in window pixels.
constexpr int kEditScrollBarWidth = 12;
// The selection's colours.
constexpr Color kEditSelectionBackground{0, 120, 215, 255};
constexpr Color kEditSelectionText{255, 255, 255, 255};

class uiEditField {
public:
    // Repaint requests go to the root pack; the services are not owned and may be null (no clipboard, no input
    // method).
    uiEditField(bool multiLine, uiRootPack* root, uiClipboard* clipboard, uiTextInputPort* textInput);
    // Stops the text input when focused; the owner hears nothing.
    ~uiEditField();
    uiEditField(const uiEditField&) = delete;
    uiEditField& operator=(const uiEditField&) = delete;

    // The kind the field was made as.
    bool MultiLine() const { return buffer_.multiLine; }

    // --- Styling ---
    // The background is painted opaque (its alpha is ignored).
    void SetColors(Color background, Color text);
    // The family at an em height in pixels; a height the font cannot be made with leaves kEditSystemFontHeight.
    void SetFont(std::wstring_view family, int pixelHeight);
    void SetRightAligned(bool rightAligned);
    void SetReadOnly(bool readOnly);
    void SetDigitsOnly(bool digitsOnly);
    void SetPassword(bool password);
    // UTF-16 units; 0 or less leaves kEditSystemLimit.
    void SetLimit(int limit);
    // Multi-line fields only.
    void SetVerticalScrollBar(bool shown);
    Color BackgroundColor() const { return background_; }
    Color TextColor() const { return textColor_; }
    const std::wstring& FontFamily() const { return fontFamily_; }
    int FontHeight() const { return fontHeight_; }
    bool RightAligned() const { return rightAligned_; }
    bool ReadOnly() const { return buffer_.readOnly; }
    bool DigitsOnly() const { return buffer_.digitsOnly; }
    bool Password() const { return password_; }
    size_t Limit() const { return buffer_.Limit(); }
    bool VerticalScrollBar() const { return verticalScrollBar_; }

    // --- Placement and state ---
    // Left, top, width and height in window pixels (a negative size counts as 0).
    void Move(int x, int y, int width, int height);
    RectI Rect() const { return rect_; }
    void Show();
    // Hides the field; a focused field lets the focus go without any notification and drops a composition.
    void Hide();
    bool Visible() const { return visible_; }
    // Gives the field the keyboard focus: text input starts and the input method learns where the caret is.
    void Focus();
    bool Focused() const { return focused_; }

    // --- Text and selection ---
    // Puts the text in as a program does (no flag or limit applies; the caret goes to the start). A single-line field
    // then reports the change like an edit; a multi-line field reports nothing.
    void SetWindowText(std::wstring_view text);
    const std::wstring& Text() const { return buffer_.Text(); }
    const uiEditBuffer& Buffer() const { return buffer_; }
    void SelectAll();
    // The caret to the index in UTF-16 units, nothing selected.
    void SetCaretUtf16(size_t units);
    // Scrolls so that the caret is in view.
    void ScrollCaret();
    // Scrolls a multi-line field down as far as it goes.
    void ScrollToEnd();
    float ScrollX() const { return scrollX_; }
    float ScrollY() const { return scrollY_; }
    // The composition shown at the caret, and the input method's cursor in it.
    const std::wstring& Composition() const { return composition_; }

    // --- Notifications and their handling ---
    // The field loses the keyboard focus (to the window itself or, with the window, to another program): text input
    // stops, then the edit of the owner ends as on loss of focus. Nothing when the field is not focused.
    void KillFocus();
    // The loss-of-focus handling: with an owner still attached to a root pack its focus-lost callback, the owner
    // cleared, its end-edit callback; an owner no longer attached is cleared silently. The field is hidden in every
    // case.
    void EndEditAsFocusLost();

    // --- Input, while focused ---
    // A key press. Enter: a single-line field clears its owner, calls its end-edit and then its enter callback and
    // hides; a multi-line field calls the enter callback and types a line break. Ctrl+A selects all. Keys reach no
    // one else while the field is focused: true whenever the field was focused.
    bool KeyDown(unsigned virtualKey, unsigned modifiers);
    // Text committed by the keyboard or the input method (UTF-8): ends a composition and is typed.
    void TextInput(std::string_view utf8);
    // The input method's composition (UTF-8; empty ends it) with its cursor in characters. A composition that begins
    // over a selection deletes the selection first; a read-only field shows none.
    void TextEditing(std::string_view utf8, int cursor);
    // A left press at the window point: false when the field is not visible or the point is outside it. Inside, the
    // field takes the focus and the caret goes to the nearest character (extend keeps the anchor), or the scroll
    // bar moves; the mouse then drags the selection (or the scroll bar) until it is released.
    bool MouseDown(float x, float y, bool extend);
    // True while a press that began in the field drags.
    bool MouseMove(float x, float y);
    bool MouseUp(float x, float y);
    // The wheel over a visible multi-line field scrolls it three lines per 120; false elsewhere.
    bool Wheel(float x, float y, int delta);

    // Draws the visible field at its rectangle (window pixels, under the canvas's current transform).
    void Draw(Canvas* canvas);

    // The caret's rectangle in window pixels.
    RectI CaretRect();
    // What the field shows (bullets for a password, the composition at the caret) and its layout.
    const std::wstring& DisplayText();
    const TextLayout& DisplayLayout();

    // True while one of the field's operations runs (a callback may be calling out of it): the window keeps a field
    // it replaced until it is no longer busy.
    bool Busy() const { return busy_ > 0; }

    // The edit view the field stands for, or null.
    uiEditView* owner = nullptr;

private:
    struct BusyGuard;

    // What the field shows and the index of a text position in it.
    void UpdateLayout();
    size_t DisplayIndex(size_t textIndex) const;
    size_t TextIndex(size_t displayIndex) const;
    size_t DisplayCaret() const;
    // The text area (the rectangle less the scroll bar).
    float AreaWidth() const;
    float AreaHeight() const;
    // The x of the line's start inside the text area before scrolling.
    float LineOffset(size_t line);
    void ClampScroll();
    size_t VisibleLineCount();
    void Invalidate();
    void UpdateCaretRect();
    // The reflected text-change notification.
    void NotifyChange();
    // After an edit: layout, scrolling, the caret for the input method, then the notification.
    void Edited(bool changed);
    void Moved();
    void DefaultKey(unsigned virtualKey, unsigned modifiers);
    void MoveVertically(int lines, bool extend);
    void Copy();
    void Cut();
    void Paste();
    size_t IndexAt(float x, float y);
    bool OnScrollBar(float x, float y) const;
    void ScrollBarTo(float y);

    uiEditBuffer buffer_;
    uiRootPack* root_;
    uiClipboard* clipboard_;
    uiTextInputPort* textInput_;

    Color background_{255, 255, 255, 255};
    Color textColor_{0, 0, 0, 255};
    std::wstring fontFamily_;
    int fontHeight_ = kEditSystemFontHeight;
    bool rightAligned_ = false;
    bool password_ = false;
    bool verticalScrollBar_ = false;

    RectI rect_;
    bool visible_ = false;
    bool focused_ = false;
    std::wstring composition_;
    size_t compositionCursor_ = 0;

    // What the field shows and its layout.
    std::wstring display_;
    TextLayout layout_;
    bool layoutDirty_ = true;
    float scrollX_ = 0;
    float scrollY_ = 0;
    // The x that up and down keep to while they repeat; below 0 none.
    float preferredX_ = -1;
    bool selecting_ = false;
    bool draggingScrollBar_ = false;
    int busy_ = 0;
};

}  // namespace Velkor

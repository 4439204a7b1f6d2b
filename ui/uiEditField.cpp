/*
 * Runs one editable text area: keys, input-method text, mouse and wheel events become changes of
 * buffer_ or of the scroll position, and the result is laid out, drawn and reported to the owning
 * view. User edits end in Edited, which scrolls to the caret and then notifies. Layout is lazy:
 * changes set layoutDirty_, and UpdateLayout rebuilds before the lines are read. While an input
 * method composes, its text is in the display string but not in the buffer, so DisplayIndex and
 * TextIndex convert positions. Callbacks may start another edit on this same field, so owner is
 * cleared before an edit ends and checked again afterwards.
 */
#include "ui/uiEditField.h"

#include <algorithm>
#include <cmath>

#include "base/Text.h"
#include "render/Canvas.h"
#include "ui/uiEditServices.h"
#include "ui/uiEditView.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

// The Windows virtual-key codes the field handles.
constexpr unsigned kKeyBack = 0x08;
constexpr unsigned kKeyReturn = 0x0D;
constexpr unsigned kKeyPrior = 0x21;
constexpr unsigned kKeyNext = 0x22;
constexpr unsigned kKeyEnd = 0x23;
constexpr unsigned kKeyHome = 0x24;
constexpr unsigned kKeyLeft = 0x25;
constexpr unsigned kKeyUp = 0x26;
constexpr unsigned kKeyRight = 0x27;
constexpr unsigned kKeyDown = 0x28;
constexpr unsigned kKeyInsert = 0x2D;
constexpr unsigned kKeyDelete = 0x2E;
constexpr unsigned kKeyA = 0x41;
constexpr unsigned kKeyC = 0x43;
constexpr unsigned kKeyV = 0x56;
constexpr unsigned kKeyX = 0x58;

// Lines the wheel scrolls per notch of 120.
constexpr int kWheelLines = 3;
constexpr int kWheelNotch = 120;
// The caret's width in pixels.
constexpr float kCaretWidth = 1.0f;
constexpr Color kScrollTrack{232, 232, 232, 255};
constexpr Color kScrollThumb{160, 160, 160, 255};

// UpdateLayout shows U+FFFD in place of a character that fails this test. The buffer keeps the
// character itself.
bool IsShowable(wchar_t c)
{
    const auto value = static_cast<uint32_t>(c);
    return value != 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

}  // namespace

// Marks the field busy for the life of one operation that may call out.
struct uiEditField::BusyGuard {
    // A count and not a flag, because guarded operations nest: TextInput holds one guard while
    // NotifyChange, reached through Edited, holds another. The field is busy until the outermost
    // one ends.
    explicit BusyGuard(uiEditField& f) : field(f) { ++field.busy_; }
    ~BusyGuard() { --field.busy_; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    uiEditField& field;
};

uiEditField::uiEditField(bool multiLine, uiRootPack* root, uiClipboard* clipboard, uiTextInputPort* textInput)
    : root_(root), clipboard_(clipboard), textInput_(textInput)
{
    buffer_.multiLine = multiLine;
}

uiEditField::~uiEditField()
{
    // Ends text input without calling the owner, unlike KillFocus.
    if (focused_ && textInput_ != nullptr) {
        textInput_->StopTextInput();
    }
}

// --- Styling ---

void uiEditField::SetColors(Color background, Color text)
{
    // The background is forced opaque whatever alpha is passed in.
    background_ = Color{background.r, background.g, background.b, 255};
    textColor_ = text;
    Invalidate();
}

void uiEditField::SetFont(std::wstring_view family, int pixelHeight)
{
    fontFamily_.assign(family);
    // Heights outside 1..4096 are not clamped but replaced: 0, -5 and 5000 all give the default
    // height.
    fontHeight_ = pixelHeight > 0 && pixelHeight <= 4096 ? pixelHeight : kEditSystemFontHeight;
    layoutDirty_ = true;
    Invalidate();
}

void uiEditField::SetRightAligned(bool rightAligned)
{
    rightAligned_ = rightAligned;
    Invalidate();
}

void uiEditField::SetReadOnly(bool readOnly)
{
    buffer_.readOnly = readOnly;
}

void uiEditField::SetDigitsOnly(bool digitsOnly)
{
    buffer_.digitsOnly = digitsOnly;
}

void uiEditField::SetPassword(bool password)
{
    password_ = password;
    // The display string holds bullets or the real characters, so switching the mode needs a new
    // one even though the buffer is unchanged.
    layoutDirty_ = true;
    Invalidate();
}

void uiEditField::SetLimit(int limit)
{
    buffer_.SetLimit(limit);
}

void uiEditField::SetVerticalScrollBar(bool shown)
{
    // A single-line field never gets the bar. Showing it narrows the wrap width, hence the new
    // layout.
    verticalScrollBar_ = shown && MultiLine();
    layoutDirty_ = true;
    Invalidate();
}

// --- Placement and state ---

void uiEditField::Move(int x, int y, int width, int height)
{
    const RectI moved{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    // Lines wrap by width, so a change of position or height keeps the layout. The scroll range
    // and the reported caret rectangle depend on the whole rectangle and are refreshed in either
    // case.
    if (moved.right - moved.left != rect_.right - rect_.left) {
        layoutDirty_ = true;
    }
    rect_ = moved;
    ClampScroll();
    UpdateCaretRect();
    Invalidate();
}

void uiEditField::Show()
{
    if (!visible_) {
        visible_ = true;
        Invalidate();
    }
}

void uiEditField::Hide()
{
    // Hiding drops the focus without any callback to the owner. Paths that must report the end of
    // an edit do so before they call Hide.
    if (focused_) {
        focused_ = false;
        if (textInput_ != nullptr) {
            textInput_->StopTextInput();
        }
    }
    // An unfinished composition is discarded, not typed into the buffer.
    if (!composition_.empty()) {
        composition_.clear();
        layoutDirty_ = true;
    }
    selecting_ = false;
    draggingScrollBar_ = false;
    if (visible_) {
        visible_ = false;
        Invalidate();
    }
}

void uiEditField::Focus()
{
    if (!focused_) {
        focused_ = true;
        if (textInput_ != nullptr) {
            textInput_->StartTextInput();
        }
    }
    UpdateCaretRect();
    Invalidate();
}

// --- Text and selection ---

void uiEditField::SetWindowText(std::wstring_view text)
{
    BusyGuard busy(*this);
    // A program's text replaces everything, including an unfinished composition. The scroll
    // position and layoutDirty_ are set before UpdateCaretRect, which may lay out the new text to
    // find the caret.
    composition_.clear();
    buffer_.SetText(text);
    scrollX_ = 0;
    scrollY_ = 0;
    preferredX_ = -1;
    layoutDirty_ = true;
    UpdateCaretRect();
    Invalidate();
    // Only a single-line field reports text set by the program; a multi-line one changes silently.
    if (!MultiLine()) {
        NotifyChange();
    }
}

void uiEditField::SelectAll()
{
    buffer_.SelectAll();
    Moved();
}

void uiEditField::SetCaretUtf16(size_t units)
{
    buffer_.SetCaretUtf16(units);
    Moved();
}

void uiEditField::ScrollCaret()
{
    UpdateLayout();
    const size_t caret = DisplayCaret();
    if (MultiLine()) {
        // Scrolls by the least amount that shows the whole caret line: a line above the area goes
        // to its top edge, a line below to its bottom edge. With an area of 100 and a line from
        // 110 to 130, scrollY_ becomes 30.
        const TextLayoutLine& line = layout_.Lines()[layout_.LineOf(caret)];
        if (line.top < scrollY_) {
            scrollY_ = line.top;
        } else if (line.top + line.height > scrollY_ + AreaHeight()) {
            scrollY_ = line.top + line.height - AreaHeight();
        }
        scrollX_ = 0;
    } else {
        const float x = LineOffset(0) + layout_.CaretX(caret);
        // Room is kept for the caret itself. With an area width of 100, right is 99, so a caret at
        // 150 scrolls to 51. If it then moves to 20, it lies left of the view and scrollX_ becomes
        // 20.
        const float right = AreaWidth() - kCaretWidth;
        if (x - scrollX_ > right) {
            scrollX_ = x - right;
        }
        if (x - scrollX_ < 0) {
            scrollX_ = x;
        }
        scrollY_ = 0;
    }
    ClampScroll();
    UpdateCaretRect();
    Invalidate();
}

void uiEditField::ScrollToEnd()
{
    if (!MultiLine()) {
        return;
    }
    UpdateLayout();
    // Deliberately too far: ClampScroll brings it back to the last position that still fills the
    // area.
    scrollY_ = layout_.Height();
    ClampScroll();
    UpdateCaretRect();
    Invalidate();
}

// --- Notifications ---

void uiEditField::NotifyChange()
{
    BusyGuard busy(*this);
    uiEditView* view = owner;
    if (view != nullptr && view->RootPack() != nullptr) {
        // The view's copy is updated before the callback, so the callback sees the new text.
        // Without an owner that still has a root pack there is nobody to edit for, and the field
        // lets go and hides.
        view->text = buffer_.Text();
        CallEditCallback(view, &uiEditView::OnTextChanged);
        Invalidate();
        return;
    }
    owner = nullptr;
    Hide();
}

void uiEditField::KillFocus()
{
    if (!focused_) {
        return;
    }
    BusyGuard busy(*this);
    // Focus and text input are ended first, so the Hide that follows the callbacks finds nothing
    // left to stop, and a callback that focuses the field again is not undone here.
    focused_ = false;
    if (textInput_ != nullptr) {
        textInput_->StopTextInput();
    }
    EndEditAsFocusLost();
}

void uiEditField::EndEditAsFocusLost()
{
    BusyGuard busy(*this);
    // The owner is let go before the callbacks, so an edit they begin on another view does not end this one twice.
    uiEditView* view = owner;
    owner = nullptr;
    if (view != nullptr && view->RootPack() != nullptr) {
        // The second callback is made only if the first call returned true.
        if (CallEditCallback(view, &uiEditView::OnFocusLost)) {
            CallEditCallback(view, &uiEditView::OnEndEdit);
        }
        // A callback began another edit on the field: it stays shown for that one.
        if (owner != nullptr) {
            return;
        }
    }
    Hide();
}

// --- Input ---

bool uiEditField::KeyDown(unsigned virtualKey, unsigned modifiers)
{
    if (!focused_ || !visible_) {
        return false;
    }
    BusyGuard busy(*this);
    // Keys belong to the input method while it composes.
    if (!composition_.empty()) {
        // The key is reported as handled although nothing is done with it, so the caller does not
        // use it for something else in the middle of a composition.
        return true;
    }
    // Ctrl with Alt is AltGr on many keyboards: not a shortcut.
    const bool command = (modifiers & uiKeyModifier::Control) != 0 && (modifiers & uiKeyModifier::Alt) == 0;
    if (virtualKey == kKeyReturn) {
        uiEditView* view = owner;
        if (view != nullptr && view->RootPack() != nullptr) {
            if (MultiLine()) {
                // A multi-line field stays open on Return: the owner hears of it first, and
                // DefaultKey then types the line break. In a single-line field Return ends the
                // edit.
                CallEditCallback(view, &uiEditView::OnEnter);
            } else {
                owner = nullptr;
                if (CallEditCallback(view, &uiEditView::OnEndEdit)) {
                    CallEditCallback(view, &uiEditView::OnEnter);
                }
                // A callback may have begun another edit on the field; that one stays.
                if (owner == nullptr) {
                    Hide();
                }
            }
        } else {
            owner = nullptr;
            Hide();
        }
    } else if (command && virtualKey == kKeyA) {
        buffer_.SelectAll();
        preferredX_ = -1;
        ScrollCaret();
        return true;
    }
    // Checked again because the Return callbacks may have hidden the field or taken its focus, in
    // which case the key must not edit the text.
    if (focused_ && visible_) {
        DefaultKey(virtualKey, modifiers);
    }
    return true;
}

void uiEditField::DefaultKey(unsigned virtualKey, unsigned modifiers)
{
    const bool shift = (modifiers & uiKeyModifier::Shift) != 0;
    const bool control = (modifiers & uiKeyModifier::Control) != 0;
    const bool command = control && (modifiers & uiKeyModifier::Alt) == 0;
    const bool vertical = virtualKey == kKeyUp || virtualKey == kKeyDown || virtualKey == kKeyPrior ||
                          virtualKey == kKeyNext;
    // The remembered column survives only a run of vertical moves in a multi-line field; other
    // keys forget it.
    if (!vertical || !MultiLine()) {
        preferredX_ = -1;
    }
    switch (virtualKey) {
    case kKeyReturn:
        if (MultiLine()) {
            Edited(buffer_.Type(L"\n"));
        }
        break;
    case kKeyBack: Edited(buffer_.DeleteBackward()); break;
    case kKeyDelete:
        if (shift) {
            Cut();
        } else {
            Edited(buffer_.DeleteForward());
        }
        break;
    case kKeyInsert:
        if (command) {
            Copy();
        } else if (shift) {
            Paste();
        }
        break;
    case kKeyLeft:
        control ? buffer_.MoveWordLeft(shift) : buffer_.MoveLeft(shift);
        Moved();
        break;
    case kKeyRight:
        control ? buffer_.MoveWordRight(shift) : buffer_.MoveRight(shift);
        Moved();
        break;
    case kKeyUp:
    case kKeyDown:
        // With a single line there is nowhere to go up or down, so these keys act as left and
        // right.
        if (MultiLine()) {
            MoveVertically(virtualKey == kKeyUp ? -1 : 1, shift);
        } else {
            virtualKey == kKeyUp ? buffer_.MoveLeft(shift) : buffer_.MoveRight(shift);
            Moved();
        }
        break;
    case kKeyPrior:
    case kKeyNext:
        if (MultiLine()) {
            // A page keeps one line of the old view as context: 10 visible lines move the caret by
            // 9. Raising the count to at least 2 makes even a very low field move by one line.
            const int lines = static_cast<int>(std::max<size_t>(VisibleLineCount(), 2) - 1);
            MoveVertically(virtualKey == kKeyPrior ? -lines : lines, shift);
        }
        break;
    case kKeyHome:
    case kKeyEnd: {
        const bool home = virtualKey == kKeyHome;
        if (control || !MultiLine()) {
            buffer_.MoveTo(home ? 0 : buffer_.Text().size(), shift);
        } else {
            UpdateLayout();
            const size_t line = layout_.LineOf(buffer_.Caret());
            // End asks for a position one pixel beyond the widest line, which lies to the right of
            // the text on whichever line the caret is. Home and End work on wrapped lines, not on
            // paragraphs.
            buffer_.MoveTo(home ? layout_.Lines()[line].start : layout_.HitTestLine(line, layout_.Width() + 1), shift);
        }
        Moved();
        break;
    }
    case kKeyC:
        if (command) {
            Copy();
        }
        break;
    case kKeyX:
        if (command) {
            Cut();
        }
        break;
    case kKeyV:
        if (command) {
            Paste();
        }
        break;
    default: break;
    }
}

void uiEditField::MoveVertically(int lines, bool extend)
{
    UpdateLayout();
    const size_t caret = buffer_.Caret();
    const size_t line = layout_.LineOf(caret);
    // The column is taken at the first vertical move and reused by the next ones. Going from x =
    // 80 through a short line to a long one therefore returns to 80 and does not stay at the short
    // line's end. Layout positions serve directly as buffer positions here because keys do not get
    // this far during a composition.
    if (preferredX_ < 0) {
        preferredX_ = layout_.CaretX(caret);
    }
    const auto last = static_cast<long>(layout_.Lines().size()) - 1;
    // Signed arithmetic lets a move above the first line go negative and be clamped to 0; size_t
    // would wrap to a huge index.
    const long target = std::clamp(static_cast<long>(line) + lines, 0L, last);
    const float keep = preferredX_;
    buffer_.MoveTo(layout_.HitTestLine(static_cast<size_t>(target), keep), extend);
    Moved();
    preferredX_ = keep;
}

void uiEditField::Copy()
{
    // A password field gives nothing to the clipboard, neither here nor in Cut.
    if (password_ || clipboard_ == nullptr || !buffer_.HasSelection()) {
        return;
    }
    clipboard_->SetText(WideToUtf8(buffer_.SelectedText()));
}

void uiEditField::Cut()
{
    if (password_ || buffer_.readOnly || clipboard_ == nullptr || !buffer_.HasSelection()) {
        return;
    }
    // The selection is removed only after the clipboard reports success, so a failed copy does not
    // lose the text.
    if (clipboard_->SetText(WideToUtf8(buffer_.SelectedText()))) {
        Edited(buffer_.DeleteSelection());
    }
}

void uiEditField::Paste()
{
    if (buffer_.readOnly || clipboard_ == nullptr) {
        return;
    }
    const std::string text = clipboard_->GetText();
    if (!text.empty()) {
        // Pasted text passes the same filter and limit as typed text.
        Edited(buffer_.Type(Utf8ToWide(text)));
    }
}

void uiEditField::TextInput(std::string_view utf8)
{
    if (!focused_ || !visible_) {
        return;
    }
    BusyGuard busy(*this);
    // Committed text takes the place of the composition. The layout is marked here because Edited
    // marks it only if the buffer changed, and the filter may refuse all of the text.
    if (!composition_.empty()) {
        composition_.clear();
        layoutDirty_ = true;
        Invalidate();
    }
    preferredX_ = -1;
    Edited(buffer_.Type(Utf8ToWide(utf8)));
}

void uiEditField::TextEditing(std::string_view utf8, int cursor)
{
    if (!focused_ || !visible_ || buffer_.readOnly) {
        return;
    }
    BusyGuard busy(*this);
    std::wstring composition = Utf8ToWide(utf8);
    // A composition that starts over a selection replaces it at once, as typing would. It is
    // stored before Edited runs, so the layout made there already shows it, while the text sent to
    // the owner does not contain it.
    if (!composition.empty() && composition_.empty() && buffer_.HasSelection()) {
        buffer_.DeleteSelection();
        composition_ = std::move(composition);
        compositionCursor_ = std::min(static_cast<size_t>(std::max(cursor, 0)), composition_.size());
        Edited(true);
        return;
    }
    composition_ = std::move(composition);
    // The cursor is held within the composition: for 3 characters, -1 becomes 0 and 7 becomes 3.
    compositionCursor_ = std::min(static_cast<size_t>(std::max(cursor, 0)), composition_.size());
    layoutDirty_ = true;
    ScrollCaret();
}

bool uiEditField::OnScrollBar(float x, float y) const
{
    return verticalScrollBar_ && x >= static_cast<float>(rect_.right - kEditScrollBarWidth) &&
           x < static_cast<float>(rect_.right) && y >= static_cast<float>(rect_.top) &&
           y < static_cast<float>(rect_.bottom);
}

void uiEditField::ScrollBarTo(float y)
{
    const float height = AreaHeight();
    if (height <= 0) {
        return;
    }
    const float fraction = std::clamp((y - static_cast<float>(rect_.top)) / height, 0.0f, 1.0f);
    // Maps the height of the bar onto the scroll range: with an area of 100 and 500 of text, a
    // press halfway down gives 0.5 * 400 = 200. Text shorter than the area gives a negative value,
    // which ClampScroll turns into 0.
    scrollY_ = fraction * (layout_.Height() - height);
    ClampScroll();
    UpdateCaretRect();
    Invalidate();
}

bool uiEditField::MouseDown(float x, float y, bool extend)
{
    if (!visible_ || x < static_cast<float>(rect_.left) || x >= static_cast<float>(rect_.right) ||
        y < static_cast<float>(rect_.top) || y >= static_cast<float>(rect_.bottom)) {
        return false;
    }
    BusyGuard busy(*this);
    Focus();
    // A click during a composition gives focus and is consumed, but it moves neither the caret nor
    // the scroll bar.
    if (!composition_.empty()) {
        return true;
    }
    UpdateLayout();
    if (OnScrollBar(x, y)) {
        draggingScrollBar_ = true;
        ScrollBarTo(y);
        return true;
    }
    preferredX_ = -1;
    // Without extend this sets anchor and caret together; the moves that follow extend from that
    // anchor.
    buffer_.MoveTo(IndexAt(x, y), extend);
    selecting_ = true;
    Moved();
    return true;
}

bool uiEditField::MouseMove(float x, float y)
{
    // No bounds test here: a drag that began inside the field goes on when the pointer leaves it,
    // until MouseUp clears both flags.
    if (draggingScrollBar_) {
        ScrollBarTo(y);
        return true;
    }
    if (!selecting_) {
        return false;
    }
    buffer_.MoveTo(IndexAt(x, y), true);
    Moved();
    return true;
}

bool uiEditField::MouseUp(float x, float y)
{
    const bool dragging = selecting_ || draggingScrollBar_;
    if (selecting_) {
        buffer_.MoveTo(IndexAt(x, y), true);
        Moved();
    }
    selecting_ = false;
    draggingScrollBar_ = false;
    return dragging;
}

bool uiEditField::Wheel(float x, float y, int delta)
{
    if (!visible_ || !MultiLine() || x < static_cast<float>(rect_.left) || x >= static_cast<float>(rect_.right) ||
        y < static_cast<float>(rect_.top) || y >= static_cast<float>(rect_.bottom)) {
        return false;
    }
    UpdateLayout();
    const float lineHeight = layout_.Lines().front().height;
    // Dividing as float keeps partial notches: with 20 pixel lines, a delta of 120 scrolls up by
    // 60 pixels and a delta of 30 by 15.
    scrollY_ -= static_cast<float>(delta) / kWheelNotch * kWheelLines * lineHeight;
    ClampScroll();
    UpdateCaretRect();
    Invalidate();
    return true;
}

size_t uiEditField::IndexAt(float x, float y)
{
    UpdateLayout();
    // Two steps, because a right-aligned line has its own offset: the height alone finds the line,
    // then x is taken relative to that line's start. TextIndex finally removes the composition
    // from the result.
    const size_t display = layout_.HitTest(0, y - static_cast<float>(rect_.top) + scrollY_);
    const size_t line = layout_.LineOf(display);
    const float lineX = x - static_cast<float>(rect_.left) - LineOffset(line) + scrollX_;
    return TextIndex(layout_.HitTestLine(line, lineX));
}

// --- Layout and geometry ---

void uiEditField::UpdateLayout()
{
    if (!layoutDirty_) {
        return;
    }
    const std::wstring& text = buffer_.Text();
    std::wstring& display = display_;
    display.clear();
    display.reserve(text.size() + composition_.size());
    const size_t caret = composition_.empty() ? text.size() : buffer_.Caret();
    // The loop runs one step past the last character so that a composition at the end of the text
    // is inserted too. Text "ab" with the caret at 1 and composition "XY" displays as "aXYb". One
    // unit is pushed for each unit read, which is what lets DisplayIndex and TextIndex convert by
    // adding or subtracting a length.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == caret) {
            for (wchar_t c : composition_) {
                display.push_back(password_ ? kPasswordBullet : (IsShowable(c) ? c : wchar_t{0xFFFD}));
            }
        }
        if (i == text.size()) {
            break;
        }
        const wchar_t c = text[i];
        if (password_) {
            // Line breaks stay real in a password field, so the lines still divide as in the
            // buffer.
            display.push_back(c == L'\n' ? c : kPasswordBullet);
        } else {
            display.push_back(IsShowable(c) ? c : wchar_t{0xFFFD});
        }
    }
    // The caret's width is left free at the right edge. The minimum of 1 keeps a multi-line field
    // without width from passing the 0 that a single-line field passes.
    const float wrap = MultiLine() ? std::max(AreaWidth() - kCaretWidth, 1.0f) : 0.0f;
    layout_.Layout(display, fontFamily_, static_cast<float>(fontHeight_), wrap);
    layoutDirty_ = false;
}

const std::wstring& uiEditField::DisplayText()
{
    UpdateLayout();
    return display_;
}

const TextLayout& uiEditField::DisplayLayout()
{
    UpdateLayout();
    return layout_;
}

size_t uiEditField::DisplayIndex(size_t textIndex) const
{
    // The caret's own index maps to the far side of the composition. With the caret at 1 and 2
    // composed characters, 0 stays 0, 1 becomes 3 and 2 becomes 4.
    if (composition_.empty() || textIndex < buffer_.Caret()) {
        return textIndex;
    }
    return textIndex + composition_.size();
}

size_t uiEditField::TextIndex(size_t displayIndex) const
{
    if (composition_.empty() || displayIndex <= buffer_.Caret()) {
        return displayIndex;
    }
    const size_t after = buffer_.Caret() + composition_.size();
    // Positions inside the composition have no counterpart in the buffer and fall back to the
    // caret. With the caret at 1 and 2 composed characters, 2 and 3 give 1, and 4 gives 2.
    return displayIndex <= after ? buffer_.Caret() : displayIndex - composition_.size();
}

size_t uiEditField::DisplayCaret() const
{
    return composition_.empty() ? buffer_.Caret() : buffer_.Caret() + compositionCursor_;
}

float uiEditField::AreaWidth() const
{
    const int bar = verticalScrollBar_ ? kEditScrollBarWidth : 0;
    return static_cast<float>(std::max(rect_.right - rect_.left - bar, 0));
}

float uiEditField::AreaHeight() const
{
    return static_cast<float>(std::max(rect_.bottom - rect_.top, 0));
}

float uiEditField::LineOffset(size_t line)
{
    UpdateLayout();
    if (!rightAligned_) {
        return 0;
    }
    const float width = layout_.Lines()[std::min(line, layout_.Lines().size() - 1)].width;
    return std::max(AreaWidth() - kCaretWidth - width, 0.0f);
}

void uiEditField::ClampScroll()
{
    UpdateLayout();
    const float maxY = std::max(layout_.Height() - AreaHeight(), 0.0f);
    // The caret's width is part of the range, so the caret behind the last character can be
    // scrolled into view: text 150 wide in an area of 100 allows 51.
    const float maxX = MultiLine() ? 0.0f : std::max(layout_.Width() + kCaretWidth - AreaWidth(), 0.0f);
    scrollY_ = std::clamp(scrollY_, 0.0f, maxY);
    scrollX_ = std::clamp(scrollX_, 0.0f, maxX);
}

size_t uiEditField::VisibleLineCount()
{
    UpdateLayout();
    // Relies on the layout holding at least one line, even for empty text.
    const float lineHeight = layout_.Lines().front().height;
    return lineHeight > 0 ? static_cast<size_t>(AreaHeight() / lineHeight) : 1;
}

void uiEditField::Invalidate()
{
    if (root_ != nullptr) {
        root_->repaint = true;
    }
}

RectI uiEditField::CaretRect()
{
    UpdateLayout();
    const size_t caret = DisplayCaret();
    const size_t lineIndex = layout_.LineOf(caret);
    const TextLayoutLine& line = layout_.Lines()[lineIndex];
    const float x = static_cast<float>(rect_.left) + LineOffset(lineIndex) - scrollX_ + layout_.CaretX(caret);
    const float y = static_cast<float>(rect_.top) + line.top - scrollY_;
    const auto left = static_cast<int>(std::floor(x));
    const auto top = static_cast<int>(std::floor(y));
    return RectI{left, top, left + static_cast<int>(kCaretWidth),
                 top + std::max(static_cast<int>(std::ceil(line.height)), 1)};
}

void uiEditField::UpdateCaretRect()
{
    // The port is told of the caret only while the field has focus, so an unfocused field cannot
    // move the input position.
    if (focused_ && textInput_ != nullptr) {
        textInput_->SetCaretRect(CaretRect());
    }
}

void uiEditField::Edited(bool changed)
{
    if (changed) {
        // Must come before ScrollCaret, which would otherwise measure the caret against the old
        // lines. The notification is last because its callback may hide the field or begin another
        // edit. An edit that changed nothing still brings the caret into view.
        layoutDirty_ = true;
    }
    ScrollCaret();
    if (changed) {
        NotifyChange();
    }
}

void uiEditField::Moved()
{
    ScrollCaret();
}

// --- Drawing ---

void uiEditField::Draw(Canvas* canvas)
{
    if (canvas == nullptr || !visible_ || rect_.right <= rect_.left || rect_.bottom <= rect_.top) {
        return;
    }
    UpdateLayout();
    const auto left = static_cast<float>(rect_.left);
    const auto top = static_cast<float>(rect_.top);
    const auto right = static_cast<float>(rect_.right);
    const auto bottom = static_cast<float>(rect_.bottom);
    canvas->Save();
    canvas->ClipRect(left, top, right, bottom);
    canvas->SetColor(background_);
    canvas->DrawRect(left, top, right, bottom, PaintMode::Fill);

    canvas->Save();
    // The inner clip keeps text and selection off the scroll bar; it is undone before the bar is
    // drawn.
    canvas->ClipRect(left, top, left + AreaWidth(), bottom);
    canvas->SetFont(fontFamily_, static_cast<float>(fontHeight_), false, false);
    const std::wstring& display = display_;
    const size_t selectionStart = DisplayIndex(buffer_.SelectionStart());
    const size_t selectionEnd = DisplayIndex(buffer_.SelectionEnd());
    const size_t compositionStart = buffer_.Caret();
    const size_t compositionEnd = compositionStart + composition_.size();
    const auto& lines = layout_.Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        const TextLayoutLine& line = lines[i];
        const float y = top + line.top - scrollY_;
        if (y + line.height < top || y > bottom) {
            continue;
        }
        const float x = left + LineOffset(i) - scrollX_;
        const std::wstring_view shown = std::wstring_view(display).substr(line.start, line.end - line.start);
        // The selection's part of the line; a selected line break shows as a little room after the line.
        float selectionLeft = 0;
        float selectionRight = 0;
        if (composition_.empty() && selectionStart < selectionEnd && selectionStart <= line.next &&
            selectionEnd >= line.start) {
            const size_t from = std::max(selectionStart, line.start);
            const size_t to = std::min(selectionEnd, line.end);
            selectionLeft = x + layout_.CaretX(from);
            selectionRight = x + layout_.CaretX(std::max(from, to));
            if (selectionEnd > line.end && line.next > line.end) {
                selectionRight += static_cast<float>(fontHeight_) / 4;
            }
        }
        if (selectionRight > selectionLeft) {
            canvas->SetColor(kEditSelectionBackground);
            canvas->DrawRect(selectionLeft, y, selectionRight, y + line.height, PaintMode::Fill);
        }
        canvas->SetTextColor(textColor_);
        canvas->DrawText(x, y, shown);
        // The line is drawn a second time in the selection colour, clipped to the selected part.
        // Drawing the same whole line at the same place keeps each letter where it was, which
        // drawing the pieces separately might not.
        if (selectionRight > selectionLeft) {
            canvas->Save();
            canvas->ClipRect(selectionLeft, y, selectionRight, y + line.height);
            canvas->SetTextColor(kEditSelectionText);
            canvas->DrawText(x, y, shown);
            canvas->Restore();
        }
        // The composition is underlined.
        if (!composition_.empty() && compositionStart < line.end + 1 && compositionEnd > line.start) {
            const size_t from = std::max(compositionStart, line.start);
            const size_t to = std::min(compositionEnd, line.end);
            // Half a pixel up puts the one-pixel stroke on a single row: a line ending at 40 gives
            // 38.5, which covers 38 to 39.
            const float underline = std::floor(y + line.height) - 1.5f;
            canvas->SetStrokeColor(textColor_);
            canvas->SetLineWidth(1.0f);
            canvas->DrawLine(x + layout_.CaretX(from), underline, x + layout_.CaretX(to), underline);
        }
    }
    // A selection hides the caret. During a composition CaretRect places it at the cursor inside
    // the composed text.
    if (focused_ && !buffer_.HasSelection()) {
        const RectI caret = CaretRect();
        canvas->SetColor(textColor_);
        canvas->DrawRect(static_cast<float>(caret.left), static_cast<float>(caret.top), static_cast<float>(caret.right),
                         static_cast<float>(caret.bottom), PaintMode::Fill);
    }
    canvas->Restore();

    if (verticalScrollBar_) {
        const float barLeft = right - static_cast<float>(kEditScrollBarWidth);
        canvas->SetColor(kScrollTrack);
        canvas->DrawRect(barLeft, top, right, bottom, PaintMode::Fill);
        const float height = AreaHeight();
        // Never less than the area, so the thumb fills the track when all text fits.
        const float content = std::max(layout_.Height(), height);
        if (content > 0) {
            // With an area of 100, 400 of text and a scroll of 200, the thumb starts 50 down and
            // is 25 high. Its height is at least 6 pixels, and near the end of a long text the
            // bottom edge cuts it off.
            const float thumbTop = top + scrollY_ / content * height;
            const float thumbHeight = std::max(height * height / content, 6.0f);
            canvas->SetColor(kScrollThumb);
            canvas->DrawRect(barLeft + 2, thumbTop, right - 2, std::min(thumbTop + thumbHeight, bottom),
                             PaintMode::Fill);
        }
    }
    canvas->Restore();
}

}  // namespace Velkor

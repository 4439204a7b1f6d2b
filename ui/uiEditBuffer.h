// The text of an edit field with its selection, and the edits the user makes to it: typing (keys, input-method
// commits, pastes), deleting, moving the caret by characters and words. The field (ui/uiEditField.h) adds lines,
// drawing and the notifications; this part knows nothing of either.
//
// Text is wide text, one code point per unit; indices count those units. The length limit counts UTF-16 units, a
// character above U+FFFF counting two. A line break typed or pasted into a multi-line buffer is stored as "\n".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Velkor {

// The length limit that a limit of 0 (or less) leaves: the limit of a new edit control, in UTF-16 units.
constexpr size_t kEditSystemLimit = 32767;
// What a password field shows for each character.
constexpr wchar_t kPasswordBullet = 0x25CF;

class uiEditBuffer {
public:
    // --- Flags ---
    // Nothing the user does changes the text (SetText still does).
    bool readOnly = false;
    // Typed characters other than the digits 0 to 9 are dropped.
    bool digitsOnly = false;
    // Line breaks may be typed; a single-line buffer keeps what is typed up to the first line break.
    bool multiLine = false;
    // The most UTF-16 units that typing may bring the text to; 0 or less is kEditSystemLimit.
    void SetLimit(int limit);
    size_t Limit() const { return limit_; }

    // --- Text and selection ---
    const std::wstring& Text() const { return text_; }
    // Replaces the whole text as a program does: no flag and no limit applies. The caret goes to the start.
    void SetText(std::wstring_view text);
    // The anchor stays where a selection began; the caret moves. Both lie in 0..length.
    size_t Anchor() const { return anchor_; }
    size_t Caret() const { return caret_; }
    size_t SelectionStart() const { return anchor_ < caret_ ? anchor_ : caret_; }
    size_t SelectionEnd() const { return anchor_ < caret_ ? caret_ : anchor_; }
    bool HasSelection() const { return anchor_ != caret_; }
    std::wstring SelectedText() const;
    // Both clamped to the text.
    void Select(size_t anchor, size_t caret);
    void SelectAll() { Select(0, text_.size()); }
    // The caret to the index, which counts UTF-16 units (a unit inside a surrogate pair puts the caret after that
    // character; beyond the end, the end); nothing selected.
    void SetCaretUtf16(size_t units);

    // --- Edits; each returns true when the text changed ---
    // Replaces the selection by the text as if the user typed it: nothing when read-only; a digits-only buffer keeps
    // only the digits; control characters other than tab and line breaks are dropped; a single-line buffer cuts the
    // text at its first line break and a multi-line one stores every line break as "\n"; the text is cut, by whole
    // characters, to what the limit leaves room for. When nothing of the text is left the selection stays too.
    bool Type(std::wstring_view text);
    // Backspace: the selection, or the character before the caret.
    bool DeleteBackward();
    // Delete: the selection, or the character after the caret.
    bool DeleteForward();
    // The selection alone.
    bool DeleteSelection();

    // --- Caret moves; with extend the anchor stays, else the selection collapses ---
    // One character; without extend, a selection collapses to its side in that direction.
    void MoveLeft(bool extend);
    void MoveRight(bool extend);
    // To the start of the word before the caret, or past the word after it (words are runs without white space).
    void MoveWordLeft(bool extend);
    void MoveWordRight(bool extend);
    // To any index (clamped).
    void MoveTo(size_t index, bool extend);

private:
    // The text that typing the input leaves after the flags and the limit.
    std::wstring Filter(std::wstring_view input) const;
    void Replace(size_t start, size_t end, std::wstring_view text);

    std::wstring text_;
    size_t anchor_ = 0;
    size_t caret_ = 0;
    size_t limit_ = kEditSystemLimit;
};

}  // namespace Velkor

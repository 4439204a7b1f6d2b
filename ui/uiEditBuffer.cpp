/*
 * Holds a string with an anchor and a caret, and turns typing, deleting and caret movement into
 * changes of those three. Typed text goes through Filter and then Replace; the deletions call
 * Replace directly once their guards have passed. Replace leaves the caret behind the inserted
 * text with nothing selected. Caret moves end in MoveTo, which clamps the index, so both positions
 * stay within the text.
 */
#include "ui/uiEditBuffer.h"

#include <algorithm>

#include "base/Text.h"

namespace Velkor {

namespace {

// The limit counts UTF-16 units while the text holds one code point per unit: U+0041 costs 1,
// U+1F600 costs 2.
size_t UnitsOf(wchar_t c)
{
    return static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
}

bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == 0x3000 || c == 0x00A0;
}

}  // namespace

void uiEditBuffer::SetLimit(int limit)
{
    limit_ = limit > 0 ? static_cast<size_t>(limit) : kEditSystemLimit;
}

void uiEditBuffer::SetText(std::wstring_view text)
{
    text_.assign(text);
    anchor_ = 0;
    caret_ = 0;
}

std::wstring uiEditBuffer::SelectedText() const
{
    return text_.substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

void uiEditBuffer::Select(size_t anchor, size_t caret)
{
    anchor_ = std::min(anchor, text_.size());
    caret_ = std::min(caret, text_.size());
}

void uiEditBuffer::SetCaretUtf16(size_t units)
{
    size_t index = 0;
    size_t counted = 0;
    // Walks whole characters until their units reach the count. With U+1F600 first, units = 1
    // already steps past it and gives index 1.
    while (index < text_.size() && counted < units) {
        counted += UnitsOf(text_[index]);
        ++index;
    }
    Select(index, index);
}

std::wstring uiEditBuffer::Filter(std::wstring_view input) const
{
    std::wstring out;
    out.reserve(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        wchar_t c = input[i];
        if (c == L'\r' || c == L'\n' || c == 0x2029) {
            // What was collected before the break is still used, so "ab\ncd" types "ab" into a
            // single-line buffer.
            if (!multiLine) {
                break;
            }
            if (digitsOnly) {
                continue;
            }
            // Skips the second half of a CR LF pair, which would otherwise be stored as two line
            // breaks.
            if (c == L'\r' && i + 1 < input.size() && input[i + 1] == L'\n') {
                ++i;
            }
            out.push_back(L'\n');
            continue;
        }
        if (digitsOnly && !(c >= L'0' && c <= L'9')) {
            continue;
        }
        const auto value = static_cast<uint32_t>(c);
        if ((value < 0x20 && c != L'\t') || value == 0x7F || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
            continue;
        }
        out.push_back(c);
    }
    // Room left by the limit once the selection is gone.
    const size_t kept = Utf16Length(text_) - Utf16Length(std::wstring_view(text_).substr(
                                                 SelectionStart(), SelectionEnd() - SelectionStart()));
    // The selected text is about to be replaced, so its units count as free. With a limit of 10, 9
    // units of text and 3 of them selected, kept is 6 and room is 4. Text already above the limit,
    // which SetText permits, gives 0 instead of wrapping below zero.
    size_t room = kept < limit_ ? limit_ - kept : 0;
    size_t fit = 0;
    while (fit < out.size() && UnitsOf(out[fit]) <= room) {
        room -= UnitsOf(out[fit]);
        ++fit;
    }
    out.resize(fit);
    return out;
}

void uiEditBuffer::Replace(size_t start, size_t end, std::wstring_view text)
{
    // Needs start <= end <= length. Callers check the caret against the ends first, because caret_
    // - 1 would wrap at 0.
    text_.replace(start, end - start, text);
    caret_ = start + text.size();
    anchor_ = caret_;
}

bool uiEditBuffer::Type(std::wstring_view text)
{
    if (readOnly) {
        return false;
    }
    const std::wstring typed = Filter(text);
    if (typed.empty()) {
        return false;
    }
    Replace(SelectionStart(), SelectionEnd(), typed);
    return true;
}

bool uiEditBuffer::DeleteSelection()
{
    if (readOnly || !HasSelection()) {
        return false;
    }
    Replace(SelectionStart(), SelectionEnd(), {});
    return true;
}

bool uiEditBuffer::DeleteBackward()
{
    if (readOnly) {
        return false;
    }
    if (HasSelection()) {
        return DeleteSelection();
    }
    if (caret_ == 0) {
        return false;
    }
    Replace(caret_ - 1, caret_, {});
    return true;
}

bool uiEditBuffer::DeleteForward()
{
    if (readOnly) {
        return false;
    }
    if (HasSelection()) {
        return DeleteSelection();
    }
    if (caret_ >= text_.size()) {
        return false;
    }
    Replace(caret_, caret_ + 1, {});
    return true;
}

void uiEditBuffer::MoveTo(size_t index, bool extend)
{
    caret_ = std::min(index, text_.size());
    if (!extend) {
        anchor_ = caret_;
    }
}

void uiEditBuffer::MoveLeft(bool extend)
{
    if (!extend && HasSelection()) {
        MoveTo(SelectionStart(), false);
        return;
    }
    MoveTo(caret_ > 0 ? caret_ - 1 : 0, extend);
}

void uiEditBuffer::MoveRight(bool extend)
{
    if (!extend && HasSelection()) {
        MoveTo(SelectionEnd(), false);
        return;
    }
    // The step past the end of the text is cut back by MoveTo.
    MoveTo(caret_ + 1, extend);
}

void uiEditBuffer::MoveWordLeft(bool extend)
{
    size_t index = caret_;
    // White space first, then the word: from the end of "ab cd  " this lands on index 3.
    while (index > 0 && IsSpace(text_[index - 1])) {
        --index;
    }
    while (index > 0 && !IsSpace(text_[index - 1])) {
        --index;
    }
    MoveTo(index, extend);
}

void uiEditBuffer::MoveWordRight(bool extend)
{
    size_t index = caret_;
    while (index < text_.size() && !IsSpace(text_[index])) {
        ++index;
    }
    while (index < text_.size() && IsSpace(text_[index])) {
        ++index;
    }
    MoveTo(index, extend);
}

}  // namespace Velkor

// A block of text laid out for editing: its lines, where the caret stands before each character and which character
// stop lies nearest a point. The view toolkit's edit field measures with it and draws each line with the canvas's
// one-line text (Canvas::DrawText), which shapes a line in the same font exactly as the layout does.
//
// Indices count characters of the wide text (one code point per unit). Coordinates are pixels with the layout's top
// left corner at (0, 0); every line starts at x = 0. A layout is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Velkor {

// One line of a layout.
struct TextLayoutLine {
    // The first character of the line.
    size_t start = 0;
    // One past the last character shown on the line (a line break ending the line is not shown).
    size_t end = 0;
    // Where the next line starts: past the line break that ended this line, or end.
    size_t next = 0;
    float top = 0;
    float height = 0;
    // The width of the characters shown.
    float width = 0;
};

class TextLayout {
public:
    // An empty layout: one empty line of height 0.
    TextLayout();

    // Lays the text out in the font (family, size in pixels, normal weight; an empty family is "Consolas"). With a
    // wrap width above 0 words wrap at that width and a word longer than a line breaks between characters; otherwise
    // lines end only at line breaks ("\n", "\r\n", "\r", U+2029). A NUL, a surrogate or a value beyond U+10FFFF is
    // laid out as U+FFFD. False, leaving one empty line of height 0, when the font cannot be made (a size of 0 or
    // less, or beyond 4096 pixels).
    bool Layout(std::wstring_view text, std::wstring_view family, float size, float wrapWidth);

    // The number of characters laid out.
    size_t Length() const { return caretX_.size() - 1; }
    const std::vector<TextLayoutLine>& Lines() const { return lines_; }
    // The line that shows the caret at the index (clamped to the text): at the joint of two wrapped lines the later
    // one.
    size_t LineOf(size_t index) const;
    // The caret's x before the character at the index (clamped), from its line's left.
    float CaretX(size_t index) const;
    // The widest line's width and the sum of the line heights.
    float Width() const { return width_; }
    float Height() const { return height_; }
    // The caret stop nearest to the point: the line by y (above the first line the first, below the last the last),
    // then the stop of that line nearest to x.
    size_t HitTest(float x, float y) const;
    // The stop of the line nearest to x.
    size_t HitTestLine(size_t line, float x) const;

private:
    void Clear();

    // Per caret stop 0..Length(): x and line.
    std::vector<float> caretX_;
    std::vector<uint32_t> caretLine_;
    std::vector<TextLayoutLine> lines_;
    float width_ = 0;
    float height_ = 0;
};

}  // namespace Velkor

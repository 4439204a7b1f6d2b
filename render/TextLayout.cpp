/*
 * Lays out wide text with Pango and keeps only plain results: the lines, and the x and line of
 * each caret stop. Layout converts the text to UTF-8, lets Pango break and shape it, then
 * translates byte offsets back to character indices and walks the runs to place the carets. The
 * queries read these stored arrays and need no Pango object. Clear puts the arrays into the
 * one-line empty state that the queries can index without checks, and Layout returns to it on
 * failure.
 */
#include "render/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "render/internal/GraphicsInternal.h"

namespace Velkor {

namespace {

// The same bounds as the canvas's text formats.
constexpr float kMaxFontSize = 4096.0f;
// In Pango units this is 1.0e6 * 1024 = 1.024e9, which still fits the int that the layout width is
// passed as.
constexpr float kMaxLayoutWidth = 1.0e6f;

// The unsigned conversion turns a negative wchar_t into a huge value, which the upper bound then
// rejects.
bool IsValidCodePoint(wchar_t c)
{
    const auto value = static_cast<uint32_t>(c);
    return value != 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

// Appends the character as UTF-8 (an invalid one as U+FFFD).
void AppendUtf8(std::string& out, wchar_t c)
{
    // Replacing instead of dropping keeps exactly one encoded character per input character, on
    // which the index mapping in Layout depends.
    uint32_t value = IsValidCodePoint(c) ? static_cast<uint32_t>(c) : 0xFFFDu;
    if (value < 0x80) {
        out.push_back(static_cast<char>(value));
    } else if (value < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (value >> 6)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        // Three bytes, for example U+20AC: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (value >> 12)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (value >> 18)));
        out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

// Pango counts 1024 units to the pixel: 1536 units are 1.5 pixels.
float FromPango(int units)
{
    return static_cast<float>(units) / PANGO_SCALE;
}

// Gives back the reference from pango_layout_new on every return path.
struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};

}  // namespace

TextLayout::TextLayout()
{
    Clear();
}

void TextLayout::Clear()
{
    // One entry, not none: Length() is the size minus one and would wrap round on an empty vector.
    caretX_.assign(1, 0.0f);
    caretLine_.assign(1, 0);
    lines_.assign(1, TextLayoutLine{});
    width_ = 0;
    height_ = 0;
}

bool TextLayout::Layout(std::wstring_view text, std::wstring_view family, float size, float wrapWidth)
{
    Clear();
    // Written as negated comparisons so that a NaN size fails as well.
    if (!(size > 0.0f) || !(size <= kMaxFontSize)) {
        return false;
    }
    // Declared before the layout, so it is destroyed after it.
    TextOperation operation;
    PangoContext* context = ThreadTextContext();
    if (context == nullptr) {
        return false;
    }
    std::unique_ptr<PangoLayout, LayoutDeleter> layout(pango_layout_new(context));
    if (layout == nullptr) {
        return false;
    }

    // The UTF-8 text with the byte offset of every character (and of the end).
    std::string utf8;
    utf8.reserve(text.size());
    // Strictly ascending, since each character takes at least one byte. Characters of 1, 2 and 3
    // bytes give 0, 1, 3, 6, the last entry being the end of the text.
    std::vector<int> byteOf;
    byteOf.reserve(text.size() + 1);
    for (wchar_t c : text) {
        byteOf.push_back(static_cast<int>(utf8.size()));
        AppendUtf8(utf8, c);
    }
    byteOf.push_back(static_cast<int>(utf8.size()));

    PangoFontDescription* font = pango_font_description_new();
    std::string familyText;
    for (wchar_t c : family.empty() ? std::wstring_view(L"Consolas") : family) {
        AppendUtf8(familyText, c);
    }
    pango_font_description_set_family(font, familyText.c_str());
    // An absolute size is in pixels, so no screen resolution is applied to it as it would be to a
    // size in points.
    pango_font_description_set_absolute_size(font, static_cast<double>(size) * PANGO_SCALE);
    pango_font_description_set_weight(font, PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(font, PANGO_STYLE_NORMAL);
    pango_font_description_set_stretch(font, PANGO_STRETCH_NORMAL);
    pango_layout_set_font_description(layout.get(), font);
    // The layout keeps its own copy of the description, so this one can be freed at once.
    pango_font_description_free(font);
    pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT);
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_NONE);
    if (wrapWidth > 0.0f && std::isfinite(wrapWidth)) {
        const float width = std::min(wrapWidth, kMaxLayoutWidth);
        pango_layout_set_width(layout.get(), static_cast<int>(std::lround(width * PANGO_SCALE)));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    } else {
        pango_layout_set_width(layout.get(), -1);
    }
    pango_layout_set_text(layout.get(), utf8.data(), static_cast<int>(utf8.size()));
    HoldLayoutFonts(layout.get(), nullptr);

    // Character index of a byte offset (the offsets Pango reports are character boundaries).
    auto indexOf = [&byteOf](int byte) {
        // With offsets 0, 1, 3, 6, byte 3 gives index 2. A byte past the end would give one more
        // than the text length, hence the clamps where lines are read.
        return static_cast<size_t>(std::lower_bound(byteOf.begin(), byteOf.end(), byte) - byteOf.begin());
    };

    const size_t length = text.size();
    caretX_.assign(length + 1, 0.0f);
    caretLine_.assign(length + 1, 0);
    lines_.clear();
    std::vector<PangoLayoutLine*> pangoLines;
    PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
    if (iter != nullptr) {
        do {
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
            if (line == nullptr) {
                // In a do-while loop, continue goes on to the condition, so the iterator still
                // advances.
                continue;
            }
            int y0 = 0;
            int y1 = 0;
            // The ranges share out the layout's height without gaps between lines; the total
            // height and the line search in HitTest build on that.
            pango_layout_iter_get_line_yrange(iter, &y0, &y1);
            PangoRectangle logical{};
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            TextLayoutLine out;
            out.start = std::min(indexOf(line->start_index), length);
            out.end = std::min(indexOf(line->start_index + line->length), length);
            out.top = FromPango(y0);
            out.height = FromPango(y1 - y0);
            out.width = FromPango(logical.width);
            lines_.push_back(out);
            // Kept in step with lines_ by index. The lines belong to the layout, so they outlast
            // the iterator but not a change to the layout.
            pangoLines.push_back(line);
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
    }
    if (lines_.empty()) {
        Clear();
        return false;
    }
    for (size_t i = 0; i < lines_.size(); ++i) {
        // For "ab\ncd" the first line has start 0, end 2 and next 3; the last line has next 5, the
        // text length.
        lines_[i].next = i + 1 < lines_.size() ? lines_[i + 1].start : length;
        lines_[i].next = std::max(lines_[i].next, lines_[i].end);
    }

    // Caret stops run by run (one pass over each run's characters): in a left-to-right run the caret before a
    // character stands at its left edge, in a right-to-left run at its right edge.
    const char* layoutText = pango_layout_get_text(layout.get());
    std::vector<int> widths;
    std::vector<float> lineX;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const TextLayoutLine& line = lines_[i];
        lineX.assign(line.end - line.start + 1, 0.0f);
        // Positions add up in whole Pango units and are converted only when stored, so rounding
        // does not build up along the line.
        int runX = 0;
        for (GSList* item = pangoLines[i]->runs; item != nullptr; item = item->next) {
            auto* run = static_cast<PangoGlyphItem*>(item->data);
            if (run == nullptr || run->item == nullptr || run->glyphs == nullptr) {
                continue;
            }
            const int chars = run->item->num_chars;
            const int runWidth = pango_glyph_string_get_width(run->glyphs);
            // An odd bidirectional level means right-to-left.
            const bool rightToLeft = (run->item->analysis.level % 2) != 0;
            widths.assign(static_cast<size_t>(std::max(chars, 0)), 0);
            if (chars > 0) {
                pango_glyph_item_get_logical_widths(run, layoutText, widths.data());
            }
            // Runs are listed from left to right as seen, so in mixed text their character indices
            // need not ascend; each run finds its own first index.
            const size_t first = indexOf(run->item->offset);
            int advance = 0;
            // A run of n characters has n + 1 stops. Widths 8 and 6 from x = 10 give 10, 18, 24
            // left-to-right and 24, 16, 10 right-to-left. At an index where two runs meet, the run
            // handled later sets the value.
            for (size_t k = 0; k <= widths.size(); ++k) {
                const size_t index = first + k;
                if (index >= line.start && index <= line.end) {
                    lineX[index - line.start] = FromPango(rightToLeft ? runX + runWidth - advance : runX + advance);
                }
                if (k < widths.size()) {
                    advance += widths[k];
                }
            }
            runX += runWidth;
        }
        const bool last = i + 1 == lines_.size();
        // A wrapped line's end is the next line's start and belongs to that line.
        const size_t stopEnd = last ? length : (line.next > line.start ? line.next - 1 : line.start);
        for (size_t index = line.start; index <= stopEnd && index <= length; ++index) {
            // Stops inside a line break are limited to the end of the shown text: in "ab\r\ncd"
            // index 3, between the two break characters, gets the x of index 2.
            caretX_[index] = lineX[std::min(index, line.end) - line.start];
            caretLine_[index] = static_cast<uint32_t>(i);
        }
    }
    width_ = 0;
    for (const TextLayoutLine& line : lines_) {
        width_ = std::max(width_, line.width);
    }
    height_ = lines_.back().top + lines_.back().height - lines_.front().top;
    return true;
}

size_t TextLayout::LineOf(size_t index) const
{
    // The clamp lets an index past the text answer for the final stop.
    return caretLine_[std::min(index, Length())];
}

float TextLayout::CaretX(size_t index) const
{
    return caretX_[std::min(index, Length())];
}

size_t TextLayout::HitTestLine(size_t line, float x) const
{
    if (line >= lines_.size()) {
        return Length();
    }
    const TextLayoutLine& l = lines_[line];
    const bool last = line + 1 == lines_.size();
    // On a line that wraps without a break character, its end belongs to the next line.
    size_t stopEnd = l.end;
    // Equal end and next mean that no break character was consumed. Layout gave that shared stop
    // to the next line, so returning it here would make the caret jump down a line.
    if (!last && l.end == l.next && l.end > l.start) {
        stopEnd = l.end - 1;
    }
    size_t best = l.start;
    float bestDistance = std::fabs(CaretX(l.start) - x);
    // All stops are compared because x need not grow with the index in mixed-direction text. On a
    // tie the lower index wins.
    for (size_t index = l.start + 1; index <= stopEnd; ++index) {
        const float distance = std::fabs(CaretX(index) - x);
        if (distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

size_t TextLayout::HitTest(float x, float y) const
{
    size_t line = 0;
    while (line + 1 < lines_.size() && y >= lines_[line].top + lines_[line].height) {
        ++line;
    }
    return HitTestLine(line, x);
}

}  // namespace Velkor

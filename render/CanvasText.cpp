// The canvas's text: the one-line and rectangle text formats (Pango layouts), drawing and measuring.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/Clock.h"
#include "base/Text.h"
#include "render/internal/CanvasImpl.h"

namespace Velkor {

namespace {

// Font sizes beyond this many pixels make no format (as sizes of 0 and below).
constexpr float kMaxFontSize = 4096.0f;
// Layout widths are clamped to this many pixels.
constexpr float kMaxLayoutWidth = 1.0e6f;

bool IsParagraphEnd(wchar_t c)
{
    return c == L'\n' || c == L'\r' || c == 0x2029;
}

bool IsTrailingSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f' || c == 0x00A0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The text as UTF-8 without the white space at the end of each paragraph: white space at a line's end takes no
// room in the measured width and does not move aligned text.
std::string LayoutText(std::wstring_view text)
{
    std::wstring trimmed;
    trimmed.reserve(text.size());
    size_t spaceStart = 0;  // index in text of the run of white space not yet copied
    size_t spaces = 0;
    for (size_t i = 0; i < text.size() && text[i] != L'\0'; ++i) {
        const wchar_t c = text[i];
        if (IsTrailingSpace(c)) {
            if (spaces++ == 0) {
                spaceStart = i;
            }
            continue;
        }
        if (spaces > 0 && !IsParagraphEnd(c)) {
            trimmed.append(text.substr(spaceStart, spaces));  // white space inside a line stays
        }
        spaces = 0;
        trimmed.push_back(c);
    }
    return WideToUtf8(trimmed);
}

PangoLayout* NewFormat(const CanvasState& s)
{
    if (!(s.fontSize > 0.0f) || !(s.fontSize <= kMaxFontSize)) {
        return nullptr;
    }
    PangoContext* context = ThreadTextContext();
    if (context == nullptr) {
        return nullptr;
    }
    PangoLayout* layout = pango_layout_new(context);
    if (layout == nullptr) {
        return nullptr;
    }
    PangoFontDescription* font = pango_font_description_new();
    const std::string family = s.fontFamily.empty() ? std::string("Consolas") : WideToUtf8(s.fontFamily);
    pango_font_description_set_family(font, family.c_str());
    pango_font_description_set_absolute_size(font, static_cast<double>(s.fontSize) * PANGO_SCALE);
    pango_font_description_set_weight(font, s.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(font, s.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_stretch(font, PANGO_STRETCH_NORMAL);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    return layout;
}

// A layout width in Pango's units for a width in pixels, clamped.
int LayoutWidth(float width)
{
    const float clamped = std::isfinite(width) ? std::clamp(width, 0.0f, kMaxLayoutWidth) : 0.0f;
    return static_cast<int>(std::lround(clamped * PANGO_SCALE));
}

// Words broken between the layout's lines get no hyphen at the break. Pango adds such hyphens from 1.44 on, which
// brings the attribute that turns them off; an older one adds none.
void LeaveOutBreakHyphens(PangoLayout* layout)
{
#if PANGO_VERSION_CHECK(1, 44, 0)
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
#else
    (void)layout;
#endif
}

struct TextBox {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
};

TextBox LogicalBox(PangoLayout* layout)
{
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    return TextBox{static_cast<float>(logical.x) / PANGO_SCALE, static_cast<float>(logical.y) / PANGO_SCALE,
                   static_cast<float>(logical.width) / PANGO_SCALE, static_cast<float>(logical.height) / PANGO_SCALE};
}

// The layouts of the texts drawn lately on this thread: one-line texts keyed by text, font family, size, weight and
// style; texts in a rectangle also by the rectangle's width, the horizontal alignment and the ellipsis. A label
// drawn again (its halo, the next render, a pan) is not laid out again. Pango's objects stay on the thread that
// made them; each thread keeps its own.
//
// A layout not drawn or measured for a minute goes at the next use of the cache, so texts drawn once (a clock's
// seconds, a reading that changes every second, the distances of a moving ship) do not fill it: what it holds is the
// texts drawn within the last minute, at most kLimit of them.
class TextLayoutCache {
public:
    // Layouts kept; the least recently used goes first. Enough for the labels of a full screen.
    static constexpr size_t kLimit = 4096;
    // Milliseconds of the tick clock a layout stays without being used.
    static constexpr uint64_t kUnusedLimit = 60000;

    ~TextLayoutCache()
    {
        if (entries_.empty()) {
            return;
        }
        // The thread ends: the last layouts of its font map may take its Pango fonts with them.
        TextAlone alone;
        for (Entry& entry : entries_) {
            g_object_unref(entry.layout);
        }
    }

    // The one-line layout of the text in the state's font; null when no format can be made for the font. made is
    // set when the text was laid out now.
    PangoLayout* Line(const CanvasState& state, const std::string& utf8, bool& made)
    {
        std::string key = KeyOf('L', state, utf8, 0);
        made = false;
        DropUnused();
        if (PangoLayout* kept = Find(key)) {
            return kept;
        }
        PangoLayout* layout = NewFormat(state);
        if (layout == nullptr) {
            return nullptr;
        }
        pango_layout_set_width(layout, -1);
        pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
        pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
        HoldLayoutFonts(layout, nullptr);
        made = true;
        return Keep(std::move(key), layout);
    }

    // The layout of the text in a rectangle of the width (Pango's units): wrapped over lines (a word broken between
    // lines with a hyphen or without, by the state), or each paragraph on one line cut with "…" under the state's
    // ellipsis, aligned by the state's horizontal code.
    PangoLayout* InRect(const CanvasState& state, const std::string& utf8, int width, bool& made)
    {
        std::string key = KeyOf('R', state, utf8, width);
        made = false;
        DropUnused();
        if (PangoLayout* kept = Find(key)) {
            return kept;
        }
        PangoLayout* layout = NewFormat(state);
        if (layout == nullptr) {
            return nullptr;
        }
        if (state.ellipsis) {
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            pango_layout_set_height(layout, -1);
        } else {
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            if (!state.breakHyphens) {
                LeaveOutBreakHyphens(layout);
            }
        }
        pango_layout_set_alignment(layout, Alignment(state.horizontalAlign));
        pango_layout_set_width(layout, width);
        pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
        HoldLayoutFonts(layout, nullptr);
        made = true;
        return Keep(std::move(key), layout);
    }

    // The logical box of the layout Line or InRect gave last, measured once for the layout's life (its text, font
    // and shape never change) and kept with it.
    TextBox LastBox(CanvasCacheStats& stats)
    {
        Entry& entry = entries_.front();
        if (!entry.measured) {
            entry.box = LogicalBox(entry.layout);
            entry.measured = true;
            ++stats.textBoxes;
        }
        return entry.box;
    }

    static TextLayoutCache& ForThisThread()
    {
        thread_local TextLayoutCache cache;
        return cache;
    }

    size_t Size() const { return entries_.size(); }

    static PangoAlignment Alignment(int horizontalCode)
    {
        if (horizontalCode == kAlignCentre) {
            return PANGO_ALIGN_CENTER;
        }
        if (horizontalCode == kAlignTrailing) {
            return PANGO_ALIGN_RIGHT;
        }
        return PANGO_ALIGN_LEFT;
    }

private:
    struct Entry {
        std::string key;
        PangoLayout* layout = nullptr;
        bool measured = false;
        TextBox box;
        uint64_t usedAt = 0;  // tick milliseconds of the last use
    };

    // Takes the clock's time of this use and drops, least recently used first, the layouts not used for longer
    // than the limit. A layout used at a later time than now (another clock was installed meanwhile) goes too.
    void DropUnused()
    {
        now_ = CurrentClock().TickMilliseconds();
        while (!entries_.empty()) {
            const uint64_t usedAt = entries_.back().usedAt;
            if (usedAt <= now_ && now_ - usedAt <= kUnusedLimit) {
                break;
            }
            DropLast();
        }
    }

    void DropLast()
    {
        Entry& last = entries_.back();
        index_.erase(last.key);
        g_object_unref(last.layout);
        entries_.pop_back();
    }

    PangoLayout* Find(const std::string& key)
    {
        auto found = index_.find(key);
        if (found == index_.end()) {
            return nullptr;
        }
        entries_.splice(entries_.begin(), entries_, found->second);
        found->second->usedAt = now_;
        return found->second->layout;
    }

    PangoLayout* Keep(std::string key, PangoLayout* layout)
    {
        if (entries_.size() >= kLimit) {
            DropLast();
        }
        entries_.push_front(Entry{key, layout, false, TextBox{}, now_});
        index_.emplace(std::move(key), entries_.begin());
        return layout;
    }

    // The kind ('L' one line, 'R' in a rectangle), the family, then fixed-size fields, then the text: no two
    // different requests share a key.
    static std::string KeyOf(char kind, const CanvasState& state, const std::string& utf8, int width)
    {
        std::string key(1, kind);
        key.append(WideToUtf8(state.fontFamily));
        key.push_back('\0');
        char font[sizeof(float) + 1];
        std::memcpy(font, &state.fontSize, sizeof(float));
        font[sizeof(float)] = static_cast<char>((state.bold ? 1 : 0) | (state.italic ? 2 : 0));
        key.append(font, sizeof(font));
        if (kind == 'R') {
            char shape[sizeof(int) + 2];
            std::memcpy(shape, &width, sizeof(int));
            shape[sizeof(int)] = static_cast<char>(Alignment(state.horizontalAlign));
            shape[sizeof(int) + 1] = static_cast<char>((state.ellipsis ? 1 : 0) | (state.breakHyphens ? 0 : 2));
            key.append(shape, sizeof(shape));
        }
        key.append(utf8);
        return key;
    }

    std::list<Entry> entries_;
    uint64_t now_ = 0;  // the time of the current use
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

// True when the format was made with the calling thread's text context. Pango's font maps, contexts and layouts
// are not safe to share between threads: a canvas drawn on by another thread than the one that made its formats
// (a layer made on the UI thread and drawn by the render thread) makes them anew for that thread.
bool MadeOnThisThread(PangoLayout* layout)
{
    return pango_layout_get_context(layout) == ThreadTextContext();
}

// The offset of the text from the rectangle's top for the vertical code: 2 centre, 1 far, others near.
float VerticalOffset(int code, float boxHeight, float textHeight)
{
    if (code == kAlignMiddle) {
        return (boxHeight - textHeight) / 2;
    }
    if (code == kAlignFar) {
        return boxHeight - textHeight;
    }
    return 0;
}

}  // namespace

bool Canvas::Impl::EnsureTextBrush()
{
    if (textBrush != nullptr) {
        return true;
    }
    if (cr == nullptr) {
        return false;
    }
    textBrush = NewSolidPattern(state.textColor);
    if (textBrush == nullptr) {
        return false;
    }
    ++stats.textBrushes;
    return true;
}

CanvasRecord Canvas::Impl::MakeTextRecord(CanvasOp op, std::wstring_view text) const
{
    CanvasRecord record = MakeRecord(op);
    record.color = state.textColor;
    record.text.assign(text);
    record.fontFamily = state.fontFamily;
    record.fontSize = state.fontSize;
    record.bold = state.bold;
    record.italic = state.italic;
    return record;
}

bool Canvas::Impl::EnsureLineFormat()
{
    if (!EnsureTextBrush()) {
        return false;
    }
    if (lineFormat != nullptr && !MadeOnThisThread(lineFormat)) {
        DropLayout(lineFormat);
    }
    if (lineFormat != nullptr) {
        return true;
    }
    PangoLayout* layout = NewFormat(state);
    if (layout == nullptr) {
        return false;
    }
    pango_layout_set_width(layout, -1);
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    lineFormat = layout;
    ++stats.lineFormats;
    return true;
}

bool Canvas::Impl::EnsureRectFormat()
{
    if (!EnsureTextBrush()) {
        return false;
    }
    if (rectFormat != nullptr && !MadeOnThisThread(rectFormat)) {
        DropLayout(rectFormat);
    }
    if (rectFormat != nullptr) {
        return true;
    }
    rectFormat = NewFormat(state);
    if (rectFormat == nullptr) {
        return false;
    }
    if (!ApplyEllipsis() || !ApplyAlignment()) {
        DropLayout(rectFormat);
        return false;
    }
    ++stats.rectFormats;
    return true;
}

bool Canvas::Impl::ApplyAlignment()
{
    if (rectFormat == nullptr) {
        return false;
    }
    PangoAlignment alignment = PANGO_ALIGN_LEFT;
    if (state.horizontalAlign == kAlignCentre) {
        alignment = PANGO_ALIGN_CENTER;
    } else if (state.horizontalAlign == kAlignTrailing) {
        alignment = PANGO_ALIGN_RIGHT;
    }
    pango_layout_set_alignment(rectFormat, alignment);
    // The vertical code is applied when the text is placed (a layout has no paragraph alignment).
    return true;
}

bool Canvas::Impl::ApplyEllipsis()
{
    if (rectFormat == nullptr) {
        return false;
    }
    if (state.ellipsis) {
        // Each paragraph on one line, cut at a character with "…" where it does not fit.
        pango_layout_set_ellipsize(rectFormat, PANGO_ELLIPSIZE_END);
        pango_layout_set_height(rectFormat, -1);
    } else {
        // Words wrap over lines; a word longer than the line is broken between characters.
        pango_layout_set_ellipsize(rectFormat, PANGO_ELLIPSIZE_NONE);
        pango_layout_set_wrap(rectFormat, PANGO_WRAP_WORD_CHAR);
    }
    return true;
}

bool Canvas::EnsureTextFormat()
{
    return impl_->EnsureLineFormat();
}

bool Canvas::EnsureRectTextFormat()
{
    return impl_->EnsureRectFormat();
}

void Canvas::DrawText(float x, float y, std::wstring_view text)
{
    Impl& d = *impl_;
    if (!d.Drawable() || !d.EnsureLineFormat()) {
        return;
    }
    // After the format: a format made by another thread is let go outside any text operation.
    TextOperation operation;
    if (d.recorder != nullptr) {
        CanvasRecord record = d.MakeTextRecord(CanvasOp::Text, text);
        record.coords = {x, y};
        d.recorder->Add(std::move(record));
    }
    if (d.dryRun) {
        return;
    }
    bool made = false;
    PangoLayout* layout = TextLayoutCache::ForThisThread().Line(d.state, LayoutText(text), made);
    if (layout == nullptr) {
        return;
    }
    d.stats.textLayouts += made ? 1 : 0;
    cairo_new_path(d.cr);
    cairo_set_source(d.cr, d.textBrush);
    cairo_move_to(d.cr, x, y);
    HoldLayoutFonts(layout, d.cr);
    pango_cairo_show_layout(d.cr, layout);
    cairo_new_path(d.cr);
}

void Canvas::DrawTextInRect(float x, float y, float width, float height, std::wstring_view text)
{
    Impl& d = *impl_;
    if (!d.Drawable() || !d.EnsureRectFormat()) {
        return;
    }
    TextOperation operation;
    if (d.recorder != nullptr) {
        CanvasRecord record = d.MakeTextRecord(CanvasOp::TextInRect, text);
        record.coords = {x, y, width, height};
        record.horizontalAlign = d.state.horizontalAlign;
        record.verticalAlign = d.state.verticalAlign;
        record.ellipsis = d.state.ellipsis;
        record.breakHyphens = d.state.breakHyphens;
        d.recorder->Add(std::move(record));
    }
    if (d.dryRun) {
        return;
    }
    bool made = false;
    TextLayoutCache& layouts = TextLayoutCache::ForThisThread();
    PangoLayout* layout = layouts.InRect(d.state, LayoutText(text), LayoutWidth(width), made);
    if (layout == nullptr) {
        return;
    }
    d.stats.textLayouts += made ? 1 : 0;
    const TextBox box = layouts.LastBox(d.stats);
    const float offset = VerticalOffset(d.state.verticalAlign, height, box.height);
    cairo_new_path(d.cr);
    cairo_set_source(d.cr, d.textBrush);
    cairo_move_to(d.cr, x, y + offset);
    HoldLayoutFonts(layout, d.cr);
    pango_cairo_show_layout(d.cr, layout);
    cairo_new_path(d.cr);
}

RectF Canvas::MeasureText(float x, float y, std::wstring_view text)
{
    Impl& d = *impl_;
    if (d.cr == nullptr || !d.EnsureLineFormat()) {
        return RectF{};
    }
    TextOperation operation;
    bool made = false;
    TextLayoutCache& layouts = TextLayoutCache::ForThisThread();
    if (layouts.Line(d.state, LayoutText(text), made) == nullptr) {
        return RectF{};
    }
    d.stats.textLayouts += made ? 1 : 0;
    const TextBox box = layouts.LastBox(d.stats);
    return RectF{x + box.left, y + box.top, x + box.left + box.width, y + box.top + box.height};
}

RectF Canvas::MeasureTextInRect(float x, float y, float maxWidth, float maxHeight, std::wstring_view text, bool tight)
{
    Impl& d = *impl_;
    if (d.cr == nullptr || !d.EnsureRectFormat()) {
        return RectF{};
    }
    TextOperation operation;
    bool made = false;
    TextLayoutCache& layouts = TextLayoutCache::ForThisThread();
    if (layouts.InRect(d.state, LayoutText(text), LayoutWidth(maxWidth), made) == nullptr) {
        return RectF{};
    }
    d.stats.textLayouts += made ? 1 : 0;
    const TextBox box = layouts.LastBox(d.stats);
    const float top = box.top + VerticalOffset(d.state.verticalAlign, maxHeight, box.height);
    if (tight) {
        return RectF{x + box.left, y + top, x + box.left + box.width, y + top + box.height};
    }
    return RectF{x, y + top, x + maxWidth, y + top + box.height};
}

std::vector<std::wstring> Canvas::TextLinesInRect(float width, std::wstring_view text)
{
    Impl& d = *impl_;
    std::vector<std::wstring> lines;
    if (d.cr == nullptr || !d.EnsureRectFormat()) {
        return lines;
    }
    TextOperation operation;
    bool made = false;
    const std::string utf8 = LayoutText(text);
    PangoLayout* layout = TextLayoutCache::ForThisThread().InRect(d.state, utf8, LayoutWidth(width), made);
    if (layout == nullptr) {
        return lines;
    }
    d.stats.textLayouts += made ? 1 : 0;
    for (GSList* item = pango_layout_get_lines_readonly(layout); item != nullptr; item = item->next) {
        const auto* line = static_cast<const PangoLayoutLine*>(item->data);
        const auto start = static_cast<size_t>(std::clamp(line->start_index, 0, static_cast<int>(utf8.size())));
        const auto length = static_cast<size_t>(std::clamp(line->length, 0, static_cast<int>(utf8.size() - start)));
        std::wstring shown = Utf8ToWide(std::string_view(utf8).substr(start, length));
#if PANGO_VERSION_CHECK(1, 44, 0)
        // The run Pango shaped with a hyphen after its last character.
        for (const GSList* run = line->runs; run != nullptr; run = run->next) {
            const auto* glyphs = static_cast<const PangoGlyphItem*>(run->data);
            if (glyphs != nullptr && (glyphs->item->analysis.flags & PANGO_ANALYSIS_FLAG_NEED_HYPHEN) != 0) {
                shown.push_back(L'-');
                break;
            }
        }
#endif
        lines.push_back(std::move(shown));
    }
    return lines;
}

size_t KeptTextLayouts()
{
    return TextLayoutCache::ForThisThread().Size();
}

}  // namespace Velkor

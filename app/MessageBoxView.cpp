#include "app/MessageBoxView.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/Text.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "ui/uiRootPack.h"

namespace Velkor {

namespace {

constexpr int kWidth = 420;
constexpr int kSide = 20;
constexpr int kAbove = 16;
constexpr int kBelowText = 12;
constexpr int kButtonWidth = static_cast<int>(kDialogButtonWidth);
constexpr int kButtonHeight = static_cast<int>(kDialogButtonHeight);
constexpr int kBelowButton = 16;
// Everything of the box's height but its text.
constexpr int kChrome = kAbove + kBelowText + kButtonHeight + kBelowButton;
// The least text areas: of a message of one line, and of one of several.
constexpr int kLeastOneLine = 160 - kChrome;
constexpr int kLeastLines = 240 - kChrome;
// A pixel of room above and below the text's lines for the edges of their glyphs.
constexpr int kTextRoom = 2;
constexpr wchar_t kEllipsis = L'\u2026';

// The font, colour and wrapping the text is measured and drawn with, centred in its area. A word too long for a row
// (a folder's name) is broken without a hyphen: the paths read as they are, and copy as they are.
void SetMessageFont(Canvas& canvas, float displayScale)
{
    SetDialogTextFont(canvas, displayScale);
    canvas.SetTextAlign(1, 2);
    canvas.SetEllipsis(false);
    canvas.SetBreakHyphens(false);
}

// A canvas on a scratch row of pixels of the box's width, in the text's font: for measuring the text.
class MeasuringCanvas {
public:
    MeasuringCanvas(int width, float displayScale)
    {
        bound_ = scratch_.Create(width, 1) && canvas_.BeginImage(scratch_);
        if (bound_) {
            SetMessageFont(canvas_, displayScale);
        }
    }
    ~MeasuringCanvas() { canvas_.Reset(); }
    MeasuringCanvas(const MeasuringCanvas&) = delete;
    MeasuringCanvas& operator=(const MeasuringCanvas&) = delete;

    // False when no canvas could be had: nothing can be measured.
    bool Bound() const { return bound_; }
    Canvas& Get() { return canvas_; }

private:
    Image scratch_;
    Canvas canvas_;
    bool bound_ = false;
};

// The width the text is wrapped to in a box of the width.
float TextWidth(int boxWidth)
{
    return static_cast<float>(boxWidth - 2 * kSide);
}

std::vector<std::wstring> SplitLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(L'\n', start);
        lines.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) {
            return lines;
        }
        start = end + 1;
    }
}

std::wstring JoinLines(const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += (i == 0 ? L"" : L"\n") + lines[i];
    }
    return text;
}

// The line kept to `keep` characters: `head` of them from its start, the rest from its end, an ellipsis between.
std::wstring Shortened(const std::wstring& line, size_t keep, size_t head)
{
    if (line.size() <= keep) {
        return line;
    }
    return line.substr(0, head) + kEllipsis + line.substr(line.size() - (keep - head));
}

// The text's wrapped height, whole pixels, at the width.
int TextHeight(Canvas& canvas, const std::wstring& text, float width)
{
    const RectF box = canvas.MeasureTextInRect(0, 0, width, 1.0e6f, text, false);
    return static_cast<int>(std::ceil(box.Height())) + 2 * kTextRoom;
}

// The largest k in [0, most] for which fits(k) holds, fits being true for the smaller ones up to some k; -1 when
// not even fits(0) holds.
template <typename Fits>
int LargestFitting(int most, const Fits& fits)
{
    if (!fits(0)) {
        return -1;
    }
    int low = 0;
    int high = most;
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        if (fits(middle)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

// The lines with the middle ones kept to `middle` characters each (half from their start), and the last one to
// `last` (a third from its start, so that the system's reason at its end stays whole); a negative count keeps a line
// whole.
std::wstring ShortenedText(const std::vector<std::wstring>& lines, int middle, int last)
{
    std::vector<std::wstring> shown = lines;
    for (size_t i = 1; i + 1 < shown.size(); ++i) {
        if (middle >= 0) {
            const auto keep = static_cast<size_t>(middle);
            shown[i] = Shortened(shown[i], keep, (keep + 1) / 2);
        }
    }
    if (last >= 0 && shown.size() > 1) {
        const auto keep = static_cast<size_t>(last);
        shown.back() = Shortened(shown.back(), keep, keep / 3);
    }
    return JoinLines(shown);
}

}  // namespace

MessageBoxLayout LayOutMessageBox(std::string_view text, int screenWidth, int screenHeight, float displayScale)
{
    MessageBoxLayout layout;
    layout.width = screenWidth > 0 ? std::min(kWidth, screenWidth) : kWidth;
    const float textWidth = TextWidth(layout.width);
    const std::wstring whole = Utf8ToWide(text);
    const std::vector<std::wstring> lines = SplitLines(whole);
    const int least = lines.size() > 1 ? kLeastLines : kLeastOneLine;
    // The most text the screen has room for; negative: no limit.
    const int room = screenHeight > 0 ? std::max(screenHeight - kMessageBoxScreenMargin - kChrome, 0) : -1;

    MeasuringCanvas measuring(layout.width, displayScale);
    int textHeight = least;
    layout.text = whole;
    if (measuring.Bound()) {
        Canvas& canvas = measuring.Get();
        const auto fits = [&](const std::wstring& shown) {
            return room < 0 || TextHeight(canvas, shown, textWidth) <= room;
        };
        if (!fits(whole)) {
            size_t longest = 0;
            for (size_t i = 1; i + 1 < lines.size(); ++i) {
                longest = std::max(longest, lines[i].size());
            }
            const int middle = LargestFitting(static_cast<int>(longest),
                                              [&](int keep) { return fits(ShortenedText(lines, keep, -1)); });
            if (middle >= 0) {
                layout.text = ShortenedText(lines, middle, -1);
            } else {
                const int last = LargestFitting(static_cast<int>(lines.back().size()),
                                                [&](int keep) { return fits(ShortenedText(lines, 0, keep)); });
                // Not even that fits: the reason is kept whole, and the text stands from the top.
                layout.text = ShortenedText(lines, 0, last);
                layout.fromTop = last < 0;
            }
        }
        textHeight = std::max(least, TextHeight(canvas, layout.text, textWidth));
        if (room >= 0 && textHeight > room) {
            textHeight = room;
        }
    }
    layout.height = textHeight + kChrome;
    layout.textArea = RectF{static_cast<float>(kSide), static_cast<float>(kAbove),
                            static_cast<float>(layout.width - kSide), static_cast<float>(kAbove + textHeight)};
    const float buttonLeft = static_cast<float>(layout.width - kButtonWidth) / 2.0f;
    const float buttonTop = static_cast<float>(kAbove + textHeight + kBelowText);
    layout.button = RectF{buttonLeft, buttonTop, buttonLeft + kButtonWidth, buttonTop + kButtonHeight};
    return layout;
}

std::vector<std::wstring> MessageBoxTextRows(const MessageBoxLayout& layout, float displayScale)
{
    MeasuringCanvas measuring(layout.width, displayScale);
    if (!measuring.Bound()) {
        return {};
    }
    return measuring.Get().TextLinesInRect(TextWidth(layout.width), layout.text);
}

void BuildMessageBoxViews(uiRootPack& root, const MessageBoxLayout& layout, std::function<void()> ok)
{
    auto* label = new uiView;
    const RectF& area = layout.textArea;
    PlaceDialogView(label, area.left, area.top, area.Width(), area.Height());
    label->OnDraw = [text = layout.text, fromTop = layout.fromTop](uiView* view, Canvas* canvas) {
        SetMessageFont(*canvas, view->DisplayScale());
        canvas->SetTextAlign(1, fromTop ? 0 : 2);
        const RectF& frame = view->frame;
        canvas->DrawTextInRect(frame.left, frame.top, frame.Width(), frame.Height(), text);
    };
    root.AddToRoot(label);
    AddDialogButton(root, L"确定", layout.button.left, layout.button.top, std::move(ok));
    root.Layout();
}

}  // namespace Velkor

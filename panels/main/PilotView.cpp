/*
 * Paints one pilotage plan as a table of five cells and turns the plan's fields into the texts
 * shown there. The constructor installs the static Draw as the view's paint handler, so each paint
 * starts from the frame and the item the entry holds at that moment. Draw lays down the
 * background, then the dividing lines, then the texts, which it gets from the three formatting
 * functions below. Those functions work on their arguments alone and share nothing with the view.
 */
#include "panels/main/PilotView.h"

#include <ctime>

#include "base/Text.h"
#include "panels/main/MapTips.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/UiConstants.h"

namespace UI {

using Velkor::Canvas;
using Velkor::uiView;

namespace {

// The left column's share of the width; the lines' inset from the frame and their width, layout units; the texts'
// size as a share of the height.
constexpr float kLeftColumn = 0.3f;
constexpr float kLineInset = 0.5f;
constexpr float kLineWidth = 0.2f;
constexpr float kTextPart = 0.2f;

// Turns the four edges into the origin and size the canvas takes. The alignment is not set here:
// it comes from the SetTextAlign call in Draw, which must run first.
void DrawCentred(Canvas* canvas, float left, float top, float right, float bottom, const std::wstring& text)
{
    canvas->DrawTextInRect(left, top, right - left, bottom - top, text);
}

}  // namespace

PilotView::PilotView()
{
    OnDraw = &PilotView::Draw;
}

PilotView::~PilotView() = default;

void PilotView::Draw(uiView* view, Canvas* canvas)
{
    // The handler receives a plain uiView, so the cast finds the entry with the item; a null view
    // or one of another type ends here, before the frame is read.
    auto* entry = dynamic_cast<PilotView*>(view);
    if (entry == nullptr || canvas == nullptr) {
        return;
    }
    const Velkor::RectF f = view->frame;
    const float w = f.Width();
    const float h = f.Height();
    // Layout units times this give frame units, so insets and line widths follow the display
    // scale.
    const float unit = 1.0f / view->DisplayScale();
    canvas->SetColor(Velkor::ModeChrome(Velkor::Color(kMapTipsBackground)));
    // Twice: the translucent colour over itself makes the entry denser than the popup.
    canvas->FillRect(f.left, f.top, f.right, f.bottom);
    canvas->FillRect(f.left, f.top, f.right, f.bottom);

    // With a frame of 100 by 60 at the origin the split is at x 30, the lower line at y 40 across
    // both columns, the upper line at y 20 in the right column only, and the text size is 12.
    const float split = f.left + kLeftColumn * w;
    canvas->SetLineWidth(kLineWidth * unit);
    canvas->SetStrokeColor(Velkor::ModeColorLabel());
    canvas->DrawLine(split, f.top + kLineInset * unit, split, f.bottom - kLineInset * unit);
    canvas->DrawLine(f.left + kLineInset * unit, f.top + 2.0f * h / 3.0f, f.right - kLineInset * unit,
                     f.top + 2.0f * h / 3.0f);
    canvas->DrawLine(split + kLineInset * unit, f.top + h / 3.0f, f.right - kLineInset * unit, f.top + h / 3.0f);

    const Velkor::PlanItem& item = entry->item;
    canvas->SetFont(Velkor::kFontMain, kTextPart * h, false, false);
    canvas->SetTextColor(Velkor::ModeColorText());
    canvas->SetTextAlign(1, 2);
    canvas->SetEllipsis(false);
    const float third = f.top + h / 3.0f;
    const float twoThirds = f.top + 2.0f * h / 3.0f;
    DrawCentred(canvas, f.left, f.top, split, twoThirds, Velkor::Utf8ToWide(item.nameZH));
    DrawCentred(canvas, f.left, twoThirds, split, f.bottom, Velkor::Utf8ToWide(item.dynamic));
    DrawCentred(canvas, split, f.top, f.right, third, PilotNamesText(item));
    DrawCentred(canvas, split, third, f.right, twoThirds, PlanTimeText(item.planTime));
    // The passage is cut with an ellipsis when it does not fit.
    canvas->SetEllipsis(true);
    DrawCentred(canvas, split, twoThirds, f.right, f.bottom, PassageText(item));
    canvas->SetEllipsis(false);
}

std::wstring PilotNamesText(const Velkor::PlanItem& item)
{
    if (item.pilots.empty()) {
        return L"---";
    }
    std::wstring text;
    for (const std::string& pilot : item.pilots) {
        // Tests the text gathered so far, not the position: "A" and "B" give "A,B", and an empty
        // first name puts no comma in front of the second.
        if (!text.empty()) {
            text += L",";
        }
        text += Velkor::Utf8ToWide(pilot);
    }
    return text;
}

std::wstring PlanTimeText(int64_t planTime)
{
    const auto seconds = static_cast<std::time_t>(planTime);
    std::tm local{};
    // The value counts as seconds since 1970 in UTC, so 0 is a real time and is shown; only a
    // failed conversion gives the empty text.
    if (localtime_r(&seconds, &local) == nullptr) {
        return {};
    }
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    if (length == 0) {
        return {};
    }
    return Velkor::Utf8ToWide(std::string_view(text, length), Velkor::kCodePageAnsi);
}

// "A" and "B" give "A-B"; without an end the dash is left out too, and an empty start with an end
// gives "-B".
std::wstring PassageText(const Velkor::PlanItem& item)
{
    std::wstring text = Velkor::Utf8ToWide(item.startPos);
    if (!item.endPos.empty()) {
        text += L"-";
        text += Velkor::Utf8ToWide(item.endPos);
    }
    return text;
}

}  // namespace UI

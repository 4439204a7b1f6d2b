/*
 * Helpers for drawing a style sample in a list: measure the style's symbols, draw them around a
 * point, shorten the name and frame the list. StyleSymbolUnion comes first, and its box is handed
 * to DrawStyleSymbols; both pick symbols through SymbolOf and turn them with SymbolPainterAngle,
 * so what is measured matches what is drawn.
 */
#include "ui/uiStyleSample.h"

#include <algorithm>
#include <cmath>

#include "render/Canvas.h"
#include "ui/CompositeStyles.h"
#include "ui/UiColors.h"
#include "ui/uiList.h"

namespace Velkor {

namespace {

constexpr Color kFrameGrey{128, 128, 128, 255};
constexpr float kAttentionWidth = 3.0f;

// The symbol index and rotation of an SY or SYD instruction; false for other instructions.
bool SymbolOf(const InstBS& instruction, uint16_t& index, float& rotation)
{
    if (instruction.Kind() == InstKind::SY) {
        index = static_cast<uint16_t>(static_cast<const InstSY&>(instruction).symbol);
        rotation = 0.0f;
        return true;
    }
    if (instruction.Kind() == InstKind::SYD) {
        const auto& symbol = static_cast<const InstSYD&>(instruction);
        index = static_cast<uint16_t>(symbol.symbol);
        rotation = symbol.rotation;
        return true;
    }
    return false;
}

}  // namespace

uint16_t SymbolPainterAngle(float rotation)
{
    if (!std::isfinite(rotation)) {
        return 0;
    }
    // fmod keeps the sign, so a negative remainder is lifted by 360 below: -90 becomes 270, and
    // 360 - 270 gives 90.
    double r = std::fmod(static_cast<double>(rotation), 360.0);
    if (r >= 360.0) {
        r -= 360.0;
    }
    if (r < 0.0) {
        r += 360.0;
    }
    const auto whole = static_cast<int32_t>(std::round(r));
    // A remainder such as 359.7 rounds to 360 and also ends as 0, so the result stays within 0 to
    // 359.
    return whole == 0 ? uint16_t{0} : static_cast<uint16_t>(360 - whole);
}

std::optional<PixelExtent> StyleSymbolUnion(ChartPainter& painter, const CompositeStyle& style)
{
    std::optional<PixelExtent> box;
    for (const auto& instruction : style.instructions) {
        uint16_t index = 0;
        float rotation = 0.0f;
        if (!SymbolOf(*instruction, index, rotation)) {
            continue;
        }
        PixelExtent extent;
        if (!painter.SymbolExtent(index, SymbolPainterAngle(rotation), extent, true)) {
            continue;
        }
        if (!box) {
            box = extent;
        } else {
            box->x1 = std::min(box->x1, extent.x1);
            box->y1 = std::min(box->y1, extent.y1);
            box->x2 = std::max(box->x2, extent.x2);
            box->y2 = std::max(box->y2, extent.y2);
        }
    }
    return box;
}

void DrawStyleSymbols(ChartPainter& painter, Canvas& canvas, const CompositeStyle& style, const PixelExtent& box,
                      float cx, float cy)
{
    // One offset serves all symbols, which keeps their positions relative to each other. A box
    // from 10 to 21 has its centre at 15, so with cx = 100 each symbol is drawn at x = 85.
    const int32_t ux = (box.x1 + box.x2) / 2;
    const int32_t uy = (box.y1 + box.y2) / 2;
    for (const auto& instruction : style.instructions) {
        uint16_t index = 0;
        float rotation = 0.0f;
        if (!SymbolOf(*instruction, index, rotation)) {
            continue;
        }
        painter.DrawSymbol(index, static_cast<int32_t>(cx - static_cast<float>(ux)),
                           static_cast<int32_t>(cy - static_cast<float>(uy)), SymbolPainterAngle(rotation));
        // Leaves the text colour opaque black once a symbol has been drawn, so a caller wanting
        // another colour must set it afterwards.
        canvas.SetTextColor(Color{0, 0, 0, 255});
    }
}

std::wstring FitNameToWidth(Canvas& canvas, const std::wstring& name, float width)
{
    if (canvas.MeasureText(0, 0, name).Width() <= width) {
        return name;
    }
    // The test compares before it decrements, so keep runs from size - 1 down to 0 without
    // wrapping. At 0 the dots are returned even if they are wider than the width.
    for (size_t keep = name.size(); keep-- > 0;) {
        std::wstring shortened = name.substr(0, keep) + L"...";
        if (keep == 0 || canvas.MeasureText(0, 0, shortened).Width() <= width) {
            return shortened;
        }
    }
    // Reached only for an empty name that failed the first width test, since the loop then has no
    // pass.
    return L"...";
}

void DrawPickerFrame(uiList* list, Canvas* canvas, bool attention)
{
    if (list == nullptr || canvas == nullptr) {
        return;
    }
    canvas->SetLineWidth(attention ? kAttentionWidth : 1.0f);
    canvas->SetStrokeColor(attention ? Color(kColorRedAccent) : kFrameGrey);
    canvas->DrawRect(list->frame, PaintMode::Stroke);
}

}  // namespace Velkor

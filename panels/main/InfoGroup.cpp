/*
 * Paints the cells of a card as a label, a value and an optional unit in horizontal bands.
 * DrawCell derives the label and value font sizes from its box and stores them; DrawLargeCell
 * takes both and DrawCentredLine the value size, so a DrawCell has to come first, as both sizes
 * start at 0. A null canvas ends a call before the sizes change.
 */
#include "panels/main/InfoGroup.h"

#include <cmath>

#include "panels/main/InfoBlock.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/UiConstants.h"

namespace UI {

using namespace Velkor;

void SetCardFont(Canvas* canvas, float size)
{
    canvas->SetFont(kFontNarrow, size, false, false);
}

float SetCardFontFitting(Canvas* canvas, std::wstring_view text, float size, float width)
{
    return SetFontFitting(canvas, kFontNarrow, false, {text}, size, width);
}

void InfoGroup::DrawCell(Canvas* canvas, const RectF& box, float columnWidth, int column, const CardCell& cell)
{
    if (canvas == nullptr) {
        return;
    }
    const float left = box.left + columnWidth * static_cast<float>(column);
    const float right = left + columnWidth;
    const float labelTop = box.top + Units(0.5f);
    // For a box 30 pixels high with half a unit at 2 pixels, the label band runs from 2 to 12 and
    // the value band from 12 to 28, giving font sizes of 9 and 14.4.
    const float labelBottom = labelTop + box.Height() / 3.0f;
    const float valueBottom = box.bottom - Units(0.5f);
    labelSize = 0.9f * (labelBottom - labelTop);
    valueSize = 0.9f * (valueBottom - labelBottom);

    SetCardFont(canvas, labelSize);
    canvas->SetTextColor(ModeColorLabel());
    DrawTextCentredIn(canvas, cell.label, left, right, labelTop, labelBottom);
    SetCardFont(canvas, valueSize);
    canvas->SetTextColor(ModeColorText());
    const RectF value = DrawTextCentredIn(canvas, cell.value, left, right, labelBottom, valueBottom);
    if (!cell.unit.empty()) {
        SetCardFont(canvas, valueSize * 0.5f);
        canvas->SetTextColor(ModeColorLabel());
        // The unit hangs on the box drawn for the value, so the value stays centred in its column
        // with or without one.
        DrawTextLeftAt(canvas, cell.unit, value.right + Units(1.5f), labelBottom, valueBottom);
    }
}

void InfoGroup::DrawLargeCell(Canvas* canvas, const RectF& rect, const CardCell& cell, float factor)
{
    if (canvas == nullptr) {
        return;
    }
    const float labelTop = rect.top + Units(0.5f);
    SetCardFont(canvas, labelSize);
    canvas->SetTextColor(ModeColorLabel());
    DrawTextCentredIn(canvas, cell.label, rect.left, rect.right, labelTop, labelTop + rect.Height() / 4.0f);
    const float size = factor * valueSize;
    const float bottom = rect.bottom - Units(1.0f);
    SetCardFont(canvas, size);
    canvas->SetTextColor(ModeColorText());
    // Centred over the full height, not below the label; the unit then gets what is left beneath
    // the value's box.
    const RectF value = DrawTextCentredIn(canvas, cell.value, rect.left, rect.right, rect.top, bottom);
    if (!cell.unit.empty()) {
        SetCardFont(canvas, size * 0.5f);
        canvas->SetTextColor(ModeColorLabel());
        DrawTextCentredIn(canvas, cell.unit, rect.left, rect.right, value.bottom, bottom);
    }
}

void InfoGroup::DrawCentredLine(Canvas* canvas, const RectF& rect, std::wstring_view text, float factor)
{
    if (canvas == nullptr) {
        return;
    }
    // A factor of 0 needs no earlier DrawCell, since the size then comes from layout units alone.
    const float size = std::fabs(factor) <= 0.000001f ? Units(3.0f) : factor * valueSize;
    SetCardFont(canvas, size);
    canvas->SetTextColor(ModeColorText());
    DrawTextCentredIn(canvas, text, rect.left, rect.right, rect.top, rect.bottom);
}

}  // namespace UI

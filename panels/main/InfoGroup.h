// The painter of the target card's cells (panels/main/ItemView.h): a box column with a label over a value and an
// optional unit, the large cell of the detail page and the centred lines, all in the card's narrow font and the
// display-mode colours (labels and units in the caption colour, values in the text colour). It keeps the label and
// value sizes of the last cell it painted, which the large cell and the lines scale from.
//
// Sizes are pixels; layout units become pixels through the pixel size in force (Units, panels/main/InfoBlock.h).
// UI thread only.
#pragma once

#include <string>
#include <string_view>

#include "render/CanvasTypes.h"

namespace Velkor {
class Canvas;
}

namespace UI {

// One cell: its label, its value and its unit (may be empty).
struct CardCell {
    std::wstring label;
    std::wstring value;
    std::wstring unit;
};

class InfoGroup {
public:
    virtual ~InfoGroup() = default;

    // The column'th of the box's columns of the width: the label centred in the band of a third of the box's height
    // below its top + 0.5, at 0.9 of that band; the value centred in the band from there down to the box's bottom
    // - 0.5, at 0.9 of that band; a unit at half the value size, 1.5 right of the value's right end, centred in the
    // value band. Keeps the two sizes.
    void DrawCell(Velkor::Canvas* canvas, const Velkor::RectF& box, float columnWidth, int column,
                  const CardCell& cell);
    // The label at the kept label size, centred in the band from the top + 0.5 down a quarter of the height; the
    // value at factor x the kept value size, centred between the top and the bottom - 1; a unit at half that size,
    // centred in the band from the value's lower edge to the bottom - 1.
    void DrawLargeCell(Velkor::Canvas* canvas, const Velkor::RectF& rect, const CardCell& cell, float factor = 1.5f);
    // The text in the text colour centred in the rectangle: at 3 layout units when the factor is 0 (within 1e-6),
    // else at factor x the kept value size.
    void DrawCentredLine(Velkor::Canvas* canvas, const Velkor::RectF& rect, std::wstring_view text, float factor);

    // Pixels, from the last DrawCell.
    float labelSize = 0.0f;
    float valueSize = 0.0f;
};

// Sets the card's font ("Arial Narrow") at the size in pixels.
void SetCardFont(Velkor::Canvas* canvas, float size);
// Sets the card's font at the size, or at a smaller one at which the text fits the width (pixels); gives the size
// set. The card's views clip what they paint, so a text wider than its room would lose its end (a bearing its
// degree sign), and how wide a text runs depends on the font the system finds for the narrow family, which may be
// a wider one.
float SetCardFontFitting(Velkor::Canvas* canvas, std::wstring_view text, float size, float width);

}  // namespace UI

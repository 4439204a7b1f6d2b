/*
 * Paints a two-column row directly on the canvas from one root-group callback, without child
 * views. Paint splits the frame at its middle and calls DrawColumn for the left and then the right
 * half. A signed right value first passes through SignedValueText, and the number it reads decides
 * which edge of the right column gets the arrow and how much room the value must leave there.
 * Callers have to fill the members before the paint, because nothing is fetched here.
 */
#include "panels/main/BkParallel.h"

#include <cmath>
#include <cstdlib>

#include "base/ValueText.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiGlyphs.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr float kLabelBand = 0.38f;
constexpr float kValueBandTop = 0.2f;
constexpr float kUnitFontFactor = 0.3f;
constexpr float kArrowSizeUnits = 8.0f;
constexpr float kArrowBaseUnits = 4.7f;

// Label and unit are references, so a Column must not outlive the strings it was made from; Paint
// builds it as a temporary for a single call. The value is a copy, since the signed text is made
// on the spot.
struct Column {
    const std::wstring& label;
    std::string value;
    const std::string& unit;
    int32_t placement;
    // The room a turn arrow takes at the column's left or right edge, pixels (0: no arrow there); the value and its
    // unit keep clear of it.
    float leftMark = 0.0f;
    float rightMark = 0.0f;
};

// One column in [left, right]: the label over the value, the unit 1 unit right of the value (moved in with it
// where it would run past the column's edge or into an arrow); gives the box of the value drawn.
RectF DrawColumn(Canvas* canvas, const BkParallel& row, const Column& column, float left, float right, float t, float b)
{
    // The bands overlap on purpose of the constants: with h = 100 the label has 0 to 38 and the
    // value 20 to 100. With the default factors the label font is 38 * 0.6 = 22.8 and the value
    // font 80 * 0.4 = 32, while the unit is 80 * 0.3 = 24 and ignores valueFontFactor.
    const float h = b - t;
    const float labelBottom = t + kLabelBand * h;
    SetBlockFont(canvas, kLabelBand * h * row.labelFontFactor, false);
    canvas->SetTextColor(ModeColorLabel());
    DrawTextCentredIn(canvas, column.label, left, right, t, labelBottom);

    const float valueSize = 0.8f * h;
    const bool withUnit = !column.unit.empty() && column.placement >= 0 && column.placement <= 2;
    const std::wstring text = FromAnsiText(column.value);
    const std::wstring unit = withUnit ? FromAnsiText(column.unit) : std::wstring();
    const BlockTextFont unitFont{kBlockFont, valueSize * kUnitFontFactor, true};
    // The arrow room narrows only the limits; the wanted centre stays the middle of the full
    // column, so a short value does not shift when an arrow appears.
    const ValueUnitPlace place = PlaceValueAndUnit(canvas, text,
                                                   BlockTextFont{kBlockFont, valueSize * row.valueFontFactor, true},
                                                   unit, unitFont, Units(1.0f), (left + right) * 0.5f,
                                                   left + column.leftMark, right - column.rightMark);
    canvas->SetTextColor(ModeColorText());
    const RectF value = DrawTextLeftAt(canvas, text, place.valueLeft, t + kValueBandTop * h, b);

    if (withUnit) {
        SetBlockFont(canvas, unitFont.size, unitFont.bold);
        canvas->SetTextColor(ModeColorLabel());
        const RectF box = canvas->MeasureText(0, 0, unit);
        float top = labelBottom;
        // Middle centres the unit between the label's bottom and the value's bottom: 38, 80 and a
        // unit 20 high give (38 + 80 - 20) / 2 = 49. Bottom would give 60, and Top keeps 38.
        if (column.placement == static_cast<int32_t>(UnitPlacement::Middle)) {
            top = (labelBottom + value.bottom - box.Height()) * 0.5f;
        } else if (column.placement == static_cast<int32_t>(UnitPlacement::Bottom)) {
            top = value.bottom - box.Height();
        }
        // A measured box need not begin at the origin, so its own left and top are subtracted to
        // land the visible box on the wanted spot.
        canvas->DrawText(place.unitLeft - box.left, top - box.top, unit);
    }
    return value;
}

}  // namespace

BkParallel::BkParallel()
{
    // The callback holds this, so it is valid only while the row lives at the same address.
    pack.rootGroup.OnDraw = [this](uiView*, Canvas* canvas) { Paint(canvas); };
}

float BkParallel::Width() const
{
    return HostShelfWidth(*this);
}

float BkParallel::Height() const
{
    return Units(static_cast<float>(height));
}

std::string BkParallel::SignedValueText(const std::string& value, double& v)
{
    v = std::strtod(value.c_str(), nullptr);
    // Text without a leading number reads as 0, so it ends here together with infinity, NaN and
    // tiny values: "0.0" is shown and v is exactly 0, which gives no arrow.
    if (!std::isfinite(v) || std::fabs(v) <= 0.000001) {
        v = 0.0;
        return "0.0";
    }
    return FormatNumber(v, false);
}

void BkParallel::Paint(Canvas* canvas)
{
    const RectF f = pack.rootGroup.frame;
    if (canvas == nullptr || f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    const float l = f.left;
    const float r = f.right;
    const float b = f.bottom;
    const float t = f.top + BlockTopInset(*this);
    const float h = b - t;
    const float m = (l + r) * 0.5f;
    if (drawBackground) {
        FillBlockBackground(canvas, l, t, r, b);
    }
    if (drawDivider) {
        canvas->SetLineWidth(1.0f);
        canvas->SetStrokeColor(ModeColorLabel());
        canvas->DrawLine(m, t + Units(1.0f), m, b - Units(1.0f));
    }
    DrawColumn(canvas, *this, Column{leftLabel, leftValue, leftUnit, leftUnitPlacement}, l, m, t, b);

    // Stays 0 for an unsigned value, so no arrow room is reserved and the text is shown as the
    // owner wrote it.
    double v = 0.0;
    std::string shown = rightValue;
    if (rightValueSigned) {
        shown = SignedValueText(rightValue, v);
    }
    // The turn arrow's base stands kArrowBaseUnits in from the column's edge on its side, its tip nearer the edge.
    const float arrowRoom = Units(kArrowBaseUnits);
    DrawColumn(canvas, *this,
               Column{rightLabel, shown, rightUnit, rightUnitPlacement, v < 0 ? arrowRoom : 0.0f,
                      v > 0 ? arrowRoom : 0.0f},
               m, r, t, b);
    if (!rightValueSigned) {
        return;
    }
    const float arrowTop = f.top + kLabelBand * h;
    if (v > 0) {
        DrawStatusGlyph(canvas, r - arrowRoom, arrowTop, Units(kArrowSizeUnits), StatusGlyph::Right);
    } else if (v < 0) {
        DrawStatusGlyph(canvas, m + arrowRoom, arrowTop, Units(kArrowSizeUnits), StatusGlyph::Left);
    }
}

}  // namespace UI

/*
 * Paints three speeds over a ship outline: the root callback draws background and hull, and three
 * stacked text views draw the numbers. Each readout asks the predictor anew through ReadoutKnots,
 * which picks the speed by the view's id and converts it to knots. DrawReadout shows the magnitude
 * as text and the sign as an arrow, then sets the view's font size and shift before TextView::Draw
 * writes the number. BuildViews must follow the constructor, and it chains the views from top to
 * bottom by id.
 */
#include "panels/main/BkRunInfo.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/ValueText.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/TextView.h"
#include "ui/uiGlyphs.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr float kRunHeight = 45.8f;
constexpr uiViewId kSpacerView = 11;
constexpr float kReadoutHeight = 8.0f;
constexpr float kReadoutGap = 4.0f;
constexpr float kSideInset = 1.5f;
// Font sizes of the speed readouts and their unit, fractions of the readout's height.
constexpr float kReadoutFont = 0.8f;
constexpr float kReadoutUnitFont = 0.4f;
// The hull outline: opaque white whatever the display mode, half a pixel wide.
constexpr Color kHullColour = 0xFFFFFFFF;
constexpr float kHullLineWidth = 0.5f;
constexpr double kNearZero = 0.000001;

// The predictor's value shown by the view, in knots; none while the predictor gives no speeds.
std::optional<double> ReadoutKnots(uiViewId id)
{
    // The list holds the bow's speed at 0, the stern's at 1 and the speed ahead at 2, which
    // differs from the order on screen. An id other than bow or stern falls to index 2.
    std::vector<double> speeds;
    ReadOwnShipPrediction(speeds);
    size_t index = 2;
    if (id == kRunBowView) {
        index = 0;
    } else if (id == kRunSternView) {
        index = 1;
    }
    // A list that is too short and a value that is not finite both count as no speed, so neither
    // reaches the formatter.
    if (speeds.size() < 3 || !std::isfinite(speeds[index])) {
        return std::nullopt;
    }
    return MetresPerSecondToKnots(speeds[index]);
}

void DrawReadout(uiView* view, Canvas* canvas)
{
    auto* text = dynamic_cast<TextView*>(view);
    if (text == nullptr || canvas == nullptr) {
        return;
    }
    const RectF f = view->frame;
    const float h = f.Height();
    text->textColour = ModeColorText();
    const std::optional<double> reading = ReadoutKnots(view->id);
    const double v = reading.value_or(0.0);
    const std::string value = reading ? FormatNumber(v, true) : std::string(kNoValueText);
    text->text = FromAnsiText(value);
    // The number is printed without its sign, so the arrow alone tells the direction. Below
    // kNearZero, compared in knots, there is no direction to show.
    if (reading && std::fabs(v) > kNearZero) {
        if (view->id == kRunAheadView) {
            // The ahead arrow stands at the left, level with the number: for a readout from 0 to
            // 80, y is 40 - 16 = 24. The sideways arrows below stand at the edge they point to.
            const float y = (f.top + f.bottom) * 0.5f - 0.2f * h;
            DrawStatusGlyph(canvas, f.left + 0.2f * h, y, h, v >= 0 ? StatusGlyph::Up : StatusGlyph::Down);
        } else if (v >= 0) {
            DrawStatusGlyph(canvas, f.right - 0.4f * h, f.top, h, StatusGlyph::Right);
        } else {
            DrawStatusGlyph(canvas, f.left + 0.4f * h, f.top, h, StatusGlyph::Left);
        }
    }
    // A speed and its unit stand centred together, the speed moved left by half the unit's width (and both further
    // left, or the speed smaller, where the view would cut the unit); "---" stands alone, centred, with no unit
    // beside what is no speed.
    const std::wstring unit = FromAnsiText(UnitBeside(value, "kn"));
    if (f.Width() > 0 && h > 0) {
        const float middle = (f.left + f.right) * 0.5f;
        const BlockTextFont unitFont{kBlockFont, kReadoutUnitFont * h, false};
        float unitWidth = 0.0f;
        if (!unit.empty()) {
            SetBlockFont(canvas, unitFont.size, unitFont.bold);
            // Measured before placing because the speed's centre moves left by half of it: with
            // the middle at 50 and a unit 10 wide, the speed is centred on 45. Without a unit the
            // width stays 0 and the text is centred on 50.
            unitWidth = TextWidth(canvas, unit);
        }
        const ValueUnitPlace place =
            PlaceValueAndUnit(canvas, text->text, BlockTextFont{kBlockFont, kReadoutFont * h, text->bold}, unit,
                              unitFont, Units(0.5f), middle - unitWidth * 0.5f, f.left, f.right);
        // Size and shift are computed afresh from kReadoutFont, so a reduction made for a long
        // number does not carry over to a shorter one.
        text->fontFactor = place.valueSize / h;
        text->offsetX = place.valueLeft + place.valueWidth * 0.5f - middle;
        if (!unit.empty()) {
            SetBlockFont(canvas, unitFont.size, unitFont.bold);
            canvas->SetTextColor(ModeColorLabel());
            DrawTextLeftAt(canvas, unit, place.unitLeft, f.top + Units(1.2f), f.bottom + Units(1.2f));
        }
    }
    TextView::Draw(view, canvas);
}

// Places a readout under the view named by above, which has to be in the same block. With the root
// as above, it starts at the root's top and gap is not used.
TextView* AddReadout(BkRunInfo* block, uiViewId id, uiViewId above, float gap, float fontFactor)
{
    auto* view = new TextView;
    view->id = id;
    view->fontFactor = fontFactor;
    view->SetX(uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(0.0f, kRootGroupId), uiLength::Mm(kSideInset)));
    view->SetWidth(uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(1.0f, kRootGroupId), uiLength::Mm(-kSideInset)));
    view->SetY(above == kRootGroupId
                   ? uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kRootGroupId))
                   : uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(1.0f, above), uiLength::Mm(gap)));
    view->SetHeight(uiDimension::Fixed(uiLength::Mm(kReadoutHeight)));
    block->pack.AddToRoot(view);
    return view;
}

}  // namespace

// A knot is 1852 metres an hour, so 10 m/s is 36000 / 1852, about 19.44 knots.
double MetresPerSecondToKnots(double metresPerSecond)
{
    return metresPerSecond * 3600.0 / 1852.0;
}

// Uses the same conversion and format as the painted readouts: 5 m/s is about 9.72 knots and reads
// "9.7".
std::string SpeedReadoutText(double metresPerSecond)
{
    return FormatNumber(MetresPerSecondToKnots(metresPerSecond), true);
}

BkRunInfo::BkRunInfo() : InfoBlock(BlockKind::Speed, kRunHeight)
{
    pack.rootGroup.OnDraw = [this](uiView*, Canvas* canvas) { PaintBackground(canvas); };
}

void BkRunInfo::BuildViews(BkRunInfo* block)
{
    if (block == nullptr) {
        return;
    }
    // The spacer gets no callback here; it only holds the top 8 units free. The readouts then take
    // 8 to 16, 20 to 28 and 32 to 40, so the bow's speed starts where the hull's straight sides
    // begin.
    AddReadout(block, kSpacerView, kRootGroupId, 0.0f, 0.35f);
    AddReadout(block, kRunBowView, kSpacerView, 0.0f, kReadoutFont)->OnDraw = &DrawReadout;
    AddReadout(block, kRunAheadView, kRunBowView, kReadoutGap, kReadoutFont)->OnDraw = &DrawReadout;
    AddReadout(block, kRunSternView, kRunAheadView, kReadoutGap, kReadoutFont)->OnDraw = &DrawReadout;
}

void BkRunInfo::PaintBackground(Canvas* canvas)
{
    const RectF f = pack.rootGroup.frame;
    if (canvas == nullptr || f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    const float bottom = f.bottom - kBlockBottomGap;
    FillBlockBackground(canvas, f.left, f.top, f.right, bottom);
    // The hull is drawn in layout units from the frame's edges. The sides run from 8 units below
    // the top down to b, the bow slopes in 8 units on either side, and the stern corners are cut
    // by 2. The sides are inset by 9.5, so the frame must be wider than 2 * (9.5 + 8) = 35 units
    // for the bow's flat front to have any length.
    const float u = Units(1.0f);
    const float l = f.left + 9.5f * u;
    const float r = f.right - 9.5f * u;
    const float t = f.top;
    // Three units above the background's bottom; the stern line lies 2 lower, which leaves 1 unit
    // of background under the hull.
    const float b = bottom - 3.0f * u;
    canvas->SetLineWidth(kHullLineWidth);
    canvas->SetStrokeColor(kHullColour);
    canvas->DrawLine(l, t + 8 * u, l + 8 * u, t + u);
    canvas->DrawLine(l + 8 * u, t + u, r - 8 * u, t + u);
    canvas->DrawLine(r - 8 * u, t + u, r, t + 8 * u);
    canvas->DrawLine(l, t + 8 * u, l, b);
    canvas->DrawLine(r, t + 8 * u, r, b);
    canvas->DrawLine(l, b, l + 2 * u, b + 2 * u);
    canvas->DrawLine(l + 2 * u, b + 2 * u, r - 2 * u, b + 2 * u);
    canvas->DrawLine(r - 2 * u, b + 2 * u, r, b);
}

}  // namespace UI

/*
 * Builds and paints a panel of three rows, each with a switch or button, a label or bearing, a
 * distance and a time. Build lays the views out against one shared background, then finds them by
 * id in the host pack to attach their paint and tap handlers. The paint handlers read the group's
 * fields anew each time, so a changed field shows at the next paint without another Build. On the
 * way to the screen the row text functions replace missing or past values by dashes, and
 * DrawRowTexts fits the result to its view. Taps flip the two switches or ask for centring, and
 * report through the callbacks.
 */
#include "panels/main/ItemGroup.h"

#include <cmath>

#include "panels/main/ButtonLook.h"
#include "panels/main/CardValueText.h"
#include "panels/main/InfoBlock.h"
#include "panels/main/InfoGroup.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/TextView.h"
#include "ui/uiPack.h"

namespace UI {

using namespace Velkor;

namespace {

// Row bands as fractions of the background's height.
constexpr float kRowTops[3] = {0.0f, 0.33f, 0.66f};
// Each bottom equals the next row's top, so the rows touch without overlapping. On a background
// 300 pixels high they are 99 pixels each and the last 3 pixels stay free.
constexpr float kRowBottoms[3] = {0.33f, 0.66f, 0.99f};
// Widths and gaps of the row views, layout units.
constexpr float kSwitchWidth = 6.0f;
constexpr float kLabelLeft = 6.5f;
constexpr float kLabelWidth = 10.0f;
constexpr float kTimeWidth = 16.0f;
constexpr float kValueGap = 2.0f;
constexpr float kTimeGap = 1.0f;
constexpr float kUnitGap = 1.5f;
// The least room between a value and its unit.
constexpr float kValueUnitGap = 0.5f;
constexpr float kGlyphRadius = 1.5f;
constexpr float kGlyphLine = 0.2f;

CardRowTexts FromValue(const CardValue& value)
{
    return {value.value, value.unit};
}

// The value at 0.8 of the view's height from its left edge, the unit (when any) at 0.7 of it ending 1.5 left of its
// right edge, both centred vertically. The value is made smaller where the font in use would carry it past the
// view's right edge, or within kValueUnitGap of its unit: the view clips it, and a bearing cut there reads "136.6'"
// for 136.6°.
void DrawRowTexts(Canvas* canvas, const uiView* view, const CardRowTexts& texts)
{
    const RectF& f = view->frame;
    float valueRight = f.right;
    float unitLeft = f.right;
    // The unit is measured first because its width sets the room for the value. In a view from 0
    // to 100 at 4 pixels a unit, a unit text 12 wide starts at 82 and the value must end by 80.
    // Without a unit the value may use the whole width.
    if (!texts.unit.empty()) {
        SetCardFont(canvas, 0.7f * f.Height());
        unitLeft = f.right - Units(kUnitGap) - TextWidth(canvas, texts.unit);
        valueRight = unitLeft - Units(kValueUnitGap);
    }
    SetCardFontFitting(canvas, texts.value, 0.8f * f.Height(), valueRight - f.left);
    canvas->SetTextColor(ModeColorText());
    DrawTextLeftAt(canvas, texts.value, f.left, f.top, f.bottom);
    if (!texts.unit.empty()) {
        // The value's font has replaced the unit's since the measuring, so the same size is set
        // again; another size would not match unitLeft.
        SetCardFont(canvas, 0.7f * f.Height());
        canvas->SetTextColor(ModeColorLabel());
        DrawTextLeftAt(canvas, texts.unit, unitLeft, f.top, f.bottom);
    }
}

float CentreX(const uiView* view)
{
    return (view->frame.left + view->frame.right) * 0.5f;
}

float CentreY(const uiView* view)
{
    return (view->frame.top + view->frame.bottom) * 0.5f;
}

void StrokeCrosshair(Canvas* canvas, const uiView* view, Color colour)
{
    const float x = CentreX(view);
    const float y = CentreY(view);
    const float r = Units(kGlyphRadius);
    canvas->SetLineWidth(Units(kGlyphLine));
    canvas->SetStrokeColor(colour);
    canvas->DrawEllipse(x - r, y - r, x + r, y + r, PaintMode::Stroke);
    canvas->DrawLine(x - r, y, x + r, y);
    canvas->DrawLine(x, y - r, x, y + r);
}

void FillDisc(Canvas* canvas, const uiView* view, Color colour)
{
    const float x = CentreX(view);
    const float y = CentreY(view);
    const float r = Units(kGlyphRadius);
    canvas->SetColor(colour);
    canvas->DrawEllipse(x - r, y - r, x + r, y + r, PaintMode::Fill);
}

// A switch disc: the text colour, the pressed colour over it while hovered, the on colour over both while on.
void DrawSwitch(Canvas* canvas, const uiView* view, bool on, Color onColour)
{
    // The discs are equal in size, so an earlier colour shows through a later one only as far as
    // the later colour is transparent.
    FillDisc(canvas, view, ModeColorText());
    if (ButtonPressState(view) == 1) {
        FillDisc(canvas, view, Color(kCardPressedColour));
    }
    if (on) {
        FillDisc(canvas, view, onColour);
    }
}

// Both edges are fractions of the background's height, so the rows follow when it is resized. The
// row indexes the band tables and must be 0 to 2.
void PlaceInRow(uiView* view, uiView* background, int row)
{
    view->SetY(
        uiDimension::Between(0, uiAnchor::Of(0, background), uiAnchor::Of(1, background), kRowTops[row], uiLength{}));
    view->SetHeight(uiDimension::Between(1, uiAnchor::Of(0, background), uiAnchor::Of(1, background), kRowBottoms[row],
                                         uiLength{}));
}

}  // namespace

// An empty text or exactly "-1" means no bearing. The degree sign joins the value, not the unit,
// so "136.6" becomes "136.6°" in one font size and is fitted as a whole.
CardRowTexts BearingRowTexts(const std::wstring& bearing)
{
    if (bearing.empty() || bearing == L"-1") {
        return {L"-.-", L""};
    }
    return {bearing + L"°", L""};
}

CardRowTexts RangeRowTexts(double range)
{
    // Only exactly -1 stands for a missing range; other negative numbers go on to the formatter.
    if (range == -1.0) {
        return {L"-.-", L""};
    }
    return FromValue(FormatCardDistance(range));
}

CardRowTexts TimeToGoRowTexts(double range, double timeToGo)
{
    // A missing range blanks the time too, even when timeToGo holds a finite number.
    if (range == -1.0 || !std::isfinite(timeToGo)) {
        return {L"-.-", L""};
    }
    return FromValue(FormatCardTime(timeToGo));
}

// Gives "-.-" for an unknown time and "---" for one that is now or past. The missing-value mark is
// tested first, so it cannot be taken for a past time. NaN fails both comparisons and, like
// positive infinity, is caught by the last test, while negative infinity counts as past.
CardRowTexts CpaTimeRowTexts(double seconds)
{
    if (seconds == kCardNoValue) {
        return {L"-.-", L""};
    }
    if (seconds <= 0.0) {
        return {L"---", L""};
    }
    if (!std::isfinite(seconds)) {
        return {L"-.-", L""};
    }
    return FromValue(FormatCardTime(seconds));
}

// A crossing at distance 0 still counts, a time of 0 does not: 0 and 120 give true, 500 and 0 give
// false. NaN in either gives false.
bool CrossingAhead(double bcr, double bct)
{
    return bct > 0.0 && bcr >= 0.0;
}

// Both numbers must hold the missing-value mark for the crossing to be unknown; one alone is not
// enough.
bool CrossingKnown(double bcr, double bct)
{
    return !(bcr == kCardNoValue && bct == kCardNoValue);
}

// Makes the same two tests in the same order as CrossingTimeRowTexts, so a passed or unknown
// crossing dashes both cells alike: -200 with 120 gives "---" in each.
CardRowTexts CrossingRangeRowTexts(double bcr, double bct)
{
    if (!CrossingKnown(bcr, bct)) {
        return {L"-.-", L""};
    }
    if (!CrossingAhead(bcr, bct)) {
        return {L"---", L""};
    }
    return FromValue(FormatCardDistance(bcr));
}

CardRowTexts CrossingTimeRowTexts(double bcr, double bct)
{
    if (!CrossingKnown(bcr, bct)) {
        return {L"-.-", L""};
    }
    if (!CrossingAhead(bcr, bct)) {
        return {L"---", L""};
    }
    // The time is above 0 here, so what CpaTimeRowTexts may still turn into dashes is the
    // missing-value mark or infinity.
    return CpaTimeRowTexts(bct);
}

// Adds the rounded background to the group and returns it, or deletes it and returns null when the
// group refuses it.
TextView* AddCardBackground(uiGroup* group, int32_t id, const std::function<void(float x, float y)>& onCentre)
{
    auto* back = new TextView;
    back->id = id;
    uiView::PlaceInside(group, back, 0, 0, 0, 0);
    back->rounded = true;
    back->border = Color(0xFFFFFFFFu);
    back->pressColour2 = Color(kCardRowsPressedFill);
    // The callback is held by reference, so one assigned after this call still takes effect, but
    // the caller's function object must outlive the view.
    back->OnTap = [&onCentre](uiView*, float x, float y) {
        if (onCentre) {
            onCentre(x, y);
        }
    };
    back->OnMouseMove = [](uiView*, float, float) {};
    back->OnDoubleTap = [](uiView*, float, float) {};
    // The palette follows the display mode: the colours are taken again at every paint.
    back->OnDraw = [](uiView* view, Canvas* canvas) {
        auto* self = static_cast<TextView*>(view);
        self->background = ModeColorPanel();
        self->textColour = ModeColorText();
        TextView::Draw(view, canvas);
    };
    if (!group->AddChild(back)) {
        delete back;
        return nullptr;
    }
    return back;
}

// Needs hostPack set beforehand. Once the background exists a further call does nothing; if adding
// it failed, background stays null and a later call tries again.
void ItemGroup::Build()
{
    if (hostPack == nullptr || background != nullptr) {
        return;
    }
    TextView* back = AddCardBackground(this, CardViewId::kRowsBackground, OnCentre);
    if (back == nullptr) {
        return;
    }
    background = back;

    for (int row = 0; row < 3; ++row) {
        // Ids run ten apart by row and one apart by column, so the third view of the second row is
        // kCentreButton + 12. The CardViewId constants looked up below must keep this pattern, or
        // handlers land on the wrong view or on none.
        const int32_t base = CardViewId::kCentreButton + 10 * row;
        uiView* views[4] = {new uiView, new uiView, new uiView, new uiView};
        for (int i = 0; i < 4; ++i) {
            views[i]->id = base + i;
            PlaceInRow(views[i], back, row);
        }
        // The first two columns hang from the left edge, the time column from the right, and the
        // distance takes what lies between. On a background 55 units wide the switch covers 0 to
        // 6, the label 6.5 to 16.5, the distance 18.5 to 38 and the time 39 to 55.
        views[0]->SetX(uiDimension::Relative(0, uiAnchor::Of(0, back)));
        views[0]->SetWidth(uiDimension::Fixed(uiLength::Mm(kSwitchWidth)));
        views[1]->SetX(uiDimension::RelativeOffset(0, uiAnchor::Of(0, back), uiLength::Mm(kLabelLeft)));
        views[1]->SetWidth(uiDimension::Fixed(uiLength::Mm(kLabelWidth)));
        views[3]->SetWidth(uiDimension::Relative(1, uiAnchor::Of(1, back)));
        views[3]->SetX(uiDimension::Fixed(uiLength::Mm(kTimeWidth)));
        views[2]->SetX(uiDimension::RelativeOffset(0, uiAnchor::Of(1, views[1]), uiLength::Mm(kValueGap)));
        views[2]->SetWidth(uiDimension::RelativeOffset(1, uiAnchor::Of(0, views[3]), uiLength::Mm(-kTimeGap)));
        for (uiView* view : views) {
            if (!AddChild(view)) {
                delete view;
            }
        }
    }

    uiPack* pack = hostPack;
    auto paint = [pack](int32_t viewId, uiDrawHandler handler) {
        // A view that is not found is passed over, and its handler is dropped.
        if (uiView* view = pack->FindView(viewId)) {
            view->OnDraw = std::move(handler);
        }
    };
    paint(CardViewId::kCentreButton, [](uiView* view, Canvas* canvas) {
        StrokeCrosshair(canvas, view, ModeColorText());
        if (ButtonPressState(view) == 1) {
            StrokeCrosshair(canvas, view, Color(kCardPressedColour));
        }
    });
    // The handlers from here on that show fields capture the group itself, so it must live as long
    // as they can be called.
    paint(CardViewId::kBearing,
          [this](uiView* view, Canvas* canvas) { DrawRowTexts(canvas, view, BearingRowTexts(bearingText)); });
    paint(CardViewId::kRange,
          [this](uiView* view, Canvas* canvas) { DrawRowTexts(canvas, view, RangeRowTexts(range)); });
    paint(CardViewId::kTimeToGo,
          [this](uiView* view, Canvas* canvas) { DrawRowTexts(canvas, view, TimeToGoRowTexts(range, timeToGo)); });
    paint(CardViewId::kCpaSwitch,
          [this](uiView* view, Canvas* canvas) { DrawSwitch(canvas, view, cpaSwitch != 0, Color(kCardCpaOnColour)); });
    paint(CardViewId::kCpaLabel, [](uiView* view, Canvas* canvas) { DrawRowTexts(canvas, view, {L"CPA", L""}); });
    paint(CardViewId::kDcpa,
          [this](uiView* view, Canvas* canvas) { DrawRowTexts(canvas, view, FromValue(FormatCardDistance(dcpa))); });
    paint(CardViewId::kTcpa,
          [this](uiView* view, Canvas* canvas) { DrawRowTexts(canvas, view, CpaTimeRowTexts(tcpa)); });
    paint(CardViewId::kBcrSwitch,
          [this](uiView* view, Canvas* canvas) { DrawSwitch(canvas, view, bcrSwitch != 0, Color(kCardBcrOnColour)); });
    paint(CardViewId::kBcrLabel, [](uiView* view, Canvas* canvas) { DrawRowTexts(canvas, view, {L"BCR", L""}); });
    paint(CardViewId::kBcr,
          [this](uiView* view, Canvas* canvas) { DrawRowTexts(canvas, view, CrossingRangeRowTexts(bcr, bct)); });
    paint(CardViewId::kBct,
          [this](uiView* view, Canvas* canvas) { DrawRowTexts(canvas, view, CrossingTimeRowTexts(bcr, bct)); });

    if (uiView* centre = pack->FindView(CardViewId::kCentreButton)) {
        // The callback is tested at the tap, so it may be set after Build. A tap on the background
        // calls the same one.
        centre->OnTap = [this](uiView*, float x, float y) {
            if (OnCentre) {
                OnCentre(x, y);
            }
        };
    }
    if (uiView* cpa = pack->FindView(CardViewId::kCpaSwitch)) {
        cpa->OnTap = [this](uiView*, float, float) {
            // The flag flips before the callback runs, so a callback that reads it sees the new
            // state. Any value but 0 counts as on and goes to 0.
            cpaSwitch = cpaSwitch != 0 ? 0 : 1;
            if (OnCpaSwitched) {
                OnCpaSwitched(cpaSwitch != 0);
            }
        };
    }
    if (uiView* bcrView = pack->FindView(CardViewId::kBcrSwitch)) {
        bcrView->OnTap = [this](uiView*, float, float) {
            // The two switches are independent: turning this one on leaves cpaSwitch as it is.
            bcrSwitch = bcrSwitch != 0 ? 0 : 1;
            if (OnBcrSwitched) {
                OnBcrSwitched(bcrSwitch != 0);
            }
        };
    }
}

}  // namespace UI

/*
 * Shows a route's steering readouts by fetching them at paint time. BuildViews lays out the rows
 * once and hangs a drawing handler on every text view. From then on a repaint runs those handlers,
 * which ask the route stores or take a RouteReadings snapshot, turn it into text through the free
 * readout functions and then call the drawing they wrapped. Distances go through
 * DrawDistanceValue, which also places the unit, while names, times and labels go through
 * WrapText. The cross-track indicator in the inner shelf is refreshed the same way. Nothing is
 * cached between paints, so a readout is as old as the last repaint.
 */
#include "panels/route/BkRoute.h"

#include <functional>
#include <optional>
#include <utility>

#include "base/Text.h"
#include "base/ValueText.h"
#include "overlays/RouteStore.h"
#include "panels/main/AppTitle.h"
#include "panels/route/BkXTD.h"
#include "render/Canvas.h"
#include "traffic/ProgramTime.h"
#include "traffic/RouteProgressLink.h"
#include "ui/DisplayModePalette.h"
#include "ui/TextView.h"
#include "ui/uiShelf.h"

namespace UI {

using namespace Velkor;

namespace {

// Has to hold the rows stacked in BuildViews: they end at 53 units (the name row and its rule take
// 9, the last value runs from 48 to 53), which leaves 1.5 units for the strip at the bottom. A
// taller row needs a larger height here.
constexpr float kRouteHeight = 54.5f;
// Values of TextView::hAlign; DrawDistanceValue switches between the two at paint time.
constexpr int32_t kAlignLeft = 3;
constexpr int32_t kAlignCentre = 1;
// A fixed grey, unlike the text colours, which are asked from the palette at each paint.
constexpr Color kRuleColour = 0xFF7D7D7D;
constexpr float kRuleWidth = 1.0f;
// Values with more characters than this are left-aligned so that their unit still fits after them.
constexpr size_t kCentredValueLength = 5;
constexpr float kUnitGap = 0.5f;
constexpr float kUnitDrop = 0.6f;
// Stands for a missing time or arrival; distances use kNoFix, which despite its name also appears
// when there is a fix but no route progress.
constexpr std::string_view kNoValue = "---";
constexpr std::string_view kNoFix = "-.-";

uiAnchor Root(float fraction)
{
    return uiAnchor::OfId(fraction, kRootGroupId);
}

uiDimension LeftAt(float units)
{
    return uiDimension::RelativeOffset(0.0f, Root(0.0f), uiLength::Mm(units));
}

// Passed to SetWidth, this gives no size but the place of the view's right edge; the width follows
// from that edge and the one set by SetX. With 0.4 the view ends at 40% of the root group's width,
// wherever it starts.
uiDimension RightAtFraction(float fraction)
{
    return uiDimension::Relative(1.0f, Root(fraction));
}

uiDimension RightInset(float units)
{
    // The offset is negated because it counts to the right: an inset of 1 puts the edge 1 unit
    // before the root's right edge.
    return uiDimension::RelativeOffset(1.0f, Root(1.0f), uiLength::Mm(-units));
}

// Used for SetX together with RightOf for SetWidth, so that a value takes exactly the column of
// its label and follows when the label is moved.
uiDimension LeftOf(uiViewId id)
{
    return uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, id));
}

uiDimension RightOf(uiViewId id)
{
    return uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, id));
}

uiDimension TopOf(uiViewId id)
{
    return uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, id));
}

uiDimension Below(uiViewId id, float gap)
{
    return uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(1.0f, id), uiLength::Mm(gap));
}

// Passed to SetHeight, it ends a view level with the view of the id, which keeps two cells of one
// row equally tall without repeating the number.
uiDimension BottomOf(uiViewId id)
{
    return uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, id));
}

uiDimension Tall(float units)
{
    return uiDimension::Fixed(uiLength::Mm(units));
}

// The view comes back without any position; the caller must still set its four rules and its
// drawing handler. The handler is wrapped around the one the new TextView already has, so wrapping
// has to come after this call.
TextView* AddView(BkRoute* block, uiViewId id, float fontFactor, bool bold, int32_t alignment)
{
    auto* view = new TextView;
    view->id = id;
    view->fontFactor = fontFactor;
    view->bold = bold;
    view->hAlign = alignment;
    block->pack.AddToRoot(view);
    return view;
}

// Wraps the view's drawing: the text colour and text are set first.
void WrapText(TextView* view, std::function<Color()> colour, std::function<std::wstring()> text)
{
    // The capture copies the present handler before the assignment replaces it, so the chain ends
    // in the view's own drawing. Wrapping a view twice would let the earlier text win, because the
    // inner handler sets its text last.
    view->OnDraw = [view, wrapped = view->OnDraw, colour = std::move(colour), text = std::move(text)](uiView* drawn,
                                                                                                      Canvas* canvas) {
        view->textColour = colour();
        view->text = text();
        wrapped(drawn, canvas);
    };
}

void Label(TextView* view, std::wstring label)
{
    // The colour function is handed over rather than its result, so a changed palette shows at the
    // next repaint without rebuilding the views.
    WrapText(view, &ModeColorLabel, [label = std::move(label)] { return label; });
}

// A separator: a one-pixel line along the view's bottom edge.
void Rule(TextView* view)
{
    view->OnDraw = [view, wrapped = view->OnDraw](uiView* drawn, Canvas* canvas) {
        view->textColour = ModeColorText();
        const RectF f = view->frame;
        // Without a canvas or with an empty frame the line is left out, but the wrapped drawing
        // below still runs.
        if (canvas != nullptr && f.Width() > 0 && f.Height() > 0) {
            canvas->SetLineWidth(kRuleWidth);
            canvas->SetStrokeColor(kRuleColour);
            canvas->DrawLine(f.left, f.bottom, f.right, f.bottom);
        }
        wrapped(drawn, canvas);
    };
}

RouteReadoutText Distance(const RouteReadings& readings, std::wstring label, RouteProgressText which)
{
    // Starts as the "no reading" result, so the early return below still carries the label.
    RouteReadoutText text{std::move(label), std::string(kNoFix), {}};
    // Without a route being steered there is no distance, and 0 would read as arrived.
    if (!readings.FixValid() || !readings.HasProgress()) {
        return text;
    }
    std::wstring unit;
    // The formatter returns the number and writes the unit through its second argument, so this
    // has to run before the unit is converted.
    text.value = WideToUtf8(FormatDistanceNmBare(readings.Number(which), unit));
    text.unit = WideToUtf8(unit);
    return text;
}

// Hands the texts to the outputs of a text function.
void Hand(RouteReadoutText text, std::wstring& label, std::string& value, std::string& unit)
{
    label = std::move(text.label);
    value = std::move(text.value);
    unit = std::move(text.unit);
}

using TextFunction = void (*)(std::wstring&, std::string&, std::string&);

// Turns a text function with three outputs back into one struct, so the drawing handlers can use
// the block's public text functions directly.
RouteReadoutText Call(TextFunction function)
{
    RouteReadoutText text;
    function(text.label, text.value, text.unit);
    return text;
}

}  // namespace

RouteReadoutText RouteDistanceToGo(const RouteReadings& readings)
{
    return Distance(readings, L"DTG", RouteProgressText::DistanceToNext);
}

RouteReadoutText RouteDistanceToEnd(const RouteReadings& readings)
{
    return Distance(readings, L"距终点", RouteProgressText::DistanceToEnd);
}

RouteReadoutText RouteTimeToGo(const RouteReadings& readings)
{
    RouteReadoutText text{L"TTG", std::string(kNoValue), {}};
    if (!readings.FixValid() || !readings.HasProgress()) {
        return text;
    }
    // A negative time to go is the traffic side's "not known"; it must not read as an arrival.
    const double seconds = readings.Number(RouteProgressText::TimeToNext);
    // Has to come before the conversion to whole seconds: the split below counts on a time that is
    // neither negative nor a day or longer.
    if (!TimeToGoShown(seconds)) {
        return text;
    }
    // The fraction is cut off, not rounded: 59.9 seconds count as 59.
    const auto t = static_cast<int64_t>(seconds);
    const int64_t hours = t / 3600;
    if (hours >= 1) {
        // From an hour on the seconds are dropped and zero minutes are left out: 3700 s gives 1
        // hour and 100 / 60 = 1 minute, "1h 1m", while 7230 s gives "2h".
        const int64_t minutes = (t - 3600 * hours) / 60;
        text.value = std::to_string(hours) + "h";
        if (minutes > 0) {
            text.value += " " + std::to_string(minutes) + "m";
        }
        return text;
    }
    const int64_t minutes = t / 60;
    // Below an hour, 150 s gives 2 minutes and a rest of 30, "2m 30s", and 120 s has no rest and
    // gives "2m".
    const int64_t rest = t - 60 * minutes;
    text.value.clear();
    if (minutes > 0) {
        text.value = std::to_string(minutes) + "m";
    }
    if (rest > 0) {
        text.value += " " + std::to_string(rest) + "s";
    }
    // Reached when both parts are zero, also for a fraction of a second, so that the readout is
    // not left blank.
    if (text.value.empty()) {
        text.value = "0s";
    }
    return text;
}

// The clock is passed in instead of read here, so the result depends on the arguments and the
// local time conversion alone.
RouteReadoutText RouteArrival(const RouteReadings& readings, int64_t nowSeconds)
{
    RouteReadoutText text{L"ETA", std::string(kNoValue), {}};
    if (!readings.FixValid() || !readings.HasProgress()) {
        return text;
    }
    // The last waypoint's time, as its label on the chart has it: negative (none) where the time to go reads "---"
    // or there is no speed.
    const std::optional<int64_t> arrival = WaypointArrival(nowSeconds, readings.Number(RouteProgressText::TimeToEnd));
    // An empty optional means that no arrival can be given; the text then keeps its "---".
    if (!arrival) {
        return text;
    }
    text.value = WideToUtf8(TitleClockText(*arrival));
    return text;
}

std::wstring CurrentRouteNameText()
{
    // The shared store wins when both stores have an active route; the local one is asked only if
    // the shared name is empty.
    std::string name = SharedRoutes().ActiveRouteName();
    if (name.empty()) {
        name = LocalRoutes().ActiveRouteName();
    }
    return name.empty() ? std::wstring(L"---") : Utf8ToWide(name);
}

std::wstring NextWaypointText(const RouteReadings& readings)
{
    const std::string name = readings.NextName();
    return name.empty() ? std::wstring(L"---") : Utf8ToWide(name);
}

BkRoute::BkRoute() : InfoBlock(BlockKind::Route, kRouteHeight)
{
    pack.rootGroup.OnDraw = &BkRoute::DrawBackground;
    BuildViews();
}

// This and the three functions below each take their own reading, so two readouts of the same
// repaint can come from slightly different moments.
void BkRoute::DistanceToGoText(std::wstring& label, std::string& value, std::string& unit)
{
    Hand(RouteDistanceToGo(RouteReadings::Read()), label, value, unit);
}

void BkRoute::TimeToGoText(std::wstring& label, std::string& value, std::string& unit)
{
    Hand(RouteTimeToGo(RouteReadings::Read()), label, value, unit);
}

void BkRoute::DistanceToEndText(std::wstring& label, std::string& value, std::string& unit)
{
    Hand(RouteDistanceToEnd(RouteReadings::Read()), label, value, unit);
}

void BkRoute::EtaText(std::wstring& label, std::string& value, std::string& unit)
{
    Hand(RouteArrival(RouteReadings::Read(), ProgramNowSeconds()), label, value, unit);
}

void BkRoute::DrawBackground(uiView* view, Canvas* canvas)
{
    const RectF& f = view->frame;
    FillBlockBackground(canvas, f.left, f.top, f.right, f.bottom - kBlockBottomGap);
}

void BkRoute::DrawDistanceValue(TextView* view, Canvas* canvas, const RouteReadoutText& text,
                                const uiDrawHandler& wrapped)
{
    view->textColour = ModeColorText();
    const std::wstring value = Utf8ToWide(text.value);
    const std::wstring unit = Utf8ToWide(text.unit);
    const RectF f = view->frame;
    if (canvas != nullptr && f.Width() > 0 && f.Height() > 0) {
        // Size and weight must match the 0.8 and bold that BuildViews gives the two distance
        // views. The width measured here decides where the unit goes, and the wrapped drawing
        // paints the value with the view's own settings.
        SetBlockFont(canvas, 0.8f * f.Height(), true);
        const float valueWidth = TextWidth(canvas, value);
        float valueEnd = f.left + valueWidth;
        // The alignment is chosen anew at each paint because the length changes with the distance:
        // "12.34" has 5 characters and is centred, "123.45" has 6 and starts at the left edge. In
        // a frame from 0 to 100 a centred value 40 wide ends at 50 + 20 = 70, a left-aligned one
        // at 40.
        if (value.size() <= kCentredValueLength) {
            view->hAlign = kAlignCentre;
            valueEnd = (f.left + f.right) * 0.5f + valueWidth * 0.5f;
        } else {
            view->hAlign = kAlignLeft;
        }
        // "-.-" comes without a unit, so nothing is drawn beside it. The smaller font is set only
        // now, after the value has been measured.
        if (!unit.empty()) {
            canvas->SetTextColor(ModeColorLabel());
            SetBlockFont(canvas, 0.6f * f.Height(), false);
            DrawTextLeftAt(canvas, unit, valueEnd + Units(kUnitGap), f.top + Units(kUnitDrop),
                           f.bottom + Units(kUnitDrop));
        }
    }
    view->text = value;
    wrapped(view, canvas);
}

void BkRoute::BuildViews()
{
    // Each rule below refers to the root group or to a view added earlier, so the rows form a
    // chain from top to bottom: changing the height or gap of one row moves all rows under it.
    TextView* nameLabel = AddView(this, kRouteNameLabel, 0.5f, false, kAlignLeft);
    nameLabel->SetX(LeftAt(1.5f))->SetWidth(RightAtFraction(0.27f));
    nameLabel->SetY(TopOf(kRootGroupId))->SetHeight(Tall(8.0f));
    Label(nameLabel, L"航线:");

    // Starts where the label ends and shares its top and bottom, so the name row has a single
    // height to change.
    routeName_ = AddView(this, kRouteName, 0.6f, true, kAlignLeft);
    routeName_->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, kRouteNameLabel)));
    routeName_->SetWidth(RightAtFraction(1.0f));
    routeName_->SetY(TopOf(kRootGroupId))->SetHeight(BottomOf(kRouteNameLabel));
    WrapText(routeName_, &ModeColorText, &CurrentRouteNameText);

    TextView* nameRule = AddView(this, kRouteNameRule, 0.5f, false, kAlignCentre);
    nameRule->SetX(LeftAt(1.0f))->SetWidth(RightInset(1.0f))->SetY(Below(kRouteName, 0.0f))->SetHeight(Tall(1.0f));
    Rule(nameRule);

    TextView* waypointLabel = AddView(this, kRouteWaypointLabel, 0.5f, false, kAlignLeft);
    waypointLabel->SetX(LeftAt(1.5f))->SetWidth(RightAtFraction(0.3f));
    waypointLabel->SetY(Below(kRouteNameRule, 0.0f))->SetHeight(Tall(8.0f));
    Label(waypointLabel, L"转向点:");

    TextView* next = AddView(this, kRouteNextWaypoint, 0.6f, true, kAlignLeft);
    next->SetX(uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(1.0f, kRouteWaypointLabel), uiLength::Mm(1.5f)));
    next->SetWidth(RightAtFraction(1.0f));
    next->SetY(TopOf(kRouteWaypointLabel))->SetHeight(BottomOf(kRouteWaypointLabel));
    WrapText(next, &ModeColorText, [] { return NextWaypointText(RouteReadings::Read()); });

    TextView* waypointRule = AddView(this, kRouteWaypointRule, 0.5f, false, kAlignCentre);
    waypointRule->SetX(LeftAt(1.0f))->SetWidth(RightInset(1.0f));
    waypointRule->SetY(Below(kRouteWaypointLabel, 0.0f))->SetHeight(Tall(1.0f));
    Rule(waypointRule);

    auto* inner = new TransShelf;
    inner->id = kRouteCrossTrackShelf;
    inner->SetX(LeftAt(0.0f))->SetWidth(RightAtFraction(1.0f));
    // Anchored to the waypoint label, not to the rule: the rule takes the first of the 2 units,
    // which leaves 1 unit free above the indicator.
    inner->SetY(Below(kRouteWaypointLabel, 2.0f))->SetHeight(Tall(9.0f));
    pack.AddToRoot(inner);
    AddCrossTrackBlock(inner);

    TextView* crossTrackRule = AddView(this, kRouteCrossTrackRule, 0.5f, false, kAlignCentre);
    crossTrackRule->SetX(LeftAt(1.0f))->SetWidth(RightInset(1.0f));
    crossTrackRule->SetY(Below(kRouteCrossTrackShelf, 0.0f))->SetHeight(Tall(1.0f));
    Rule(crossTrackRule);

    // The left column ends at 40% of the width; the time column begins at this label's right edge
    // and takes the rest.
    TextView* distanceLabel = AddView(this, kRouteDistanceLabel, 0.7f, false, kAlignCentre);
    distanceLabel->SetX(LeftAt(1.0f))->SetWidth(RightAtFraction(0.4f));
    distanceLabel->SetY(Below(kRouteCrossTrackRule, 2.0f))->SetHeight(Tall(4.0f));
    Label(distanceLabel, L"DTG");

    TextView* distance = AddView(this, kRouteDistanceValue, 0.8f, true, kAlignCentre);
    distance->SetX(LeftOf(kRouteDistanceLabel))->SetWidth(RightOf(kRouteDistanceLabel));
    distance->SetY(Below(kRouteDistanceLabel, 0.0f))->SetHeight(Tall(5.0f));
    // WrapText is not enough here, because a distance also needs its alignment chosen and its unit
    // drawn beside it.
    distance->OnDraw = [distance, wrapped = distance->OnDraw](uiView*, Canvas* canvas) {
        DrawDistanceValue(distance, canvas, Call(&BkRoute::DistanceToGoText), wrapped);
    };

    TextView* timeLabel = AddView(this, kRouteTimeLabel, 0.7f, false, kAlignCentre);
    timeLabel->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, kRouteDistanceLabel)));
    timeLabel->SetWidth(RightInset(1.0f));
    timeLabel->SetY(TopOf(kRouteDistanceLabel))->SetHeight(BottomOf(kRouteDistanceLabel));
    Label(timeLabel, L"TTG");

    TextView* time = AddView(this, kRouteTimeValue, 0.8f, true, kAlignCentre);
    time->SetX(LeftOf(kRouteTimeLabel))->SetWidth(RightOf(kRouteTimeLabel));
    time->SetY(Below(kRouteTimeLabel, 0.0f))->SetHeight(BottomOf(kRouteDistanceValue));
    // Only the value is used: RouteTimeToGo leaves the unit empty and writes "h", "m" and "s" into
    // the value itself.
    WrapText(time, &ModeColorText, [] { return Utf8ToWide(Call(&BkRoute::TimeToGoText).value); });

    TextView* timeRule = AddView(this, kRouteTimeRule, 0.5f, false, kAlignCentre);
    timeRule->SetX(LeftAt(1.0f))->SetWidth(RightInset(1.0f))->SetY(Below(kRouteTimeValue, 1.0f))->SetHeight(Tall(1.0f));
    Rule(timeRule);

    // The second pair of readouts repeats the grid of the first: 40% for the distance, the rest
    // for the time.
    TextView* endLabel = AddView(this, kRouteEndLabel, 0.7f, false, kAlignCentre);
    endLabel->SetX(LeftAt(1.0f))->SetWidth(RightAtFraction(0.4f));
    endLabel->SetY(Below(kRouteTimeRule, 2.0f))->SetHeight(Tall(4.0f));
    Label(endLabel, L"距终点");

    TextView* end = AddView(this, kRouteEndValue, 0.8f, true, kAlignCentre);
    end->SetX(LeftOf(kRouteEndLabel))->SetWidth(RightOf(kRouteEndLabel));
    end->SetY(Below(kRouteEndLabel, 0.0f))->SetHeight(Tall(5.0f));
    end->OnDraw = [end, wrapped = end->OnDraw](uiView*, Canvas* canvas) {
        DrawDistanceValue(end, canvas, Call(&BkRoute::DistanceToEndText), wrapped);
    };

    TextView* arrivalLabel = AddView(this, kRouteArrivalLabel, 0.7f, false, kAlignCentre);
    arrivalLabel->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, kRouteEndLabel)));
    arrivalLabel->SetWidth(RightInset(1.0f));
    arrivalLabel->SetY(TopOf(kRouteEndLabel))->SetHeight(BottomOf(kRouteEndLabel));
    Label(arrivalLabel, L"ETA");

    TextView* arrival = AddView(this, kRouteArrivalValue, 0.8f, true, kAlignCentre);
    arrival->SetX(LeftOf(kRouteArrivalLabel))->SetWidth(RightOf(kRouteArrivalLabel));
    arrival->SetY(Below(kRouteArrivalLabel, 0.0f))->SetHeight(BottomOf(kRouteEndValue));
    // As with the time to go there is no unit, so the plain text wrapper does.
    WrapText(arrival, &ModeColorText, [] { return Utf8ToWide(Call(&BkRoute::EtaText).value); });
}

void BkRoute::AddCrossTrackBlock(uiShelf* inner)
{
    crossTrack_ = new BkXTD;
    // The texts are updated just before the indicator's own background handler runs, so it needs
    // no timer. The handler lives in the block it points to and so cannot outlast it.
    crossTrack_->pack.rootGroup.OnDraw = [block = crossTrack_, wrapped = crossTrack_->pack.rootGroup.OnDraw](
                                             uiView* view, Canvas* canvas) {
        block->UpdateTexts();
        wrapped(view, canvas);
    };
    // The shelf is reloaded after its model has changed, so that it takes up the new block.
    inner->Model().AddBlock(crossTrack_);
    inner->ReloadData();
}

}  // namespace UI

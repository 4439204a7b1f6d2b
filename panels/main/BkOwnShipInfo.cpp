/*
 * Builds and paints one information block from twelve text views that are placed by naming one
 * another's ids, working from the root group downward. BuildViews creates the views and gives each
 * a draw callback, and nothing is fetched until a callback runs. A value callback then reads the
 * current data, writes text and colour into its own view and finishes with TextView::Draw.
 * Dimensions and position come through getters whose lists are padded to a known length, while
 * name and draught are copied out of the shared own-ship state under its mutex. The constructor
 * installs only the background, so a block shows no readings until BuildViews has run on it.
 */
#include "panels/main/BkOwnShipInfo.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "base/ValueText.h"
#include "render/Canvas.h"
#include "traffic/OwnShipState.h"
#include "traffic/TrafficInterface.h"
#include "ui/DisplayModePalette.h"
#include "ui/TextView.h"
#include "ui/UiTexts.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr float kOwnShipHeight = 41.0f;
constexpr float kInset = 1.0f;
constexpr int32_t kAlignLeftText = 3;
// Fixed colour of the two rules; it does not come from the display mode palette as the text
// colours do.
constexpr Color kRuleColour = 0xFF7D7D7D;
// Font sizes of the antenna distances and their unit, fractions of the view's height.
constexpr float kDistanceFont = 0.8f;
constexpr float kDistanceUnitFont = 0.6f;

// Anchors look views up by these ids, so they must stay distinct within the block. BuildViews also
// relies on them for stacking: renumbering is harmless as long as the names are used, but removing
// a view breaks the ones placed against it.
enum View : uiViewId {
    kName = 11,
    kDimensions = 12,
    kUpperRule = 13,
    kPortCaption = 14,
    kPortValue = 15,
    kSternCaption = 16,
    kSternValue = 17,
    kLowerRule = 18,
    kLatCaption = 19,
    kLatValue = 20,
    kLonCaption = 21,
    kLonValue = 22,
};

// A point on the root group as a fraction of its extent: 0 is its left or top edge, 1 its right or
// bottom edge, 0.5 its middle.
uiAnchor Root(float fraction)
{
    return uiAnchor::OfId(fraction, kRootGroupId);
}

uiDimension LeftInset()
{
    return uiDimension::RelativeOffset(0.0f, Root(0.0f), uiLength::Mm(kInset));
}

// Passed to SetWidth, this ties the view's right edge (own fraction 1) to the root's right edge
// less the inset. The width therefore follows from both edges and is not a size of its own; the
// negative offset moves the edge inward.
uiDimension RightInset()
{
    return uiDimension::RelativeOffset(1.0f, Root(1.0f), uiLength::Mm(-kInset));
}

// Ties the view's top edge to the bottom edge of the view with the given id, plus a gap. Changing
// one view's height thus moves the views chained below it.
uiDimension Below(uiViewId id, float gap)
{
    return uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(1.0f, id), uiLength::Mm(gap));
}

// A height given as a size, unlike the relative form, which ties the bottom edge to another
// view's.
uiDimension Tall(float units)
{
    return uiDimension::Fixed(uiLength::Mm(units));
}

// Creates a view and hands it to the block's pack; the caller keeps the pointer only to set
// position and callback. The id is set before the view is added.
TextView* AddView(BkOwnShipInfo* block, uiViewId id, float fontFactor, bool bold)
{
    auto* view = new TextView;
    view->id = id;
    view->fontFactor = fontFactor;
    view->bold = bold;
    block->pack.AddToRoot(view);
    return view;
}

// A caption view: its fixed text in the caption colour.
void Caption(TextView* view, std::wstring_view text)
{
    // The callback copies the string_view, not the characters, so the text passed in must live as
    // long as the view; the constants from Texts do. Setting the colour inside the callback lets a
    // change of display mode show at the next paint.
    view->OnDraw = [text](uiView* v, Canvas* canvas) {
        if (auto* self = dynamic_cast<TextView*>(v)) {
            self->textColour = ModeColorLabel();
            self->text = text;
        }
        TextView::Draw(v, canvas);
    };
}

std::vector<int32_t> Dimensions()
{
    std::vector<int32_t> dimensions;
    GetOwnShipDimensions(dimensions);
    // Fixes the length at five whatever the getter delivered, so indexes 0 to 3 used by the
    // callers exist. The padding is 0, which DimensionText shows as a dimension that was not
    // given.
    dimensions.resize(5, 0);
    return dimensions;
}

void DrawName(uiView* view, Canvas* canvas)
{
    if (auto* self = dynamic_cast<TextView*>(view)) {
        self->textColour = ModeColorText();
        self->text = FromAnsiText(ShownOwnName());
    }
    TextView::Draw(view, canvas);
}

// The dimensions line in five pieces: numbers in the text colour, " x" and " /" in the caption colour.
void DrawDimensions(uiView* view, Canvas* canvas)
{
    auto* self = dynamic_cast<TextView*>(view);
    if (self == nullptr || canvas == nullptr) {
        return;
    }
    self->textColour = ModeColorText();
    // The pieces are drawn directly on the canvas below, so the view's own text stays empty and
    // the closing TextView::Draw does not write the line a second time.
    self->text.clear();
    const RectF f = view->frame;
    if (f.Width() > 0 && f.Height() > 0) {
        const std::vector<int32_t> dimensions = Dimensions();
        const std::string line = DimensionsLineText(dimensions[0], dimensions[1], ShownOwnDraught());
        const size_t cross = line.find('x');
        const size_t slash = line.find('/');
        // The pieces are cut at the two separators, so nothing is drawn unless both are found in
        // the right order. In "120.0 x 20.0 / 6.5" the cross is at 6 and the slash at 13; adding 2
        // steps over a separator and the space behind it, so the beam starts at 8 and the draught
        // at 15.
        if (cross != std::string::npos && slash != std::string::npos && slash > cross) {
            const std::wstring pieces[] = {
                FromAnsiText(line.substr(0, cross)),
                L" x",
                L" " + FromAnsiText(line.substr(cross + 2, slash - cross - 2)),
                L" /",
                L" " + FromAnsiText(line.substr(slash + 2)),
            };
            SetBlockFont(canvas, 0.5f * f.Height(), true);
            // The width of the whole line, measured in the font just set, gives the left start:
            // for a middle of 100 and a width of 80, x begins at 60.
            float x = (f.left + f.right) * 0.5f - TextWidth(canvas, FromAnsiText(line)) * 0.5f;
            for (size_t i = 0; i < std::size(pieces); ++i) {
                canvas->SetTextColor(i % 2 == 0 ? ModeColorText() : ModeColorLabel());
                // The right edge of the piece just drawn becomes the start of the next, so the
                // order of the pieces matters.
                x = DrawTextLeftAt(canvas, pieces[i], x, f.top, f.bottom).right;
            }
        }
    }
    TextView::Draw(view, canvas);
}

// Draws the line along the bottom edge of the view's frame, so the view's height adds space above
// the line.
void DrawRule(uiView* view, Canvas* canvas)
{
    if (auto* self = dynamic_cast<TextView*>(view)) {
        self->textColour = ModeColorText();
    }
    if (canvas != nullptr) {
        canvas->SetLineWidth(1.0f);
        canvas->SetStrokeColor(kRuleColour);
        canvas->DrawLine(view->frame.left, view->frame.bottom, view->frame.right, view->frame.bottom);
    }
    TextView::Draw(view, canvas);
}

// An antenna distance (index 2 port, 3 stern) in metres with "m" after it; "---" alone while it is not given.
void DrawDistance(uiView* view, Canvas* canvas, size_t index)
{
    auto* self = dynamic_cast<TextView*>(view);
    if (self == nullptr || canvas == nullptr) {
        return;
    }
    const RectF f = view->frame;
    // Index 2 or 3 lies within the five entries Dimensions guarantees. Both distances are stored
    // in decimetres, hence the divisor 10.
    const std::string distance = DimensionText(Dimensions()[index], 10.0);
    const std::wstring value = FromAnsiText(distance);
    const std::wstring unit = FromAnsiText(UnitBeside(distance, "m"));
    // The value centred in the view with the unit after it; both moved left, or the value made smaller, where the
    // view would cut the unit.
    if (f.Width() > 0 && f.Height() > 0) {
        const float middle = (f.left + f.right) * 0.5f;
        const BlockTextFont unitFont{kBlockFont, kDistanceUnitFont * f.Height(), false};
        // The wanted size comes from the constant and not from the view's fontFactor, which is
        // overwritten below. Otherwise a value made smaller once would start from the smaller size
        // at the next paint and could not grow back.
        const ValueUnitPlace place =
            PlaceValueAndUnit(canvas, value, BlockTextFont{kBlockFont, kDistanceFont * f.Height(), self->bold}, unit,
                              unitFont, Units(0.5f), middle, f.left, f.right);
        if (!unit.empty()) {
            SetBlockFont(canvas, unitFont.size, unitFont.bold);
            canvas->SetTextColor(ModeColorLabel());
            DrawTextLeftAt(canvas, unit, place.unitLeft, f.top + Units(0.4f), f.bottom + Units(0.4f));
        }
        self->fontFactor = place.valueSize / f.Height();
        // TextView draws the value itself, so the placement is handed over as a size relative to
        // the height and a shift from the view's middle. With the middle at 50 and a value 40 wide
        // placed at 25, the shift is 25 + 20 - 50 = -5.
        self->offsetX = place.valueLeft + place.valueWidth * 0.5f - middle;
    }
    self->textColour = ModeColorText();
    self->text = value;
    TextView::Draw(view, canvas);
}

// The own latitude (status index 2) or longitude (index 1).
void DrawPosition(uiView* view, Canvas* canvas, bool latitude)
{
    if (auto* self = dynamic_cast<TextView*>(view)) {
        std::vector<int32_t> status;
        GetOwnShipStatus(status);
        // A short or empty status list is filled with kMissingValue, so the two indexes read below
        // exist and an absent coordinate reaches the formatter as missing, not as 0 degrees.
        status.resize(8, kMissingValue);
        self->textColour = ModeColorText();
        self->text = FromAnsiText(latitude ? FormatLatitudeMicro(status[2]) : FormatLongitudeMicro(status[1]));
    }
    TextView::Draw(view, canvas);
}

}  // namespace

// The divisor is a double, so the fraction survives: 1234 with 10 gives 123.4, and 6500 with 1000
// gives 6.5.
std::string DimensionText(int32_t stored, double perMetre)
{
    if (stored == 0) {
        return std::string(kNoValueText);
    }
    return FormatNumber(stored / perMetre, true);
}

std::string DimensionsLineText(int32_t lengthDm, int32_t beamDm, int32_t draughtMm)
{
    return DimensionText(lengthDm, 10.0) + " x " + DimensionText(beamDm, 10.0) + " / " +
           DimensionText(draughtMm, 1000.0);
}

// The choice of source and the draught are read under one lock. A result of 0 is possible when the
// settings hold 0, and DimensionText then shows it as not given.
int32_t ShownOwnDraught()
{
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    const bool ownRecord = own.sourceMode.load() == SourceMode::OwnAis && BoardedWithOwnGps().load() == 0;
    if (ownRecord && own.ownShip.draught != 0) {
        return own.ownShip.draught;
    }
    return own.ownDraught;
}

std::string ShownOwnName()
{
    char name[sizeof(ShipRecord::name)] = {};
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        // Copies the whole fixed-size field while the lock is held; the string is built after the
        // lock is released.
        std::memcpy(name, own.ownShip.name, sizeof name);
    }
    // The field may fill its array without a terminator. Forcing one into the last byte bounds the
    // string construction below, at the price of that last character.
    name[sizeof name - 1] = '\0';
    return name[0] == '\0' ? std::string("---") : std::string(name);
}

BkOwnShipInfo::BkOwnShipInfo() : InfoBlock(BlockKind::OwnShip, kOwnShipHeight)
{
    pack.rootGroup.OnDraw = [](uiView* view, Canvas* canvas) {
        // The fill stops kBlockBottomGap short of the frame, which leaves a strip between this
        // block and whatever stands below it.
        const RectF& f = view->frame;
        FillBlockBackground(canvas, f.left, f.top, f.right, f.bottom - kBlockBottomGap);
    };
}

// Call once per block, since a second call would add another set of views with the same ids. A
// null block is ignored. From the top, in layout units: name 0 to 5, dimensions to 13, upper rule
// to 14, captions 16 to 20, distances to 25, lower rule 26 to 27, latitude 28 to 33, longitude 34
// to 39. That must stay within kOwnShipHeight, 41, less the bottom gap.
void BkOwnShipInfo::BuildViews(BkOwnShipInfo* block)
{
    if (block == nullptr) {
        return;
    }
    namespace Texts = Velkor::Texts::InfoBlocks;
    TextView* name = AddView(block, kName, 0.8f, true);
    name->SetX(uiDimension::Relative(0.0f, Root(0.0f)));
    name->SetWidth(uiDimension::Relative(1.0f, Root(1.0f)));
    name->SetY(uiDimension::Relative(0.0f, Root(0.0f)));
    name->SetHeight(Tall(5.0f));
    name->OnDraw = &DrawName;

    TextView* dimensions = AddView(block, kDimensions, 0.5f, true);
    dimensions->SetX(LeftInset())->SetWidth(RightInset())->SetY(Below(kName, 0.0f))->SetHeight(Tall(8.0f));
    dimensions->OnDraw = &DrawDimensions;

    TextView* upper = AddView(block, kUpperRule, 0.5f, false);
    upper->SetX(LeftInset())->SetWidth(RightInset())->SetY(Below(kDimensions, 0.0f))->SetHeight(Tall(1.0f));
    upper->OnDraw = &DrawRule;

    TextView* portCaption = AddView(block, kPortCaption, 0.7f, false);
    // The port column ends at the root's middle, where the stern column starts.
    portCaption->SetX(LeftInset())->SetWidth(uiDimension::Relative(1.0f, Root(0.5f)));
    portCaption->SetY(Below(kUpperRule, 2.0f))->SetHeight(Tall(4.0f));
    Caption(portCaption, Texts::kPortDistance);

    TextView* port = AddView(block, kPortValue, kDistanceFont, true);
    port->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kPortCaption)));
    port->SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kPortCaption)));
    port->SetY(Below(kPortCaption, 0.0f))->SetHeight(Tall(5.0f));
    port->OnDraw = [](uiView* view, Canvas* canvas) { DrawDistance(view, canvas, 2); };

    TextView* sternCaption = AddView(block, kSternCaption, 0.7f, false);
    sternCaption->SetX(uiDimension::Relative(0.0f, Root(0.5f)))->SetWidth(RightInset());
    // The stern caption borrows top and bottom from the port caption, and the stern value its
    // bottom from the port value, so the two columns stay level when the port side is changed.
    sternCaption->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kPortCaption)));
    sternCaption->SetHeight(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kPortCaption)));
    Caption(sternCaption, Texts::kSternDistance);

    TextView* stern = AddView(block, kSternValue, kDistanceFont, true);
    stern->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kSternCaption)));
    stern->SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kSternCaption)));
    stern->SetY(Below(kSternCaption, 0.0f));
    stern->SetHeight(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kPortValue)));
    stern->OnDraw = [](uiView* view, Canvas* canvas) { DrawDistance(view, canvas, 3); };

    TextView* lower = AddView(block, kLowerRule, 0.5f, false);
    lower->SetX(LeftInset())->SetWidth(RightInset())->SetY(Below(kSternValue, 1.0f))->SetHeight(Tall(1.0f));
    lower->OnDraw = &DrawRule;

    TextView* latCaption = AddView(block, kLatCaption, 0.6f, false);
    latCaption->hAlign = kAlignLeftText;
    latCaption->SetX(LeftInset())->SetWidth(uiDimension::Relative(1.0f, Root(0.25f)));
    // Hangs from the stern value, not from the lower rule: the rule takes units 1 to 2 of this gap
    // of 3, leaving 1 unit under it.
    latCaption->SetY(Below(kSternValue, 3.0f))->SetHeight(Tall(5.0f));
    Caption(latCaption, Texts::kLatLabel);

    TextView* lat = AddView(block, kLatValue, 0.75f, false);
    lat->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, kLatCaption)))->SetWidth(RightInset());
    lat->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kLatCaption)));
    lat->SetHeight(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kLatCaption)));
    lat->OnDraw = [](uiView* view, Canvas* canvas) { DrawPosition(view, canvas, true); };

    TextView* lonCaption = AddView(block, kLonCaption, 0.6f, false);
    lonCaption->hAlign = kAlignLeftText;
    // Takes both side edges from the latitude caption, so the two position values begin at the
    // same x, a quarter of the way across the root.
    lonCaption->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kLatCaption)));
    lonCaption->SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kLatCaption)));
    lonCaption->SetY(Below(kLatCaption, 1.0f))->SetHeight(Tall(5.0f));
    Caption(lonCaption, Texts::kLonLabel);

    TextView* lon = AddView(block, kLonValue, 0.75f, false);
    lon->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, kLonCaption)))->SetWidth(RightInset());
    lon->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kLonCaption)));
    lon->SetHeight(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kLonCaption)));
    lon->OnDraw = [](uiView* view, Canvas* canvas) { DrawPosition(view, canvas, false); };
}

}  // namespace UI

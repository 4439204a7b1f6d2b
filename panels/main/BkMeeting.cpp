/*
 * Lets the user switch the meeting analysis on and off, set its safety distance, try out another
 * speed, step through turning points and pick a ship from the list of encounters. BkMeeting::Open
 * puts one block into the tool shelf and BuildBody creates its views; taps and edits then write
 * shared state such as MeetingEnabled, MeetingSafetyDistance, TrialManoeuvre and TrialSpeed.
 * Results come back as a MeetingSummary, from which FillList and RefreshList make one
 * BkMeetingItem per listed ship, each drawn by a MeetingItemView. Painting the background also
 * drives the periodic refresh. The trial state is reset when the block is destroyed, while the
 * analysis switch keeps its setting.
 */
#include "panels/main/BkMeeting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

#include "app/AppCoreHooks.h"
#include "app/MainWindow.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "base/KeyValueTable.h"
#include "base/Text.h"
#include "base/ValueText.h"
#include "base/ViewTransform.h"
#include "overlays/MeetingLayer.h"
#include "panels/main/BkSail.h"
#include "panels/main/ButtonLook.h"
#include "panels/main/InfoBlock.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/MeetingSwitchTask.h"
#include "panels/main/ToolBar.h"
#include "panels/main/ToolShelfOperations.h"
#include "render/Canvas.h"
#include "traffic/ChartViewLink.h"
#include "traffic/MeetingRoutes.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficInterface.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/LabelText.h"
#include "ui/TextView.h"
#include "ui/UiConstants.h"
#include "ui/UiTexts.h"
#include "ui/uiEditView.h"
#include "ui/uiRootPack.h"
#include "ui/uiShelf.h"
#include "ui/uiSliderView.h"
#include "ui/uiSwitch.h"
#include "ui/uiToast.h"

namespace Velkor {

namespace {

// The own speed over ground's place in the own-ship status (GetOwnShipStatus).
constexpr size_t kOwnStatusSpeed = 3;

// Layout units.
constexpr float kBlockHeightWithoutHost = 80.0f;
constexpr float kItemHeight = 15.0f;
constexpr float kSwitchRightInset = 5.0f;
constexpr float kSwitchWidth = 10.0f;
constexpr float kSwitchHeight = 6.0f;
constexpr float kCaptionLeft = 2.5f;
constexpr float kRowHeight = 8.0f;
constexpr float kSliderHeight = 16.0f;
constexpr float kHeaderHeight = 6.0f;
constexpr float kCaptionFontPart = 0.68f;
constexpr float kHeaderFontPart = 0.7f;
// The item's look.
constexpr float kItemFrameWidth = 0.2f;
constexpr float kIconColumnWidth = 15.0f;
constexpr float kIconInset = 2.0f;
constexpr float kGlyphGap = 2.0f;
constexpr float kDiscRadius = 1.75f;
constexpr float kDiscOffset = 2.0f;
constexpr float kArrowWidth = 0.4f;
constexpr float kNameLeft = 1.5f;
constexpr float kNameHeight = 6.0f;
constexpr float kNameFontPart = 0.6f;
constexpr float kInfoFontPart = 0.35f;
// The info lines end this far left of the row's right edge, clear of its frame line.
constexpr float kInfoRightGap = 0.5f;

// The list is refreshed at most this often while the analysis is on, tick milliseconds.
constexpr uint32_t kListRefreshMs = 2000;
// Speeds at or beyond this many knots are not shown as an upper bound.
constexpr double kHighestShownKnots = 100.0;
// A lower bound has no limit of its own (the distance to the zone over the time the ship needs to leave it, which may
// be a second or none): it is shown as this many knots at most, every speed below which is safe as well.
constexpr double kHighestShownLowerKnots = 999.9;
// Speeds are held in metres per second, so a limit of exactly 100 knots may come back from the
// conversion a hair off. Within this tolerance it counts as neither above nor below 100.
constexpr double kKnotsTolerance = 1e-9;
// The upper end of what ParseSafetyDistance accepts, in the nautical miles of the distance row;
// the end itself is allowed.
constexpr double kLargestSafetyDistance = 10.0;

constexpr double kSecondsPerHour = 3600.0;
constexpr double kMetresPerNauticalMile = 1852.0;

// 10 metres per second give 10 * 3600 / 1852, about 19.44 knots.
double Knots(double metresPerSecond)
{
    return metresPerSecond * kSecondsPerHour / kMetresPerNauticalMile;
}

std::wstring SpeedWithUnit(double metresPerSecond)
{
    return FormatSpeedKnots(metresPerSecond) + std::wstring(MeetingText::kKnots);
}

// The cap is turned back into metres per second before the comparison, because SpeedWithUnit
// expects that unit: 999.9 knots are about 514.4 metres per second.
std::wstring LowerSpeedWithUnit(double metresPerSecond)
{
    return SpeedWithUnit(std::min(metresPerSecond, kHighestShownLowerKnots * kMetresPerNauticalMile / kSecondsPerHour));
}

void DoNothing(uiView*, float, float) {}

// For SetY: the view's top edge goes gapUnits under the bottom edge of the view with this id. The
// column is a chain of such links, so moving or removing one view shifts those that name it.
uiDimension Below(uiViewId id, float gapUnits)
{
    return uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(1.0f, id), uiLength::Mm(gapUnits));
}

uiDimension FromLeft(float insetUnits)
{
    return uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(0.0f, kRootGroupId), uiLength::Mm(insetUnits));
}

uiDimension ToRight(float insetUnits)
{
    return uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(1.0f, kRootGroupId), uiLength::Mm(-insetUnits));
}

// The picked target's MMSI, read under the target table's mutex.
uint32_t PickedTarget()
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    return table.pickedMmsi;
}

// The own speed over ground (mm/s) while the own ship has one, else -1.
int32_t OwnSpeedMillimetres()
{
    std::vector<int32_t> status;
    GetOwnShipStatus(status);
    return MeetingOwnSpeedKnown(status) ? status[kOwnStatusSpeed] : -1;
}

std::wstring OwnSpeedText()
{
    std::vector<int32_t> status;
    GetOwnShipStatus(status);
    return MeetingOwnSpeedText(status);
}

// The unit beside the own speed row's value: none beside "---".
std::wstring OwnSpeedUnit(const std::wstring& value)
{
    return value == MeetingText::kNoOwnSpeed ? std::wstring() : std::wstring(MeetingText::kKnots);
}

// The replacement for GetMeetingSummary, empty unless SetSummarySource stored one. Being a local
// static, it is constructed at the first call and then shared by all blocks.
UI::BkMeeting::SummarySource& Summaries()
{
    static UI::BkMeeting::SummarySource source;
    return source;
}

// The target table's count of the times ships left it together, under its mutex.
uint64_t TableShipListChanges()
{
    TargetTable& table = TargetTable::Instance();
    std::lock_guard lock(table.Mutex());
    return table.ShipListChanges();
}

// The one place where the list gets its data: FillList and RefreshList both read through here, so
// a replaced source affects them alike.
void ReadSummary(MeetingSummary& summary)
{
    if (Summaries()) {
        Summaries()(summary);
    } else {
        GetMeetingSummary(summary);
    }
}

void DrawCaption(uiView* view, Canvas* canvas, std::wstring_view text)
{
    const RectF& f = view->frame;
    if (canvas == nullptr || f.Width() <= 0.0f || f.Height() <= 0.0f) {
        return;
    }
    canvas->SetFont(kFontMain, kCaptionFontPart * f.Height(), false, false);
    canvas->SetTextColor(ModeColorLabel());
    DrawTextLeftAt(canvas, text, f.left, f.top, f.bottom);
}

}  // namespace

// Combines the two limits into one text. As the branches treat them, code 0 is an unknown limit, 1
// is no limit and 2 is a limit with a value. With both codes 2, a slow limit of 5 m/s and a fast
// one of 10 m/s, the text is "<" with 9.72 knots followed by ",>" with 19.44 knots, each as
// FormatSpeedKnots rounds it. A code outside 0 to 2 gives an empty text.
std::wstring MeetingSafeSpeedText(const ShipMeeting::ShipInfo& entry)
{
    const auto lower = static_cast<int32_t>(entry.slowLimit.code);
    const auto upper = static_cast<int32_t>(entry.fastLimit.code);
    const double upperKnots = Knots(entry.fastLimit.value);
    const bool upperAbove100 = upperKnots > kHighestShownKnots + kKnotsTolerance;
    const bool upperBelow100 = upperKnots < kHighestShownKnots - kKnotsTolerance;
    if (lower == 0) {
        switch (upper) {
        case 0: return std::wstring(MeetingText::kUnknownSpeed);
        case 1: return std::wstring(MeetingText::kNoLimit);
        case 2:
            return upperAbove100 ? std::wstring(MeetingText::kUnknownSpeed)
                                 : L">" + SpeedWithUnit(entry.fastLimit.value);
        default: return {};
        }
    }
    // No slow limit settles the matter: whichever known code the fast limit has, the text is the
    // same.
    if (lower == 1) {
        return upper >= 0 && upper <= 2 ? std::wstring(MeetingText::kNoLimit) : std::wstring();
    }
    if (lower == 2) {
        switch (upper) {
        case 0: return L"<" + LowerSpeedWithUnit(entry.slowLimit.value);
        case 1: return std::wstring(MeetingText::kNoLimit);
        // The lower bound is shown in any case; a fast limit of 100 knots or more is dropped, so 5
        // m/s with 60 m/s (116.6 knots) leaves just the "<" part.
        case 2: {
            std::wstring text = L"<" + LowerSpeedWithUnit(entry.slowLimit.value);
            if (upperBelow100) {
                text += L",>" + SpeedWithUnit(entry.fastLimit.value);
            }
            return text;
        }
        default: return {};
        }
    }
    return {};
}

bool MeetingRouteUsable(const RouteSnapshot& route)
{
    return route.HasUsableLegs();
}

// One decimal for display: 0.46 becomes "0.5". MeetingShipSizeText uses it for metres too, so
// nothing specific to miles may be added here. The setting itself is saved with "%g" and keeps
// more digits than the row shows.
std::wstring MeetingDistanceText(double nauticalMiles)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", nauticalMiles);
    return Utf8ToWide(text);
}

// A length or beam of zero or less counts as not reported and is replaced on its own, so a ship of
// 120 metres with no beam shows "120.0 x " and the placeholder.
std::wstring MeetingShipSizeText(const ShipMeeting::ShipInfo& entry)
{
    auto dimension = [](double metres) -> std::wstring {
        return metres > 0.0 ? MeetingDistanceText(metres) : std::wstring(MeetingText::kNoDimension);
    };
    return dimension(entry.length) + L" x " + dimension(entry.beam);
}

// The size is tested first because the later conditions index the vector; a short or empty status
// therefore means no known speed. The same test guards the text and the trial's starting value, so
// both agree on when there is a speed.
bool MeetingOwnSpeedKnown(const std::vector<int32_t>& ownStatus)
{
    return ownStatus.size() > kOwnStatusSpeed && UI::OwnShipHasReadings(ownStatus) && ownStatus[kOwnStatusSpeed] >= 0 &&
           ownStatus[kOwnStatusSpeed] < UI::kSailSpeedLimit;
}

// The status holds millimetres per second: 5144 becomes 5.144 m/s, about 10 knots.
std::wstring MeetingOwnSpeedText(const std::vector<int32_t>& ownStatus)
{
    return MeetingOwnSpeedKnown(ownStatus) ? FormatSpeedKnots(ownStatus[kOwnStatusSpeed] / 1000.0)
                                           : std::wstring(MeetingText::kNoOwnSpeed);
}

// The -1 that OwnSpeedMillimetres returns for an unknown speed comes out slightly negative and is
// clamped to 0; a speed beyond the slider's range is clamped to kMeetingTrialSpeedMax. The result
// is thus always a valid slider position.
float MeetingTrialStartSpeed(int32_t speedMillimetresPerSecond)
{
    const double knots = Knots(speedMillimetresPerSecond / 1000.0);
    return static_cast<float>(std::clamp(knots, 0.0, static_cast<double>(kMeetingTrialSpeedMax)));
}

// Index 3 is read only when there are exactly six texts, which also keeps the access in range. The
// text "-1" there stands for no turning point, and so does an analysis that is off.
std::wstring MeetingTurningPointText(const std::vector<std::string>& progressTexts, bool meetingOn)
{
    if (!meetingOn || progressTexts.size() != 6 || progressTexts[3] == "-1") {
        return std::wstring(MeetingText::kNoTurningPoint);
    }
    return Utf8ToWide(progressTexts[3]);
}

// Takes the whole range from 0 to 10 with both ends: "0" and "10" pass, "10.5", a negative number
// and an empty field do not. The finite check is needed because a NaN would pass both range
// comparisons.
SafetyDistanceInput ParseSafetyDistance(std::wstring_view text)
{
    const std::string narrow = WideToUtf8(text);
    if (narrow.empty() || !IsNumberText(narrow)) {
        return {};
    }
    const double value = LeadingDecimal(narrow);
    if (!std::isfinite(value) || value < 0.0 || value > kLargestSafetyDistance) {
        return {};
    }
    return {true, value};
}

}  // namespace Velkor

namespace UI {

using namespace Velkor;

// --- MeetingItemView ---

MeetingItemView::MeetingItemView(BkMeetingItem* owner) : item(owner)
{
    // The id must be set before BuildChildren, whose children anchor themselves to kItemView. The
    // view keeps a plain pointer to its item and reads the item's data through it at each tap and
    // draw.
    id = MeetingId::kItemView;
    uiView::FillPack(this);
    OnDraw = &MeetingItemView::Draw;
    OnTap = [this](uiView*, float, float) {
        if (item == nullptr || !item->onSelect) {
            return;
        }
        // A copy: the callback may change the list that holds this row.
        const std::function<void(ShipMeeting::ShipInfo)> select = item->onSelect;
        // Passes the item's entry, not the view's copy: RefreshList writes to the item, and the
        // view catches up only at its next draw.
        select(item->entry);
    };
    OnDoubleTap = &DoNothing;
}

// Lays out the icon column at the left, the name at the top right and the details under the name.
// Each child anchors to one made before it, so when one cannot be added it is deleted here and the
// rest are not built. The constructor of BkMeetingItem calls this once the view itself is in the
// pack.
void MeetingItemView::BuildChildren()
{
    auto* icon = new uiView;
    icon->id = MeetingId::kItemIcon;
    icon->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, MeetingId::kItemView)));
    icon->SetWidth(uiDimension::Fixed(uiLength::Mm(kIconColumnWidth)));
    icon->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, MeetingId::kItemView)));
    icon->SetHeight(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, MeetingId::kItemView)));
    icon->OnDraw = [this](uiView* view, Canvas* canvas) { DrawIcon(view, canvas); };
    if (!AddChild(icon)) {
        delete icon;
        return;
    }
    auto* name = new uiView;
    name->id = MeetingId::kItemName;
    name->SetX(uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(1.0f, MeetingId::kItemIcon), uiLength::Mm(kNameLeft)));
    name->SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, MeetingId::kItemView)));
    name->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, MeetingId::kItemView)));
    name->SetHeight(uiDimension::Fixed(uiLength::Mm(kNameHeight)));
    name->OnDraw = [this](uiView* view, Canvas* canvas) { DrawName(view, canvas); };
    if (!AddChild(name)) {
        delete name;
        return;
    }
    auto* info = new uiView;
    info->id = MeetingId::kItemInfo;
    info->SetX(uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(1.0f, MeetingId::kItemIcon), uiLength::Mm(kNameLeft)));
    info->SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, MeetingId::kItemView)));
    // Starts where the name ends and reaches the row's bottom: of the 15 units of a row, 6 go to
    // the name and 9 remain here.
    info->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, MeetingId::kItemName)));
    info->SetHeight(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, MeetingId::kItemView)));
    info->OnDraw = [this](uiView* view, Canvas* canvas) { DrawInfo(view, canvas); };
    if (!AddChild(info)) {
        delete info;
    }
}

void MeetingItemView::Draw(uiView* view, Canvas* canvas)
{
    auto* self = dynamic_cast<MeetingItemView*>(view);
    if (self == nullptr || canvas == nullptr) {
        return;
    }
    // DrawIcon, DrawName and DrawInfo read the view's own copy. Taking the item's entry over at
    // each draw is what lets RefreshList change a row by writing to the item alone, without a
    // reload of the list.
    if (self->item != nullptr) {
        self->entry = self->item->entry;
    }
    const RectF& f = self->frame;
    if (f.Width() <= 0.0f || f.Height() <= 0.0f) {
        return;
    }
    const float scale = self->DisplayScale();
    canvas->SetStrokeColor(ModeColorLabel());
    canvas->SetLineWidth(kItemFrameWidth / scale);
    canvas->DrawRect(f, PaintMode::Stroke);
    canvas->SetColor(self->background);
    canvas->DrawRect(f, PaintMode::Fill);
    const int press = ButtonPressState(self);
    // A light press and the picked ship share one colour, and the picked ship is tested before the
    // harder press, so her row keeps that colour under any press. PickedTarget locks the target
    // table, which the first condition spares while the row is pressed.
    if (press == 1 || self->entry.mmsi == PickedTarget()) {
        canvas->SetColor(self->selected);
        canvas->DrawRect(f, PaintMode::Fill);
    } else if (press == 2) {
        canvas->SetColor(self->pressedHard);
        canvas->DrawRect(f, PaintMode::Fill);
    }
}

// Draws how the two ships meet, seen with the own ship heading up, and a disc for the state of the
// encounter. All sizes are layout units divided by the display scale.
void MeetingItemView::DrawIcon(uiView* column, Canvas* canvas) const
{
    if (canvas == nullptr || column->frame.Width() <= 0.0f || column->frame.Height() <= 0.0f) {
        return;
    }
    const float scale = column->DisplayScale();
    const float inset = kIconInset / scale;
    const RectF box{column->frame.left + inset, column->frame.top + inset, column->frame.right - inset,
                    column->frame.bottom - inset};
    canvas->SetStrokeColor(Color(MeetingColour::kIconFrame));
    canvas->SetLineWidth(kItemFrameWidth / scale);
    canvas->DrawRect(box, PaintMode::Stroke);

    // The encounter glyph: the own arrow and the target's.
    const float g = kGlyphGap / scale;
    const float cx = (box.left + box.right) / 2.0f;
    const float cy = (box.top + box.bottom) / 2.0f;
    const float width = kArrowWidth / scale;
    // The direction has to match the line from the first point to the second, as the head is
    // turned by it and not by the points: 0 is up, 90 right, 180 down and 270 left.
    auto stem = [&](float x0, float y0, float x1, float y1, uint32_t colour, double direction) {
        canvas->SetStrokeColor(Color(colour));
        canvas->SetLineWidth(width);
        canvas->MoveTo(x0, y0);
        canvas->LineTo(x1, y1);
        canvas->EndPath(PaintMode::Stroke);
        // Each stem runs from its tail to its tip.
        const IntPoint tip{static_cast<int32_t>(std::lround(x1)), static_cast<int32_t>(std::lround(y1))};
        DrawArrowHead(*canvas, tip, direction, width, colour, scale);
    };
    const MeetingKind kind = entry.kind;
    // A target from the side crosses the middle, so the own arrow stands in the centre. Otherwise
    // both arrows are vertical and move 2 units off the centre to either side, which keeps them 4
    // units apart.
    const bool crossing = kind == MeetingKind::JoiningSideClear || kind == MeetingKind::JoiningSideSet;
    const float ownX = crossing ? cx : cx - g;
    // Pointing up: from the bottom to the tip at the top.
    stem(ownX, box.bottom - g, ownX, box.top + g, MeetingColour::kOwnArrow, 0.0);
    switch (kind) {
    case MeetingKind::SameDirection:
        stem(cx + g, box.bottom - g, cx + g, box.top + g, MeetingColour::kTargetArrow, 0.0);
        break;
    case MeetingKind::OppositeDirection:
        // Pointing down: the tip at the bottom.
        stem(cx + g, box.top + g, cx + g, box.bottom - g, MeetingColour::kTargetArrow, 180.0);
        break;
    case MeetingKind::JoiningSideClear:
        stem(box.left + g, cy, box.right - g, cy, MeetingColour::kTargetArrow, 90.0);
        break;
    case MeetingKind::JoiningSideSet:
        stem(box.right - g, cy, box.left + g, cy, MeetingColour::kTargetArrow, 270.0);
        break;
    // Any other kind shows the own arrow alone.
    default: break;
    }

    // The state disc.
    Color disc = ModeColorInactive();
    // A conflict outranks a meeting that was merely found: an entry with both flags gets the alert
    // colour. With neither, the disc stays in the inactive colour, as for a listed ship whose
    // flags were cleared since.
    if (entry.conflict != 0) {
        disc = ModeColorAlert();
    } else if (entry.meetFound != 0) {
        disc = ModeColorGreen();
    }
    // The centre lies 2 units in from the box's top right corner and the radius is 1.75, so a
    // quarter of a unit stays free between the disc and the frame.
    const float r = kDiscRadius / scale;
    const float dx = box.right - kDiscOffset / scale;
    const float dy = box.top + kDiscOffset / scale;
    canvas->SetColor(disc);
    canvas->DrawEllipse(dx - r, dy - r, dx + r, dy + r, PaintMode::Fill);
}

void MeetingItemView::DrawName(uiView* row, Canvas* canvas) const
{
    const RectF& f = row->frame;
    if (canvas == nullptr || f.Width() <= 0.0f || f.Height() <= 0.0f) {
        return;
    }
    canvas->SetFont(kFontMain, kNameFontPart * f.Height(), false, false);
    canvas->SetTextColor(ModeColorText());
    DrawTextLeftAt(canvas, FromAnsiText(entry.name), f.left, f.top, f.bottom);
}

void MeetingItemView::DrawInfo(uiView* area, Canvas* canvas) const
{
    const RectF& f = area->frame;
    if (canvas == nullptr || f.Width() <= 0.0f || f.Height() <= 0.0f) {
        return;
    }
    const std::wstring speeds = std::wstring(MeetingText::kSafeSpeed) + MeetingSafeSpeedText(entry);
    const std::wstring size = std::wstring(MeetingText::kShipSize) + MeetingShipSizeText(entry);
    // Both lines in one size: 0.35 of the area's height, or less where a line would not end inside the row (the
    // longest safe speeds, "<100.0kn,>100.0kn", need about 0.31).
    SetFontFitting(canvas, kFontMain, false, {speeds, size}, kInfoFontPart * f.Height(),
                   f.Width() - kInfoRightGap / area->DisplayScale());
    canvas->SetTextColor(ModeColorLabel());
    // Each line gets half of the area's 9 units, 4.5, while the font is at most 0.35 * 9 = 3.15
    // units high, so the lines do not touch.
    const float middle = (f.top + f.bottom) / 2.0f;
    DrawTextLeftAt(canvas, speeds, f.left, f.top, middle);
    DrawTextLeftAt(canvas, size, f.left, middle, f.bottom);
}

// --- BkMeetingItem ---

BkMeetingItem::BkMeetingItem(const ShipMeeting::ShipInfo& shown) : entry(shown)
{
    // The pack takes the view over only when AddToRoot succeeds; until then it has to be deleted
    // here. The children are built after that, and the block's view pointer is set last, once the
    // row is complete.
    auto* itemView = new MeetingItemView(this);
    if (!pack.AddToRoot(itemView)) {
        delete itemView;
        return;
    }
    itemView->entry = entry;
    itemView->BuildChildren();
    view = itemView;
}

BkMeetingItem::~BkMeetingItem() = default;

float BkMeetingItem::Width() const
{
    return HostShelfWidth(*this);
}

float BkMeetingItem::Height() const
{
    return Units(kItemHeight);
}

// --- BkMeeting ---

uint32_t BkMeeting::lastListRefresh = 0;

void BkMeeting::SetSummarySource(SummarySource source)
{
    // Passing an empty function brings GetMeetingSummary back, as ReadSummary tests the source
    // before each use.
    Summaries() = std::move(source);
}

// Adding to or removing from the list's model does not reload the shelf. The methods that change
// it collect their changes and call this once at the end; listReloads counts those calls.
void BkMeeting::ReloadList()
{
    if (list != nullptr) {
        list->ReloadData();
        ++listReloads;
    }
}

BkMeeting::BkMeeting() = default;

// The trial flag and speed are shared state that outlives the block, so they are cleared here;
// otherwise a trial would go on with no control left to end it. MeetingEnabled is deliberately not
// touched: closing the block does not switch the analysis off, and the next block opens with the
// switch in that position.
BkMeeting::~BkMeeting()
{
    EnableTrialControls(false);
    TrialManoeuvre().store(false);
    TrialSpeed().store(0.0);
    closeCallback = nullptr;
}

int BkMeeting::BlockId() const
{
    return static_cast<int>(BlockKind::Meeting);
}

float BkMeeting::Width() const
{
    return HostShelfWidth(*this);
}

// The block takes the full height of the shelf that hosts it. The fixed 80 units serve only until
// it has one.
float BkMeeting::Height() const
{
    if (shelf != nullptr) {
        return shelf->frame.Height();
    }
    return Units(kBlockHeightWithoutHost);
}

// Clears the shelf first, so the new block replaces what was there. The body is built after
// AddBlock has accepted the block; if it is refused, the block is deleted and the emptied shelf is
// still reloaded. Returns null in that case and when there is no tool shelf.
BkMeeting* BkMeeting::Open(uiRootPack* root)
{
    uiShelf* toolShelf = FindToolShelf(root);
    if (toolShelf == nullptr) {
        return nullptr;
    }
    ClearToolShelf(toolShelf);
    auto* block = new BkMeeting;
    if (!toolShelf->Model().AddBlock(block)) {
        delete block;
        toolShelf->ReloadData();
        return nullptr;
    }
    block->BuildBody();
    toolShelf->ReloadData();
    // Holds the root by plain pointer, so the root has to outlive the block. Close runs this
    // callback to undo the move of the playback form that follows here.
    block->closeCallback = [root] { ToolBar::AnchorPlaybackBesideToolBar(root); };
    if (uiView* playback = root->FindView(MainViewId::kPlaybackForm)) {
        playback->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, MainViewId::kToolShelf)));
    }
    root->Layout();
    root->repaint = true;
    return block;
}

void BkMeeting::OpenFromButton(uiView* button)
{
    Open(button != nullptr ? button->RootPack() : nullptr);
}

// Asks the hosting shelf first and falls back to the block's own pack. The result may be null
// while the block is in no view tree, so callers test it before asking for a repaint.
uiRootPack* BkMeeting::Root() const
{
    if (shelf != nullptr) {
        if (uiRootPack* root = shelf->RootPack()) {
            return root;
        }
    }
    return pack.rootGroup.RootPack();
}

void BkMeeting::BuildBody()
{
    // A set switch means the body already exists; a second call would add every view twice under
    // the same ids. If a view cannot be added, the build stops part way and the later pointers
    // stay null, which is why the other methods test each pointer before use.
    if (meetingSwitch != nullptr) {
        return;
    }
    pack.rootGroup.OnDraw = [this](uiView* view, Canvas* canvas) { DrawBackground(view, canvas); };

    auto* title = new FormTitle;
    title->title = std::wstring(MeetingText::kTitle);
    title->showClose = true;
    title->OnClose = [this] { Close(); };
    if (!pack.AddToRoot(title)) {
        delete title;
        return;
    }
    title->Setup();

    // A switch with its caption to the left of it, gapUnits below the view above.
    auto addSwitch = [this](uiViewId switchId, uiViewId captionId, uiViewId above, float gapUnits,
                            std::wstring_view caption) -> uiSwitch* {
        auto* sw = new uiSwitch;
        sw->id = switchId;
        sw->SetX(
            uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(1.0f, kRootGroupId), uiLength::Mm(-kSwitchRightInset)));
        sw->SetWidth(uiDimension::Fixed(uiLength::Mm(kSwitchWidth)));
        sw->SetY(Below(above, gapUnits));
        sw->SetHeight(uiDimension::Fixed(uiLength::Mm(kSwitchHeight)));
        // The colours are taken from the palette at every draw, so a change of the display mode
        // shows without rebuilding the switch.
        sw->OnDraw = [](uiView* view, Canvas* canvas) {
            if (auto* self = dynamic_cast<uiSwitch*>(view)) {
                self->thumbColor = ModeColorText();
                self->onColor = ModeColorSwitchOn();
            }
            uiSwitch::Draw(view, canvas);
        };
        sw->OnDoubleTap = &DoNothing;
        if (!pack.AddToRoot(sw)) {
            delete sw;
            return nullptr;
        }
        auto* label = new uiView;
        label->id = captionId;
        label->SetX(FromLeft(kCaptionLeft));
        // The caption ends half a unit before the switch, and its top and bottom follow the
        // switch, so the two stay in line wherever the switch is placed.
        label->SetWidth(uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(0.0f, switchId), uiLength::Mm(-0.5f)));
        label->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, switchId)));
        label->SetHeight(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, switchId)));
        // The text is copied into the handler, because the view passed in need not outlive this
        // call while the handler does.
        label->OnDraw = [text = std::wstring(caption)](uiView* view, Canvas* canvas) {
            DrawCaption(view, canvas, text);
        };
        if (!pack.AddToRoot(label)) {
            delete label;
        }
        return sw;
    };
    // A labelled row of the column, gapUnits below the view above.
    auto addRow = [this](uiViewId rowId, uiViewId above, float gapUnits, int readOnly, std::wstring_view caption,
                         std::wstring value, std::wstring_view unit) -> LabelText* {
        auto* row = new LabelText(readOnly);
        row->id = rowId;
        row->captionText = std::wstring(caption);
        row->valueText = std::move(value);
        row->unitText = std::wstring(unit);
        row->captionAlignment = 0;
        row->SetX(FromLeft(0.5f));
        row->SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
        row->SetY(Below(above, gapUnits));
        row->SetHeight(uiDimension::Fixed(uiLength::Mm(kRowHeight)));
        if (!pack.AddToRoot(row)) {
            delete row;
            return nullptr;
        }
        // The row's parts, among them the edit field that ValueEdit returns, are made here, after
        // the row has joined the pack.
        row->BuildChildren();
        return row;
    };
    auto addButton = [this](uiViewId buttonId, std::wstring_view text) -> TextView* {
        auto* button = new TextView;
        button->id = buttonId;
        button->text = std::wstring(text);
        button->fontFamily = std::wstring(kFontMain);
        button->background = Color(MeetingColour::kButton);
        button->pressColour1 = Color(MeetingColour::kPressed);
        button->pressColour2 = Color(MeetingColour::kPressedHard);
        // Sets the face anew at each draw, so whatever background was assigned elsewhere lasts
        // only until the next paint. What lasts is the enabled flag, from which the grey of the
        // reset button is derived.
        button->OnDraw = [](uiView* view, Canvas* canvas) {
            if (auto* self = dynamic_cast<TextView*>(view)) {
                self->textColour = ModeColorText();
                // The face darkens with the display mode; the reset button is greyed in the palette's grey while no
                // turning point is selected.
                const bool greyed = self->id == MeetingId::kResetButton && !self->enabled;
                self->background = greyed ? ModeColorInactive() : ModeChrome(Color(MeetingColour::kButton));
            }
            TextView::Draw(view, canvas);
        };
        button->OnDoubleTap = &DoNothing;
        button->OnLongPress = [](uiView*, float, float) {};
        // Both buttons sit in one line under the slider; the caller gives each its horizontal
        // place.
        button->SetY(Below(MeetingId::kSlider, 0.5f));
        button->SetHeight(uiDimension::Fixed(uiLength::Mm(kRowHeight)));
        if (!pack.AddToRoot(button)) {
            delete button;
            return nullptr;
        }
        return button;
    };

    // Read once, so that the switch, the turning point row, the distance field and the trial
    // controls all start from the same value.
    const bool on = MeetingEnabled().load();
    meetingSwitch = addSwitch(MeetingId::kSwitch, MeetingId::kSwitchCaption, FormTitle::kDefaultId, 1.0f,
                              MeetingText::kSwitchCaption);
    if (meetingSwitch == nullptr) {
        return;
    }
    meetingSwitch->on = on;
    meetingSwitch->OnTap = [this](uiView*, float, float) { TapMeetingSwitch(); };

    // The text is kept because the unit is derived from it: with no known speed the unit is left
    // out as well.
    const std::wstring speed = OwnSpeedText();
    speedRow = addRow(MeetingId::kSpeedRow, MeetingId::kSwitch, 1.0f, 1, MeetingText::kSpeedCaption, speed,
                      OwnSpeedUnit(speed));
    std::vector<std::string> progress;
    GetRouteProgressTexts(progress);
    turningPointRow = addRow(MeetingId::kTurningPointRow, MeetingId::kSpeedRow, 0.5f, 1,
                             MeetingText::kTurningPointCaption, MeetingTurningPointText(progress, on), L"");
    distanceRow = addRow(MeetingId::kDistanceRow, MeetingId::kTurningPointRow, 0.5f, 0, MeetingText::kDistanceCaption,
                         MeetingDistanceText(MeetingSafetyDistance().load()), MeetingText::kNauticalMiles);
    if (speedRow == nullptr || turningPointRow == nullptr || distanceRow == nullptr) {
        return;
    }
    if (uiEditView* edit = distanceRow->ValueEdit()) {
        // Judged once the pilot has finished typing: Enter, or leaving the field.
        edit->OnEndEdit = [this](uiEditView* field) { OnSafetyDistanceEdited(field->text); };
    }
    SetDistanceEditable(on);

    trialSwitch = addSwitch(MeetingId::kTrialSwitch, MeetingId::kTrialCaption, MeetingId::kDistanceRow, 1.0f,
                            MeetingText::kTrialCaption);
    if (trialSwitch == nullptr) {
        return;
    }
    // A trial is never carried over from an earlier block, which matches the destructor clearing
    // the shared trial flag and speed.
    trialSwitch->on = false;
    trialSwitch->OnTap = [this](uiView*, float, float) { TapTrialSwitch(); };

    auto* trialSlider = new uiSliderView;
    trialSlider->id = MeetingId::kSlider;
    trialSlider->minimum = 0.0f;
    trialSlider->maximum = kMeetingTrialSpeedMax;
    trialSlider->value = 0.0f;
    trialSlider->valueSuffix = std::wstring(MeetingText::kKnots);
    trialSlider->SetX(FromLeft(0.5f));
    trialSlider->SetWidth(ToRight(0.5f));
    // Anchored to the trial caption, which is exactly as high as its switch.
    trialSlider->SetY(Below(MeetingId::kTrialCaption, 1.0f));
    trialSlider->SetHeight(uiDimension::Fixed(uiLength::Mm(kSliderHeight)));
    // Dragging, releasing and stepping all end in the same handler, so the trial speed follows the
    // slider whichever way it was moved.
    trialSlider->OnChange = [this](float v) { SliderChanged(v); };
    trialSlider->OnRelease = [this](float v) { SliderChanged(v); };
    trialSlider->OnStep = [this](float v) { SliderChanged(v); };
    if (!pack.AddToRoot(trialSlider)) {
        delete trialSlider;
        return;
    }
    slider = trialSlider;

    nextButton = addButton(MeetingId::kNextButton, MeetingText::kNextButton);
    if (nextButton != nullptr) {
        nextButton->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kRootGroupId)));
        nextButton->SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(0.5f, kRootGroupId)));
        nextButton->OnTap = [this](uiView*, float, float) { TapNextTurningPoint(); };
    }
    resetButton = addButton(MeetingId::kResetButton, MeetingText::kResetButton);
    if (resetButton != nullptr) {
        resetButton->SetX(
            uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(1.0f, MeetingId::kNextButton), uiLength::Mm(0.5f)));
        resetButton->SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
        resetButton->OnTap = [this](uiView*, float, float) { TapResetTurningPoint(); };
    }

    auto* header = new uiView;
    header->id = MeetingId::kListHeader;
    header->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kRootGroupId)));
    header->SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
    header->SetY(Below(MeetingId::kNextButton, 1.0f));
    header->SetHeight(uiDimension::Fixed(uiLength::Mm(kHeaderHeight)));
    header->OnDraw = [](uiView* view, Canvas* canvas) {
        const RectF& f = view->frame;
        if (canvas == nullptr || f.Width() <= 0.0f || f.Height() <= 0.0f) {
            return;
        }
        canvas->SetColor(ModeChrome(Color(MeetingColour::kHeader)));
        canvas->DrawRect(f, PaintMode::Fill);
        canvas->SetFont(kFontMain, kHeaderFontPart * f.Height(), false, false);
        canvas->SetTextColor(ModeColorText());
        DrawTextCentredIn(canvas, MeetingText::kListHeader, f.left, f.right, f.top, f.bottom);
    };
    if (!pack.AddToRoot(header)) {
        delete header;
    }

    auto* rows = new TransShelf;
    rows->id = MeetingId::kList;
    rows->indicatorColor = Color(MeetingColour::kListShelf);
    rows->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kRootGroupId)));
    rows->SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
    // Takes all the room left between the header and the bottom of the block, so the list grows
    // with the shelf.
    rows->SetY(Below(MeetingId::kListHeader, 0.5f));
    rows->SetHeight(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
    if (!pack.AddToRoot(rows)) {
        delete rows;
        return;
    }
    // Set only after the pack has accepted the shelf. As long as it is null, the list methods
    // return without doing anything.
    list = rows;

    EnableTrialControls(on);
    const OwnOnRoute place = MeetingState::Instance().OwnPlace();
    SetResetButtonUsable(place.selection != -1);
    // The count is taken before the list is filled. Ships that leave in between raise the count
    // again, so the next paint notices and refreshes; the other order could miss them.
    shipListChanges_ = TableShipListChanges();
    FillList();
}

// Besides painting, this is the block's clock: the speed row and the list are brought up to date
// from here, so they change only as often as the block is painted.
void BkMeeting::DrawBackground(uiView* view, Canvas* canvas)
{
    const RectF& f = view->frame;
    if (canvas != nullptr && f.Width() > 0.0f && f.Height() > 0.0f) {
        canvas->SetColor(ModeChrome(Color(MeetingColour::kBackground)));
        canvas->DrawRect(f, PaintMode::Fill);
    }
    if (speedRow != nullptr) {
        speedRow->valueText = OwnSpeedText();
        speedRow->unitText = OwnSpeedUnit(speedRow->valueText);
    }
    // The unsigned difference stays right when the tick count wraps: with the last refresh 1000
    // ticks before the wrap and now at 1001, it is 2001 and a refresh is due.
    const uint32_t now = BlockTickMilliseconds();
    // Ships that left the target table together are no longer in the summary: the list lets them go at once, so
    // that it shows only ships of the side on screen.
    const uint64_t changes = TableShipListChanges();
    const bool shipsLeft = changes != shipListChanges_;
    shipListChanges_ = changes;
    // Departed ships trigger a refresh regardless of the interval and of the switch. With the
    // analysis off, RefreshList then just clears the list. Either way the interval starts again.
    if (shipsLeft || (MeetingEnabled().load() && now - lastListRefresh > kListRefreshMs)) {
        RefreshList();
        lastListRefresh = now;
    }
}

// Returns a separate vector in the order of the list, so callers may remove blocks from the model
// while they go through it. Blocks of other types are left out.
std::vector<BkMeetingItem*> BkMeeting::Items() const
{
    std::vector<BkMeetingItem*> items;
    if (list == nullptr) {
        return items;
    }
    for (uiBlock* block : list->Model().blocks) {
        if (auto* item = dynamic_cast<BkMeetingItem*>(block)) {
            items.push_back(item);
        }
    }
    return items;
}

// The order matters: the items first leave the model, then the shelf is reloaded, and only then
// are they deleted. Deleting earlier would let the reload meet pointers to destroyed blocks.
void BkMeeting::RemoveItems(const std::vector<BkMeetingItem*>& doomed)
{
    if (list == nullptr || doomed.empty()) {
        return;
    }
    for (BkMeetingItem* item : doomed) {
        list->Model().RemoveBlock(item);
    }
    ReloadList();
    for (BkMeetingItem* item : doomed) {
        delete item;
    }
}

// Removes from the last item to the first. An already empty list is reloaded all the same, so each
// call on an existing list ends in one reload.
void BkMeeting::ClearList()
{
    if (list == nullptr) {
        return;
    }
    std::vector<BkMeetingItem*> items = Items();
    std::reverse(items.begin(), items.end());
    if (items.empty()) {
        ReloadList();
        return;
    }
    RemoveItems(items);
}

// The model takes the item over when AddBlock succeeds, otherwise it is deleted here. The item
// gets its own copy of the entry, as the summary it came from is local to the caller. Its callback
// refers to this block, so items must not outlive it. The caller has to reload the list.
void BkMeeting::AddItem(const ShipMeeting::ShipInfo& entry)
{
    if (list == nullptr) {
        return;
    }
    auto* item = new BkMeetingItem(entry);
    item->onSelect = [this](ShipMeeting::ShipInfo picked) { SelectEntry(picked); };
    if (!list->Model().AddBlock(item)) {
        delete item;
    }
}

// Builds the list from nothing, for a new block and for an analysis just switched on; RefreshList
// does the later updates. Only ships with a meeting or a conflict are listed, and none while the
// summary is invalid or MeetingEnabled is off.
void BkMeeting::FillList()
{
    ClearList();
    if (list == nullptr) {
        return;
    }
    MeetingSummary summary;
    ReadSummary(summary);
    if (summary.valid != 0 && MeetingEnabled().load()) {
        for (const ShipMeeting::ShipInfo& entry : summary.items) {
            if (entry.meetFound != 0 || entry.conflict != 0) {
                AddItem(entry);
            }
        }
    }
    ReloadList();
}

// Updates the list in place. With A and B listed and a summary holding A without flags, C flagged
// and D without flags, B is removed, A stays with her new data, C is appended and D is ignored.
void BkMeeting::RefreshList()
{
    if (list == nullptr) {
        return;
    }
    MeetingSummary summary;
    ReadSummary(summary);
    // Without valid results there is nothing to compare with, so old rows are dropped instead of
    // being left to look current.
    if (summary.valid == 0 || !MeetingEnabled().load()) {
        ClearList();
        return;
    }
    // Items whose ship left the summary go, last to first.
    std::vector<BkMeetingItem*> doomed;
    std::vector<BkMeetingItem*> items = Items();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const uint32_t mmsi = (*it)->entry.mmsi;
        const bool kept = std::any_of(summary.items.begin(), summary.items.end(),
                                      [mmsi](const ShipMeeting::ShipInfo& entry) { return entry.mmsi == mmsi; });
        if (!kept) {
            doomed.push_back(*it);
        }
    }
    // The removed items are only taken out of the model here and deleted at the very end. A
    // non-empty doomed always sets changed, which guarantees the reload before they are destroyed.
    bool changed = !doomed.empty();
    if (changed) {
        for (BkMeetingItem* item : doomed) {
            list->Model().RemoveBlock(item);
        }
    }
    // Every listed ship still in the summary shows her entry as it is now, flagged or not (her name, size and
    // encounter may have changed with her reports); a flagged ship not listed yet is appended.
    for (const ShipMeeting::ShipInfo& entry : summary.items) {
        BkMeetingItem* found = nullptr;
        // Collected anew for each entry because AddItem may have appended a row in the round
        // before. A ship that comes twice in the summary is therefore found the second time and
        // updated, not listed twice.
        const std::vector<BkMeetingItem*> now = Items();
        for (auto it = now.rbegin(); it != now.rend(); ++it) {
            if ((*it)->entry.mmsi == entry.mmsi) {
                found = *it;
                break;
            }
        }
        if (found != nullptr) {
            // No reload is needed for this, as the row reads its item's entry at the next draw.
            // Only added or removed rows change the layout.
            found->entry = entry;
        } else if (entry.meetFound != 0 || entry.conflict != 0) {
            AddItem(entry);
            changed = true;
        }
    }
    if (changed) {
        ReloadList();
    }
    for (BkMeetingItem* item : doomed) {
        delete item;
    }
}

// Marks the ship as picked in the target table and the meeting layer, moves the chart to the
// encounter and shows the ship's tip. A ship missing from the table or without a valid position is
// still picked, but gets no tip.
void BkMeeting::SelectEntry(const ShipMeeting::ShipInfo& entry)
{
    bool hasPosition = false;
    double x = 0.0;
    double y = 0.0;
    {
        // The position is copied and the lock released before the chart link is used. The link
        // takes the view mutex, so the two are not held together here.
        TargetTable& table = TargetTable::Instance();
        std::lock_guard lock(table.Mutex());
        table.pickedMmsi = entry.mmsi;
        if (const ShipRecord* target = table.Find(entry.mmsi)) {
            if (target->HasValidPosition()) {
                hasPosition = true;
                x = target->x;
                y = target->y;
            }
        }
    }
    if (const std::shared_ptr<MeetingLayer> layer = MeetingLayer::Current()) {
        layer->SetPickedMmsi(static_cast<int32_t>(entry.mmsi));
    }
    ChartViewLink& link = CurrentChartViewLink();
    // For a ship joining from the side the chart centres on the ship herself, for other kinds on
    // the meeting place if one was found. When the needed position is missing, the chart stays
    // where it is.
    const bool crossing = entry.kind == MeetingKind::JoiningSideClear || entry.kind == MeetingKind::JoiningSideSet;
    if (crossing) {
        if (hasPosition) {
            link.CenterMainView(x, y);
        }
    } else if (entry.meetFound != 0) {
        link.CenterMainView(entry.meetX, entry.meetY);
    }
    link.RequestRedraw();
    // The transform is fetched after the centring, because the tip is placed at screen coordinates
    // and those depend on where the view stands.
    ViewTransform transform;
    if (hasPosition && link.MainViewTransform(transform)) {
        int32_t sx = 0;
        int32_t sy = 0;
        transform.WorldToScreen(x, y, sx, sy);
        ShowMapTips(static_cast<int32_t>(entry.mmsi), sx, sy);
    }
    // Picking a row ends the following of the own ship even if nothing could be centred.
    MainFollowState().FollowingOwnShip = false;
    if (uiRootPack* root = Root()) {
        root->repaint = true;
    }
}

// Sets the slider to 0 in both cases, but touches neither the trial switch's position nor the
// shared trial flag and speed. Where a trial ends, the destructor and ApplyMeetingSwitch clear
// those themselves. The reset button needs a selected turning point as well, and -1 means there is
// none.
void BkMeeting::EnableTrialControls(bool on)
{
    if (trialSwitch != nullptr) {
        trialSwitch->enabled = on;
    }
    if (slider != nullptr) {
        slider->enabled = on;
        slider->inputEnabled = on;
        slider->value = 0.0f;
    }
    if (nextButton != nullptr) {
        nextButton->enabled = on;
    }
    if (resetButton != nullptr) {
        SetResetButtonUsable(on && MeetingState::Instance().OwnPlace().selection != -1);
    }
}

void BkMeeting::SetResetButtonUsable(bool usable)
{
    if (resetButton == nullptr) {
        return;
    }
    resetButton->enabled = usable;
    resetButton->background = usable ? Color(MeetingColour::kButton) : ModeColorInactive();
}

// Enabled and read-only are always set as opposites, so the field is either fully usable or closed
// to input. Without a distance row or its edit field nothing happens.
void BkMeeting::SetDistanceEditable(bool editable)
{
    if (uiEditView* edit = distanceRow != nullptr ? distanceRow->ValueEdit() : nullptr) {
        edit->enabled = editable;
        edit->readOnly = !editable;
    }
}

void BkMeeting::SetTurningPointRow(std::wstring_view caption, std::wstring_view value, std::wstring_view unit)
{
    if (turningPointRow == nullptr) {
        return;
    }
    turningPointRow->captionText = std::wstring(caption);
    turningPointRow->valueText = std::wstring(value);
    turningPointRow->unitText = std::wstring(unit);
}

// Shows the new position at once and leaves the real work to ApplyMeetingSwitch after the next
// poll. That method reads the switch when it runs, not as it was at the tap, so after two quick
// taps the final position counts.
void BkMeeting::TapMeetingSwitch()
{
    if (meetingSwitch == nullptr) {
        return;
    }
    meetingSwitch->on = !meetingSwitch->on;
    if (uiRootPack* root = Root()) {
        root->repaint = true;
    }
    // The completion runs only while the block lives: it may be closed before the next poll.
    SubmitAfterNextPoll(taskManager, [this, alive = std::weak_ptr<int>(life_)] {
        if (alive.lock()) {
            ApplyMeetingSwitch();
        }
    });
}

void BkMeeting::ApplyMeetingSwitch()
{
    if (meetingSwitch == nullptr) {
        return;
    }
    // Switching the analysis off also ends a trial: the shared flag and speed are cleared before
    // the meeting thread is stopped, and the controls follow.
    if (trialSwitch != nullptr && !meetingSwitch->on) {
        trialSwitch->on = false;
        TrialManoeuvre().store(false);
        TrialSpeed().store(0.0);
        EnableTrialControls(false);
    }
    // The analysis needs a usable active route. Without one the switch and the flag go back to off
    // and the method returns before the thread is started or the settings are written.
    if (meetingSwitch->on) {
        RouteSnapshot route;
        SnapshotActiveRoute(route);
        if (!MeetingRouteUsable(route)) {
            ShowReplyToast(Root(), MeetingText::kNoOwnRoute);
            MeetingEnabled().store(false);
            meetingSwitch->on = false;
            if (uiRootPack* root = Root()) {
                root->repaint = true;
            }
            return;
        }
        StartMeetingThread();
        CheckRouteMeetings();
    } else {
        StopMeetingThread();
    }
    // The switch and the safety distance are saved together. If the store is not open, saving is
    // skipped and the change still holds for this run. "%g" writes 0.5 as "0.5" and 1 as "1".
    KeyValueTable& store = KeyValueTable::Settings();
    if (store.IsOpen()) {
        store.Set(SettingsKey::MeetingPoint, meetingSwitch->on ? "1" : "0");
        char radius[32];
        std::snprintf(radius, sizeof radius, "%g", MeetingSafetyDistance().load());
        store.Set(SettingsKey::MeetingRad, radius);
    }
    const bool on = meetingSwitch->on;
    // Has to come before FillList, which adds ships only while this flag is set; in the other
    // order the list would stay empty until the next refresh.
    MeetingEnabled().store(on);
    if (on) {
        FillList();
        EnableTrialControls(true);
        SetDistanceEditable(true);
        std::vector<std::string> progress;
        GetRouteProgressTexts(progress);
        SetTurningPointRow(MeetingText::kTurningPointCaption, MeetingTurningPointText(progress, true), L"");
    } else {
        // With the analysis off the rows go, the distance can no longer be edited and the turning
        // point row returns to its placeholder.
        ClearList();
        EnableTrialControls(false);
        SetDistanceEditable(false);
        SetTurningPointRow(MeetingText::kTurningPointCaption, MeetingText::kNoTurningPoint, L"");
    }
    if (uiRootPack* root = Root()) {
        root->repaint = true;
    }
}

// Accepts or refuses the finished entry as a whole: "0.5" is taken into use and saved, while "12"
// changes nothing but the field, which gets the old value back, and a message names the allowed
// range.
void BkMeeting::OnSafetyDistanceEdited(const std::wstring& text)
{
    const SafetyDistanceInput input = ParseSafetyDistance(text);
    if (!input.accepted) {
        // The field shows the value in force again, which the analysis keeps using.
        if (distanceRow != nullptr) {
            distanceRow->SetValueText(MeetingDistanceText(MeetingSafetyDistance().load()));
        }
        ShowReplyToast(Root(), WideToUtf8(Texts::SafetySettings::kDcpaRange));
        return;
    }
    // Put in force first and saved second, so the new distance applies even when the settings
    // store is not open.
    MeetingSafetyDistance().store(input.value);
    KeyValueTable& store = KeyValueTable::Settings();
    if (store.IsOpen()) {
        char radius[32];
        std::snprintf(radius, sizeof radius, "%g", input.value);
        store.Set(SettingsKey::MeetingRad, radius);
    }
}

// Takes effect at once, unlike the meeting switch. The slider becomes usable together with the
// trial and goes to 0 first; when a trial begins it then moves to the own speed, so the user
// starts from the present situation.
void BkMeeting::TapTrialSwitch()
{
    if (trialSwitch == nullptr) {
        return;
    }
    const bool on = !trialSwitch->on;
    trialSwitch->on = on;
    TrialManoeuvre().store(on);
    if (slider != nullptr) {
        slider->enabled = on;
        slider->inputEnabled = on;
        slider->value = 0.0f;
    }
    // Leaving the trial clears the speed before ResetMeetingTable is called, so the reset already
    // finds no trial speed.
    if (!on) {
        TrialSpeed().store(0.0);
        ResetMeetingTable();
    } else if (slider != nullptr) {
        slider->value = MeetingTrialStartSpeed(OwnSpeedMillimetres());
    }
    if (uiRootPack* root = Root()) {
        root->repaint = true;
    }
}

// The speed is stored in knots, as the slider shows it, not in the metres per second of the
// meeting entries. The table is reset on each change, because what it holds belongs to the
// previous speed.
void BkMeeting::SliderChanged(float knots)
{
    ResetMeetingTable();
    TrialSpeed().store(static_cast<double>(knots));
}

// Steps on from the selected turning point, or from the own position on the route when none is
// selected: without a selection and at index 3 it asks for 4, with 4 selected it asks for 5. If
// SelectMeeting refuses, a message appears and the reset button stays as it was.
void BkMeeting::TapNextTurningPoint()
{
    const OwnOnRoute place = MeetingState::Instance().OwnPlace();
    const int32_t next = place.selection != -1 ? place.selection + 1 : place.position.index + 1;
    if (!SelectMeeting(next)) {
        ShowReplyToast(Root(), MeetingText::kTurningPointRefused);
        return;
    }
    SetResetButtonUsable(true);
    if (uiRootPack* root = Root()) {
        root->repaint = true;
    }
}

// -1 is the value for no selection, the same one TapNextTurningPoint tests for, so the next step
// counts from the own position again. The reset button is then switched off, as there is nothing
// left to reset.
void BkMeeting::TapResetTurningPoint()
{
    SelectMeeting(-1);
    SetResetButtonUsable(false);
    if (uiRootPack* root = Root()) {
        root->repaint = true;
    }
}

// Everything needed later is copied to locals first, since the block destroys itself on the way
// and its destructor empties closeCallback. After the delete only those locals may be used, and
// callers must not touch the block again. The block leaves the model and the shelf is reloaded
// before the delete; without a host it is not deleted at all.
void BkMeeting::Close()
{
    const std::function<void()> callback = closeCallback;
    uiShelf* host = shelf;
    uiRootPack* root = Root();
    if (callback) {
        callback();
    }
    if (host != nullptr) {
        host->Model().RemoveBlock(this);
        host->ReloadData();
        delete this;
    }
    if (root != nullptr) {
        root->repaint = true;
    }
}

}  // namespace UI

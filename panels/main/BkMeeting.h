// The meeting block (kind 15 of the tool shelf), opened by the tool bar's "会遇": the pilot's panel for the meeting
// analysis of traffic/MeetingAnalysis.h. It switches the analysis on and off (starting and stopping the meeting
// thread), sets the safety distance, tries a trial own speed, steps the turning point the analysis looks at, and lists
// the ships that meet the own ship or need a speed change, each with her encounter glyph, her safe speed and her
// size. A tap on a listed ship marks her in the target table and on the meeting layer, centres the chart and opens
// her map tips.
//
// The meeting values the block writes are process-wide atomics read by the meeting thread and the meeting layer
// without a lock: MeetingEnabled ("MeetingPoint"), MeetingSafetyDistance ("MeetingRad", the thread's
// MeetingRadiusSetting), TrialManoeuvre and TrialSpeed (knots, 0 = the real speed over ground). Only the UI thread
// writes them. The analysis and the thread outlive the block: closing it only ends the trial manoeuvre.
//
// The meeting switch flips at once, and its work runs as the completion of an empty background task, so on the UI
// thread at the task manager's next poll, after the paint that shows the flipped switch. The completion holds a
// weak handle of the block and does nothing once the block is gone.
//
// Locks: the summary and the turning-point indexes are read and written through the meeting state's operations
// (the meeting mutex); the picked target is set and the ship's position read under the target table's mutex; the
// chart view is reached through the chart-view link, which takes the view mutex alone. No two are held together.
//
// UI thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "traffic/MeetingAnalysis.h"
#include "traffic/RouteSnapshot.h"
#include "ui/uiBlock.h"
#include "ui/uiGroup.h"

namespace Velkor {
class Canvas;
class LabelText;
class TaskManager;
class uiRootPack;
class uiSliderView;
class uiSwitch;
}  // namespace Velkor

namespace UI {
class TextView;
class TransShelf;
}  // namespace UI

namespace Velkor {

// The safety distance of the meeting analysis, nautical miles: the meeting thread's radius setting.
inline std::atomic<double>& MeetingSafetyDistance()
{
    return MeetingRadiusSetting();
}

// The view ids of the block and of its list rows.
namespace MeetingId {
constexpr uiViewId kSwitch = 1606;
constexpr uiViewId kSwitchCaption = 1707;
constexpr uiViewId kSpeedRow = 1909;
constexpr uiViewId kTurningPointRow = 1100;
constexpr uiViewId kDistanceRow = 1202;
constexpr uiViewId kTrialSwitch = 2914;
constexpr uiViewId kTrialCaption = 2913;
constexpr uiViewId kSlider = 2912;
constexpr uiViewId kNextButton = 3001;
constexpr uiViewId kResetButton = 1404;
constexpr uiViewId kListHeader = 1808;
constexpr uiViewId kList = 1505;
constexpr uiViewId kItemView = 500;
constexpr uiViewId kItemIcon = 401;
constexpr uiViewId kItemName = 400;
constexpr uiViewId kItemInfo = 404;
}  // namespace MeetingId

// The texts of the block.
namespace MeetingText {
constexpr std::wstring_view kTitle = L"会遇";
constexpr std::wstring_view kSwitchCaption = L"开启";
constexpr std::wstring_view kSpeedCaption = L"本船速度:";
constexpr std::wstring_view kTurningPointCaption = L"转向点:";
constexpr std::wstring_view kDistanceCaption = L"安全距离:";
constexpr std::wstring_view kTrialCaption = L"模拟操船";
constexpr std::wstring_view kNextButton = L"下一个转向点";
constexpr std::wstring_view kResetButton = L"重置转向点";
constexpr std::wstring_view kListHeader = L"会遇列表";
constexpr std::wstring_view kKnots = L"kn";
constexpr std::wstring_view kNauticalMiles = L"nm";
constexpr std::wstring_view kNoTurningPoint = L"---";
constexpr std::wstring_view kSafeSpeed = L"安全速度：";
constexpr std::wstring_view kShipSize = L"船舶尺寸：";
constexpr std::wstring_view kNoLimit = L"不限制";
constexpr std::wstring_view kUnknownSpeed = L"-.-";
constexpr std::wstring_view kNoDimension = L"---";
constexpr std::wstring_view kNoOwnSpeed = L"---";
constexpr std::string_view kNoOwnRoute = "没有本船航线";
constexpr std::string_view kTurningPointRefused = "切换转向点失败";
}  // namespace MeetingText

// The colour words of the block and its rows (0xAABBGGRR).
namespace MeetingColour {
constexpr uint32_t kBackground = 0xE83B494Bu;
constexpr uint32_t kButton = 0xE8774950u;
constexpr uint32_t kPressed = 0xC8E8A200u;
constexpr uint32_t kPressedHard = 0xC8E87800u;
constexpr uint32_t kHeader = 0xD0382030u;
constexpr uint32_t kListShelf = 0xFF808080u;
constexpr uint32_t kIconFrame = 0xE8FFFFFFu;
constexpr uint32_t kOwnArrow = 0xE8FFFF00u;
constexpr uint32_t kTargetArrow = 0xFFFBC150u;
}  // namespace MeetingColour

// The highest trial speed, knots (the slider's maximum).
constexpr float kMeetingTrialSpeedMax = 25.0f;

// The safe speed text of a listed ship (after "安全速度："): from the kinds of her lower (slow) and upper (fast)
// limits, speeds in knots with one decimal and "kn". Lower 0: upper 0 "-.-", upper 1 "不限制", upper 2 ">" and the
// upper speed, or "-.-" when it exceeds 100 knots. Lower 1: "不限制". Lower 2: upper 0 "<" and the lower speed, upper
// 1 "不限制", upper 2 "<" and the lower speed, then ",>" and the upper speed when that is below 100 knots. Any other
// combination gives the empty text. A speed within 1e-9 knots of 100 counts as exactly 100. A lower speed has no
// bound of its own (it may be any speed, infinite for a ship leaving the zone now): from 999.9 knots on it reads
// 999.9, every speed below which is safe as well.
std::wstring MeetingSafeSpeedText(const ShipMeeting::ShipInfo& entry);

// The own route the analysis can work on: at least two waypoints and every leg before the last waypoint longer than
// 100.0 m (the last waypoint's leg is not looked at).
bool MeetingRouteUsable(const RouteSnapshot& route);

// The safety distance as the row shows it: fixed with one decimal.
std::wstring MeetingDistanceText(double nauticalMiles);

// The size of a listed ship (after "船舶尺寸："): length " x " beam in metres, each fixed with one decimal, or "---"
// while it is 0 (her static report has not given it yet) or not a positive number: "120.0 x ---".
std::wstring MeetingShipSizeText(const ShipMeeting::ShipInfo& entry);

// Whether the own-ship status (GetOwnShipStatus) holds a speed over ground: the own ship has readings (a fix, or a
// source) and her speed is available.
bool MeetingOwnSpeedKnown(const std::vector<int32_t>& ownStatus);

// The own speed row's value: the own speed over ground in knots while it is known, else "---", which stands without
// the row's unit (never "0.0" for a speed the program has not got, nor AIS's "not available" read as a speed).
std::wstring MeetingOwnSpeedText(const std::vector<int32_t>& ownStatus);

// The trial slider's start: the own speed over ground (millimetres per second) in knots, at most 25; 0 for a
// negative speed. The own speed not known starts it at 0.
float MeetingTrialStartSpeed(int32_t speedMillimetresPerSecond);

// The turning-point row's value: the fourth of exactly six route progress texts (UTF-8) when the analysis is on,
// "---" otherwise, and "---" for the text "-1".
std::wstring MeetingTurningPointText(const std::vector<std::string>& progressTexts, bool meetingOn);

// What a safety distance typed into the row does: accepted (0 to 10 nautical miles), or refused (empty, not a number,
// negative, above 10 or not finite).
struct SafetyDistanceInput {
    bool accepted = false;
    double value = 0.0;
};
SafetyDistanceInput ParseSafetyDistance(std::wstring_view text);

}  // namespace Velkor

namespace UI {

class BkMeetingItem;

// One listed ship's row look: a frame, the icon column with the encounter glyph and the state disc, the name, and the
// safe speed and size lines. Reads its entry from the item before every paint.
class MeetingItemView : public Velkor::uiGroup {
public:
    // Id 500, filling the item's pack, with the three child views (401 icon, 400 name, 404 info).
    explicit MeetingItemView(BkMeetingItem* owner);
    ~MeetingItemView() override = default;

    // Adds the children; the view must be in the item's pack.
    void BuildChildren();

    static void Draw(Velkor::uiView* view, Velkor::Canvas* canvas);
    void DrawIcon(Velkor::uiView* column, Velkor::Canvas* canvas) const;
    void DrawName(Velkor::uiView* row, Velkor::Canvas* canvas) const;
    // The safe speeds above the size, both at 0.35 of the area's height, or at the smaller size at which the longer
    // of the two ends inside the area.
    void DrawInfo(Velkor::uiView* area, Velkor::Canvas* canvas) const;

    BkMeetingItem* item;
    Velkor::ShipMeeting::ShipInfo entry;
    Velkor::Color background{Velkor::MeetingColour::kBackground};
    Velkor::Color selected{Velkor::MeetingColour::kPressed};
    Velkor::Color pressedHard{Velkor::MeetingColour::kPressedHard};
};

// A row of the meeting list: a copy of the ship's entry and the callback a tap runs with it.
class BkMeetingItem : public Velkor::uiBlock {
public:
    explicit BkMeetingItem(const Velkor::ShipMeeting::ShipInfo& shown);
    ~BkMeetingItem() override;

    int BlockId() const override { return 0; }
    // The host shelf's width; 15 layout units high.
    float Width() const override;
    float Height() const override;

    std::function<void(Velkor::ShipMeeting::ShipInfo)> onSelect;
    Velkor::ShipMeeting::ShipInfo entry;
    MeetingItemView* view = nullptr;
};

class BkMeeting : public Velkor::uiBlock {
public:
    // An empty block; Open (or a test) installs the background and builds the body.
    BkMeeting();
    // Ends the trial manoeuvre (trial controls off, TrialManoeuvre false, TrialSpeed 0) and drops the close callback;
    // the meeting thread and MeetingEnabled stay as they are.
    ~BkMeeting() override;

    int BlockId() const override;
    // The host shelf's width; its frame's height (80 layout units without a host).
    float Width() const override;
    float Height() const override;

    // The tool bar's "会遇": empties the tool shelf, appends a new block with its background and body, reloads the
    // shelf, makes the close callback anchor the playback form beside the tool bar again, anchors the playback form
    // beside the tool shelf and lays the root out. Nothing without a root pack or a tool shelf.
    static BkMeeting* Open(Velkor::uiRootPack* root);
    static void OpenFromButton(Velkor::uiView* button);

    // Installs the background paint handler (the fill, then the list refresh at most every 2000 ms while the
    // analysis is on, and at once at the first paint after ships left the target table together: the table handed
    // over where playback is entered, begun anew or left, or the ships of a replayed day that the next listed day
    // left behind, which the meeting analysis let go with it) and builds the title, rows, switches, slider, buttons, header and list shelf; then the trial
    // controls follow MeetingEnabled, the reset button the selection, and the list is filled.
    void BuildBody();

    void FillList();
    // From the summary: items of ships that left it go, every item of a ship still in it takes her entry as it is
    // now (flagged or not), and flagged ships not listed are appended; the list reloads only when items came or went.
    void RefreshList();
    void ClearList();
    void AddItem(const Velkor::ShipMeeting::ShipInfo& entry);
    void SelectEntry(const Velkor::ShipMeeting::ShipInfo& entry);
    void EnableTrialControls(bool on);
    void SetTurningPointRow(std::wstring_view caption, std::wstring_view value, std::wstring_view unit);
    void ApplyMeetingSwitch();
    // The safety-distance row's edit, once the pilot has finished typing (Enter or leaving the field).
    void OnSafetyDistanceEdited(const std::wstring& text);

    // The taps and the slider.
    void TapMeetingSwitch();
    void TapTrialSwitch();
    void SliderChanged(float knots);
    void TapNextTurningPoint();
    void TapResetTurningPoint();
    // The title row's close: the close callback, out of the shelf, reloaded, destroyed, the root repainted.
    void Close();

    // The listed items, in list order.
    std::vector<BkMeetingItem*> Items() const;

    std::function<void()> closeCallback;
    // The task manager the meeting switch's work goes through; null is the program's.
    Velkor::TaskManager* taskManager = nullptr;

    Velkor::uiSwitch* meetingSwitch = nullptr;
    Velkor::uiSwitch* trialSwitch = nullptr;
    Velkor::LabelText* speedRow = nullptr;
    Velkor::LabelText* turningPointRow = nullptr;
    Velkor::LabelText* distanceRow = nullptr;
    Velkor::uiSliderView* slider = nullptr;
    TextView* nextButton = nullptr;
    TextView* resetButton = nullptr;
    TransShelf* list = nullptr;

    // Shared by every block of the process: the tick (milliseconds) of the last list refresh. Tests reset it.
    static uint32_t lastListRefresh;
    // Reloads of the list shelf by the block since it was made.
    uint32_t listReloads = 0;

    // Where the blocks take the summary from: the program's (GetMeetingSummary) unless replaced; an empty source
    // restores it.
    using SummarySource = std::function<void(Velkor::MeetingSummary& summary)>;
    static void SetSummarySource(SummarySource source);

private:
    void DrawBackground(Velkor::uiView* view, Velkor::Canvas* canvas);
    void SetResetButtonUsable(bool usable);
    void SetDistanceEditable(bool editable);
    // Removes the items from the list shelf, reloads it and destroys them.
    void RemoveItems(const std::vector<BkMeetingItem*>& doomed);
    Velkor::uiRootPack* Root() const;
    void ReloadList();

    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    // The target table's ShipListChanges when the list was last filled or refreshed for ships that left it together.
    uint64_t shipListChanges_ = 0;
};

}  // namespace UI

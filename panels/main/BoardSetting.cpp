/*
 * Builds the form for boarding the picked ship, checks what was typed and carries the boarding
 * out. The rows are prefilled from the picked target's dimensions, divided by 10 for display and
 * multiplied by 10 again on OK. OK works in a fixed order: it checks all the rows, then asks for
 * the boarding, and only after success writes the values to the settings and the own ship and
 * closes the form. One table ties each row to its limit, message and settings key, and the index
 * constants beside it name the places of the checked values.
 */
#include "panels/main/BoardSetting.h"

#include <cctype>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "base/KeyValueTable.h"
#include "panels/main/EditView.h"
#include "panels/main/FormParts.h"
#include "render/Canvas.h"
#include "traffic/OwnShipState.h"
#include "traffic/SentenceDispatch.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficInterface.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/TextView.h"
#include "ui/UiConstants.h"
#include "ui/UiTexts.h"
#include "ui/uiDrawing.h"
#include "ui/uiRootPack.h"
#include "ui/uiSwitch.h"
#include "ui/uiTapRecognizers.h"

namespace UI {

using namespace Velkor;

namespace {

// Layout units (millimetres).
constexpr float kFormWidth = 100.0f;
constexpr float kFormHeight = 60.0f;
constexpr float kGap = 1.5f;
constexpr float kRowHeight = 6.0f;
constexpr float kSwitchWidth = 6.0f;
constexpr float kSwitchHeight = 3.5f;
constexpr float kHintFont = 3.5f;
constexpr float kHintBottom = 5.0f;
constexpr float kButtonHeight = 6.0f;
constexpr float kButtonFontFraction = 0.7f;

constexpr std::wstring_view kTitle = L"虚拟登船设置";
constexpr std::wstring_view kOwnGpsCaption = L"使用AIS+GPS";
constexpr std::wstring_view kHint =
    L"提示：该数据来自AIS，是AIS接收机通过无线方式采集，数据有可能延迟或丢失，请核对后谨慎使用！"
    L"您也可以根据实际情况进行修改。";
constexpr std::string_view kLengthLabel = "船长(米)";
constexpr std::string_view kBeamLabel = "船宽(米)";
constexpr std::string_view kDraughtLabel = "吃水(厘米)";
constexpr std::string_view kPortLabel = "左舷距(米)";
constexpr std::string_view kSternLabel = "船尾距(米)";

constexpr std::string_view kCancelled = "取消虚拟登船";
constexpr std::string_view kBoarded = "虚拟登船成功";
constexpr std::string_view kShipGone = "虚拟登船失败，该船已删除";
constexpr std::string_view kShipStale = "虚拟登船失败，该船已超过1分钟未更新";

// The rows in the order OK checks them, with the limit their value times 10 must stay below.
struct RowCheck {
    // A pointer to member lets the constant table name a row of whichever form is being checked.
    EditView* BoardSetting::*row;
    int64_t limit;
    std::string_view message;
    const char* key;
};
// The limits are in stored units, ten times what is typed: a length of 1021 gives 10210 and
// passes, 1022 gives 10220 and is refused. When several rows are wrong, the first in this order
// gives the message.
constexpr RowCheck kRowChecks[] = {
    {&BoardSetting::lengthRow, 10220, "输入船长非法", SettingsKey::Length},
    {&BoardSetting::beamRow, 1260, "输入船宽非法", SettingsKey::Width},
    {&BoardSetting::portRow, 630, "输入左舷距非法", SettingsKey::Left},
    {&BoardSetting::sternRow, 5110, "输入船尾距非法", SettingsKey::Trail},
    {&BoardSetting::draughtRow, 25500, "输入吃水非法", SettingsKey::Draught},
};
// These indexes must follow the order of kRowChecks, because OK fills the values by table position
// and ApplyDimensions reads them by these names.
constexpr size_t kLength = 0;
constexpr size_t kBeam = 1;
constexpr size_t kPort = 2;
constexpr size_t kStern = 3;
constexpr size_t kDraught = 4;

// The last digit is dropped, not rounded: 1234 is shown as "123", and OK on the untouched row
// gives 1230.
std::string Tenth(uint16_t value)
{
    return std::to_string(value / 10);
}

// The row hangs one gap under the view whose id is given, so the caller's chain of ids sets the
// vertical order. Left rows end one gap short of the middle and right rows start at the middle,
// which keeps the columns apart.
EditView* AddRow(uiPack& pack, uiViewId rowId, std::string_view label, uint16_t value, bool left, uiViewId below)
{
    auto* row = new EditView(label, Tenth(value));
    row->id = rowId;
    if (left) {
        row->SetX(FormEdge(0.0f, 0.0f, kRootGroupId, kGap));
        row->SetWidth(FormEdge(1.0f, 0.5f, kRootGroupId, -kGap));
    } else {
        row->SetX(FormEdge(0.0f, 0.5f, kRootGroupId));
        row->SetWidth(FormEdge(1.0f, 1.0f, kRootGroupId, -kGap));
    }
    row->SetY(FormEdge(0.0f, 1.0f, below, kGap));
    row->SetHeight(uiDimension::Fixed(uiLength::Mm(kRowHeight)));
    pack.AddToRoot(row);
    return row;
}

// The settings record, the settings store while it is open, and the own ship take the checked values.
void ApplyDimensions(const int32_t (&values)[5])
{
    SettingsRecord& settings = CurrentSettings();
    settings.Manual = true;
    KeyValueTable& store = KeyValueTable::Settings();
    // With the store closed, the values still reach the settings record and the own ship; only the
    // stored copy is skipped.
    if (store.IsOpen()) {
        for (size_t i = 0; i < 5; ++i) {
            StoreInt(store, kRowChecks[i].key, values[i]);
        }
        StoreSwitch(store, SettingsKey::Manual, true);
    }
    settings.Length = values[kLength];
    settings.Width = values[kBeam];
    settings.Left = values[kPort];
    settings.Trail = values[kStern];
    settings.Draught = values[kDraught];
    OwnShipState& own = OwnShipState::Instance();
    {
        // The inner scope releases the mutex before the dimensions are handed over below.
        std::lock_guard<std::mutex> lock(own.Mutex());
        // The draught check keeps the value below 25500, so it fits 16 bits.
        own.ownDraught = static_cast<uint16_t>(values[kDraught]);
    }
    own.manualDimensions.exchange(1);
    SetOwnShipDimensions(static_cast<uint32_t>(values[kLength]), static_cast<uint32_t>(values[kBeam]),
                         static_cast<uint32_t>(values[kPort]), static_cast<uint32_t>(values[kStern]));
}

void DrawHint(uiView* hint, Canvas* canvas)
{
    const RectF& f = hint->frame;
    // Written as a negated test so that a frame size that is not a number is refused as well as an
    // empty one.
    if (!(f.Width() > 0.0f && f.Height() > 0.0f)) {
        return;
    }
    // The font size is divided by the view's display scale: at scale 2 it is set to 1.75.
    canvas->SetFont(kFontMain, kHintFont / hint->DisplayScale(), false, false);
    canvas->SetTextColor(ModeColorAlert());
    canvas->SetTextAlign(kAlignLeading, kAlignNear);
    canvas->SetEllipsis(false);
    canvas->DrawTextInRect(f.left, f.top, f.Width(), f.Height(), kHint);
}

}  // namespace

uiView* MakeBoardingButton(std::wstring_view text, uiViewId id, uiPointerHandler onTap)
{
    auto* button = new TextView;
    button->id = id;
    button->text = text;
    button->OnDraw = &BoardSetting::DrawButton;
    button->OnTap = std::move(onTap);
    button->OnDoubleTap = [](uiView*, float, float) {};
    return button;
}

void AddBoardingButtons(uiPack& pack, uiViewId okId, uiViewId cancelId, uiPointerHandler onOk,
                        uiPointerHandler onCancel)
{
    uiView* ok = MakeBoardingButton(Texts::Common::kOk, okId, std::move(onOk));
    uiView* cancel = MakeBoardingButton(Texts::Common::kCancel, cancelId, std::move(onCancel));
    PlaceBottomButtons(*ok, *cancel, kButtonHeight);
    pack.AddToRoot(ok);
    pack.AddToRoot(cancel);
}

BoardSetting::BoardSetting(const BoardingDimensions& prefill, bool ownGpsSwitch)
{
    id = kFormId;
    CentreForm(*this, kFormWidth, kFormHeight);
    pack.rootGroup.OnDraw = &BoardSetting::DrawBackground;

    titleRow = AddClosingTitle(pack, kTitle, [this]() { Cancel(); });
    const uiViewId title = titleRow->id;

    lengthRow = AddRow(pack, kLengthRowId, kLengthLabel, prefill.length, true, title);
    beamRow = AddRow(pack, kBeamRowId, kBeamLabel, prefill.beam, true, kLengthRowId);
    draughtRow = AddRow(pack, kDraughtRowId, kDraughtLabel, prefill.draught, true, kBeamRowId);
    portRow = AddRow(pack, kPortRowId, kPortLabel, prefill.portDistance, false, title);
    sternRow = AddRow(pack, kSternRowId, kSternLabel, prefill.sternDistance, false, kPortRowId);

    // The hint starts under the lowest item of the left column: the draught row, or the switch
    // when there is one.
    uiViewId hintBelow = kDraughtRowId;
    // Without the switch ownGps stays null, which OnOk reads as switched off.
    if (ownGpsSwitch) {
        ownGps = MakeFlipSwitch(kSwitchId);
        ownGps->SetX(FormEdge(0.0f, 0.0f, kRootGroupId, kGap));
        ownGps->SetWidth(uiDimension::Fixed(uiLength::Mm(kSwitchWidth)));
        ownGps->SetY(FormEdge(0.0f, 1.0f, kDraughtRowId, kGap));
        ownGps->SetHeight(uiDimension::Fixed(uiLength::Mm(kSwitchHeight)));
        pack.AddToRoot(ownGps);

        AddSwitchCaption(pack, kCaptionId, kSwitchId, kGap, kOwnGpsCaption);
        hintBelow = kSwitchId;
    }

    auto* hint = new uiView;
    hint->id = kHintId;
    hint->SetX(FormEdge(0.0f, 0.0f, kRootGroupId, kGap));
    hint->SetWidth(FormEdge(1.0f, 1.0f, kRootGroupId, -kGap));
    hint->SetY(FormEdge(0.0f, 1.0f, hintBelow, kGap));
    hint->SetHeight(FormEdge(1.0f, 1.0f, kRootGroupId, -kHintBottom));
    hint->OnDraw = &DrawHint;
    pack.AddToRoot(hint);

    AddBoardingButtons(
        pack, kOkId, kCancelId, [this](uiView*, float, float) { OnOk(); }, [this](uiView*, float, float) { Cancel(); });
}

BoardSetting::~BoardSetting() = default;

BoardingDimensions BoardSetting::PickedDimensions()
{
    BoardingDimensions dimensions;
    std::vector<uint16_t> ais;
    GetPickedTargetDimensions(ais);
    // A list with fewer than four values is ignored as a whole, so the four dimensions stay 0
    // together and none is taken from a partial list.
    if (ais.size() >= 4) {
        dimensions.length = ais[0];
        dimensions.beam = ais[1];
        dimensions.portDistance = ais[2];
        dimensions.sternDistance = ais[3];
    }
    TargetTable& table = TargetTable::Instance();
    // The record found is used only while the table mutex is held. The dimensions above were
    // fetched before the lock was taken.
    std::lock_guard<std::mutex> lock(table.Mutex());
    if (const ShipRecord* target = table.Find(table.pickedMmsi)) {
        dimensions.draught = target->draught;
    }
    return dimensions;
}

// Reading stops at the first character that is not a digit: " 12.7" gives 12, "-3m" gives -3 and
// "abc" gives 0.
int32_t BoardSetting::LeadingInteger(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    constexpr int64_t kHigh = std::numeric_limits<int32_t>::max();
    // The lowest 32-bit value is widened before it is negated, because its magnitude, 2147483648,
    // does not fit 32 bits.
    constexpr int64_t kLowMagnitude = -static_cast<int64_t>(std::numeric_limits<int32_t>::min());
    const int64_t cap = negative ? kLowMagnitude : kHigh;
    int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        magnitude = magnitude * 10 + (text[at] - '0');
        // Capping after each digit keeps the next step at no more than ten times the cap plus 9,
        // far inside 64 bits, however many digits follow.
        if (magnitude > cap) {
            magnitude = cap;
        }
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

int64_t BoardSetting::RowValue(std::string_view text)
{
    // The product is formed in 64 bits: a saturated 2147483647 becomes 21474836470, which the
    // limit check can still refuse. In 32 bits it would overflow.
    return text.empty() ? 0 : static_cast<int64_t>(LeadingInteger(text)) * 10;
}

void BoardSetting::OnOk()
{
    uiRootPack* root = RootPack();
    if (root == nullptr) {
        return;
    }
    int32_t values[5] = {};
    for (size_t i = 0; i < 5; ++i) {
        const RowCheck& check = kRowChecks[i];
        const EditView* row = this->*check.row;
        // A null row reads as "0" and an empty one gives 0 too, so both pass the check and are
        // applied as 0.
        const int64_t value = RowValue(row != nullptr ? row->GetText() : std::string("0"));
        if (value < 0 || value >= check.limit) {
            ShowReplyToast(root, check.message);
            return;
        }
        // The cast loses nothing, since the check has just bounded the value by 0 and the row's
        // limit.
        values[i] = static_cast<int32_t>(value);
    }
    // The dimensions change only with the boarding: a refused one leaves the own ship and the settings alone.
    switch (BoardTarget(true, ownGps != nullptr && ownGps->on)) {
    case BoardResult::NoPickedTarget: ShowReplyToast(root, kShipGone); return;
    case BoardResult::StaleTarget: ShowReplyToast(root, kShipStale); return;
    case BoardResult::Done: break;
    }
    // Reached only when the boarding is done; the refusals above return with the form still open.
    ApplyDimensions(values);
    ShowReplyToast(root, kBoarded);
    root->repaint = true;
    // Closing comes last, and no member of the form is used after it.
    root->CloseTopForm();
}

void BoardSetting::Cancel()
{
    if (uiRootPack* root = RootPack()) {
        ShowReplyToast(root, kCancelled);
        root->CloseTopForm();
    }
}

bool BoardSetting::ShowsPressed(const uiView* button)
{
    const uiRootPack* root = button != nullptr ? button->RootPack() : nullptr;
    if (root == nullptr) {
        return false;
    }
    // A running tap counts as pressed whatever the press state says, so this test comes before the
    // one for the hovering mouse.
    if (root->tapRecognizer.target == button) {
        return true;
    }
    return root->pressTarget == button && root->pressState == uiPressState::Hover && !root->touchMode;
}

void BoardSetting::DrawButton(uiView* button, Canvas* canvas)
{
    // The label is a member of TextView, so another kind of view, like a null one, draws nothing.
    auto* view = dynamic_cast<TextView*>(button);
    if (view == nullptr || canvas == nullptr) {
        return;
    }
    const RectF& f = view->frame;
    if (!(f.Width() > 0.0f && f.Height() > 0.0f)) {
        return;
    }
    // The colour is worked out anew on each draw; the button keeps no pressed state of its own.
    canvas->SetColor(ShowsPressed(view) ? ModeColorPressed() : ModeColorButton());
    canvas->DrawRect(f, PaintMode::Fill);
    canvas->SetFont(kFontMain, f.Height() * kButtonFontFraction, false, false);
    canvas->SetTextColor(ModeColorText());
    DrawTextAligned(canvas, view->text, f, 1, 2, true);
}

void BoardSetting::DrawBackground(uiView* view, Canvas* canvas)
{
    if (view == nullptr || canvas == nullptr || !(view->frame.Width() > 0.0f && view->frame.Height() > 0.0f)) {
        return;
    }
    canvas->SetColor(ModeColorPanel());
    canvas->DrawRect(view->frame, PaintMode::Fill);
}

}  // namespace UI

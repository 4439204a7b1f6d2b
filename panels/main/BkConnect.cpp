/*
 * Paints the connection block: a status row with the position source's icon, name and fix age,
 * above a row with the position accuracy and satellite count. The constructor of the outer block
 * builds the views once and places the status row, a block of its own, in a nested shelf. Nothing
 * is pushed into the views afterwards: each paint handler reads the current settings, ship state
 * and palette, so what is shown is as fresh as the last repaint. In the status row the handler
 * refreshes the source name and connected flag first, then paints from them. The blink also
 * advances only while painting.
 */
#include "panels/main/BkConnect.h"

#include <mutex>
#include <vector>

#include "app/SettingsRecord.h"
#include "base/ValueText.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "traffic/OwnShipState.h"
#include "traffic/ProgramTime.h"
#include "traffic/TrafficInterface.h"
#include "ui/DisplayModePalette.h"
#include "ui/TextView.h"
#include "ui/UiTexts.h"
#include "ui/uiDrawing.h"
#include "ui/uiShelf.h"

namespace UI {

using namespace Velkor;

namespace {

constexpr float kConnectHeight = 16.5f;
constexpr float kStatusHeight = 8.0f;
constexpr uiViewId kStatusShelfId = 10;
constexpr uiViewId kAccuracyLabelId = 11;
constexpr uiViewId kAccuracyTextId = 12;
// The text views' left alignment (only 1 centres and 2 right-aligns).
constexpr int32_t kAlignLeftText = 3;
constexpr uint32_t kBlinkMilliseconds = 1000;

// Copies the one byte out under the own ship's mutex; the lock is released on return, so it is not
// held while drawing.
uint8_t OwnAccuracyFlag()
{
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    return own.ownShip.accuracy;
}

// The accuracy view's paint: the accuracy text, the satellite icon and count, then the text view itself.
void DrawAccuracy(uiView* view, Canvas* canvas)
{
    auto* text = dynamic_cast<TextView*>(view);
    if (text == nullptr || canvas == nullptr) {
        return;
    }
    const RectF f = view->frame;
    if (f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    text->textColour = ModeColorText();
    std::vector<int32_t> status;
    GetOwnShipStatus(status);
    // Index 7 exists only with eight or more entries; a shorter status passes 0, which shows as
    // "---".
    text->text = AccuracyText(status.size() > 7 ? status[7] : 0, OwnAccuracyFlag());

    std::vector<int32_t> satellites;
    GetGpsSatelliteCount(satellites);
    // An empty answer becomes -1, so no answer and zero satellites are treated alike: neither
    // draws icon or number.
    const int32_t count = satellites.empty() ? -1 : satellites[0];
    if (count > 0) {
        const std::wstring number = std::to_wstring(count);
        const float h = f.Height();
        SetBlockFont(canvas, 0.5f * h, false);
        const float numberWidth = TextWidth(canvas, number);
        Image* image = GetCachedImage(kIconSatellites, L"PNG");
        if (image == nullptr || image->Height() <= 0) {
            return;
        }
        const float iconHeight = h - Units(3.0f);
        // The width keeps the image's proportions: a 64 by 32 image is drawn twice as wide as
        // high.
        const float iconWidth = iconHeight * static_cast<float>(image->Width()) / static_cast<float>(image->Height());
        // The icon ends where the number begins, so a wider number pushes it left.
        const float iconRight = f.right - Units(4.0f) - numberWidth;
        const float iconTop = (f.top + f.bottom - iconHeight) * 0.5f;
        canvas->DrawImage(*image, RectF{iconRight - iconWidth, iconTop, iconRight, iconTop + iconHeight}, RectI{},
                          BlockIconOpacity());
        canvas->SetTextColor(ModeColorText());
        DrawTextLeftAt(canvas, number, f.right - Units(4.0f) - numberWidth, iconTop, iconTop + iconHeight);
    }
    TextView::Draw(view, canvas);
}

}  // namespace

// Shared by all status rows, unlike a member: a flip by one row restarts the interval for the
// others too.
uint32_t BKShipStatus::blinkTimestamp = 0;

// Playback takes precedence over the device setting, but only for the name; the connected flag
// does not look at it.
std::wstring PositionSourceName(bool playback, int32_t posDev)
{
    if (playback) {
        return L"历史回放";
    }
    switch (posDev) {
    case 0: return L"无";
    case 1: return L"WIFI";
    case 2: return L"串口设备";
    default: return L"---";
    }
}

// Either path is enough: client state 2 counts for every device, while serial delivery counts only
// with device 2. Client state 1 with a delivering serial source is connected for device 2 but not
// for device 1.
bool PositionSourceConnected(int32_t nmeaClientState, int32_t posDev, bool serialDelivering)
{
    return nmeaClientState == 2 || (posDev == 2 && serialDelivering);
}

// Negative means no age is known; 0 is a real age and is formatted.
std::wstring FixAgeText(int32_t seconds)
{
    return seconds < 0 ? std::wstring(L"---") : FormatDuration(seconds);
}

// The source value decides first: with anything but 1 the flag is ignored. With 1, flag 1 gives
// "High(<10m)" and every other flag value "Low(>10m)".
std::wstring AccuracyText(int32_t sourceNibble, uint8_t accuracyFlag)
{
    if (sourceNibble != 1) {
        return L"---";
    }
    return accuracyFlag == 1 ? L"High(<10m)" : L"Low(>10m)";
}

BKShipStatus::BKShipStatus() : InfoBlock(BlockKind::Connection, kStatusHeight), sourceName("---")
{
    // The handler holds this block's address, so the block must not be moved or copied while its
    // pack can paint. Update has to run first, as Paint reads the name and flag it sets.
    pack.rootGroup.OnDraw = [this](uiView*, Canvas* canvas) {
        Update();
        Paint(canvas);
    };
}

void BKShipStatus::Update()
{
    const int32_t posDev = CurrentSettings().PosDev;
    sourceName = ToAnsiText(PositionSourceName(PlaybackActive(), posDev));
    // The serial source is queried only when device 2 is selected, thanks to the short circuit.
    connected = PositionSourceConnected(ReadNmeaClientState(), posDev, posDev == 2 && ReadSerialSourceDelivering());
}

void BKShipStatus::Paint(Canvas* canvas)
{
    const RectF f = pack.rootGroup.frame;
    if (canvas == nullptr || f.Width() <= 0 || f.Height() <= 0) {
        return;
    }
    const float t = f.top + BlockTopInset(*this);
    int32_t icon = kIconDeviceConnected;
    if (!connected) {
        icon = blinkPhase ? kIconNotConnectedBright : kIconNotConnectedDim;
        const uint32_t now = BlockTickMilliseconds();
        // Unsigned subtraction survives the tick counter's wrap: from 4294967000 to 800 gives
        // 1096, which is over 1000 and flips. The icon was chosen above, so the new phase shows at
        // the next paint.
        if (now - blinkTimestamp > kBlinkMilliseconds) {
            blinkTimestamp = now;
            blinkPhase = !blinkPhase;
        }
    }
    iconShown = icon;
    const RectF iconRect =
        DrawBlockIcon(canvas, icon, f.left + Units(1.5f), f.top + Units(1.5f), Height() - Units(3.0f));
    // The label and name are placed from the icon's right edge, so without an icon the rest of the
    // row is left out.
    if (iconRect.Width() <= 0) {
        return;
    }
    const float size = 0.5f * (f.bottom - t);
    SetBlockFont(canvas, size, false);
    canvas->SetTextColor(ModeColorLabel());
    const RectF label =
        DrawTextLeftAt(canvas, std::wstring_view(L"连接："), iconRect.right, iconRect.top, iconRect.bottom);
    const float nameLeft = label.right + Units(1.5f);

    // The name from the left, the age from the right edge, both whole with a gap between them: where the room
    // after "连接：" is too narrow for the two at the row's size, both are drawn at the one smaller size that fits.
    std::vector<int32_t> status;
    GetOwnShipStatus(status);
    // An empty status is passed on as -1 and so reads "---".
    const std::wstring age = FixAgeText(status.empty() ? -1 : status[0]);
    const std::wstring name = FromAnsiText(sourceName);
    const float ageRight = f.right - Units(3.0f);
    const float gap = name.empty() ? 0.0f : Units(kNameAgeGap);
    const float textRoom = ageRight - nameLeft - gap;
    // Stopping here also keeps the scale factor below positive.
    if (textRoom <= 0.0f) {
        return;
    }
    float textSize = size;
    float nameWidth = name.empty() ? 0.0f : TextWidth(canvas, name);
    float ageWidth = TextWidth(canvas, age);
    // Text widths follow the size closely but not exactly (rounding to the pixel grid): measured again after each
    // step, a little under the proportional size from the second step on.
    for (int step = 0; step < kTextFitSteps && nameWidth + ageWidth > textRoom; ++step) {
        // With room 80 and widths 60 and 40 the first step scales by 0.8. If the texts then
        // measure 81, the second scales by 80/81 times 0.98, about 0.97. The divisor cannot be
        // zero, since the loop runs only while the widths exceed a positive room.
        textSize *= textRoom / (nameWidth + ageWidth) * (step == 0 ? 1.0f : 0.98f);
        // The font must be set before measuring, so that the widths used for placing the texts
        // belong to the size they are drawn at.
        SetBlockFont(canvas, textSize, false);
        nameWidth = name.empty() ? 0.0f : TextWidth(canvas, name);
        ageWidth = TextWidth(canvas, age);
    }
    canvas->SetTextColor(ModeColorText());
    DrawTextLeftAt(canvas, age, ageRight - ageWidth, f.top, f.bottom);
    if (!name.empty()) {
        DrawTextLeftAt(canvas, name, nameLeft, iconRect.top, iconRect.bottom);
    }
}

BkConnect::BkConnect() : InfoBlock(BlockKind::Connection, kConnectHeight)
{
    pack.rootGroup.OnDraw = [this](uiView* view, Canvas* canvas) {
        const RectF& f = view->frame;
        FillBlockBackground(canvas, f.left, f.top + BlockTopInset(*this), f.right, f.bottom - kBlockBottomGap);
    };

    auto* rows = new TransShelf;
    rows->id = kStatusShelfId;
    rows->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kRootGroupId)));
    rows->SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
    rows->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kRootGroupId)));
    // The same constant is the status row's own height, so shelf and row agree; of the block's
    // 16.5 it leaves 8.5 for the accuracy row.
    rows->SetHeight(uiDimension::Fixed(uiLength::Mm(kStatusHeight)));
    pack.AddToRoot(rows);
    status_ = new BKShipStatus;
    rows->Model().AddBlock(status_);
    rows->ReloadData();

    label_ = new TextView;
    label_->id = kAccuracyLabelId;
    label_->fontFactor = 0.5f;
    label_->hAlign = kAlignLeftText;
    label_->SetX(uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(0.0f, kRootGroupId), uiLength::Mm(1.5f)));
    label_->SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(0.27f, kRootGroupId)));
    // The rows are chained by view id: this label starts at the shelf's lower edge and the
    // accuracy text takes its position from the label. Changing an id means changing its anchors
    // as well.
    label_->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, kStatusShelfId)));
    label_->SetHeight(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
    // Colour and text are set again at each paint, so a change of display mode takes effect
    // without rebuilding the view.
    label_->OnDraw = [](uiView* view, Canvas* canvas) {
        if (auto* text = dynamic_cast<TextView*>(view)) {
            text->textColour = ModeColorLabel();
            text->text = Texts::InfoBlocks::kAccuracyLabel;
        }
        TextView::Draw(view, canvas);
    };
    pack.AddToRoot(label_);

    accuracy_ = new TextView;
    accuracy_->id = kAccuracyTextId;
    accuracy_->fontFactor = 0.5f;
    accuracy_->bold = true;
    accuracy_->hAlign = kAlignLeftText;
    accuracy_->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, kAccuracyLabelId)));
    accuracy_->SetWidth(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
    accuracy_->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kAccuracyLabelId)));
    accuracy_->SetHeight(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kAccuracyLabelId)));
    // Replaces the text view's own paint; the handler sets the text and then calls TextView::Draw
    // itself.
    accuracy_->OnDraw = &DrawAccuracy;
    pack.AddToRoot(accuracy_);
}

}  // namespace UI

#include "panels/main/ExitBoard.h"

#include <string_view>

#include "app/SettingsRecord.h"
#include "base/KeyValueTable.h"
#include "panels/main/BoardSetting.h"
#include "render/Canvas.h"
#include "traffic/OwnShipState.h"
#include "traffic/SentenceDispatch.h"
#include "ui/DisplayModePalette.h"
#include "ui/FormTitle.h"
#include "ui/UiConstants.h"
#include "ui/UiTexts.h"
#include "ui/uiDrawing.h"
#include "ui/uiRootPack.h"
#include "ui/uiSwitch.h"
#include "ui/uiToast.h"

namespace UI {

using namespace Velkor;

namespace {

// Layout units (millimetres).
constexpr float kFormWidth = 70.0f;
constexpr float kFormHeight = 40.0f;
constexpr float kNarrowStart = 0.05f;
constexpr float kNarrowEnd = 0.95f;
constexpr float kSwitchLeft = 3.0f;
constexpr float kSwitchWidth = 7.0f;
constexpr float kSwitchHeight = 4.0f;
constexpr float kGap = 1.5f;
constexpr float kButtonHeight = 6.0f;
constexpr float kCancelStart = 0.501f;

constexpr std::wstring_view kTitle = L"退出虚拟登船";
constexpr std::wstring_view kKeepCaption = L"保存手动设置的船舶尺寸";
constexpr std::string_view kLeft = "退出虚拟登船";
constexpr std::string_view kCancelled = "取消退出虚拟登船";

uiDimension Edge(float self, float fraction, uiViewId anchorId, float offsetMm = 0.0f)
{
    return uiDimension::RelativeOffset(self, uiAnchor::OfId(fraction, anchorId), uiLength::Mm(offsetMm));
}

void DrawCaption(uiView* caption, Canvas* canvas)
{
    const RectF& f = caption->frame;
    if (!(f.Width() > 0.0f && f.Height() > 0.0f)) {
        return;
    }
    canvas->SetFont(kFontMain, f.Height(), false, false);
    canvas->SetTextColor(ModeColorText());
    DrawTextAligned(canvas, kKeepCaption, f, 0, 2, false);
}

}  // namespace

bool ExitBoard::FixedWidthFits(float screenWidthPx, float displayScale)
{
    return displayScale > 0.0f && screenWidthPx > kFormWidth / displayScale;
}

ExitBoard::ExitBoard(float screenWidthPx, float displayScale)
{
    id = kFormId;
    if (FixedWidthFits(screenWidthPx, displayScale)) {
        SetX(Edge(0.5f, 0.5f, kRootGroupId));
        SetWidth(uiDimension::Fixed(uiLength::Mm(kFormWidth)));
    } else {
        SetX(Edge(0.0f, kNarrowStart, kRootGroupId));
        SetWidth(Edge(1.0f, kNarrowEnd, kRootGroupId));
    }
    SetY(Edge(0.5f, 0.5f, kRootGroupId));
    SetHeight(uiDimension::Fixed(uiLength::Mm(kFormHeight)));
    pack.rootGroup.OnDraw = &BoardSetting::DrawBackground;

    titleRow = new FormTitle;
    titleRow->title = kTitle;
    titleRow->showClose = true;
    pack.AddToRoot(titleRow);
    titleRow->Setup();
    titleRow->OnClose = [this]() { Cancel(); };

    keepDimensions = new uiSwitch;
    keepDimensions->id = kSwitchId;
    keepDimensions->SetX(Edge(0.0f, 0.0f, kRootGroupId, kSwitchLeft));
    keepDimensions->SetWidth(uiDimension::Fixed(uiLength::Mm(kSwitchWidth)));
    keepDimensions->SetY(Edge(0.5f, 0.5f, kRootGroupId));
    keepDimensions->SetHeight(uiDimension::Fixed(uiLength::Mm(kSwitchHeight)));
    keepDimensions->OnTap = [](uiView* view, float, float) {
        auto* flip = dynamic_cast<uiSwitch*>(view);
        if (flip == nullptr) {
            return;
        }
        flip->on = !flip->on;
        if (uiRootPack* root = flip->RootPack()) {
            root->repaint = true;
        }
    };
    keepDimensions->OnDoubleTap = [](uiView*, float, float) {};
    pack.AddToRoot(keepDimensions);

    auto* caption = new uiView;
    caption->id = kCaptionId;
    caption->SetX(Edge(0.0f, 1.0f, kSwitchId, kGap));
    caption->SetWidth(Edge(1.0f, 1.0f, kRootGroupId, -kGap));
    caption->SetY(Edge(0.0f, 0.0f, kSwitchId));
    caption->SetHeight(Edge(1.0f, 1.0f, kSwitchId));
    caption->OnDraw = &DrawCaption;
    pack.AddToRoot(caption);

    uiView* ok = MakeBoardingButton(Texts::Common::kOk, kOkId, [this](uiView*, float, float) { OnOk(); });
    ok->SetX(Edge(0.0f, 0.0f, kRootGroupId));
    ok->SetWidth(Edge(1.0f, 0.5f, kRootGroupId));
    ok->SetY(Edge(1.0f, 1.0f, kRootGroupId));
    ok->SetHeight(uiDimension::Fixed(uiLength::Mm(kButtonHeight)));
    pack.AddToRoot(ok);

    uiView* cancel = MakeBoardingButton(Texts::Common::kCancel, kCancelId, [this](uiView*, float, float) { Cancel(); });
    cancel->SetX(Edge(0.0f, kCancelStart, kRootGroupId));
    cancel->SetWidth(Edge(1.0f, 1.0f, kRootGroupId));
    cancel->SetY(Edge(1.0f, 1.0f, kRootGroupId));
    cancel->SetHeight(uiDimension::Fixed(uiLength::Mm(kButtonHeight)));
    pack.AddToRoot(cancel);
}

ExitBoard::~ExitBoard() = default;

void ExitBoard::OnOk()
{
    uiRootPack* root = RootPack();
    if (root == nullptr) {
        return;
    }
    SettingsRecord& settings = CurrentSettings();
    settings.Manual = keepDimensions != nullptr && keepDimensions->on;
    BoardTarget(false, false);
    OwnShipState::Instance().manualDimensions.exchange(settings.Manual ? 1 : 0);
    ShowToast(root, kLeft);
    KeyValueTable& store = KeyValueTable::Settings();
    if (store.IsOpen()) {
        StoreSwitch(store, SettingsKey::Manual, settings.Manual);
    }
    root->repaint = true;
    root->CloseTopForm();
}

void ExitBoard::Cancel()
{
    if (uiRootPack* root = RootPack()) {
        ShowToast(root, kCancelled);
        root->CloseTopForm();
    }
}

}  // namespace UI

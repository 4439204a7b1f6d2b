/*
 * Lays out a confirmation form and carries out its two answers. The constructor picks a fixed or a
 * proportional width from the screen, then adds the title, the switch with its caption and the two
 * buttons, whose callbacks lead to OnOk or Cancel. OnOk copies the switch into the settings, the
 * own ship's flag and, if possible, the store. Both answers need the root pack, which shows the
 * message and closes the form.
 */
#include "panels/main/ExitBoard.h"

#include <string_view>

#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "base/KeyValueTable.h"
#include "panels/main/BoardSetting.h"
#include "panels/main/FormParts.h"
#include "traffic/OwnShipState.h"
#include "traffic/SentenceDispatch.h"
#include "ui/FormTitle.h"
#include "ui/UiConstants.h"
#include "ui/UiTexts.h"
#include "ui/uiRootPack.h"
#include "ui/uiSwitch.h"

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

constexpr std::wstring_view kTitle = L"退出虚拟登船";
constexpr std::wstring_view kKeepCaption = L"保存手动设置的船舶尺寸";
constexpr std::string_view kLeft = "退出虚拟登船";
constexpr std::string_view kCancelled = "取消退出虚拟登船";

}  // namespace

bool ExitBoard::FixedWidthFits(float screenWidthPx, float displayScale)
{
    // The scale is tested first so that the division never sees zero. At 0.25 mm per pixel the
    // form needs 70 / 0.25 = 280 pixels, and the screen must be wider than that: 280 fails, 281
    // passes.
    return displayScale > 0.0f && screenWidthPx > kFormWidth / displayScale;
}

ExitBoard::ExitBoard(float screenWidthPx, float displayScale)
{
    id = kFormId;
    if (FixedWidthFits(screenWidthPx, displayScale)) {
        SetX(FormEdge(0.5f, 0.5f, kRootGroupId));
        SetWidth(uiDimension::Fixed(uiLength::Mm(kFormWidth)));
    } else {
        // In this branch both rules name edges, the left and then the right: on a screen 1000
        // pixels wide the form runs from 50 to 950.
        SetX(FormEdge(0.0f, kNarrowStart, kRootGroupId));
        SetWidth(FormEdge(1.0f, kNarrowEnd, kRootGroupId));
    }
    SetY(FormEdge(0.5f, 0.5f, kRootGroupId));
    SetHeight(uiDimension::Fixed(uiLength::Mm(kFormHeight)));
    pack.rootGroup.OnDraw = &BoardSetting::DrawBackground;

    titleRow = AddClosingTitle(pack, kTitle, [this]() { Cancel(); });

    keepDimensions = MakeFlipSwitch(kSwitchId);
    keepDimensions->SetX(FormEdge(0.0f, 0.0f, kRootGroupId, kSwitchLeft));
    keepDimensions->SetWidth(uiDimension::Fixed(uiLength::Mm(kSwitchWidth)));
    keepDimensions->SetY(FormEdge(0.5f, 0.5f, kRootGroupId));
    keepDimensions->SetHeight(uiDimension::Fixed(uiLength::Mm(kSwitchHeight)));
    pack.AddToRoot(keepDimensions);

    AddSwitchCaption(pack, kCaptionId, kSwitchId, kGap, kKeepCaption);

    AddBoardingButtons(
        pack, kOkId, kCancelId, [this](uiView*, float, float) { OnOk(); }, [this](uiView*, float, float) { Cancel(); });
}

ExitBoard::~ExitBoard() = default;

void ExitBoard::OnOk()
{
    uiRootPack* root = RootPack();
    if (root == nullptr) {
        return;
    }
    SettingsRecord& settings = CurrentSettings();
    // The switch is read only here, so flipping it has no effect on the settings until OK is
    // pressed.
    settings.Manual = keepDimensions != nullptr && keepDimensions->on;
    BoardTarget(false, false);
    OwnShipState::Instance().manualDimensions.exchange(settings.Manual ? 1 : 0);
    ShowReplyToast(root, kLeft);
    KeyValueTable& store = KeyValueTable::Settings();
    // With the store closed the choice still holds in the settings and the own ship's flag, but it
    // is not written out.
    if (store.IsOpen()) {
        StoreSwitch(store, SettingsKey::Manual, settings.Manual);
    }
    root->repaint = true;
    // Closing stays last, so that no member of this form is used once it is being taken down.
    root->CloseTopForm();
}

void ExitBoard::Cancel()
{
    // Cancelling changes no setting and leaves the boarding as it is.
    if (uiRootPack* root = RootPack()) {
        ShowReplyToast(root, kCancelled);
        root->CloseTopForm();
    }
}

}  // namespace UI

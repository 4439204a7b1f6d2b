/*
 * Places the strip of other tools, builds its three buttons and carries out the ruler and notice
 * taps. Those two taps reach the panel through the button's parent and first end a running
 * bearing-line or range-marker edit, then change state shared with the rest of the application:
 * the ruler flag, the current notice and the follow flag. The boarding button holds no logic of
 * its own; its tap and its icon go through two functions that other code can assign. Drawing reads
 * all this state afresh at each paint.
 */
#include "panels/main/ToolOthers.h"

#include <mutex>
#include <string>

#include "app/AppCore.h"
#include "app/ShellState.h"
#include "base/GeometryTypes.h"
#include "overlays/NoticeStore.h"
#include "panels/main/ButtonLook.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/ToolShelfOperations.h"
#include "panels/main/ToolsForm.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "ui/uiGlyphs.h"
#include "ui/uiRootPack.h"

using namespace Velkor;

namespace UI {

namespace {

// Layout units (millimetres).
constexpr float kGapToTitleBar = 5.0f;
constexpr float kWidth = 8.0f;
constexpr float kTop = 5.0f;
// Exactly three buttons of kButtonHeight: 3 times 8 is 24. A fourth button needs 32 here.
constexpr float kHeight = 24.0f;
constexpr float kButtonHeight = 8.0f;
constexpr float kIconInset = 1.0f;
constexpr float kIconShorter = 0.8f;

constexpr Color kRulerOnFill = 0xE89A860F;

constexpr std::string_view kNoticesHidden = "航行通告已隐藏";
constexpr std::string_view kNoNotices = "没有航行通告";

// In the order of creation, top to bottom.
constexpr uiViewId kOtherTools[] = {MainViewId::kRulerButton, MainViewId::kNoticeButton,
                                    MainViewId::kBoardingButton};

// Null for a null button or one whose parent is not this panel; the taps then do nothing.
ToolOthers* OthersOf(uiView* button)
{
    return button != nullptr ? dynamic_cast<ToolOthers*>(button->parent) : nullptr;
}

}  // namespace

ToolOthers::ToolOthers()
{
    id = MainViewId::kOtherToolsPanel;
    SetX(uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(0.0f, MainViewId::kTitleBar),
                                     uiLength::Mm(-kGapToTitleBar)));
    SetWidth(uiDimension::Fixed(uiLength::Mm(kWidth)));
    SetY(uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(0.0f, kRootGroupId), uiLength::Mm(kTop)));
    SetHeight(uiDimension::Fixed(uiLength::Mm(kHeight)));
}

ToolOthers::~ToolOthers() = default;

std::function<bool()>& ToolOthers::BoardingActive()
{
    // A local static is created at the first call and shared by the whole process, so the function
    // can be assigned through the returned reference before a panel exists.
    static std::function<bool()> active;
    return active;
}

std::function<void(uiView*)>& ToolOthers::OnVirtualBoarding()
{
    static std::function<void(uiView*)> board;
    return board;
}

void ToolOthers::BuildButtons(ToolOthers* panel)
{
    if (panel == nullptr) {
        return;
    }
    const uiViewId panelId = MainViewId::kOtherToolsPanel;
    float top = 0.0f;
    for (uiViewId buttonId : kOtherTools) {
        auto* button = new uiView;
        button->id = buttonId;
        button->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, panelId)));
        button->SetWidth(uiDimension::Span(uiAnchor::OfId(0.0f, panelId), uiAnchor::OfId(1.0f, panelId), 1.0f,
                                           uiLength{}, uiLength{}));
        button->SetY(uiDimension::RelativeOffset(0.0f, uiAnchor::OfId(0.0f, panelId), uiLength::Mm(top)));
        button->SetHeight(uiDimension::Fixed(uiLength::Mm(kButtonHeight)));
        // The offsets run 0, 8, 16, so the buttons touch without a gap.
        top += kButtonHeight;
        button->OnDraw = &ToolOthers::DrawButton;
        button->OnDoubleTap = [](uiView*, float, float) {};
        switch (buttonId) {
        case MainViewId::kRulerButton:
            button->OnTap = [](uiView* v, float, float) {
                if (ToolOthers* others = OthersOf(v)) {
                    others->ToggleRuler();
                }
            };
            break;
        case MainViewId::kNoticeButton:
            button->OnTap = [](uiView* v, float, float) {
                if (ToolOthers* others = OthersOf(v)) {
                    others->ShowNextNotice();
                }
            };
            break;
        default:
            button->OnTap = [](uiView* v, float, float) {
                if (const auto& board = OnVirtualBoarding()) {
                    board(v);
                }
            };
            break;
        }
        panel->AddChild(button);
    }
}

void ToolOthers::ToggleRuler()
{
    EndChartToolEdit();
    uiRootPack* root = RootPack();
    if (root == nullptr) {
        return;
    }
    // Taking out an editor block clears the chart edit's points, so this is done before the ruler
    // is switched and not while it is already collecting.
    ToolsForm::CloseEditorBlocks(root);
    if (RulerActive()) {
        SetRulerActive(false);
        AppCore::ClearToolPoints();
    } else {
        SetRulerActive(true);
    }
    root->repaint = true;
}

void ToolOthers::ShowNextNotice()
{
    EndChartToolEdit();
    uiRootPack* root = RootPack();
    NoticeStore& notices = TheNoticeStore();
    if (notices.Hidden()) {
        if (root != nullptr) {
            ShowReplyToast(root, kNoticesHidden);
        }
    } else {
        {
            // The first lock only moves the index. With three notices it goes from -1 to 0, 1, 2
            // and back to 0; an index left too high after the list has shrunk also returns to 0.
            std::lock_guard<std::mutex> lock(notices.Mutex());
            const auto count = static_cast<int32_t>(notices.CountLocked());
            const int32_t index = notices.CurrentIndex();
            if (count == 0) {
                // -1 stands for no notice shown; the lookup below then finds nothing and the toast
                // appears.
                notices.SetCurrentIndex(-1);
            } else if (index < 0) {
                notices.SetCurrentIndex(0);
            } else {
                notices.SetCurrentIndex(index + 1 < count ? index + 1 : 0);
            }
        }
        bool found = false;
        DoublePoint anchor;
        {
            // The lock was released in between, so index and count are read again and checked
            // against each other before the notice is fetched. The position is copied out, and the
            // chart and the toast are handled without holding the mutex.
            std::lock_guard<std::mutex> lock(notices.Mutex());
            const int32_t index = notices.CurrentIndex();
            if (index >= 0 && static_cast<size_t>(index) < notices.CountLocked()) {
                std::string name;
                notices.NoticeLocked(static_cast<size_t>(index), anchor.x, anchor.y, name);
                found = true;
            }
        }
        if (found) {
            CenterViewOn(MainChartView(), anchor.x, anchor.y);
            AppCore::RequestRedraw();
        } else if (root != nullptr) {
            ShowReplyToast(root, kNoNotices);
        }
    }
    MainFollowState().FollowingOwnShip = false;
}

int ToolOthers::ButtonIcon(uiViewId buttonId)
{
    switch (buttonId) {
    case MainViewId::kRulerButton: return 151;
    case MainViewId::kNoticeButton: return 144;
    case MainViewId::kBoardingButton: {
        const auto& active = BoardingActive();
        // The function is tested before the call because calling an empty std::function throws; an
        // unset one counts as not boarded and gives 208.
        return active && active() ? 209 : 208;
    }
    default: return 0;
    }
}

void ToolOthers::DrawButton(uiView* button, Canvas* canvas)
{
    const RectF& f = button->frame;
    // Drawn first, so that the pressed fill and the icon lie on top of the colour that marks the
    // ruler as on.
    if (button->id == MainViewId::kRulerButton && RulerActive()) {
        canvas->SetColor(kRulerOnFill);
        canvas->DrawRect(f, PaintMode::Fill);
    }
    if (!(f.Width() > 0.0f && f.Height() > 0.0f)) {
        return;
    }
    DrawPressedFill(button, canvas);
    const float scale = button->DisplayScale();
    const float inset = kIconInset / scale;
    const RectF box{f.left + inset, f.top + inset, f.right - inset, f.bottom - inset};
    // An 8 high button leaves a box of 6 after the insets, and the icon is 0.8 shorter than that,
    // 5.2 layout units.
    DrawDimmedIcon(canvas, box, ButtonIcon(button->id), box.Height() - kIconShorter / scale);
}

}  // namespace UI

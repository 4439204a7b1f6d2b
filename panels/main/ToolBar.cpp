/*
 * Builds the tool bar and turns a tap on one of its buttons into a fresh block in the tool shelf.
 * The buttons come from one table, which the drawing code reads again by id for label and icon.
 * Four of the taps run through OpenBlock, which ends chart tools, empties the shelf, gets a block
 * from a maker in the current hooks and gives it to the shelf's model; the meeting tap calls its
 * hook directly. A button finds the bar through its parent and the shelf through its root pack, so
 * it must hang in both.
 */
#include "panels/main/ToolBar.h"

#include <mutex>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/ChartEditState.h"
#include "app/RouteSelection.h"
#include "app/ShellState.h"
#include "panels/main/ButtonLook.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/ToolShelfOperations.h"
#include "render/Canvas.h"
#include "ui/DisplayModePalette.h"
#include "ui/UiColors.h"
#include "ui/UiConstants.h"
#include "ui/uiDrawing.h"
#include "ui/uiEditView.h"
#include "ui/uiGlyphs.h"
#include "ui/uiRootPack.h"
#include "ui/uiShelf.h"

using namespace Velkor;

namespace {

// Layout units (millimetres).
constexpr float kBarWidth = 10.0f;
constexpr float kButtonHeight = 10.0f;
constexpr float kButtonGap = 3.0f;
constexpr float kLabelBand = 3.0f;
constexpr float kLabelFontPart = 0.8f;
// The vertical measures fit together: 1 above the icon, 6 for the icon and 3 for the label make
// the button's height of 10.
constexpr float kIconTop = 1.0f;
constexpr float kIconHeight = 6.0f;
constexpr float kIconInset = 1.0f;

constexpr Color kPressedHover = 0x80A0A0A0;
constexpr Color kPressedDown = 0x80606060;

constexpr std::string_view kNoActiveRoute = "还没有选择航线";

// One row of the button table. A new button also needs its own case in BottomRule and in the tap
// switch of BuildButtons; without them it falls to the defaults, the lowest place and the meeting
// hook.
struct ButtonSpec {
    uiViewId id;
    std::wstring_view label;
    int icon;
};

// In the order of creation.
constexpr ButtonSpec kButtons[] = {
    {MainViewId::kSettingsButton, L"设置", 156}, {MainViewId::kRouteButton, L"航线", 150},
    {MainViewId::kShipSearchButton, L"船舶", 135}, {MainViewId::kPlotButton, L"标绘", 185},
    {MainViewId::kMeetingButton, L"会遇", 203},
};

const ButtonSpec* FindButton(uiViewId id)
{
    for (const ButtonSpec& spec : kButtons) {
        if (spec.id == id) {
            return &spec;
        }
    }
    return nullptr;
}

// The bottom edge of each button but the top one: 3 above the top of the one below, the lowest 3 above the root's
// bottom.
uiDimension BottomRule(uiViewId id)
{
    // A negative offset moves up. With buttons 10 high and gaps of 3, measured up from the root's
    // bottom, the route button takes 3 to 13, the ship search 16 to 26, the plot list 29 to 39 and
    // the meeting 42 to 52.
    auto above = [](uiViewId below) {
        return uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(0.0f, below), uiLength::Mm(-kButtonGap));
    };
    switch (id) {
    case MainViewId::kMeetingButton: return above(MainViewId::kPlotButton);
    case MainViewId::kPlotButton: return above(MainViewId::kShipSearchButton);
    case MainViewId::kShipSearchButton: return above(MainViewId::kRouteButton);
    default:
        return uiDimension::RelativeOffset(1.0f, uiAnchor::OfId(1.0f, kRootGroupId), uiLength::Mm(-kButtonGap));
    }
}

enum class Opened { Settings, RouteList, ShipSearch, PlotList };

void EndRuler(UI::ToolBar* bar)
{
    // With the ruler off the clearing function is not called at all.
    if (!RulerActive()) {
        return;
    }
    SetRulerActive(false);
    // Twice, as the ruler's path is emptied in two steps of the core (its points, then the redraw of each).
    for (int i = 0; i < 2; ++i) {
        if (bar != nullptr && bar->clearToolPoints) {
            bar->clearToolPoints();
        }
    }
}

// Returns a reference into the current hooks, not a copy. A maker nobody has set comes back as an
// empty function, which OpenBlock tests before it calls.
const PanelHooks::ToolBlockMaker& MakerOf(Opened what)
{
    const PanelHooks& hooks = CurrentAppCoreHooks().panels;
    switch (what) {
    case Opened::Settings: return hooks.makeSettingsBlock;
    case Opened::RouteList: return hooks.makeRouteList;
    case Opened::ShipSearch: return hooks.makeShipSearch;
    default: return hooks.makePlotList;
    }
}

bool StoreHasActiveRoute(RouteStoreAccess* store)
{
    if (store == nullptr) {
        return false;
    }
    // The lock covers just the question and ends with this function, so the store's
    // ZoomToActiveRoute is called without it.
    std::lock_guard<std::mutex> lock(store->Mutex());
    return store->HasActiveRouteLocked();
}

// Points the chart at the active route, the local store's first; a toast when neither store has one.
void ZoomToActiveRoute(uiRootPack* root)
{
    for (RouteStoreAccess* store : {LocalRouteStore(), SharedRouteStore()}) {
        if (StoreHasActiveRoute(store)) {
            store->ZoomToActiveRoute();
            return;
        }
    }
    ShowReplyToast(root, kNoActiveRoute);
}

// Carries out one tap from start to end. The order matters: tools are ended first, then shelf and
// maker are checked, and only then is the shelf emptied, so a missing maker leaves the block shown
// before in its place.
void OpenBlock(uiView* button, Opened what)
{
    auto* bar = button != nullptr ? dynamic_cast<UI::ToolBar*>(button->parent) : nullptr;
    // The ship search is the one block here that leaves a bearing-line or range-marker edit
    // running.
    if (what != Opened::ShipSearch) {
        EndChartToolEdit();
    }
    // The ruler ends only for the two lists; it stays on under the settings and the ship search.
    if (what == Opened::RouteList || what == Opened::PlotList) {
        EndRuler(bar);
    }
    uiRootPack* root = button != nullptr ? button->RootPack() : nullptr;
    uiShelf* shelf = FindToolShelf(root);
    const PanelHooks::ToolBlockMaker& maker = MakerOf(what);
    // A null root gives a null shelf, so past this test root can be used without another check.
    if (shelf == nullptr || !maker) {
        return;
    }
    ClearToolShelf(shelf);
    // The close handler keeps the plain root pointer, so the pack must outlive the block.
    uiBlock* block = maker([root] { UI::ToolBar::AnchorPlaybackBesideToolBar(root); });
    // Until AddBlock succeeds the block belongs to this function, hence the delete, which does
    // nothing for null. The shelf was emptied above, so the reload shows it empty.
    if (block == nullptr || !shelf->Model().AddBlock(block)) {
        delete block;
        shelf->ReloadData();
        return;
    }
    shelf->ReloadData();
    if (what == Opened::Settings || what == Opened::ShipSearch) {
        const int index = shelf->Model().IndexOfBlock(block->BlockId());
        const auto at = static_cast<size_t>(index);
        // A block that is not found, or has no start position yet, scrolls to 0. The sign is
        // tested first because a negative index converted to size_t would be huge.
        const float offset = index >= 0 && at < shelf->itemStarts.size() ? shelf->itemStarts[at] : 0.0f;
        shelf->ScrollTo(offset, true);
    }
    // The playback form moves to the shelf's right edge so that the open block does not share its
    // place; the close handler given to the maker moves it back to the tool bar.
    if (uiView* playback = root->FindView(MainViewId::kPlaybackForm)) {
        playback->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, MainViewId::kToolShelf)));
        root->Layout();
    }
    if (what == Opened::RouteList) {
        ZoomToActiveRoute(root);
        shelf->ReloadData();
    }
    if (what == Opened::ShipSearch) {
        // The layout comes first, so that the search field has its place in the new block before
        // its edit window is positioned.
        root->Layout();
        root->repaint = true;
        if (auto* field = dynamic_cast<uiEditView*>(block->pack.FindView(MainViewId::kSearchField))) {
            field->PlaceEditWindow();
        }
    }
}

}  // namespace

namespace UI {

std::wstring_view ToolBarLabel(uiViewId id)
{
    const ButtonSpec* spec = FindButton(id);
    return spec != nullptr ? spec->label : std::wstring_view();
}

int ToolBarIcon(uiViewId id)
{
    const ButtonSpec* spec = FindButton(id);
    return spec != nullptr ? spec->icon : 0;
}

ToolBar::ToolBar() : clearToolPoints(&AppCore::ClearToolPoints)
{
    id = MainViewId::kToolBar;
    SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kRootGroupId)));
    SetWidth(uiDimension::Fixed(uiLength::Mm(kBarWidth)));
    SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, kRootGroupId)));
    // The height is given as a rule for the bottom edge, not as a length, so the bar follows the
    // root when that changes its height.
    SetHeight(uiDimension::Relative(1.0f, uiAnchor::OfId(1.0f, kRootGroupId)));
    OnDraw = [](uiView* view, Canvas* canvas) {
        if (view->frame.Width() > 0.0f && view->frame.Height() > 0.0f) {
            canvas->SetColor(ModeChrome(kColorPanel));
            canvas->DrawRect(view->frame, PaintMode::Fill);
        }
    };
}

ToolBar::~ToolBar() = default;

void ToolBar::BuildButtons(ToolBar* bar)
{
    if (bar == nullptr) {
        return;
    }
    for (const ButtonSpec& spec : kButtons) {
        auto* button = new uiView;
        button->id = spec.id;
        button->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, MainViewId::kToolBar)));
        button->SetWidth(uiDimension::Span(uiAnchor::OfId(0.0f, MainViewId::kToolBar),
                                           uiAnchor::OfId(1.0f, MainViewId::kToolBar), 1.0f, uiLength{}, uiLength{}));
        // Settings hangs from the top while the others are stacked up from the bottom, so a change
        // of height alters only the gap between settings and meeting.
        if (spec.id == MainViewId::kSettingsButton) {
            button->SetY(uiDimension::Relative(0.0f, uiAnchor::OfId(0.0f, MainViewId::kToolBar)));
        } else {
            button->SetY(BottomRule(spec.id));
        }
        button->SetHeight(uiDimension::Fixed(uiLength::Mm(kButtonHeight)));
        button->OnDraw = &ToolBar::DrawButton;
        // An empty handler, so that a double tap is taken by the button and does nothing.
        button->OnDoubleTap = [](uiView*, float, float) {};
        switch (spec.id) {
        case MainViewId::kSettingsButton: button->OnTap = [](uiView* v, float, float) { OpenSettings(v); }; break;
        case MainViewId::kRouteButton: button->OnTap = [](uiView* v, float, float) { OpenRouteList(v); }; break;
        case MainViewId::kShipSearchButton:
            button->OnTap = [](uiView* v, float, float) { OpenShipSearch(v); };
            break;
        case MainViewId::kPlotButton: button->OnTap = [](uiView* v, float, float) { OpenPlotList(v); }; break;
        default:
            button->OnTap = [](uiView* v, float, float) {
                // The hook is looked up at each tap, so one set after the bar was built still
                // works; an unset one makes the tap do nothing.
                if (const auto& open = CurrentAppCoreHooks().panels.openMeeting) {
                    open(v);
                }
            };
            break;
        }
        bar->AddChild(button);
    }
}

void ToolBar::OpenSettings(uiView* button)
{
    OpenBlock(button, Opened::Settings);
}

void ToolBar::OpenRouteList(uiView* button)
{
    OpenBlock(button, Opened::RouteList);
}

void ToolBar::OpenShipSearch(uiView* button)
{
    OpenBlock(button, Opened::ShipSearch);
}

void ToolBar::OpenPlotList(uiView* button)
{
    OpenBlock(button, Opened::PlotList);
}

void ToolBar::AnchorPlaybackBesideToolBar(uiRootPack* root)
{
    uiView* playback = root != nullptr ? root->FindView(MainViewId::kPlaybackForm) : nullptr;
    if (playback == nullptr) {
        return;
    }
    playback->SetX(uiDimension::Relative(0.0f, uiAnchor::OfId(1.0f, MainViewId::kToolBar)));
    root->Layout();
}

void ToolBar::DrawButton(uiView* button, Canvas* canvas)
{
    const RectF& f = button->frame;
    const float scale = button->DisplayScale();
    const float band = kLabelBand / scale;
    canvas->SetFont(kFontMain, kLabelFontPart * band, false, false);
    canvas->SetTextColor(ModeColorText());
    // The label goes on before the pressed fill and before the size test, so the fill lies over it
    // when the button is pressed.
    DrawTextAligned(canvas, ToolBarLabel(button->id), RectF{f.left, f.bottom - band, f.right, f.bottom}, 1, 2, false);
    if (!(f.Width() > 0.0f && f.Height() > 0.0f)) {
        return;
    }
    const int pressed = ButtonPressState(button);
    if (pressed != 0) {
        canvas->SetColor(pressed == 1 ? kPressedHover : kPressedDown);
        canvas->DrawRect(f, PaintMode::Fill);
    }
    const float inset = kIconInset / scale;
    const RectF iconBox{f.left + inset, f.top + kIconTop / scale, f.right - inset, f.bottom};
    DrawDimmedIcon(canvas, iconBox, ToolBarIcon(button->id), kIconHeight / scale);
}

}  // namespace UI

#include "panels/main/MapTips.h"

#include <mutex>
#include <utility>
#include <vector>

#include "app/ShellState.h"
#include "app/ShellTraffic.h"
#include "base/Clock.h"
#include "base/Text.h"
#include "net/PlanPush.h"
#include "panels/main/ItemView.h"
#include "panels/main/MainViewIds.h"
#include "panels/main/PilotView.h"
#include "panels/main/ShipSearchLink.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficInterface.h"
#include "ui/DisplayModePalette.h"
#include "ui/uiGlyphs.h"
#include "ui/uiRootPack.h"

namespace UI {

using Velkor::Canvas;
using Velkor::RectF;
using Velkor::uiAnchor;
using Velkor::uiDimension;
using Velkor::uiLength;
using Velkor::uiPack;
using Velkor::uiView;
using Velkor::uiViewId;
using Velkor::uiViewState;
using namespace MapTipsSize;

uint64_t MapTips::lastCentringTick = 0;

namespace {

constexpr const wchar_t* kTitleFamily = L"Arial Narrow";
constexpr const wchar_t* kPointTitle = L"目标点";
// The title while the target table holds no name (a full-width colon).
constexpr const wchar_t* kNoNameTitle = L"MMSI：";
constexpr const char* kCentringFailed = "定位失败";
// The centring retry waits more than this since the popups' last one, milliseconds.
constexpr uint64_t kCentringRetryMs = 1000;
// The collapse glyph's pen, layout units.
constexpr float kGlyphPen = 0.2f;

MapTipsServices RealServices()
{
    MapTipsServices services;
    services.targetName = [](uint32_t mmsi) { return Velkor::GetTargetName(mmsi); };
    services.indexedName = [](uint32_t mmsi) { return Velkor::TargetTable::Instance().NameIndex().NameOf(mmsi); };
    services.startShipSearch = [](uint32_t mmsi) { Velkor::StartPanelShipSearch(mmsi); };
    services.centerOnTarget = [](uint32_t mmsi) { return Velkor::CenterOnTarget(mmsi); };
    services.centerOnPickedTarget = [] { return Velkor::CenterOnPickedTarget(); };
    return services;
}

Velkor::ViewTransform MainTransform()
{
    std::lock_guard<std::mutex> lock(Velkor::ViewMutex());
    return Velkor::MainChartView().transform;
}

// The name of the target's record, from its code page; empty for none.
std::wstring TargetTitle(int32_t mmsi)
{
    const std::string name = CurrentMapTipsServices().targetName(static_cast<uint32_t>(mmsi));
    return Velkor::Utf8ToWide(name, Velkor::kCodePageAnsi);
}

// A name the name index holds for the MMSI, from its code page; empty for none.
std::wstring IndexedTitle(int32_t mmsi)
{
    const MapTipsServices& services = CurrentMapTipsServices();
    if (!services.indexedName) {
        return {};
    }
    return Velkor::Utf8ToWide(services.indexedName(static_cast<uint32_t>(mmsi)), Velkor::kCodePageAnsi);
}

// The button's pressed look: it is the press target while hovered or pressed.
void DrawPressedFill(uiView* button, Canvas* canvas)
{
    Velkor::uiRootPack* root = button->RootPack();
    if (root == nullptr || root->pressTarget != button) {
        return;
    }
    if (root->pressState == Velkor::uiPressState::Hover || root->pressState == Velkor::uiPressState::Pressed) {
        canvas->SetColor(Velkor::Color(kMapTipsButtonPressed));
        canvas->FillRect(button->frame.left, button->frame.top, button->frame.right, button->frame.bottom);
    }
}

void DoNothing(uiView*, float, float) {}

// A square button at the popup's top whose right edge is at the reference's left edge (the popup's right edge for
// the root group).
uiView* NewButton(uiViewId id, uiViewId rightOf)
{
    auto* button = new uiView;
    button->id = id;
    const float fraction = rightOf == Velkor::kRootGroupId ? 1.0f : 0.0f;
    button->SetX(uiDimension::Relative(1, uiAnchor::OfId(fraction, rightOf)));
    button->SetWidth(uiDimension::Fixed(uiLength::Mm(kButton)));
    button->SetY(uiDimension::Relative(0, uiAnchor::OfId(0, Velkor::kRootGroupId)));
    button->SetHeight(uiDimension::Fixed(uiLength::Mm(kButton)));
    button->OnDoubleTap = &DoNothing;
    return button;
}

}  // namespace

MapTipsServices& CurrentMapTipsServices()
{
    static MapTipsServices services = RealServices();
    return services;
}

void ResetMapTipsServices()
{
    CurrentMapTipsServices() = RealServices();
}

uiViewId NextTipsId(const uiPack* pack)
{
    static uiViewId next = kFirstTipsId;
    // Bounded: the range is far larger than any number of views a pack holds.
    for (int tries = 0; tries < (1 << 20); ++tries) {
        const uiViewId id = next;
        next = next >= Velkor::kNoViewId - 1 ? kFirstTipsId : next + 1;
        if (pack == nullptr || pack->views.count(id) == 0) {
            return id;
        }
    }
    return Velkor::kNoViewId;
}

MapTips::MapTips(const uiPack* host)
{
    id = NextTipsId(host);
    tag = static_cast<uint64_t>(id);
    pack.rootGroup.OnDraw = [](uiView* group, Canvas* canvas) {
        const RectF& f = group->frame;
        const float unit = 1.0f / group->DisplayScale();
        canvas->SetColor(Velkor::ModeChrome(Velkor::Color(kMapTipsBackground)));
        canvas->FillRect(f.left, f.top, f.right, f.bottom);
        canvas->SetColor(Velkor::ModeChrome(Velkor::Color(kMapTipsTitleBand)));
        canvas->FillRect(f.left, f.top, f.right, f.top + kTitleHeight * unit);
    };
    // Read by the map-tips layer; the toolkit's drag handler of MakeDraggable calls this one after moving the popup.
    OnDrag = [this](uiView*, unsigned phase, const Velkor::uiDragData&) { dragging = phase != 2 ? 1 : 0; };
    // Taps, double taps and long presses on the popup stay with it instead of reaching the chart under it.
    OnTap = &DoNothing;
    OnDoubleTap = &DoNothing;
    OnLongPress = &DoNothing;
}

MapTips::~MapTips() = default;

void MapTips::BuildContent(bool forTarget)
{
    using namespace MapTipsViewId;
    uiView* close = NewButton(kClose, Velkor::kRootGroupId);
    close->OnDraw = [](uiView* button, Canvas* canvas) {
        DrawPressedFill(button, canvas);
        Velkor::DrawCrossInRect(canvas, button->frame);
    };
    close->OnTap = [this](uiView*, float, float) {
        if (hostPack == nullptr) {
            return;
        }
        ClearEntries();
        // A closed popup is free for the next pick, pinned or not: a pin kept on a hidden popup would keep its ship
        // from ever showing a card again.
        pinned = 0;
        hostPack->SetViewState(id, uiViewState::Hidden);
        hostPack->Layout();
        if (Velkor::uiRootPack* root = RootPack()) {
            root->repaint = true;
        }
    };
    uiView* pin = NewButton(kPin, kClose);
    pin->OnDraw = [this](uiView* button, Canvas* canvas) {
        DrawPressedFill(button, canvas);
        Velkor::DrawThreePartGlyph(canvas, button->frame, pinned != 0);
    };
    pin->OnTap = [this](uiView*, float, float) {
        pinned = pinned != 0 ? 0 : 1;
        if (Velkor::uiRootPack* root = RootPack()) {
            root->repaint = true;
        }
    };
    uiView* collapse = NewButton(kCollapse, kPin);
    collapse->OnDraw = [this](uiView* button, Canvas* canvas) {
        DrawPressedFill(button, canvas);
        const RectF& f = button->frame;
        const float k = f.Width() / 5.0f;
        canvas->SetLineWidth(kGlyphPen / button->DisplayScale());
        canvas->SetStrokeColor(Velkor::ModeColorText());
        canvas->DrawRect(f.left + k, f.top + k, f.right - k, f.bottom - k, Velkor::PaintMode::Stroke);
        const float cx = (f.left + f.right) / 2.0f;
        const float cy = (f.top + f.bottom) / 2.0f;
        canvas->DrawLine(f.left + k, cy, f.right - k, cy);
        if (collapsed != 0) {
            canvas->DrawLine(cx, f.top + k, cx, f.bottom - k);
        }
    };
    collapse->OnTap = [this](uiView*, float, float) { ToggleCollapsed(); };

    auto* bar = new uiView;
    bar->id = kTitleBar;
    bar->SetX(uiDimension::Relative(0, uiAnchor::OfId(0, Velkor::kRootGroupId)));
    bar->SetWidth(uiDimension::Relative(1, uiAnchor::OfId(0, forTarget ? kCollapse : kPin)));
    bar->SetY(uiDimension::Relative(0, uiAnchor::OfId(0, Velkor::kRootGroupId)));
    bar->SetHeight(uiDimension::Fixed(uiLength::Mm(kTitleHeight)));
    bar->OnDraw = [this](uiView* view, Canvas* canvas) { DrawTitle(view, canvas); };
    bar->OnTap = [this](uiView*, float, float) { TapTitle(); };
    bar->OnTick = [this](uiView*) { TickTitle(); };

    for (uiView* view : {bar, close, pin, collapse}) {
        if (!pack.AddToRoot(view)) {
            delete view;
        }
    }
}

float MapTips::LeftOfPick(double x, float widthMm, float shelfStepMm) const
{
    const float unit = 1.0f / DisplayScale();
    float left = static_cast<float>(x) + kRightOfPick * unit;
    if (hostPack != nullptr) {
        if (uiView* shelf = hostPack->FindView(Velkor::MainViewId::kInformationShelf)) {
            // Only a shelf to the right of the pick pushes the popup to its left; one at the left of the pick
            // leaves the popup right of the pick.
            const float shelfLeft = shelf->frame.left;
            if (shelfLeft > 0.0f && shelfLeft > static_cast<float>(x) && shelfLeft < left + widthMm * unit) {
                left = shelfLeft - shelfStepMm * unit;
            }
        }
    }
    return left;
}

void MapTips::ShowTargetAt(double x, double y, int32_t mmsi)
{
    ClearEntries();
    const float unit = 1.0f / DisplayScale();
    const float left = LeftOfPick(x, kTargetWidth, kTargetWidth + kShelfGap);
    const Velkor::ViewTransform transform = MainTransform();
    const double viewportBottom = static_cast<double>(transform.y) + transform.height;
    float top = static_cast<float>(y < viewportBottom ? y : viewportBottom) - kTargetAbovePick * unit;
    if (top < 0.0f) {
        top = kTargetHeight * unit;
    }
    MovePopupTo(left, top);
    if (targetMmsi == INT_MAX) {
        // A new mode opens expanded: a popup drawn full height is not left flagged as collapsed, which would show
        // the collapsed glyph, waste the next collapse tap and let a title tap move the chart.
        collapsed = 0;
        SetWidth(uiDimension::Fixed(uiLength::Mm(kTargetWidth)));
        SetHeight(uiDimension::Fixed(uiLength::Mm(kTargetHeight)));
        for (uiViewId row : MapTipsViewId::kCardRows) {
            pack.RemoveView(row, true);
        }
        if (card != nullptr) {
            card->ShowTarget(id, mmsi);
        }
    }
    ShowCollapseButton(true);

    targetMmsi = mmsi;
    title = TargetTitle(mmsi);
    if (title.empty()) {
        // Her record lacks its name (and call sign): the ship database or the server fills them in.
        if (mmsi != INT_MAX) {
            CurrentMapTipsServices().startShipSearch(static_cast<uint32_t>(mmsi));
        }
        title = mmsi != INT_MAX ? IndexedTitle(mmsi) : std::wstring();
        if (title.empty()) {
            title = kNoNameTitle + std::to_wstring(mmsi);
        }
    }
    if (card != nullptr) {
        if (card->targetMmsi != INT_MAX) {
            card->RemoveCpaRequest(card->targetMmsi);
        }
        card->targetMmsi = mmsi;
        card->Refresh(mmsi);
        card->AddCpaRequest(mmsi);
    }
    ShowPlanEntries(mmsi);
}

void MapTips::ShowPointAt(double x, double y)
{
    ClearEntries();
    const float unit = 1.0f / DisplayScale();
    const float left = LeftOfPick(x, kPointWidth, kPointWidth + kShelfGap);
    float top = static_cast<float>(y) - kPointAbovePick * unit;
    if (top < 0.0f) {
        top = kPointHeight * unit;
    }
    MovePopupTo(left, top);
    if (targetMmsi != INT_MAX) {
        collapsed = 0;
        SetWidth(uiDimension::Fixed(uiLength::Mm(kPointWidth)));
        SetHeight(uiDimension::Fixed(uiLength::Mm(kPointHeight)));
        for (uiViewId row : MapTipsViewId::kCardRows) {
            pack.RemoveView(row, true);
        }
        if (card != nullptr) {
            card->ShowImageGroup(id);
        }
    }
    ShowCollapseButton(false);

    title = kPointTitle;
    targetMmsi = INT_MAX;
    MainTransform().ScreenToWorld(x, y, pointX, pointY);
    if (card != nullptr) {
        card->showCpa = 0;
        card->showCrossing = 0;
        if (card->targetMmsi != INT_MAX) {
            card->RemoveCpaRequest(card->targetMmsi);
        }
        card->targetMmsi = INT_MAX;
        card->pointX = pointX;
        card->pointY = pointY;
    }
}

void MapTips::ClearEntries()
{
    if (hostPack != nullptr) {
        for (const auto& [entryId, entry] : entries) {
            if (hostPack->FindView(entryId) == entry) {
                hostPack->RemoveView(entryId, true);
            }
        }
    }
    entries.clear();
}

void MapTips::ShowCollapseButton(bool shown)
{
    using namespace MapTipsViewId;
    if (pack.FindView(kCollapse) != nullptr) {
        if (shown) {
            pack.SetViewState(kCollapse, uiViewState::Shown);
            pack.BringToFront(kCollapse);
        } else {
            pack.SetViewState(kCollapse, uiViewState::Gone);
        }
    }
    // The title bar ends at the first button that takes a place.
    if (uiView* bar = pack.FindView(kTitleBar)) {
        bar->SetWidth(uiDimension::Relative(1, uiAnchor::OfId(0, shown ? kCollapse : kPin)));
    }
    LayOutPopup();
    if (Velkor::uiRootPack* root = RootPack()) {
        root->repaint = true;
    }
}

void MapTips::ShowPlanEntries(int32_t mmsi)
{
    uiPack* root = hostPack;
    if (root == nullptr) {
        return;
    }
    Velkor::PlanList plans;
    {
        std::lock_guard<std::mutex> lock(Velkor::PlanMutex);
        plans = Velkor::CopyPlanList();
    }
    uiViewId anchor = id;
    for (const Velkor::PlanItem& item : plans.items) {
        if (item.mmsi != static_cast<uint32_t>(mmsi)) {
            continue;
        }
        // An entry that shows this plan already (this popup's or another's) takes it again.
        PilotView* shown = nullptr;
        for (const auto& [viewId, view] : root->views) {
            auto* entry = dynamic_cast<PilotView*>(view);
            if (entry != nullptr && entry->ShowsPlan(item)) {
                shown = entry;
                break;
            }
        }
        if (shown != nullptr) {
            shown->item = item;
            continue;
        }
        auto* entry = new PilotView;
        entry->item = item;
        entry->id = NextTipsId(root);
        entry->SetX(uiDimension::Relative(0, uiAnchor::OfId(0, id)));
        entry->SetWidth(uiDimension::Relative(1, uiAnchor::OfId(1, id)));
        entry->SetY(uiDimension::RelativeOffset(0, uiAnchor::OfId(1, anchor), uiLength::Mm(kEntryGap)));
        entry->SetHeight(uiDimension::Fixed(uiLength::Mm(kEntryHeight)));
        if (!root->AddToRoot(entry)) {
            delete entry;
            continue;
        }
        root->Layout();
        entries[entry->id] = entry;
        anchor = entry->id;
    }
    if (!entries.empty()) {
        root->Layout();
    }
}

float MapTips::ExpandedHeight() const
{
    return targetMmsi == INT_MAX ? kPointHeight : kTargetHeight;
}

void MapTips::ToggleCollapsed()
{
    collapsed = collapsed != 0 ? 0 : 1;
    SetHeight(uiDimension::Fixed(uiLength::Mm(collapsed != 0 ? kTitleHeight : ExpandedHeight())));
    LayOutPopup();
    if (Velkor::uiRootPack* root = RootPack()) {
        root->repaint = true;
    }
}

void MapTips::LayOutPopup()
{
    if (hostPack != nullptr) {
        hostPack->Layout();
    } else {
        pack.Layout();
    }
}

void MapTips::DrawTitle(uiView* bar, Canvas* canvas)
{
    if (targetMmsi != INT_MAX) {
        // The record's name wins as soon as the table has it; the index's only stands in for the MMSI.
        std::wstring name = TargetTitle(targetMmsi);
        if (name.empty() && (title.empty() || title.find(kNoNameTitle) != std::wstring::npos)) {
            name = IndexedTitle(targetMmsi);
        }
        if (!name.empty()) {
            title = std::move(name);
        }
    }
    const float unit = 1.0f / bar->DisplayScale();
    const RectF& f = bar->frame;
    canvas->SetFont(kTitleFamily, kTitleFont * unit, false, false);
    canvas->SetTextColor(Velkor::ModeColorText());
    canvas->SetTextAlign(0, 2);
    canvas->SetEllipsis(true);
    const float left = f.left + kTitleInset * unit;
    canvas->DrawTextInRect(left, f.top, f.right - left, f.Height(), title);
    canvas->SetEllipsis(false);
}

void MapTips::TapTitle()
{
    if (collapsed == 0 || targetMmsi == INT_MAX) {
        return;
    }
    Velkor::FollowState& follow = Velkor::MainFollowState();
    if (follow.FollowingOwnShip) {
        double x = 0.0;
        double y = 0.0;
        if (Velkor::CurrentShellTraffic().OwnShipWorldPosition(x, y)) {
            Velkor::DoublePoint anchor;
            MainTransform().WorldToScreenF(x, y, anchor.x, anchor.y);
            follow.FollowAnchor = anchor;
        }
    }
    centringDone = 0;
    CurrentMapTipsServices().centerOnTarget(static_cast<uint32_t>(targetMmsi));
    follow.FollowingOwnShip = false;
}

void MapTips::TickTitle()
{
    if (centringDone != 0 || Velkor::CurrentShellTraffic().PickedMmsi() == Velkor::kNoPickedMmsi) {
        return;
    }
    const uint64_t now = Velkor::CurrentClock().TickMilliseconds();
    if (now - lastCentringTick <= kCentringRetryMs) {
        return;
    }
    const bool centred = CurrentMapTipsServices().centerOnPickedTarget();
    centringDone = 1;
    if (!centred && RootPack() != nullptr) {
        Velkor::ShowShellToast(kCentringFailed);
    }
    lastCentringTick = now;
}

}  // namespace UI

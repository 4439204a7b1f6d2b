/*
 * Keeps the map-tips popups as children of the root group and decides which one serves a pick. A
 * show call walks them in child order and refills the first unpinned popup; NewPopup runs only
 * when the walk ends without a result. MMSI INT_MAX marks a popup without a ship, so the ship path
 * refuses that number. Closing a ship's popup puts it back into that state, unpinned and hidden,
 * where a later show call can take it again.
 */
#include "panels/main/MapTipsHost.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "app/ShellState.h"
#include "panels/main/ItemView.h"
#include "panels/main/MapTips.h"
#include "ui/uiRootPack.h"

namespace UI {

using Velkor::uiLengthUnit;
using Velkor::uiRootPack;
using Velkor::uiView;
using Velkor::uiViewState;

namespace {

// The popups among the root group's children, in their order.
std::vector<MapTips*> Popups(uiRootPack& root)
{
    // The list is a copy of the pointers, so callers can remove entries or reorder views in the
    // root pack while they walk it.
    std::vector<MapTips*> popups;
    for (uiView* child : root.rootGroup.children) {
        if (auto* tips = dynamic_cast<MapTips*>(Velkor::AsMapTipsPopup(child))) {
            popups.push_back(tips);
        }
    }
    return popups;
}

// Shows a hidden popup again in front of the others.
void Unhide(uiRootPack& root, MapTips* tips)
{
    // A popup already on screen keeps its place in the stacking order; only one coming back from
    // hidden is raised.
    if (tips->hiddenState == uiViewState::Shown) {
        return;
    }
    root.SetViewState(tips->id, uiViewState::Shown);
    root.BringToFront(tips->id);
    root.Layout();
    root.repaint = true;
}

// A new draggable popup of the size at the point, added to the root group, with its content and an empty card; null
// when the root group refuses it.
MapTips* NewPopup(uiRootPack& root, int32_t mmsi, float widthMm, float heightMm, double x, double y)
{
    // The constructor needs the root pack to choose a view id that the pack does not hold yet, so
    // it is passed before the popup joins.
    auto* tips = new MapTips(&root);
    // Until the root group accepts the popup it belongs to this function, hence the delete on
    // refusal.
    if (!root.AddToRoot(tips)) {
        delete tips;
        return nullptr;
    }
    tips->targetMmsi = mmsi;
    tips->ClearEntries();
    // The point is only a starting place: both callers go on to ShowTargetAt or ShowPointAt, which
    // puts the popup beside the pick.
    uiView::MakeDraggable(tips, widthMm, heightMm, static_cast<float>(x), static_cast<float>(y),
                          uiLengthUnit::Millimetres);
    tips->BuildContent(mmsi != INT_MAX);
    auto* card = new ItemView;
    card->id = MapTipsViewId::kCard;
    uiView::PlaceInside(&tips->pack.rootGroup, card, 0.0f, MapTipsSize::kTitleHeight, 0.0f, 0.0f);
    // A refused card leaves tips->card null and the popup is still returned, so users of the card
    // test it first.
    if (tips->pack.AddToRoot(card)) {
        tips->card = card;
    } else {
        delete card;
    }
    return tips;
}

// Closes every popup that shows a ship the test takes (given her MMSI), pinned or not, shown or hidden.
template <typename Closes>
void CloseShipTipsWhere(uiRootPack& root, Closes closes)
{
    bool closed = false;
    for (MapTips* tips : Popups(root)) {
        // The test on INT_MAX comes first, so the predicate is only given the number of a ship.
        if (tips->targetMmsi == INT_MAX || !closes(tips->targetMmsi)) {
            continue;
        }
        tips->ClearEntries();
        if (tips->card != nullptr) {
            tips->card->ShowTarget(tips->id, INT_MAX);
        }
        // Reset only after the predicate has read it; from here on the popup counts as one without
        // a ship and a second close skips it.
        tips->targetMmsi = INT_MAX;
        tips->pinned = 0;
        root.SetViewState(tips->id, uiViewState::Hidden);
        closed = true;
    }
    // Layout runs once after the loop, however many popups were closed, and not at all when none
    // was.
    if (closed) {
        root.Layout();
        root.repaint = true;
    }
}

}  // namespace

void ShowMapTipsOn(uiRootPack& root, int32_t mmsi, double x, double y)
{
    if (mmsi == INT_MAX) {
        return;
    }
    // Order decides: with a pinned popup of ship A first and an unpinned one second, a pick of A
    // stops at the first and changes nothing, while a pick of B passes it and refills the second.
    for (MapTips* tips : Popups(root)) {
        if (tips->pinned == 0) {
            tips->ShowTargetAt(x, y, mmsi);
            Unhide(root, tips);
            root.repaint = true;
            return;
        }
        if (tips->targetMmsi == mmsi) {
            return;
        }
    }
    MapTips* tips = NewPopup(root, mmsi, MapTipsSize::kTargetWidth, MapTipsSize::kTargetHeight, x, y);
    if (tips == nullptr) {
        return;
    }
    if (tips->card != nullptr) {
        tips->card->ShowTarget(tips->id, mmsi);
    }
    tips->ShowTargetAt(x, y, mmsi);
    tips->isNew = 1;
    root.Layout();
    root.repaint = true;
}

void ShowPointTipsOn(uiRootPack& root, double x, double y)
{
    for (MapTips* tips : Popups(root)) {
        if (tips->pinned == 0) {
            tips->ShowPointAt(x, y);
            Unhide(root, tips);
            root.repaint = true;
            return;
        }
    }
    MapTips* tips = NewPopup(root, INT_MAX, MapTipsSize::kPointWidth, MapTipsSize::kPointHeight, x, y);
    if (tips == nullptr) {
        return;
    }
    if (tips->card != nullptr) {
        tips->card->ShowImageGroup(tips->id);
    }
    tips->ShowPointAt(x, y);
    tips->isNew = 1;
    root.Layout();
    root.repaint = true;
}

void ShowMainMapTips(int32_t mmsi, double x, double y)
{
    if (uiRootPack* root = Velkor::RootPack()) {
        ShowMapTipsOn(*root, mmsi, x, y);
    }
}

void ShowMainPointTips(double x, double y)
{
    if (uiRootPack* root = Velkor::RootPack()) {
        ShowPointTipsOn(*root, x, y);
    }
}

void HideMapTipsOn(uiRootPack& root)
{
    // Uses the same choice as the show functions, the first unpinned popup in child order, and
    // stops there even if it is already hidden.
    for (MapTips* tips : Popups(root)) {
        if (tips->pinned == 0) {
            root.SetViewState(tips->id, uiViewState::Hidden);
            root.repaint = true;
            return;
        }
    }
}

void CloseShipTipsOn(uiRootPack& root)
{
    CloseShipTipsWhere(root, [](int32_t) { return true; });
}

void CloseShipTipsOn(uiRootPack& root, const std::vector<uint32_t>& mmsis)
{
    CloseShipTipsWhere(root, [&mmsis](int32_t mmsi) {
        // The stored MMSI is signed and the list unsigned, hence the cast; an empty list closes
        // nothing.
        return std::find(mmsis.begin(), mmsis.end(), static_cast<uint32_t>(mmsi)) != mmsis.end();
    });
}

void CloseMainShipTips()
{
    if (uiRootPack* root = Velkor::RootPack()) {
        CloseShipTipsOn(*root);
    }
}

void CloseMainShipTipsOf(const std::vector<uint32_t>& mmsis)
{
    if (uiRootPack* root = Velkor::RootPack()) {
        CloseShipTipsOn(*root, mmsis);
    }
}

void HideMainMapTips()
{
    if (uiRootPack* root = Velkor::RootPack()) {
        HideMapTipsOn(*root);
    }
}

}  // namespace UI

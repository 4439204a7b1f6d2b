// A pack holds one tree of views: it owns them, knows them by id, lays them out from their rules, finds the view
// under a point and draws the tree. The window has one root pack (ui/uiRootPack.h); every form carries a pack of
// its own, every block a BlockPack, and lists hold their items in packs.
//
// Ids: 0 is the pack's root group; 1..65535 are given by AddChild to views without one (panels also use fixed ids of
// their own); from 0x20000 the root pack's popup masks; 0x30000 the toast.
//
// Nothing here lays out or repaints by itself: after AddChild, RemoveView, SetViewState or BringToFront the caller
// runs Layout and sets the root pack's repaint flag. UI thread only.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "ui/uiGroup.h"

namespace Velkor {

class Canvas;
class uiRootPack;

class uiPack {
public:
    uiPack();
    // Removes and deletes every view still in the pack (each gets OnDetach first).
    virtual ~uiPack();
    uiPack(const uiPack&) = delete;
    uiPack& operator=(const uiPack&) = delete;

    // Draws the tree: every view clipped to its own frame and its ancestors', children over their parent.
    virtual void Draw(Canvas* canvas);

    // The view with the id; 0 gives the root group; null when the pack holds none.
    uiView* FindView(uiViewId id);
    bool Holds(const uiView* view) const;
    // AddChild on the root group.
    bool AddToRoot(uiView* view);
    // Detaches the view and its descendants (OnDetach of each, any drag or pinch on them ended) and, with deletion,
    // destroys them; without, the caller owns the view again. Id 0 removes every view. False for an id the pack does
    // not hold.
    bool RemoveView(uiViewId id, bool deleteView);
    // The view and all its descendants take the state; false for an unknown id.
    bool SetViewState(uiViewId id, uiViewState state);
    // Moves the view to the end of its parent's children (past the toast too); false for id 0, an unknown id or a
    // view without parent.
    bool BringToFront(uiViewId id);
    // Places every view from its rules, pass after pass, until all are placed. 0 when every view was placed;
    // otherwise the id of a view that could not be: one that lacks a rule in a rule-driven group, whose parent has an
    // unknown layout mode, whose rule names a view missing from the pack or is of an unknown kind, with two sizes or
    // two positions of equal self fraction on one axis, or (after a pass without progress) the first view left
    // unplaced. Views placed before a failure keep their new frames, the others their old ones.
    uiViewId Layout();
    // The topmost view under the window point that the predicate accepts, or null.
    uiView* HitTest(float x, float y, const uiHitPredicate& predicate);
    // The display scale of the root pack, 0.2 without one.
    float DisplayScale() const;

    // Every view of the pack except the root group, by id.
    std::unordered_map<uiViewId, uiView*> views;
    // The window's root pack (the root pack points to itself); null until the pack is bound.
    uiRootPack* rootPack = nullptr;
    // The view that shows this pack as one of its items (a list), or null.
    uiView* owner = nullptr;
    // Id 0, frame {0, 0, 800, 600} until whoever sizes the pack writes it.
    uiGroup rootGroup;
    // Where the pack's coordinate origin lies in window coordinates.
    float originX = 0.0f;
    float originY = 0.0f;

    // Draws one view and its subtree: clip to the frame, OnDraw when shown, children, restore.
    static void DrawView(uiView* view, Canvas* canvas);

private:
    friend class uiGroup;
    friend class uiView;
    friend class uiForm;
    friend class uiList;

    struct LayoutPass;
    uiViewId ResolveRules(uiGroup* group, LayoutPass& pass);
    // True when the id is 0 or names a view of the pack.
    bool IdInUse(uiViewId id) const;
    // A free id in 1..65535 that is neither in the pack nor in the extra set; kNoViewId when none is left.
    uiViewId NewId(const uiIdSet& alsoTaken) const;
    // Ends a drag or pinch on the view and drops the recognisers' hold on it when the pack has a root pack.
    void CancelGestureOn(uiView* view);
    // Lets every view of the pack drop the root pack of its own packs, ends a gesture on the pack's views and drops
    // the recognisers' hold on them, then forgets the root pack.
    void UnbindRoot();
};

}  // namespace Velkor

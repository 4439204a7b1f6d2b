// The view: one node of the retained view tree that draws every screen, panel and form of the program. A view has
// twenty event handlers set by its owner, four layout rules, a JSON style object and the frame the layout pass gave
// it. Groups (ui/uiGroup.h) hold children; packs (ui/uiPack.h) own views, lay them out, hit-test and draw them.
//
// Ownership: a view is created by its owner, configured and added to a group that is already in a pack; from then
// on the pack owns it and deletes it when it is removed with deletion or when the pack is destroyed. A view must have
// left its pack before it is destroyed by anyone else.
//
// Everything here runs on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "render/CanvasTypes.h"
#include "ui/uiDimension.h"
#include "ui/uiTypes.h"

namespace Velkor {

class Canvas;
class uiGroup;
class uiPack;
class uiRootPack;

// Handler types. Every handler takes the view itself first; pointer positions are root pack pixels.
using uiDrawHandler = std::function<void(uiView*, Canvas*)>;
using uiPointerHandler = std::function<void(uiView*, float x, float y)>;
using uiWheelHandler = std::function<void(uiView*, float x, float y, short delta)>;
// Two samples, in touch-id order.
using uiTwoFingerHandler = std::function<void(uiView*, const uiPoint* points)>;
// Phases: 0 begin, 1 move or update, 2 end.
using uiDragHandler = std::function<void(uiView*, unsigned phase, const uiDragData&)>;
using uiPinchHandler = std::function<void(uiView*, unsigned phase, const uiPinchData&)>;
using uiNotifyHandler = std::function<void(uiView*)>;
using uiTouchesHandler = std::function<void(uiView*, unsigned phase, const uiTouchMap& changed, const uiTouchMap& all)>;
// Gets the sets of the running layout pass (placed, placed horizontally, placed vertically); true when out holds the
// size in pixels, false while a view it depends on is not placed yet.
using uiMeasureHandler =
    std::function<bool(uiView*, const uiIdSet& placed, const uiIdSet& placedX, const uiIdSet& placedY, float& out)>;
using uiHitPredicate = std::function<bool(uiView*)>;

class uiView {
public:
    uiView();
    virtual ~uiView();
    uiView(const uiView&) = delete;
    uiView& operator=(const uiView&) = delete;

    // --- Virtual operations ---
    virtual uiViewKind ViewKind() const;
    // Enabled, shown, of positive width and height, in a pack that is bound to a root pack.
    virtual bool IsUsable() const;
    virtual unsigned ChildCount() const;
    virtual uiView* ChildAt(unsigned index) const;
    // Appends every descendant, depth first, each before its own descendants.
    virtual void CollectChildren(std::vector<uiView*>& out) const;
    virtual bool PassesHitsToChildren() const;
    // The topmost view at the point (pack pixels) that the predicate accepts; null for a plain view.
    virtual uiView* FindChildAt(float x, float y, const uiHitPredicate& predicate);
    // Usable and the matching handler is set.
    virtual bool WantsMouseDown() const;
    virtual bool WantsMouseUp() const;
    virtual bool WantsMouseMove() const;
    virtual bool WantsWheel() const;
    virtual bool WantsRightDown() const;
    virtual bool WantsRightUp() const;
    virtual bool WantsTap() const;
    virtual bool WantsDoubleTap() const;
    virtual bool WantsLongPress() const;
    virtual bool WantsTwoFingerTap() const;
    // Any when usable with OnDrag set, else None.
    virtual uiDragMode DragMode() const;
    // Both when usable with OnPinch set, else None.
    virtual uiPinchMode PinchMode() const;
    // Enabled, not gone, in a pack bound to a root pack, OnTick set (hidden views still tick).
    virtual bool WantsTick() const;
    virtual bool WantsTouches() const;

    // --- Rules: each setter copies the rule into a record the view owns; it takes effect at the next Layout ---
    uiView* SetX(const uiDimension& rule);
    uiView* SetWidth(const uiDimension& rule);
    uiView* SetY(const uiDimension& rule);
    uiView* SetHeight(const uiDimension& rule);
    // SetHeight of a fixed rule.
    uiView* SetHeightPair(const uiDimension& fixedRule);

    // --- Helpers on a view (nothing for null) ---
    // Rules that cover the pack's root group.
    static void FillPack(uiView* view);
    // Rules that place the view inside the reference, inset by left, top, right, bottom millimetres.
    static void PlaceInside(uiView* reference, uiView* view, float left, float top, float right, float bottom);
    // Fixed width and height in pixels.
    static void SetFixedSize(uiView* view, float width, float height);
    // Positions the view at (x, y) pixels from the pack's top left with a fixed size in the unit, keeps 10 mm of it
    // inside the pack and makes it follow drags. A second call changes nothing.
    static void MakeDraggable(uiView* view, float width, float height, float x, float y, uiLengthUnit unit);
    // Gives every empty pointer, gesture and touch handler the shared do-nothing handler, so the view swallows that
    // input; drags and pinches over it start nowhere. OnDraw, OnTick and the layout and attach handlers stay.
    static void FillDefaultHandlers(uiView* view);
    // OnLayout of the view, then of every child, going down into groups.
    static void NotifyLayout(uiView* view);
    // Ticks the view when due and then every child.
    static void DispatchTick(uiView* view);

    // True when the handler is the shared do-nothing handler of FillDefaultHandlers.
    static bool IsDoNothing(const uiDragHandler& handler);
    static bool IsDoNothing(const uiPinchHandler& handler);

    // The display scale of the view's root pack (millimetres per pixel); 0.2 without one.
    float DisplayScale() const;
    // The root pack of the view's host pack, or null.
    uiRootPack* RootPack() const;
    bool IsGone() const { return hiddenState == uiViewState::Gone; }

    // --- Handlers (in this order) ---
    uiDrawHandler OnDraw;
    uiPointerHandler OnMouseDown;
    uiPointerHandler OnMouseUp;
    uiPointerHandler OnMouseMove;
    uiWheelHandler OnWheel;
    uiPointerHandler OnRightDown;
    uiPointerHandler OnRightUp;
    uiPointerHandler OnTap;
    uiPointerHandler OnDoubleTap;
    uiPointerHandler OnLongPress;
    uiTwoFingerHandler OnTwoFingerTap;
    uiDragHandler OnDrag;
    uiPinchHandler OnPinch;
    uiNotifyHandler OnTick;
    // Milliseconds between OnTick calls; 0 or less ticks on every timer step.
    int64_t tickInterval = 0;
    uiTouchesHandler OnTouches;
    uiNotifyHandler OnLayout;
    uiNotifyHandler OnAttach;
    uiNotifyHandler OnDetach;
    uiMeasureHandler MeasureWidth;
    uiMeasureHandler MeasureHeight;

    // --- State ---
    uiViewId id = kNoViewId;
    uiViewState hiddenState = uiViewState::Shown;
    // False makes the view unusable: no hits, no ticks; its drawing shows the disabled look.
    bool enabled = true;
    uiClampMode clampMode = uiClampMode::None;
    // For the owner's use.
    uint64_t tag = 0;
    // Style keys (ui/uiStyle.h) and whatever the owner stores.
    nlohmann::json style = nlohmann::json::object();
    // Set by the tap recogniser when OnTap fires; a view with a pressed look draws it once and clears the flag.
    bool tapped = false;
    // The two horizontal rules (x and width slots) and the two vertical ones (y and height slots); either slot of an
    // axis may hold a position or a size. Null when not set.
    std::unique_ptr<uiDimension> xRule;
    std::unique_ptr<uiDimension> widthRule;
    std::unique_ptr<uiDimension> yRule;
    std::unique_ptr<uiDimension> heightRule;
    // The pack that holds the view and the group whose child list holds it; null while detached.
    uiPack* hostPack = nullptr;
    uiGroup* parent = nullptr;
    // Left, top, right, bottom in the host pack's pixels, written by the layout pass.
    RectF frame;
    // Toolkit-clock milliseconds of the last OnTick call.
    int64_t lastTick = 0;

protected:
    friend class uiPack;
    // Called when the view (or an ancestor) leaves its pack: a view that carries packs of its own lets go of their
    // root pack, ending a gesture whose target lives in them, so nothing keeps pointing at a root pack the view may
    // outlive.
    virtual void UnbindNestedPacks();
};

// Milliseconds of the toolkit clock, used for ticks and pointer samples: monotonic, from base/Clock.h so tests can
// fake it.
int64_t uiNowMilliseconds();

}  // namespace Velkor
